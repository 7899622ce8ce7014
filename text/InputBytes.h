#pragma once
// InputBytes: the bytes of an open file, pipe or standard input, read in order on the worker of a
// StreamReader.
//
// StreamText reads through it, and the decoders read the compressed bytes through it. A read waits
// for a silent pipe a tenth of a second at a time, so a stop is seen that soon; what was looked at
// to tell the format (Peek) is read again by the first reads after it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "run/FileIdentity.h"

namespace varneska {

class InputBytes {
public:
    // fd is closed with it unless it is standard input. size: the file's, for the share of it read
    // so far, which goes to share; 0 for a pipe, whose size nothing tells.
    InputBytes(int fd, std::string path, FileIdentity identity, std::uint64_t size,
               std::atomic<double>* share) noexcept;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes();

    // Reads up to size bytes into bytes: 0 at the end, or once stop is requested. Throws RunError.
    std::size_t Read(char* bytes, std::size_t size, const std::stop_token& stop);
    // The first bytes, up to size of them, fewer only at the end or on a stop; the reads after it
    // give them again.
    std::string_view Peek(std::size_t size, const std::stop_token& stop);

    const std::string& Path() const noexcept { return m_path; }
    FileIdentity Identity() const noexcept { return m_identity; }

private:
    std::size_t ReadDevice(char* bytes, std::size_t size, const std::stop_token& stop);

    int m_fd;
    std::string m_path;
    FileIdentity m_identity;
    std::uint64_t m_size;
    std::atomic<double>* m_share;
    std::uint64_t m_consumed = 0;
    std::string m_peeked;  // given again by the reads after the peek
    std::size_t m_peekedTaken = 0;
};

}  // namespace varneska
