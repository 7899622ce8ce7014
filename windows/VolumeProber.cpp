/*
 * Keeps at most one statfs call out per volume, asked again by a timer every few seconds and at
 * once on SetVolumes. A call still out past its deadline marks the volume silent. Its return,
 * however late, clears that mark and removes it from the calls out, so the next look can ask
 * again.
 */
#include "windows/VolumeProber.h"

#include <sys/statfs.h>

#include <chrono>

namespace varneska {

VolumeProber::VolumeProber(QObject* parent) : QObject(parent) {
    // The statfs result is ignored: only whether the call returns counts.
    m_ask = [](const QByteArray& volume) {
        struct statfs info {};
        ::statfs(volume.constData(), &info);
    };
    m_again.setInterval(kAskEveryMs);
    connect(&m_again, &QTimer::timeout, this, &VolumeProber::AskAll);
    m_again.start();
}

// The calls still out are dropped: their results go nowhere.
VolumeProber::~VolumeProber() = default;

void VolumeProber::SetVolumes(const QList<QByteArray>& volumes) {
    m_volumes = volumes;
    AskAll();
}

void VolumeProber::AskAll() {
    for (const QByteArray& volume : m_volumes) {
        if (m_calls.contains(volume)) {
            continue;  // still out: a volume that hangs holds one worker, not one per look
        }
        auto call =
            std::make_shared<DeviceCall<bool>>(DevicePlace::Volume(volume), [ask = m_ask, volume] {
                ask(volume);
                return true;
            });
        m_calls.insert(volume, call);
        call->Then(
            [this, volume](bool) {
                m_calls.remove(volume);
                // Signals only when the volume had been silent, so each return in time stays
                // quiet.
                if (m_silent.remove(volume)) {
                    emit AnsweringChanged();
                }
            },
            std::chrono::milliseconds(kAnswerWithinMs),
            [this, volume] {
                m_silent.insert(volume);
                emit AnsweringChanged();
            });
    }
}

}  // namespace varneska
