#pragma once
// VolumeProber: whether each volume answers. The drive list has it ask every volume for its
// statfs on a device worker every few seconds, and whenever the user opens the list; a volume
// that keeps a call waiting longer than a few seconds (a network share gone away, a disk that does
// not spin up) is not answering until a call returns. Each call has a deadline of its own, from
// when it was made, and a volume that hangs holds one worker, not one per look.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

#include "windows/DeviceCall.h"

namespace varneska {

class VolumeProber : public QObject {
    Q_OBJECT

public:
    // How often every volume is asked, and how long it may keep a call waiting.
    static constexpr int kAskEveryMs = 5000;
    static constexpr int kAnswerWithinMs = 3000;

    // The call that asks a volume; it runs on a device worker. statfs unless replaced.
    using Ask = std::function<void(const QByteArray& volume)>;

    explicit VolumeProber(QObject* parent = nullptr);
    ~VolumeProber() override;

    // The volumes to ask from now on; those not yet asked are asked at once.
    void SetVolumes(const QList<QByteArray>& volumes);
    // Asks every volume that has no call out.
    void AskAll();
    void SetAsk(Ask ask) { m_ask = std::move(ask); }

    // Whether the volume answered its last call in time, or has one out that is not yet late.
    bool Answering(const QByteArray& volume) const { return !m_silent.contains(volume); }

signals:
    void AnsweringChanged();

private:
    Ask m_ask;
    QList<QByteArray> m_volumes;
    QHash<QByteArray, std::shared_ptr<DeviceCall<bool>>> m_calls;  // out, by volume
    QSet<QByteArray> m_silent;
    QTimer m_again;
};

}  // namespace varneska
