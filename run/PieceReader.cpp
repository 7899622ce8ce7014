#include "run/PieceReader.h"

#include <algorithm>

namespace varneska {

PieceReader::PieceReader(const DataText& text, std::uint64_t first, std::size_t pieceSize)
    : m_text(text),
      m_first(first),
      m_pieceSize(std::max<std::size_t>(pieceSize, 1)),
      m_pieces(first > text.Length() ? 0 : (text.Length() - first) / m_pieceSize + 1),
      m_work(1, [this](std::size_t, const std::stop_token& stop) { ReadPieces(stop); }) {}

void PieceReader::ReadPieces(const std::stop_token& stop) {
    for (std::uint64_t piece = 0; piece < m_pieces; ++piece) {
        // Its slot is free once the caller has let go of the piece that was in it before.
        if (!m_work.WaitUntil(stop, [&] { return piece < m_released + kSlots; })) {
            return;
        }
        try {
            std::unique_ptr<char[]>& slot = m_slots[piece % kSlots];
            if (!slot) {
                slot = m_text.NewPiece(m_pieceSize);
            }
            const std::uint64_t first = m_first + piece * m_pieceSize;
            m_text.Read(first, slot.get(), SizeOf(piece));
            // The system reads what follows while the caller scans.
            const std::uint64_t from = std::max(m_readAheadTo, first + SizeOf(piece));
            const std::uint64_t to =
                std::min(m_text.Length() + 1, first + SizeOf(piece) + kReadAhead);
            if (from < to) {
                m_text.ReadAhead(from, to - from);
                m_readAheadTo = to;
            }
        } catch (...) {
            // Thrown to the caller when its scan reaches this piece: one that stops before it
            // never needed it.
            const std::exception_ptr failure = std::current_exception();
            m_work.Change([&] { m_failure = failure; });
            return;
        }
        m_work.Change([&] { m_read = piece + 1; });
    }
}

std::size_t PieceReader::SizeOf(std::uint64_t piece) const noexcept {
    const std::uint64_t first = m_first + piece * m_pieceSize;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(m_pieceSize, m_text.Length() - first + 1));
}

std::string_view PieceReader::Next(std::uint64_t& first,
                                   const std::function<void()>& whileWaiting) {
    if (m_taken == m_pieces) {
        return {};
    }
    const std::uint64_t piece = m_taken;
    m_work.Change([&] { m_released = piece; });  // the caller is done with every earlier one
    bool read = false;
    std::exception_ptr failure;
    m_work.Await(
        [&] {
            read = m_read > piece;
            failure = m_failure;
            return read || failure;
        },
        whileWaiting);
    if (!read) {
        std::rethrow_exception(failure);
    }
    ++m_taken;
    first = m_first + piece * m_pieceSize;
    return {m_slots[piece % kSlots].get(), SizeOf(piece)};
}

void PieceReader::Stop(const std::function<void()>& whileWaiting) {
    m_work.Stop();
    m_work.AwaitAll(whileWaiting);  // its failures it keeps to itself: none is thrown here
}

}  // namespace varneska
