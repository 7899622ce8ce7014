#include "run/DataText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "run/RunError.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNESKA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARNESKA_ADDRESS_SANITIZER 1
#endif
#ifdef VARNESKA_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// The sanitizer's runtime answers these for a block of its allocator; GCC ships no header for them.
extern "C" int __sanitizer_get_ownership(const volatile void* pointer);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace varneska {

namespace {

// A piece's room is reused, and the last piece of a text is shorter than the others: a scan that
// read past the end of a short piece would read the bytes of an earlier one, inside the room,
// where the address sanitizer sees nothing. In its build, the room past what the last read put
// there is marked as out of bounds.
void MarkRead([[maybe_unused]] char* bytes, [[maybe_unused]] std::size_t size) noexcept {
#ifdef VARNESKA_ADDRESS_SANITIZER
    if (__sanitizer_get_ownership(bytes) != 0) {
        const std::size_t room = __sanitizer_get_allocated_size(bytes);
        ASAN_POISON_MEMORY_REGION(bytes + size, room - size);
    }
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#endif
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder part of a composed path; a doubled separator before the name still names that folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    const auto end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

[[noreturn]] void ThrowOpenError(int error, const std::string& path) {
    if (error == ENOENT && IsFolder(FolderOf(path))) {
        // Telling a missing file from a missing folder lets the user see which part to fix.
        throw RunError(RunError::Code::FileNotFound, path, error);
    }
    throw RunError::FromErrno(error, path);
}

}  // namespace

DataText::DataText(int fd, std::uint64_t length, std::string path) noexcept
    : m_fd(fd), m_length(length), m_path(std::move(path)) {}

DataText DataText::Open(const std::string& path, std::size_t headSize) {
    // Its type is checked on the opened descriptor, so nothing can swap it in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ThrowOpenError(errno, path);
    }
    DataText text(fd, 0, path);  // closes the file on every way out from here
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw RunError::FromErrno(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw RunError(RunError::Code::PathFileAccess, path);
    }
    text.m_length = static_cast<std::uint64_t>(info.st_size);
    text.m_identity = {info.st_dev, info.st_ino};
    text.m_headSize = static_cast<std::size_t>(std::min<std::uint64_t>(headSize, text.m_length));
    text.m_head = text.NewPiece(text.m_headSize);
    text.Read(1, text.m_head.get(), text.m_headSize);
    return text;
}

DataText::DataText(DataText&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_length(other.m_length),
      m_identity(other.m_identity),
      m_path(std::move(other.m_path)),
      m_head(std::move(other.m_head)),
      m_headSize(std::exchange(other.m_headSize, 0)) {}

DataText& DataText::operator=(DataText&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_length = other.m_length;
        m_identity = other.m_identity;
        m_path = std::move(other.m_path);
        m_head = std::move(other.m_head);
        m_headSize = std::exchange(other.m_headSize, 0);
    }
    return *this;
}

DataText::~DataText() {
    Close();
}

void DataText::Close() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void DataText::Read(std::uint64_t first, char* bytes, std::size_t size) const {
    MarkRead(bytes, size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(m_fd, bytes + done, size - done, static_cast<off_t>(first - 1 + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RunError::FromErrno(errno, m_path);
        }
        if (got == 0) {
            throw RunError(RunError::Code::InputPastEnd, m_path);  // it has shrunk
        }
        done += static_cast<std::size_t>(got);
    }
}

void DataText::ReadAhead(std::uint64_t first, std::uint64_t size) const noexcept {
    ::posix_fadvise(m_fd, static_cast<off_t>(first - 1), static_cast<off_t>(size),
                    POSIX_FADV_WILLNEED);
}

std::unique_ptr<char[]> DataText::NewPiece(std::size_t size) const {
    try {
        // Uninitialised: every read fills what it reads into.
        return std::unique_ptr<char[]>(new char[std::max<std::size_t>(size, 1)]);
    } catch (const std::bad_alloc&) {
        throw RunError(RunError::Code::OutOfMemory, m_path);
    }
}

}  // namespace varneska
