#pragma once
// TextWalk: a walk over a DataText in text order, on the calling thread, for the scans that must
// take the tokens one after another there: the raster pass, which paints them, and the range pass
// for a host that needs every character reported in order.
//
// The walk starts in the text's head, which the open has read; past it, a PieceReader reads the
// rest a few pieces ahead on a worker, and a piece that has not come is awaited while the host
// handles its events. A text that fits in its head needs no reader at all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "run/DataText.h"
#include "run/PieceReader.h"
#include "run/TokenScanner.h"

namespace varneska {

class TextWalk {
public:
    using Cut = TokenScanner::Cut;

    // The walk over text from startPosition; whileWaiting is called every 2 ms while a piece is
    // awaited.
    TextWalk(const DataText& text, std::uint64_t startPosition, std::size_t pieceSize,
             std::function<void()> whileWaiting);

    // As TokenScanner::Next, but never NeedWindow: the next piece is read, or awaited, first.
    // Throws RunError when the read fails.
    Cut Next(std::string_view& chars) {
        const Cut cut = m_scanner.Next(chars);
        if (cut != Cut::NeedWindow) [[likely]] {
            return cut;
        }
        return NextPiece(chars);
    }

    const TokenScanner& Scanner() const noexcept { return m_scanner; }

    // For a walk that needs no more of the text: the reader stops reading ahead, and its worker,
    // which may be held in a read, is awaited as a piece is, not joined blindly.
    void Stop();

private:
    Cut NextPiece(std::string_view& chars);

    const DataText& m_text;
    TokenScanner m_scanner;
    std::size_t m_pieceSize;
    std::function<void()> m_whileWaiting;
    std::optional<PieceReader> m_reader;  // started once the walk leaves the head
};

}  // namespace varneska
