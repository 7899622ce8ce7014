#include "run/DataText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "run/AvailableMemory.h"
#include "run/RangePass.h"
#include "run/RunError.h"

namespace varneska {

namespace {

// Closes the descriptor on every way out of ReadDataText.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const noexcept { return m_fd; }

private:
    int m_fd;
};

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
        throw RunError(RunError::Code::FileNotFound, path);
    }
    throw RunError::FromErrno(error, path);
}

// How a large text's memory is taken: pages as the system gives them on first write (plain);
// each piece's pages made present in one call before it is read (populate); huge pages asked
// for (huge); or both. The build chooses (VARNESKA_TEXT_MEMORY); populate, by what a user meets:
// the first run of a freshly started program, double-clicked just after numpy.loadtxt took and
// gave back its memory (bench/first-run, 5 rounds, 100 MB of the varied kind; Intel Xeon VM,
// 2 cores, Linux 6.18, huge pages on madvise, 2026-12-12), milliseconds to the plot window:
//   plain 213-277, populate 189-314, huge 563-959, huge with populate 498-739;
// the same with 1 GB, 3 rounds: plain 2355-6550, populate 2174-2753, huge with populate
// 5526-6949. Two later sittings of the 100 MB case gave populate 211-360 and 219-454, huge with
// populate 236-459 and 268-712. In a warm benchmark loop huge pages read 100 MB in 0.036 s
// against 0.058 s for populate (varneska_bench_windows, best of 3): a gain at least ten times
// smaller than the first run's loss.
enum class TextMemory { Plain, Populate, Huge, HugePopulate };
#if defined(VARNESKA_TEXT_MEMORY_PLAIN)
constexpr TextMemory kTextMemory = TextMemory::Plain;
#elif defined(VARNESKA_TEXT_MEMORY_HUGE)
constexpr TextMemory kTextMemory = TextMemory::Huge;
#elif defined(VARNESKA_TEXT_MEMORY_HUGE_POPULATE)
constexpr TextMemory kTextMemory = TextMemory::HugePopulate;
#else
constexpr TextMemory kTextMemory = TextMemory::Populate;
#endif

// Texts below this size are taken without asking how much memory is left: reading the system's
// figures costs more than such a text.
constexpr std::size_t kCheckMemoryFrom = std::size_t{16} << 20;

}  // namespace

DataText::DataText(std::size_t size) : m_size(size) {
    // Below this a heap block is as fast, and stays visible to the address sanitizer.
    constexpr std::size_t kMapFrom = std::size_t{1} << 20;
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size < kMapFrom) {
        m_bytes = new char[size == 0 ? 1 : size];
        return;
    }
    if (size > SIZE_MAX - kHugePage) {
        throw std::bad_alloc();
    }
    const std::size_t mapped = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* bytes =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    if constexpr (kTextMemory == TextMemory::Huge || kTextMemory == TextMemory::HugePopulate) {
        // A hint: without huge pages the text still reads correctly.
        ::madvise(bytes, mapped, MADV_HUGEPAGE);
    }
#endif
    m_bytes = static_cast<char*>(bytes);
    m_mapped = mapped;
}

void DataText::Populate(std::size_t offset, std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (kTextMemory != TextMemory::Plain && kTextMemory != TextMemory::Huge && m_mapped != 0) {
        constexpr std::size_t kPage = 4096;
        const std::size_t first = offset & ~(kPage - 1);
        ::madvise(m_bytes + first, offset + size - first, MADV_POPULATE_WRITE);
    }
#else
    static_cast<void>(offset);
    static_cast<void>(size);
#endif
}

DataText::DataText(DataText&& other) noexcept
    : m_bytes(other.m_bytes), m_size(other.m_size), m_mapped(other.m_mapped) {
    other.m_bytes = nullptr;
    other.m_size = 0;
    other.m_mapped = 0;
}

DataText& DataText::operator=(DataText&& other) noexcept {
    if (this != &other) {
        Release();
        m_bytes = other.m_bytes;
        m_size = other.m_size;
        m_mapped = other.m_mapped;
        other.m_bytes = nullptr;
        other.m_size = 0;
        other.m_mapped = 0;
    }
    return *this;
}

DataText::~DataText() {
    Release();
}

void DataText::Release() noexcept {
    if (m_mapped != 0) {
        ::munmap(m_bytes, m_mapped);
    } else {
        delete[] m_bytes;
    }
    m_bytes = nullptr;
}

void DataText::GiveBackAside() noexcept {
    if (m_mapped == 0) {
        Release();
        m_size = 0;
        return;
    }
    // The system holds the process's map locked while it unmaps, and a thread that maps or
    // unmaps memory meanwhile (the window thread's allocations, a new thread's stack) waits.
    // Unmapping 1 GB whole held such a thread 36-53 ms; in pieces of 8 MB with a pause between,
    // in which a waiting thread takes the lock before this one can take it back, at most 1.4 ms;
    // without the pause, up to 26 ms (Intel Xeon VM, 2 cores, Linux 6.18).
    constexpr std::size_t kUnmapPiece = std::size_t{8} << 20;
    constexpr auto kPause = std::chrono::microseconds(50);
    for (std::size_t done = 0; done < m_mapped; done += kUnmapPiece) {
        ::munmap(m_bytes + done, std::min(kUnmapPiece, m_mapped - done));
        std::this_thread::sleep_for(kPause);
    }
    m_bytes = nullptr;
    m_size = 0;
    m_mapped = 0;
}

namespace {

// Reads the bytes [from, to) of the file into text, piece by piece, or fewer once stop or halt is
// set.
void ReadRange(int fd, DataText& text, std::size_t from, std::size_t to, const std::string& path,
               const std::atomic<bool>& stop, const std::atomic<bool>& halt) {
    std::size_t done = from;
    while (done < to && !stop.load(std::memory_order_relaxed) &&
           !halt.load(std::memory_order_relaxed)) {
        const std::size_t want = std::min(to - done, kReadPiece);
        text.Populate(done, want);
        const ssize_t got = ::pread(fd, text.Data() + done, want, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RunError::FromErrno(errno, path);
        }
        if (got == 0) {
            throw RunError(RunError::Code::InputPastEnd, path);
        }
        done += static_cast<std::size_t>(got);
    }
}

// A long file is read in parts, one per core and at most this many, side by side: copying a
// file out of the page cache and making the text's pages present keep one core busy, and two
// readers took 19-22 ms for 100 MB where one took 35-43 ms (Intel Xeon VM, 2 cores, Linux 6.18).
constexpr std::size_t kReadInPartsFrom = std::size_t{8} << 20;
constexpr unsigned kMostReaders = 4;

// Reads the file's length bytes into text, or fewer once stop is set. A part that fails halts
// the others; the failure nearest the file's start is thrown, as one reader going from the start
// would have met it first.
void ReadPieces(int fd, DataText& text, std::size_t length, const std::string& path,
                const std::atomic<bool>& stop) {
    std::atomic<bool> halt{false};
    const unsigned parts = length < kReadInPartsFrom ? 1 : std::min(UsableCores(), kMostReaders);
    if (parts < 2) {
        ReadRange(fd, text, 0, length, path, stop, halt);
        return;
    }
    // Each part starts on a page of its own.
    constexpr std::size_t kPage = 4096;
    std::vector<std::size_t> starts;
    for (unsigned k = 0; k <= parts; ++k) {
        starts.push_back(k == parts ? length : (length / parts * k) & ~(kPage - 1));
    }
    std::vector<std::exception_ptr> failures(parts);  // each part's own until it is joined
    {
        std::vector<std::jthread> readers;
        readers.reserve(parts - 1);
        for (unsigned k = 1; k < parts; ++k) {
            readers.emplace_back([&, k] {
                try {
                    ReadRange(fd, text, starts[k], starts[k + 1], path, stop, halt);
                } catch (...) {
                    failures[k] = std::current_exception();
                    halt = true;
                }
            });
        }
        try {
            ReadRange(fd, text, starts[0], starts[1], path, stop, halt);
        } catch (...) {
            failures[0] = std::current_exception();
            halt = true;
        }
    }  // the readers are joined here
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Opens the file, checks what it is and how long, takes the memory and reads it, or stops after
// the current piece once stop is set.
DataText ReadWhole(const std::string& path, const std::atomic<bool>& stop) {
    using Code = RunError::Code;
    // Non-blocking, so that a FIFO without a writer or a terminal device cannot stall the read;
    // its type is checked on the opened descriptor, so nothing can swap it in between.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        ThrowOpenError(errno, path);
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        throw RunError::FromErrno(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw RunError(Code::PathFileAccess, path);
    }

    const auto length = static_cast<std::size_t>(info.st_size);
    if (length >= kCheckMemoryFrom) {
        const std::optional<std::uint64_t> available = AvailableMemory();
        if (available && length > *available) {
            throw RunError(Code::OutOfMemory, path);
        }
    }
    DataText text;
    try {
        text = DataText(length);
    } catch (const std::bad_alloc&) {
        throw RunError(Code::OutOfMemory, path);
    }
    ReadPieces(file.Get(), text, length, path, stop);
    return text;
}

// Runs work on a worker while the calling thread calls whileWaiting every few milliseconds. What
// whileWaiting throws sets stop and leaves once the worker has returned; what work throws is
// thrown here.
void WorkAside(const std::function<void()>& work, const std::function<void()>& whileWaiting,
               std::atomic<bool>& stop) {
    constexpr auto kCallEvery = std::chrono::milliseconds(2);
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;  // guarded by mutex; until it is set, failure and what work writes are the
                        // worker's
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        doneChanged.notify_one();
    });
    try {
        std::unique_lock lock(mutex);
        while (!doneChanged.wait_for(lock, kCallEvery, [&done] { return done; })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    } catch (...) {
        stop = true;
        worker.join();
        throw;
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace

DataText ReadDataText(const std::string& path, const std::function<void()>& whileReading) {
    std::atomic<bool> stop{false};
    if (!whileReading) {
        return ReadWhole(path, stop);
    }
    // Everything that can wait on a device, the open and the fstat included, runs on a worker
    // while the calling thread calls whileReading every few milliseconds, so the windows stay
    // live however long the system takes: a disk throttled or spun down, a network share that
    // stalls. What whileReading throws stops the worker after its current piece and leaves once it
    // has stopped writing into the text; a call the system holds is waited for, as nothing else can
    // end it.
    DataText text;
    WorkAside([&] { text = ReadWhole(path, stop); }, whileReading, stop);
    return text;
}

void ReleaseDataText(DataText&& text, const std::function<void()>& whileReleasing) {
    DataText owned = std::move(text);
    // Below this the memory goes back at once, here.
    constexpr std::size_t kReleaseAsideFrom = std::size_t{64} << 20;
    if (!whileReleasing || owned.Size() < kReleaseAsideFrom) {
        return;
    }
    std::atomic<bool> stop{false};  // nothing to stop: the memory goes back whole
    WorkAside([&owned] { owned.GiveBackAside(); }, whileReleasing, stop);
}

}  // namespace varneska
