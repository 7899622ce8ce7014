#pragma once
// StreamReader: reads a TextSource piece after piece on a worker of its own, a few pieces ahead of
// the walk that takes them in order on the calling thread.
//
// PlotStream takes its pieces from it. The source (a pipe, or a decoder that reads a compressed
// file) runs on the worker, so the decompression overlaps the walk; the pieces it fills are a
// fixed few, reused in turn, so the memory is theirs however long the text. Each piece comes with
// word of whether it is the text's last: the worker has read past it first, so the walk knows
// where the text ends once it is in the last piece, as the last-character rule needs.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

#include "run/TextSource.h"
#include "run/WorkAside.h"

namespace varneska {

class StreamReader {
public:
    // Starts reading source, in pieces of pieceSize characters.
    StreamReader(TextSource& source, std::size_t pieceSize);

    // The next piece, which starts at position first; it stays as it is until the next call.
    // Empty once the text is read; last is set when no character follows the piece. A piece that
    // has not come is awaited with whileWaiting called every 2 ms; what the read failed with is
    // thrown.
    std::string_view Next(std::uint64_t& first, bool& last,
                          const std::function<void()>& whileWaiting);

private:
    // The pieces the worker reads into, in turn: the walk's, the one read past it, and two ahead.
    static constexpr std::size_t kSlots = 4;

    void ReadPieces(const std::stop_token& stop);

    TextSource& m_source;
    const std::size_t m_pieceSize;
    std::unique_ptr<char[]> m_slots[kSlots];
    std::size_t m_sizes[kSlots] = {};
    // Guarded by m_work's lock: the pieces read so far, whether the text has ended after them, and
    // those the caller is done with (all it has taken but the last).
    std::uint64_t m_read = 0;
    bool m_ended = false;
    std::uint64_t m_released = 0;
    std::exception_ptr m_failure;
    std::uint64_t m_taken = 0;     // the caller's own
    std::uint64_t m_position = 1;  // the caller's own: where the next piece starts
    // Last: its worker uses the rest.
    WorkAside m_work;
};

}  // namespace varneska
