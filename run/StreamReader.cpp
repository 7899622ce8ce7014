#include "run/StreamReader.h"

#include <algorithm>
#include <new>

#include "run/RunError.h"

namespace varneska {

StreamReader::StreamReader(TextSource& source, std::size_t pieceSize)
    : m_source(source),
      m_pieceSize(std::max<std::size_t>(pieceSize, 1)),
      m_work(1, [this](std::size_t, const std::stop_token& stop) { ReadPieces(stop); }) {}

void StreamReader::ReadPieces(const std::stop_token& stop) {
    for (std::uint64_t piece = 0;; ++piece) {
        if (!m_work.WaitUntil(stop, [&] { return piece < m_released + kSlots; })) {
            return;
        }
        std::size_t size = 0;
        try {
            std::unique_ptr<char[]>& slot = m_slots[piece % kSlots];
            if (!slot) {
                try {
                    slot.reset(new char[m_pieceSize]);
                } catch (const std::bad_alloc&) {
                    throw RunError(RunError::Code::OutOfMemory, m_source.Path());
                }
            }
            // A piece is filled whole, short only at the text's end: the walk tells the end by an
            // empty piece after it.
            while (size < m_pieceSize) {
                const std::size_t got = m_source.Read(slot.get() + size, m_pieceSize - size, stop);
                if (got == 0) {
                    break;
                }
                size += got;
            }
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            m_work.Change([&] { m_failure = failure; });
            return;
        }
        if (stop.stop_requested()) {
            return;
        }
        if (size == 0) {
            m_work.Change([&] { m_ended = true; });
            return;
        }
        m_sizes[piece % kSlots] = size;
        m_work.Change([&] { m_read = piece + 1; });
    }
}

std::string_view StreamReader::Next(std::uint64_t& first, bool& last,
                                    const std::function<void()>& whileWaiting) {
    const std::uint64_t piece = m_taken;
    m_work.Change([&] { m_released = piece; });  // the caller is done with every earlier one
    // The piece, and the one after it or the word that there is none.
    std::uint64_t readCount = 0;
    bool known = false;
    std::exception_ptr failure;
    m_work.Await(
        [&] {
            readCount = m_read;
            known = m_read > piece + 1 || m_ended;
            failure = m_failure;
            return known || failure;
        },
        whileWaiting);
    if (!known) {
        std::rethrow_exception(failure);
    }
    if (readCount == piece) {
        last = true;
        return {};
    }
    ++m_taken;
    last = readCount == piece + 1;  // the text ended after it, or the next would have been read
    first = m_position;
    const std::size_t size = m_sizes[piece % kSlots];
    m_position += size;
    return {m_slots[piece % kSlots].get(), size};
}

}  // namespace varneska
