#pragma once
// ExitRelay: lets the program the user started end when its windows have closed, though a thread
// of the windows' process is still held in a call the system does not let go of. A call into a
// FUSE share that has stopped answering, once the share has taken it, cannot be cancelled, not
// even by the end of the process: the kernel keeps the process until the share answers.
//
// main splits the program in two before the application is made (Split): the process the user,
// the shell or the desktop started waits for the windows' process, and ends with its status. When
// the windows have closed with device work nobody awaits still held, main tells the status
// (Tell), and the process started ends at once; the windows' process, with no window and nothing
// more to do, ends when the system lets its call go. Otherwise the windows' process simply ends,
// and the one started ends as it did: with its status, or by the same signal.

namespace varneska {

class ExitRelay {
public:
    // Returns in the windows' process; the process started stays here until that one ends or
    // tells its status. Where the system cannot split the program, it runs as one process.
    static void Split();
    // Has the process started end now with status; nothing where the program was not split.
    static void Tell(int status);
};

}  // namespace varneska
