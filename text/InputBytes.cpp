/*
 * Reads an open descriptor's bytes in order, waiting in poll a tenth of a second at a time so a
 * stop request is seen between waits. Peek fills a buffer that Read hands out before it reads the
 * device again. Every device read adds to the count consumed and, for a file of known size, stores
 * the fraction read so far.
 */
#include "text/InputBytes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "run/RunError.h"

namespace varneska {

namespace {

// How long a read waits for a silent pipe before it looks whether it is to stop.
constexpr int kLookEveryMs = 100;

}  // namespace

InputBytes::InputBytes(int fd, std::string path, FileIdentity identity, std::uint64_t size,
                       std::atomic<double>* share) noexcept
    : m_fd(fd), m_path(std::move(path)), m_identity(identity), m_size(size), m_share(share) {}

InputBytes::~InputBytes() {
    // Only descriptors above 0 are closed, so standard input and a negative descriptor are left
    // alone.
    if (m_fd > STDIN_FILENO) {
        ::close(m_fd);
    }
}

std::size_t InputBytes::Read(char* bytes, std::size_t size, const std::stop_token& stop) {
    // Peeked bytes not yet handed out come first, and a read stops at their end without joining
    // device bytes: with 6 peeked, Read of 4 gives 4 and the next Read of 4 gives 2.
    if (m_peekedTaken < m_peeked.size()) {
        const std::size_t count = std::min(size, m_peeked.size() - m_peekedTaken);
        std::memcpy(bytes, m_peeked.data() + m_peekedTaken, count);
        m_peekedTaken += count;
        return count;
    }
    return ReadDevice(bytes, size, stop);
}

std::string_view InputBytes::Peek(std::size_t size, const std::stop_token& stop) {
    // Fills the buffer in device reads of at most 64 bytes until it holds size bytes; a zero read,
    // at the end or on a stop, leaves it shorter.
    while (m_peeked.size() < size) {
        char bytes[64];
        const std::size_t got =
            ReadDevice(bytes, std::min(sizeof bytes, size - m_peeked.size()), stop);
        if (got == 0) {
            break;
        }
        m_peeked.append(bytes, got);
    }
    return m_peeked;
}

std::size_t InputBytes::ReadDevice(char* bytes, std::size_t size, const std::stop_token& stop) {
    for (;;) {
        if (stop.stop_requested()) {
            return 0;
        }
        // A pipe's reads wait here, not in read: a read after the poll says there is something
        // (or the writer's end) returns at once.
        pollfd look{m_fd, POLLIN, 0};
        const int ready = ::poll(&look, 1, kLookEveryMs);
        if (ready < 0 && errno != EINTR) {
            throw RunError::FromErrno(errno, m_path);
        }
        // A zero from poll is its timeout, and EINTR lands here too; both loop back to the stop
        // check rather than reading.
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(m_fd, bytes, size);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            throw RunError::FromErrno(errno, m_path);
        }
        m_consumed += static_cast<std::uint64_t>(got);
        // A pipe's size of 0 leaves share untouched, so there is no division by zero; 3 MiB read
        // of a 12 MiB file stores 0.25.
        if (m_share != nullptr && m_size > 0) {
            m_share->store(static_cast<double>(m_consumed) / static_cast<double>(m_size),
                           std::memory_order_relaxed);
        }
        return static_cast<std::size_t>(got);
    }
}

}  // namespace varneska
