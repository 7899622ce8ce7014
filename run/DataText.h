#pragma once
// DataText: a data file's whole content, one character per byte.
//
// PlotRun reads the file once with ReadDataText, before either scan starts; no file stays open
// during a run. Both scans then walk the same bytes as a string_view. Positions into the text are
// counted from 1 by the scanner.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace varneska {

class DataText {
public:
    DataText() noexcept = default;
    // Room for size characters, left uninitialised: the read fills every one. A large text is
    // mapped on its own, its pages made present a piece at a time as the read reaches them
    // (Populate); the build may choose huge pages instead (DataText.cpp says why it does not by
    // default). Throws std::bad_alloc.
    explicit DataText(std::size_t size);
    DataText(DataText&& other) noexcept;
    DataText& operator=(DataText&& other) noexcept;
    DataText(const DataText&) = delete;
    DataText& operator=(const DataText&) = delete;
    ~DataText();

    char* Data() noexcept { return m_bytes; }
    // Makes the pages of [offset, offset + size) present before they are written, in one call
    // into the system instead of a fault per page: on a virtual machine that halves the cost of
    // filling a large text in small pages. A hint: where the system cannot, the pages come on
    // first write as usual.
    void Populate(std::size_t offset, std::size_t size) noexcept;
    std::size_t Size() const noexcept { return m_size; }
    std::string_view View() const noexcept { return {m_bytes, m_size}; }
    operator std::string_view() const noexcept { return View(); }
    // Gives the memory back and leaves the text empty, slowly enough that other threads can map
    // memory meanwhile: for a worker while the window thread goes on (ReleaseDataText).
    void GiveBackAside() noexcept;

private:
    void Release() noexcept;

    char* m_bytes = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;  // bytes mapped for a large text; 0 for one on the heap
};

// A file is read in pieces of this many bytes; a run that is abandoned stops after the piece it is
// reading.
inline constexpr std::size_t kReadPiece = std::size_t{256} << 10;

// Reads the regular file at path whole, as binary bytes, and closes it again. Where whileReading
// is given, the open, the look at the file and the read all happen on a worker thread, and
// whileReading is called on the calling thread every 2 ms until they are done: a small file that
// comes at once is read without a call, and one on a device that stalls keeps the windows live.
// A file of 8 MB or more is read in parts, one reader per core the process may use, side by side.
// Whatever whileReading throws leaves the read with the file closed and the memory given back, once
// the readers' current calls return. Throws RunError: 53 or 76 when it is missing, 70 when it may
// not be read, 75 when it is a folder, FIFO, socket or device (refused at once, never waited on),
// 62 when it shrinks while being read, 57 on a read error, 7 when its length is more than the
// memory the program can get.
DataText ReadDataText(const std::string& path, const std::function<void()>& whileReading = {});

// Gives a text's memory back. A large text in small pages takes the system tens of milliseconds
// to unmap (about 50 ms for 1 GB): where whileReleasing is given, a text of 64 MB or more goes
// back on a worker, in pieces (GiveBackAside), while whileReleasing is called every 2 ms, and is
// gone when this returns, also when whileReleasing throws. PlotRun releases its text so for a host
// that keeps its windows live.
void ReleaseDataText(DataText&& text, const std::function<void()>& whileReleasing);

}  // namespace varneska
