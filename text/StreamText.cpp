#include "text/StreamText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "run/RunError.h"
#include "text/TextFormat.h"

namespace varneska {

namespace {

// Closes a descriptor on the ways out that do not hand it on.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd > STDIN_FILENO) {
            ::close(fd);
        }
    }
    int Release() noexcept { return std::exchange(fd, -1); }
};

// /dev/stdin, /dev/fd/N and /proc/self/fd/N: what the program was handed open, not a file of
// a name someone chose.
bool NamesADescriptor(std::string_view path) noexcept {
    return path == "/dev/stdin" || path.starts_with("/dev/fd/") ||
           path.starts_with("/proc/self/fd/");
}

// A pipe holds 64 KiB by default: its writer then waits, and the reader wakes, every few dozen
// kilobytes. A wider pipe lets both run longer at a stretch; one made wider already is left as it
// is. A pipe that cannot be widened (the system's limit, or a reader without the right) works as
// it is, only slower: nothing to report.
void WidenPipe(int fd) noexcept {
    constexpr int kPipeSize = 1 << 20;
    if (::fcntl(fd, F_GETPIPE_SZ) < kPipeSize) {
        (void)::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
    }
}

}  // namespace

std::unique_ptr<StreamText> StreamText::Open(const std::string& path, std::atomic<double>* share) {
    struct stat info {};
    if (path == "-") {
        if (::fstat(STDIN_FILENO, &info) != 0) {
            throw RunError::FromErrno(errno, path);
        }
        if (S_ISFIFO(info.st_mode)) {
            WidenPipe(STDIN_FILENO);
        }
        return std::make_unique<StreamText>(
            std::make_unique<InputBytes>(STDIN_FILENO, "-", FileIdentity{info.st_dev, info.st_ino},
                                         0, nullptr),
            false);
    }
    const TextFormat named = FormatOfName(path);
    // A name for an open descriptor (/dev/stdin < data.txt.gz) has no ending to tell: its first
    // bytes tell, as they tell for -.
    const bool descriptor = NamesADescriptor(path);
    // A plain name is looked at without an open: the many short files of a --save-to are
    // opened once, by their run, as ever.
    if (named == TextFormat::Plain && !descriptor &&
        (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))) {
        return nullptr;
    }
    // Non-blocking, as PlotRun opens: a FIFO without a writer does not hold the open.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        return nullptr;  // PlotRun's open says why, as for any file
    }
    if (::fstat(file.fd, &info) != 0) {
        return nullptr;
    }
    const FileIdentity identity{info.st_dev, info.st_ino};
    if (S_ISFIFO(info.st_mode)) {
        WidenPipe(file.fd);
        return std::make_unique<StreamText>(
            std::make_unique<InputBytes>(file.Release(), path, identity, 0, nullptr), false);
    }
    if (!S_ISREG(info.st_mode) || (named == TextFormat::Plain && !descriptor)) {
        return nullptr;
    }
    char head[kMarkSize];
    const ssize_t got = ::pread(file.fd, head, sizeof head, 0);
    if (got < 0) {
        throw RunError::FromErrno(errno, path);
    }
    const TextFormat marked = FormatOfMark({head, static_cast<std::size_t>(got)});
    if (marked == TextFormat::Plain || (!descriptor && marked != named)) {
        return nullptr;  // a plain text, whatever its name says
    }
    return std::make_unique<StreamText>(
        std::make_unique<InputBytes>(file.Release(), path, identity,
                                     static_cast<std::uint64_t>(info.st_size), share),
        true);
}

StreamText::StreamText(std::unique_ptr<InputBytes> input, bool sized) noexcept
    : m_input(std::move(input)), m_sized(sized) {}

std::size_t StreamText::Read(char* bytes, std::size_t size, const std::stop_token& stop) {
    if (!m_looked) {
        const std::string_view head = m_input->Peek(kMarkSize, stop);
        if (stop.stop_requested()) {
            return 0;
        }
        m_looked = true;
        m_decoder = CompressedText::For(FormatOfMark(head), *m_input);
    }
    return m_decoder ? m_decoder->Read(bytes, size, stop) : m_input->Read(bytes, size, stop);
}

}  // namespace varneska
