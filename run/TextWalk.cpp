/*
 * The walk first scans the head that the open read, then pieces that a reader fetches. Each piece
 * becomes the scanner's window until a token, or part of one, is cut.
 */
#include "run/TextWalk.h"

namespace varneska {

TextWalk::TextWalk(const DataText& text, std::uint64_t startPosition, std::size_t pieceSize,
                   std::function<void()> whileWaiting)
    : m_text(text),
      m_scanner(text.Length(), startPosition),
      m_pieceSize(pieceSize),
      m_whileWaiting(std::move(whileWaiting)) {
    // The head is the first window, starting at position 1.
    m_scanner.SetWindow(text.Head(), 1);
}

void TextWalk::Stop() {
    if (m_reader) {
        m_reader->Stop(m_whileWaiting);
    }
}

TextWalk::Cut TextWalk::NextPiece(std::string_view& chars) {
    if (!m_reader) {
        // Reading starts just past the head, so the head is never read twice.
        m_reader.emplace(m_text, m_text.Head().size() + 1, m_pieceSize);
    }
    for (;;) {
        std::uint64_t first = 0;
        const std::string_view piece = m_reader->Next(first, m_whileWaiting);
        if (piece.empty()) {
            return Cut::End;  // the pieces reach the text's end, where every walk ends
        }
        m_scanner.SetWindow(piece, first);
        const Cut cut = m_scanner.Next(chars);
        // If NeedWindow comes back again, this piece gave nothing to cut, so the next piece is
        // read.
        if (cut != Cut::NeedWindow) {
            return cut;
        }
    }
}

}  // namespace varneska
