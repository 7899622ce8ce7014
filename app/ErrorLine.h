#pragma once
// ErrorLine: the lines the command line writes on standard error, one for each failure or
// refusal. CommandLine and SaveCommand write through it, from any thread; ProgressLine, which
// shares the terminal with them, clears its line under the same lock first.
//
// A failure reads "varneska: PATH: Error N: words (the system's words)", N and words being the
// numbers the windows show too, and the system's words telling which of its causes it was.

#include <QByteArray>
#include <functional>
#include <mutex>
#include <string>

#include "run/RunError.h"

namespace varneska {

class ErrorLine {
public:
    // Held by whoever writes on standard error while the runs go on.
    static std::mutex& Lock();
    // Writes line and a line feed, clearing the progress line first if one stands there.
    static void Write(const QByteArray& line);
    // The report of a failure on path. systemError is the errno behind it, or 0; cause, words of
    // the program's own beyond the code's, or empty.
    static void Report(const QByteArray& path, RunError::Code code, int systemError,
                       const std::string& cause);
    // The words of a report after "Error N: ".
    static QByteArray Words(RunError::Code code, int systemError, const std::string& cause);
    // What clears the progress line, called under the lock; nullptr while none is shown.
    static void SetClearing(std::function<void()> clear);
};

}  // namespace varneska
