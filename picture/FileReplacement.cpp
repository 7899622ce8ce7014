#include "picture/FileReplacement.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace varneska {

namespace {

// As many links as the kernel itself follows in one path before it gives ELOOP.
constexpr int kMostLinks = 40;

// The hidden name a new file has while it has one: short, so a place's name of any legal length
// leaves room for it, and not made from the place's name.
QByteArray TemporaryName() {
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(random.size())) {
        // Without the system's randomness (early in a boot), the process and a count tell names
        // apart; O_EXCL settles the rest.
        static std::atomic<std::uint32_t> count{0};
        const std::uint64_t mixed = (static_cast<std::uint64_t>(::getpid()) << 20) ^ count++;
        for (std::size_t i = 0; i < random.size(); ++i) {
            random[i] = static_cast<unsigned char>(mixed >> (8 * i));
        }
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    QByteArray name(".varneska-");
    for (const unsigned char byte : random) {
        name.append(kDigits[byte % 32]);
    }
    return name;
}

// Whether an unnamed file can be given a name through /proc/self/fd, which a chroot or a
// sandbox may lack.
bool ProcAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

FileReplacement::Failure FromErrno(int error, std::string cause = {}) {
    return {RunError::CodeOfErrno(error), error, false, std::move(cause)};
}

// The folder part of a path, for openat: "." for a bare name.
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return ".";
    }
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The descriptor of this process that path, a link in /proc, stands for; -1 for any other.
int OwnDescriptor(const QByteArray& path) {
    const QByteArray folder = FolderOf(path);
    if (folder != "/proc/self/fd" && folder != "/proc/thread-self/fd" &&
        folder != "/proc/" + QByteArray::number(::getpid()) + "/fd") {
        return -1;
    }
    bool number = false;
    const int descriptor = path.mid(path.lastIndexOf('/') + 1).toInt(&number);
    return number && descriptor >= 0 ? descriptor : -1;
}

}  // namespace

FileReplacement::FileReplacement(int folder, const QByteArray& place, const FileIdentity* data) {
    m_failure = Open(folder, place, data);
    if (m_failure) {
        Discard();
    }
}

FileReplacement::~FileReplacement() {
    Discard();
    if (m_ownFolder && m_folder >= 0) {
        ::close(m_folder);
    }
}

FileReplacement::Outcome FileReplacement::Open(int folder, const QByteArray& place,
                                               const FileIdentity* data) {
    // Links are followed by hand, so the file at the end is replaced in its own folder and the
    // link stays as it was.
    QByteArray path = place;
    struct stat info {};
    bool exists = false;
    for (int links = 0;; ++links) {
        if (::fstatat(folder, path.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                return FromErrno(errno);
            }
            if (links > 0) {
                return Failure{RunError::Code::PathNotFound, ENOENT, false,
                               "a link to nothing, which is not written through"};
            }
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            break;
        }
        if (links == kMostLinks) {
            return FromErrno(ELOOP);
        }
        // /dev/stdout, /dev/fd/N and >(...) lead through /proc to what a descriptor holds (a
        // pipe, a terminal, a file the shell opened), which only the kernel can open.
        struct statfs where {};
        const int linkFolder =
            ::openat(folder, FolderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool proc = linkFolder >= 0 && ::fstatfs(linkFolder, &where) == 0 &&
                          where.f_type == PROC_SUPER_MAGIC;
        if (linkFolder >= 0) {
            ::close(linkFolder);
        }
        if (proc) {
            return OpenToWriteInto(folder, place, data, OwnDescriptor(path));
        }
        std::array<char, 4096> target{};
        const ssize_t length = ::readlinkat(folder, path.constData(), target.data(), target.size());
        if (length < 0) {
            return FromErrno(errno);
        }
        if (static_cast<std::size_t>(length) == target.size()) {
            return FromErrno(ENAMETOOLONG);
        }
        const QByteArray to(target.data(), static_cast<qsizetype>(length));
        const qsizetype slash = path.lastIndexOf('/');
        path = to.startsWith('/') || slash < 0 ? to : path.left(slash + 1) + to;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return OpenToWriteInto(folder, path, data);
    }
    if (exists && data != nullptr && *data == FileIdentity{info.st_dev, info.st_ino}) {
        return Failure{RunError::Code::PathFileAccess, 0, true, {}};
    }
    // A file its owner made read-only is not replaced by someone who may not write it, though
    // the folder would let a new file take its name: cp refuses it so. Root may write it, and
    // replaces it as cp does.
    if (exists && ::faccessat(folder, path.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return FromErrno(EACCES, "the file is read-only");
    }
    m_exists = exists;
    return OpenNewFile(folder, path, exists ? &info : nullptr);
}

FileReplacement::Outcome FileReplacement::OpenToWriteInto(int folder, const QByteArray& place,
                                                          const FileIdentity* data,
                                                          int descriptor) {
    m_writesInto = true;
    // Without a wait: a FIFO that no program reads is an error (ENXIO), not a wait that would
    // keep the program from ending.
    m_fd = ::openat(folder, place.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0 && errno == ENXIO) {
        // A socket cannot be opened, only connected to; a FIFO without a reader gives ENXIO too.
        if (Outcome failure = ConnectToSocket(folder, place, descriptor)) {
            return failure;
        }
    }
    if (m_fd < 0) {
        const int error = errno;
        return FromErrno(error, error == ENXIO ? "nothing reads from it" : "");
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        return FromErrno(errno);
    }
    if (data != nullptr && *data == FileIdentity{info.st_dev, info.st_ino}) {
        return Failure{RunError::Code::PathFileAccess, 0, true, {}};
    }
    m_placeType = info.st_mode & S_IFMT;
    // A regular file behind a descriptor the shell opened (/dev/stdout > file) holds the picture
    // alone, as a redirection of coreutils' output would.
    if (S_ISREG(info.st_mode) && ::ftruncate(m_fd, 0) != 0) {
        return FromErrno(errno);
    }
    return std::nullopt;
}

FileReplacement::Outcome FileReplacement::ConnectToSocket(int folder, const QByteArray& place,
                                                          int descriptor) {
    const int at = ::openat(folder, place.constData(), O_PATH | O_CLOEXEC);
    struct stat info {};
    const bool socket = at >= 0 && ::fstat(at, &info) == 0 && S_ISSOCK(info.st_mode);
    if (!socket) {
        // A FIFO without a reader, or a device without its driver: the open's error is told.
        if (at >= 0) {
            ::close(at);
        }
        errno = ENXIO;
        return std::nullopt;
    }
    // A socket this process holds open (/dev/stdout of a program started on a socket) is
    // written into as it is, connected already; one it reaches through /proc that it does not
    // hold, it cannot connect to either.
    struct stat held {};
    if (descriptor >= 0 && ::fstat(descriptor, &held) == 0 && held.st_dev == info.st_dev &&
        held.st_ino == info.st_ino) {
        ::close(at);
        m_fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        return m_fd < 0 ? Outcome{FromErrno(errno)} : Outcome{};
    }
    // Named through the descriptor, the address fits whatever the path's length or folder;
    // without /proc only a short path from the current folder can be named.
    const QByteArray address = ProcAvailable() ? "/proc/self/fd/" + QByteArray::number(at)
                               : folder == AT_FDCWD || place.startsWith('/') ? place
                                                                             : QByteArray();
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    if (address.isEmpty() || static_cast<std::size_t>(address.size()) >= sizeof to.sun_path) {
        ::close(at);
        return FromErrno(ENAMETOOLONG, "a socket whose path is too long to connect to");
    }
    std::copy(address.begin(), address.end(), to.sun_path);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        const int error = errno;
        ::close(at);
        return FromErrno(error);
    }
    // Without a wait: a socket nobody listens on, or one whose listener takes no more
    // connections, is an error at once.
    const int connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int error = errno;
    ::close(at);
    if (connected != 0) {
        Close();
        // A socket that takes no picture is, like a FIFO nothing reads, a place that is not a
        // file to be written, whatever the system's number for why.
        return Failure{RunError::Code::PathFileAccess, error, false,
                       error == ECONNREFUSED ? "nothing listens on it"
                       : error == EAGAIN     ? "it takes no more connections"
                                             : ""};
    }
    return std::nullopt;
}

FileReplacement::Outcome FileReplacement::OpenNewFile(int folder, const QByteArray& path,
                                                      const struct stat* old) {
    const qsizetype slash = path.lastIndexOf('/');
    m_name = path.mid(slash + 1);
    if (slash < 0) {
        m_folder = folder;
        m_inFolder = true;
    } else {
        m_folder = ::openat(folder, FolderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0) {
            return FromErrno(errno);
        }
        m_ownFolder = true;
    }
    if (ProcAvailable()) {
        // Made as a new file is, with the permissions the user's mask leaves.
        m_fd = ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_unnamed = true;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return FromErrno(errno);
        }
    }
    if (m_fd < 0) {
        if (Outcome failure = NameTemporary(false)) {
            return failure;
        }
    }
    // A picture it replaces keeps its permissions.
    if (old != nullptr && ::fchmod(m_fd, old->st_mode & 07777) != 0) {
        return FromErrno(errno);
    }
    return std::nullopt;
}

FileReplacement::Outcome FileReplacement::NameTemporary(bool link) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = TemporaryName();
        int made = -1;
        if (link) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            made =
                ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW);
        } else {
            m_fd =
                ::openat(m_folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            made = m_fd;
        }
        if (made >= 0) {
            m_temporary = std::move(name);
            return std::nullopt;
        }
        if (errno != EEXIST) {
            return FromErrno(errno);
        }
    }
    return FromErrno(EEXIST);
}

FileReplacement::Outcome FileReplacement::Write(const QByteArray& bytes,
                                                const std::atomic<bool>* stop) {
    for (qsizetype done = 0; done < bytes.size();) {
        const char* const from = bytes.constData() + done;
        const auto size = static_cast<std::size_t>(bytes.size() - done);
        // A socket shared with other programs is not made non-blocking for them: each send is.
        const ssize_t wrote = m_placeType == S_IFSOCK
                                  ? ::send(m_fd, from, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(m_fd, from, size);
        if (wrote >= 0) {
            done += wrote;
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return FromErrno(errno, errno == EPIPE ? "nothing reads from it any more" : "");
        }
        // A pipe that is full: its reader is let take its time, and the stop is looked at
        // between waits.
        if (stop != nullptr && stop->load()) {
            return Failure{RunError::Code::PathFileAccess, ECANCELED, false,
                           "nothing read the picture"};
        }
        pollfd room{m_fd, POLLOUT, 0};
        constexpr int kLookAtStopMs = 100;
        if (::poll(&room, 1, kLookAtStopMs) < 0 && errno != EINTR) {
            return FromErrno(errno);
        }
    }
    return std::nullopt;
}

FileReplacement::Outcome FileReplacement::Flush() {
    // A pipe, a socket or a character device (/dev/null, a terminal) holds nothing to flush, and
    // says so with EINVAL.
    if (m_writesInto && m_placeType != S_IFBLK && m_placeType != S_IFREG) {
        return std::nullopt;
    }
    if (::fdatasync(m_fd) != 0) {
        return FromErrno(errno);
    }
    return std::nullopt;
}

FileReplacement::Outcome FileReplacement::PutInPlace() {
    if (m_writesInto) {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0) {
            return FromErrno(errno);
        }
        return std::nullopt;
    }
    if (m_unnamed) {
        if (!m_exists) {
            // A name that nothing has: the file takes it, and no other name is made on the way.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            if (::linkat(AT_FDCWD, self.constData(), m_folder, m_name.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_unnamed = false;
                Close();
                return std::nullopt;
            }
            if (errno != EEXIST) {
                const int error = errno;
                Discard();
                return FromErrno(error);
            }
            // Another program made a file of that name meanwhile: it is replaced, as below.
        }
        // A rename is what replaces a file in one step, and it needs a name to rename from.
        if (Outcome failure = NameTemporary(true)) {
            Discard();
            return failure;
        }
        m_unnamed = false;
    }
    if (::close(std::exchange(m_fd, -1)) != 0) {
        const int error = errno;
        Discard();
        return FromErrno(error);
    }
    if (::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) != 0) {
        const int error = errno;
        Discard();
        return FromErrno(error);
    }
    m_temporary.clear();
    return std::nullopt;
}

FileReplacement::Outcome FileReplacement::FlushFolder() {
    if (m_writesInto) {
        return std::nullopt;
    }
    const int readable = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) {
        // A folder that may be written but not read cannot be flushed by a descriptor of its
        // own; the file itself is on its device.
        return errno == EACCES ? Outcome{} : Outcome{FromErrno(errno)};
    }
    const int failed = ::fsync(readable) == 0 ? 0 : errno;
    ::close(readable);
    if (failed != 0 && failed != EINVAL) {
        return FromErrno(failed);
    }
    return std::nullopt;
}

void FileReplacement::Discard() noexcept {
    Close();
    m_unnamed = false;
    if (!m_temporary.isEmpty()) {
        ::unlinkat(m_folder, m_temporary.constData(), 0);
        m_temporary.clear();
    }
}

void FileReplacement::Close() noexcept {
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
}

}  // namespace varneska
