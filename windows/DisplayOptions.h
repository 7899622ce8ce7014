#pragma once
// DisplayOptions: how the program asks Qt to show its windows. main, and the windows benchmark
// that stands in for the program, call Apply once, before the QApplication is made, which is when
// Qt reads them.
//
// On an X display Qt hands a window's repainted pixels to the X server in memory the two share,
// and before painting over a region it has handed over it waits for the server to answer a round
// trip. The progress bar is repainted that way a few dozen times a second during a run, so each
// repaint waited for the X server, and then Qt's reader thread, to get a core: while a run's
// workers kept both cores busy, or the host paused one, 8-31 ms in 3 of 12 windowed benchmarks
// of 100 MB (Intel Xeon VM, 2 cores, Xvfb, Qt 6.4). Sent over the connection instead, the pixels
// need no answer: no repaint waited more than 3.4 ms in 12 benchmarks, and the repaints of the
// bar went from 0.39-0.55 to 0.29-0.42 ms at the median. The windows are small (the picture is
// 240 by 240), so copying their pixels costs next to nothing.

namespace varneska {

class DisplayOptions {
public:
    // Leaves any choice the user has made in the environment as it is.
    static void Apply();
};

}  // namespace varneska
