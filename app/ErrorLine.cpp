/*
 * Sends every line for standard error through one mutex and first calls a registered clearing
 * function, so a progress line on the same terminal is wiped before the message. Report builds the
 * failure form from a path, a RunError code, an errno and optional words of the program's own.
 * Words gives the text after "Error N: ".
 */
#include "app/ErrorLine.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "app/ShownName.h"

namespace varneska {

namespace {

// The function-local static is made on first use.
std::function<void()>& Clearing() {
    static std::function<void()> clear;
    return clear;
}

}  // namespace

std::mutex& ErrorLine::Lock() {
    static std::mutex lock;
    return lock;
}

void ErrorLine::Write(const QByteArray& line) {
    const std::lock_guard lock(Lock());
    // An empty function means no progress line is shown.
    if (Clearing()) {
        Clearing()();
    }
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QByteArray ErrorLine::Words(RunError::Code code, int systemError, const std::string& cause) {
    QByteArray words = RunError::Words(code);
    // The parentheses appear only when there is something to put in them; the colon appears only
    // when both parts are present.
    if (systemError != 0 || !cause.empty()) {
        words += " (";
        if (systemError != 0) {
            words += ::strerrordesc_np(systemError);  // the same words in every locale and thread
        }
        if (systemError != 0 && !cause.empty()) {
            words += ": ";
        }
        words += QByteArray::fromStdString(cause);
        words += ')';
    }
    return words;
}

void ErrorLine::Report(const QByteArray& path, RunError::Code code, int systemError,
                       const std::string& cause) {
    Write("varneska: " + ShownName::Of(path) + ": Error " +
          QByteArray::number(static_cast<int>(code)) + ": " + Words(code, systemError, cause));
}

// Set under the same lock, so it cannot change while Write is calling it.
void ErrorLine::SetClearing(std::function<void()> clear) {
    const std::lock_guard lock(Lock());
    Clearing() = std::move(clear);
}

}  // namespace varneska
