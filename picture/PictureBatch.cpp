#include "picture/PictureBatch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <utility>

namespace varneska {

namespace {

// Whether the file system is a local disk's, whose flush (syncfs) puts every file written on it
// on its device. A FUSE daemon or a network share's client may see no such flush.
bool LocalDisk(int folder) {
    struct statfs where {};
    if (::fstatfs(folder, &where) != 0) {
        return false;
    }
    constexpr unsigned long kExfat = 0x2011BAB0;
    constexpr unsigned long kNtfs3 = 0x7366746E;
    switch (static_cast<unsigned long>(where.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case kExfat:
        case kNtfs3:
        case TMPFS_MAGIC:  // nothing to flush, and no flush to wait for
            return true;
        default:
            return false;
    }
}

// The failure of a picture whose work threw what is being handled.
FileReplacement::Failure FailureOfThrow() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return {RunError::Code::OutOfMemory, ENOMEM, false, {}};
    } catch (const std::exception& error) {
        try {
            return {RunError::Code::Internal, 0, false, error.what()};
        } catch (...) {
            return {RunError::Code::Internal, 0, false, {}};
        }
    } catch (...) {
        return {RunError::Code::Internal, 0, false, {}};
    }
}

}  // namespace

PictureBatch::PictureBatch(const QByteArray& folder, const std::vector<QByteArray>& places,
                           const std::atomic<bool>& stop, Done done, FlushFileSystem flush,
                           BeforePutting beforePutting)
    : m_places(places),
      m_stop(stop),
      m_done(std::move(done)),
      m_flush(std::move(flush)),
      m_beforePutting(std::move(beforePutting)),
      m_folder(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      m_readable(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!m_flush && m_readable >= 0 && LocalDisk(m_readable)) {
        m_flush = [](int readable) { return ::syncfs(readable) == 0 ? 0 : errno; };
    }
    if (m_readable < 0) {
        // A folder that may be written but not read cannot be named to its file system's flush:
        // each picture is flushed on its own there.
        m_flush = nullptr;
    }
    try {
        m_thread = std::jthread([this] { PutInPlace(); });
    } catch (...) {
        for (const int fd : {m_folder, m_readable}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        throw;
    }
}

PictureBatch::~PictureBatch() {
    Finish();
    for (const int fd : {m_folder, m_readable}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void PictureBatch::Add(std::size_t k, const QByteArray& png, const FileIdentity* data) {
    // Named in the folder's descriptor, so a folder renamed meanwhile still gets its pictures.
    const QByteArray& place = m_places[k];
    auto file = m_folder >= 0 ? std::make_unique<FileReplacement>(
                                    m_folder, place.mid(place.lastIndexOf('/') + 1), data)
                              : std::make_unique<FileReplacement>(AT_FDCWD, place, data);
    FileReplacement::Outcome failure = file->Failed();
    if (!failure) {
        failure = file->Write(png, &m_stop);
    }
    if (failure) {
        m_done(k, failure);
        return;
    }
    if (!file->Replaces()) {
        // A device or a FIFO is written into: nothing to gather.
        failure = file->Flush();
        m_done(k, failure ? failure : file->PutInPlace());
        return;
    }
    Waiting waiting{k, std::move(file), false, std::nullopt};
    if (!m_flush || !waiting.file->InFolder()) {
        // Flushed here, by the runners side by side: a FUSE daemon or a server answers each.
        if ((failure = waiting.file->Flush())) {
            m_done(k, failure);
            return;
        }
        waiting.flushed = true;
    }
    bool wake = false;
    {
        std::unique_lock lock(m_lock);
        // While a flush lasts, as one behind another program's writes can, the runners wait here
        // rather than hold ever more new pictures open for a stop to drop.
        m_taken.wait(lock, [this] { return m_waiting.size() < kGatherMost || m_stop.load(); });
        if (m_waiting.empty()) {
            m_firstWaiting = Clock::now();
            wake = true;  // the gathering starts
        }
        m_waiting.push_back(std::move(waiting));
        wake = wake || m_waiting.size() == kGatherMost;
    }
    if (wake) {
        m_added.notify_one();
    }
}

void PictureBatch::Finish() {
    {
        const std::lock_guard lock(m_lock);
        m_finishing = true;
    }
    m_added.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PictureBatch::FlushTaken(std::vector<Waiting>& taken) {
    const bool anyToFlush =
        std::any_of(taken.begin(), taken.end(), [](const Waiting& w) { return !w.flushed; });
    if (!anyToFlush || m_stop.load()) {
        return;  // stopped before the flush: what is not on its device is dropped
    }
    int flushed = -1;
    try {
        flushed = m_flush(m_readable);
    } catch (...) {
        // Nothing is known of what it put on the device: each picture's own flush tells.
    }
    if (flushed == 0) {
        for (Waiting& picture : taken) {
            picture.flushed = true;
        }
        return;
    }
    // The file system's flush failed, maybe for another program's write: each picture's own
    // flush tells whether it is on its device.
    for (Waiting& picture : taken) {
        if (picture.flushed || m_stop.load()) {
            continue;
        }
        picture.failure = picture.file->Flush();
        picture.flushed = !picture.failure;
    }
}

void PictureBatch::PutInPlace() {
    std::vector<Waiting> taken;
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_added.wait(lock, [this] { return !m_waiting.empty() || m_finishing; });
            if (m_waiting.empty()) {
                return;
            }
            // The pictures come one at a time: gathered for a moment, many share one flush.
            m_added.wait_until(lock, m_firstWaiting + kGatherFor,
                               [this] { return m_waiting.size() >= kGatherMost || m_finishing; });
            taken.swap(m_waiting);
        }
        m_taken.notify_all();
        // Every picture taken is on its device before any is renamed: a system that stops
        // meanwhile leaves each whole in its place, or an old one as it was.
        FlushTaken(taken);
        bool anyInFolder = false;
        for (Waiting& picture : taken) {
            if (!picture.flushed && !picture.failure) {
                // Stopped before its flush: dropped, which is quick for a file not yet written
                // out, and nothing to report.
                picture.file->Discard();
                continue;
            }
            try {
                if (!picture.failure) {
                    if (m_beforePutting) {
                        m_beforePutting(picture.k);
                    }
                    // Whole and on its device, even if the command stopped during the flush: a
                    // rename puts it in place sooner than the device would discard its blocks.
                    picture.failure = picture.file->PutInPlace();
                }
                if (!picture.failure && !picture.file->InFolder()) {
                    picture.failure = picture.file->FlushFolder();
                }
            } catch (...) {
                // This picture fails, and leaves nothing; the others go on.
                picture.failure = FailureOfThrow();
                picture.file->Discard();
            }
            anyInFolder = anyInFolder || (!picture.failure && picture.file->InFolder());
        }
        // The names too are on the device before any picture is told written.
        int folderFailure = 0;
        if (anyInFolder && m_readable >= 0 && ::fsync(m_readable) != 0 && errno != EINVAL) {
            folderFailure = errno;
        }
        for (Waiting& picture : taken) {
            if (!picture.flushed && !picture.failure) {
                continue;
            }
            if (!picture.failure && folderFailure != 0 && picture.file->InFolder()) {
                picture.failure = FileReplacement::Failure{
                    RunError::CodeOfErrno(folderFailure), folderFailure, false, {}};
            }
            m_done(picture.k, picture.failure);
        }
        taken.clear();
    }
}

}  // namespace varneska
