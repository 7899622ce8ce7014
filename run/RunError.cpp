#include "run/RunError.h"

#include <cerrno>

namespace varneska {

namespace {

std::string Describe(RunError::Code code, const std::string& path, const std::string& detail) {
    std::string text = RunError::Words(code);
    if (!path.empty()) {
        text += ": ";
        text += path;
    }
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace

RunError::RunError(Code code, const std::string& path, int systemError, const std::string& detail)
    : std::runtime_error(Describe(code, path, detail)),
      m_code(code),
      m_path(path),
      m_systemError(systemError),
      m_detail(detail) {}

RunError::Code RunError::CodeOfErrno(int error) noexcept {
    switch (error) {
        case ENOENT:        // nothing of that name
        case ENOTDIR:       // a file where a folder should be on the way
        case ENAMETOOLONG:  // a path no folder can have
            return Code::PathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:  // a file system mounted read-only: nothing on it may be written
            return Code::PermissionDenied;
        case ENOMEM:
            return Code::OutOfMemory;
        case ENOSPC:  // the device is full
        case EDQUOT:  // the user's quota on it is
            return Code::DiskFull;
        case EIO:        // the device failed
        case ENOMEDIUM:  // a drive without its disc or card
            return Code::DeviceIo;
        case ENOTCONN:      // a file system whose server has gone
        case ESTALE:        // a network file handle the server no longer knows
        case EHOSTDOWN:     // the server's host is down
        case EHOSTUNREACH:  // or cannot be reached
        case ENODEV:        // the device has gone
        case ETIMEDOUT:     // the server did not answer in time
            return Code::DeviceUnavailable;
        case EMFILE:  // this process has as many files open as it may
        case ENFILE:  // the system has
            return Code::TooManyFiles;
        case EISDIR:  // a folder where a file was expected
        case ENXIO:   // a socket, a device without its driver, or a FIFO that nothing reads
        case ELOOP:   // a link loop
        case EBADF:   // an output the program was started with closed
        case EPIPE:   // an output whose reader has gone
        case ESPIPE:  // an output that cannot take what a file takes
            // The path cannot be used as what was asked for.
            return Code::PathFileAccess;
        default:
            // Anything else: the system's own words say what it was.
            return Code::Internal;
    }
}

RunError RunError::FromErrno(int error, const std::string& path) {
    return RunError(CodeOfErrno(error), path, error);
}

const char* RunError::Words(Code code) noexcept {
    switch (code) {
        case Code::OutOfMemory:
            return "Out of memory";
        case Code::FileNotFound:
            return "File not found";
        case Code::DeviceIo:
            return "Device I/O error";
        case Code::DiskFull:
            return "Disk full";
        case Code::InputPastEnd:
            return "Input past end of file";
        case Code::TooManyFiles:
            return "Too many files";
        case Code::DeviceUnavailable:
            return "Device unavailable";
        case Code::PermissionDenied:
            return "Permission denied";
        case Code::PathFileAccess:
            return "Path/File access error";
        case Code::PathNotFound:
            return "Path not found";
        case Code::Internal:
            return "Internal error";
    }
    return "Unknown error";
}

}  // namespace varneska
