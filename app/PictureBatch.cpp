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
        const std::lock_guard lock(m_lock);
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
        // Every picture taken is on its device before any is renamed: a system that stops
        // meanwhile leaves each whole in its place, or an old one as it was.
        int failure = 0;
        if (m_folder >= 0 && !m_stop.load() && ::syncfs(m_folder) != 0) {
            failure = errno;
        }
        for (const Waiting& picture : taken) {
            if (m_stop.load()) {
                ::unlink(picture.beside.constData());  // nothing is put in place once stopped
            } else if (failure != 0) {
                ::unlink(picture.beside.constData());
                m_done(picture.k, RunError::CodeOfErrno(failure));
            } else {
                m_done(picture.k, PictureFile::PutInPlace(picture.beside, m_places[picture.k]));
            }
        }
        taken.clear();
    }
}

}  // namespace varneska
