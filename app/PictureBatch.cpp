#include "app/PictureBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "windows/PictureFile.h"

namespace varneska {

PictureBatch::PictureBatch(const QByteArray& folder, const std::vector<QByteArray>& places,
                           const std::atomic<bool>& stop, Done done)
    : m_places(places),
      m_stop(stop),
      m_done(std::move(done)),
      m_folder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    try {
        m_thread = std::jthread([this] { PutInPlace(); });
    } catch (...) {
        if (m_folder >= 0) {
            ::close(m_folder);
        }
        throw;
    }
}

PictureBatch::~PictureBatch() {
    Finish();
    if (m_folder >= 0) {
        ::close(m_folder);
    }
}

void PictureBatch::Add(std::size_t k, const QByteArray& png) {
    // A folder that may be written but not read cannot be named to its file system's flush: each
    // picture is flushed on its own there.
    const PictureFile::Beside beside = PictureFile::WriteBeside(png, m_places[k], m_folder < 0);
    if (beside.failure) {
        m_done(k, beside.failure);
        return;
    }
    bool wake = false;
    {
        std::unique_lock lock(m_lock);
        // While a flush lasts, as one behind another program's writes can, the runners wait here
        // rather than leave ever more pictures beside their places for a stop to remove.
        m_taken.wait(lock, [this] { return m_waiting.size() < kGatherMost || m_stop.load(); });
        if (m_waiting.empty()) {
            m_firstWaiting = Clock::now();
            wake = true;  // the gathering starts
        }
        m_waiting.push_back({k, beside.path});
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
        // meanwhile leaves each whole in its place, or an old one as it was. Where the folder
        // cannot be read, each was flushed as it was written.
        bool onDevice = m_folder < 0;
        int failure = 0;
        if (!onDevice && !m_stop.load()) {
            failure = ::syncfs(m_folder) == 0 ? 0 : errno;
            onDevice = true;
        }
        for (const Waiting& picture : taken) {
            if (!onDevice || (failure != 0 && m_stop.load())) {
                // Stopped before the flush: removed, which is quick for a file not yet written
                // out, and nothing to report.
                ::unlink(picture.beside.constData());
            } else if (failure != 0) {
                ::unlink(picture.beside.constData());
                m_done(picture.k, RunError::CodeOfErrno(failure));
            } else {
                // Whole and on its device, even if the command stopped during the flush: a
                // rename puts it in place sooner than the device would discard its blocks.
                m_done(picture.k, PictureFile::PutInPlace(picture.beside, m_places[picture.k]));
            }
        }
        taken.clear();
    }
}

}  // namespace varneska
