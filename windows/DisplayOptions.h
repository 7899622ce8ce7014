#pragma once
// DisplayOptions: how the program asks Qt to show its windows, and whether Qt can show them at
// all. main, and the windows benchmark that stands in for the program, call them before the
// QApplication is made, which is when Qt reads its options and opens its display.
//
// On an X display Qt hands a window's repainted pixels to the X server in memory the two share,
// and before painting over a region it has handed over it waits for the server to answer a round
// trip. The progress bar is repainted that way a few dozen times a second during a run, so each
// repaint would wait for the X server, and then Qt's reader thread, to get a core while the run's
// workers keep every core busy. Sent over the connection instead, the pixels need no answer; the
// windows are small (the picture is 240 by 240), so copying their pixels costs next to nothing.
// docs/benchmarks.md has the figures.

#include <QByteArray>
#include <QString>

namespace varneska {

class DisplayOptions {
public:
    // Leaves any choice the user has made in the environment as it is.
    static void Apply();

    // Why Qt could not open the windows, or empty when it can. Qt tries the platforms named with
    // -platform (named, as the command line gave it; empty for none) or QT_QPA_PLATFORM, or
    // else its own choice for the session (Wayland first in a Wayland session, then X), and aborts
    // the program when it can open none of them, which nothing can catch. So each is looked at
    // first: its plugin must be installed, and the Wayland compositor or the X server it would
    // connect to must answer. Other platforms (offscreen, a frame buffer) are taken as they are.
    static QString Unavailable(const QByteArray& named);
};

}  // namespace varneska
