#pragma once
// RunError: the one failure a plot run (or a browser change) reports.
//
// Thrown by the file read and by the folder and file lists; caught only at the event-handler
// boundary of the main window, which shows the number and the description to the user. The passes
// themselves never catch it.

#include <stdexcept>
#include <string>

namespace varneska {

class RunError : public std::runtime_error {
public:
    enum class Code : int {
        OutOfMemory = 7,         // a piece of the text or a listing does not fit in memory
        Internal = 51,           // anything else that went wrong, with what the library said
        FileNotFound = 53,       // the folder exists, the named file does not
        DeviceIo = 57,           // the device failed, or holds no medium
        DiskFull = 61,           // no room left on the device (or in the user's quota) for a save
        InputPastEnd = 62,       // the file shrank below what a scan reads while the run read it
        TooManyFiles = 67,       // the process, or the system, has as many files open as it may
        DeviceUnavailable = 68,  // the device or the server behind the file system has gone
        PermissionDenied = 70,   // the file or folder may not be read (or written) by this user,
                                 // or lies on a file system mounted read-only
        PathFileAccess = 75,  // a folder, FIFO, socket or device where a regular file was expected,
                              // a link loop, or an output that is closed or has no reader
        PathNotFound = 76,    // the folder, or a folder on the way to it, does not exist
    };

    // The description is the code's plain words followed by the path it concerns, if any, and the
    // detail, if any: what a library said of it. systemError is the system's errno behind it,
    // where there was one, for the command line to name the cause in the system's own words.
    RunError(Code code, const std::string& path, int systemError = 0,
             const std::string& detail = {});

    // The error for a failed system call on path, from its errno. The file read and the folder
    // listings both come here, so a path fails with the same number wherever it is met. A missing
    // entry is 76; the file read tells a missing file (53) from a missing folder itself.
    static RunError FromErrno(int error, const std::string& path);
    static Code CodeOfErrno(int error) noexcept;

    Code GetCode() const noexcept { return m_code; }
    int Number() const noexcept { return static_cast<int>(m_code); }
    const std::string& Path() const noexcept { return m_path; }
    int SystemError() const noexcept { return m_systemError; }
    // What a library said of the failure, in its own words; empty for the system's failures.
    const std::string& Detail() const noexcept { return m_detail; }

    // The plain words of a code, without a path: "File not found".
    static const char* Words(Code code) noexcept;

private:
    Code m_code;
    std::string m_path;
    int m_systemError = 0;
    std::string m_detail;
};

}  // namespace varneska
