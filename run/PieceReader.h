#pragma once
// PieceReader: reads a DataText from a position to its end, piece after piece, on a worker that
// keeps a few pieces ahead of the caller.
//
// The scans that go through the text in order on the calling thread take their pieces from it
// (TextWalk): the range pass for a host that needs every character reported in order, and the
// raster pass. The reading of the next pieces overlaps the scan of this one, and a piece that has
// not come yet is awaited while the host handles its events. Its memory is those few pieces.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "run/DataText.h"
#include "run/WorkAside.h"

namespace varneska {

class PieceReader {
public:
    // Starts reading text from position first on, in pieces of pieceSize characters.
    PieceReader(const DataText& text, std::uint64_t first, std::size_t pieceSize);

    // The next piece, which starts at position first; it stays as it is until the next call.
    // Empty once the text is read. A piece that has not come is awaited with whileWaiting
    // called every 2 ms; what the read failed with is thrown.
    std::string_view Next(std::uint64_t& first, const std::function<void()>& whileWaiting);
    // Stops reading ahead, and awaits the worker's return with whileWaiting called every 2 ms: a
    // scan that needs no more of the text ends so, as the worker may be held in a read.
    void Stop(const std::function<void()>& whileWaiting);

private:
    // The pieces the worker reads into, in turn.
    static constexpr std::size_t kSlots = 3;

    void ReadPieces(const std::stop_token& stop);
    std::size_t SizeOf(std::uint64_t piece) const noexcept;

    const DataText& m_text;
    const std::uint64_t m_first;
    const std::size_t m_pieceSize;
    const std::uint64_t m_pieces;  // how many there are in all
    std::unique_ptr<char[]> m_slots[kSlots];
    // Guarded by m_work's lock: the pieces read so far, and those the caller is done with (all
    // it has taken but the last, which it holds until it asks for the next).
    std::uint64_t m_read = 0;
    std::uint64_t m_released = 0;
    std::exception_ptr m_failure;     // what the read of the next piece failed with
    std::uint64_t m_taken = 0;        // the caller's own
    std::uint64_t m_readAheadTo = 0;  // the worker's own: the system has been asked to read to here
    // Last: its worker uses the rest.
    WorkAside m_work;
};

}  // namespace varneska
