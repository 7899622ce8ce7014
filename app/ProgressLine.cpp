#include "app/ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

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

bool IsLeadByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The columns a terminal gives the UTF-8 character whose lead byte is at in text: two for the
// wide characters of East Asian scripts, their punctuation, and emoji, one for every other. The
// ranges taken for wide hold every wide character and some narrow ones besides: one of those
// shortens a name by a column more than it must, where a wide one taken for narrow would make
// the line wrap.
int CharColumns(const QByteArray& text, qsizetype at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = lead & (0x7Fu >> length);
    for (qsizetype k = at + 1; k < at + length && k < text.size() && !IsLeadByte(text[k]); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3Fu);
    }
    // Hangul's leading letters; symbols and emoji from the watch on; CJK, kana and Yi; Hangul's
    // syllables; compatibility ideographs; CJK's vertical and small forms; full-width forms;
    // Tangut, Khitan and kana supplements; emoji of the astral plane; CJK's extensions.
    constexpr std::pair<char32_t, char32_t> kWide[] = {
        {0x1100, 0x115F}, {0x231A, 0x2BFF},   {0x2E80, 0xA4CF},   {0xA960, 0xA97F},
        {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE6F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x16FE0, 0x1B2FF}, {0x1F000, 0x1FAFF}, {0x20000, 0x3FFFD}};
    const bool wide = std::any_of(std::begin(kWide), std::end(kWide), [c](const auto& range) {
        return c >= range.first && c <= range.second;
    });
    return wide ? 2 : 1;
}

// Columns of UTF-8 text on a terminal.
int Columns(const QByteArray& text) {
    int columns = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        columns += IsLeadByte(text[at]) ? CharColumns(text, at) : 0;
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
        // The whole characters of the name's end that keep columns hold.
        qsizetype from = shown.size();
        for (int columns = 0; from > 0;) {
            qsizetype lead = from - 1;
            while (lead > 0 && !IsLeadByte(shown[lead])) {
                --lead;
            }
            columns += CharColumns(shown, lead);
            if (columns > keep) {
                break;
            }
            from = lead;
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
