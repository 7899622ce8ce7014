#include "app/ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/ErrorLine.h"
#include "app/ShownName.h"

namespace varneska {

namespace {

// The terminal's width where it says one, else the width terminals start with.
int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// Columns of UTF-8 text: one a character, its lead byte. (Wide characters take two on most
// terminals; a name of them is shortened a little less than it might be.)
int Columns(const QByteArray& text) {
    int columns = 0;
    for (const char byte : text) {
        columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return columns;
}

}  // namespace

ProgressLine::ProgressLine(bool wanted) {
    m_shown = wanted && ::isatty(STDERR_FILENO) == 1;
    const char* term = std::getenv("TERM");
    m_dumb = term == nullptr || std::strcmp(term, "dumb") == 0;
    if (m_shown) {
        ErrorLine::SetClearing([this] { ClearLocked(); });
    }
}

ProgressLine::~ProgressLine() {
    if (!m_shown) {
        return;
    }
    ErrorLine::SetClearing(nullptr);
    const std::lock_guard lock(ErrorLine::Lock());
    ClearLocked();
}

void ProgressLine::ClearLocked() {
    if (m_columns == 0) {
        return;
    }
    if (m_dumb) {
        std::fprintf(stderr, "\r%*s\r", m_columns, "");
    } else {
        std::fputs("\r\033[K", stderr);
    }
    m_columns = 0;
}

QByteArray ProgressLine::Fitted(const QByteArray& name, const QByteArray& tail, int width) {
    // One column short of the width: a terminal that wraps at the last column would move on to
    // the next line.
    const int room = width - 1;
    QByteArray shown = ShownName::Of(name);
    const QByteArray head = "varneska: ";
    const int fixed = Columns(head) + 1 + Columns(tail);
    if (fixed + Columns(shown) > room) {
        const int keep = room - fixed - 3;  // beside "..."
        qsizetype from = shown.size();
        for (int columns = 0; from > 0 && columns < keep;) {
            --from;
            if ((static_cast<unsigned char>(shown[from]) & 0xC0) != 0x80) {
                ++columns;
            }
        }
        shown = keep > 0 ? "..." + shown.mid(from) : QByteArray();
    }
    QByteArray line = head + shown + (shown.isEmpty() ? "" : " ") + tail;
    if (Columns(line) > room) {
        line.truncate(room > 0 ? room : 0);  // a terminal narrower than the figures: ASCII here
    }
    return line;
}

void ProgressLine::Show(const QByteArray& name, const QByteArray& tail) {
    if (!m_shown) {
        return;
    }
    const QByteArray line = Fitted(name, tail, TerminalColumns());
    const std::lock_guard lock(ErrorLine::Lock());
    const int columns = Columns(line);
    if (m_dumb) {
        // Spaces over what the longer line before held, then back to its start.
        std::fprintf(stderr, "\r%s%*s", line.constData(),
                     m_columns > columns ? m_columns - columns : 0, "");
    } else {
        std::fprintf(stderr, "\r\033[K%s", line.constData());
    }
    m_columns = std::max(columns, m_dumb ? m_columns : columns);
    std::fflush(stderr);
}

}  // namespace varneska
