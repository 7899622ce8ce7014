#pragma once
// ProgressLine: the one line on a terminal that tells how far the pictures without windows have
// come, rewritten in place. SaveCommand's thread that takes the signals shows it a few times a
// second; ErrorLine clears it before a failure's line, under the same lock.
//
// It is never wider than the terminal (a wider one would wrap, and each rewrite stack a line
// more), the name shortened from its start where it must be. A terminal that says it is dumb
// gets no escape codes: spaces clear what the line held.

#include <QByteArray>

namespace varneska {

class ProgressLine {
public:
    // Shown only where wanted and standard error is a terminal.
    explicit ProgressLine(bool wanted);
    // Clears the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Shown() const noexcept { return m_shown; }
    // Shows "varneska: NAME TAIL", NAME shortened to fit.
    void Show(const QByteArray& name, const QByteArray& tail);

    // The line for a terminal of width columns, as Show writes it.
    static QByteArray Fitted(const QByteArray& name, const QByteArray& tail, int width);

private:
    void ClearLocked();

    bool m_shown = false;
    bool m_dumb = false;
    int m_columns = 0;  // of what the line holds now
};

}  // namespace varneska
