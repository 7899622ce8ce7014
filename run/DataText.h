#pragma once
// DataText: a data file's text, one character per byte at positions 1 to Length(), read from the
// open file as the scans of a plot run reach it.
//
// PlotRun opens the file once, on a worker, and keeps it open for both scans; the text is never
// held whole. The scans read it a piece at a time into buffers of their own (Read), each worker
// its own range, so a run needs a few megabytes whatever the file's size. Reading into buffers
// rather than through a mapping keeps the pages of the file out of the run's memory, and a file
// cut short by another program meanwhile is an error to report instead of a signal that kills the
// program. The first piece, the head, is read with the open: both scans start there, and a short
// file needs no other read.
//
// Everything here may wait on the file's device, so the run calls it on workers, never on the
// thread that handles the windows' events.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "run/FileIdentity.h"

namespace varneska {

// How far ahead of its scan a reader asks the system to read. A file that is not in the system's
// cache then costs about what the longer of reading it and scanning it costs, not their sum: the
// disk goes on while the scan does, and a scan seldom meets a piece that has not come.
inline constexpr std::uint64_t kReadAhead = std::uint64_t{4} << 20;

class DataText {
public:
    // Opens the regular file at path and reads its first headSize characters. Non-blocking, so
    // that a FIFO without a writer or a terminal device cannot stall the open; what was opened is
    // checked to be a regular file. Throws RunError: 53 or 76 when it is missing, 70 when it may
    // not be read, 75 when it is a folder, FIFO, socket or device, 57 on a read error, 7 when no
    // buffer can be had.
    static DataText Open(const std::string& path, std::size_t headSize);

    DataText(DataText&& other) noexcept;
    DataText& operator=(DataText&& other) noexcept;
    DataText(const DataText&) = delete;
    DataText& operator=(const DataText&) = delete;
    // Closes the file.
    ~DataText();

    // The length the file had when it was opened: a file that grows meanwhile is read to here.
    std::uint64_t Length() const noexcept { return m_length; }
    const std::string& Path() const noexcept { return m_path; }
    // Which file was opened, whatever its name has come to lead to since.
    const FileIdentity& Identity() const noexcept { return m_identity; }
    // The characters from position 1 on, as many as the open read.
    std::string_view Head() const noexcept { return {m_head.get(), m_headSize}; }

    // Reads the size characters from position first on into bytes; they lie within Length().
    // Throws RunError: 62 when the file has shrunk below them since it was opened, 57 on a device
    // error, or the number of whatever else the system reports.
    void Read(std::uint64_t first, char* bytes, std::size_t size) const;
    // Asks the system to start reading the size characters from position first on into its
    // cache, so that a Read of them a little later finds them there: a hint, which a scan gives a
    // piece ahead of itself so that reading a file from its disk and scanning it overlap.
    void ReadAhead(std::uint64_t first, std::uint64_t size) const noexcept;

    // Room for a piece of size characters. Throws RunError 7, naming the file, when there is none.
    std::unique_ptr<char[]> NewPiece(std::size_t size) const;

private:
    DataText(int fd, std::uint64_t length, std::string path) noexcept;
    void Close() noexcept;

    int m_fd = -1;
    std::uint64_t m_length = 0;
    FileIdentity m_identity;
    std::string m_path;
    std::unique_ptr<char[]> m_head;
    std::size_t m_headSize = 0;
};

}  // namespace varneska
