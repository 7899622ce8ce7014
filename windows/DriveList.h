#pragma once
// DriveList: Drive1 of the main window. Its drives are the mounted volumes that hold files
// (pseudo file systems such as proc, sysfs and cgroup left out), the root first.
//
// Drive is the current folder of the selected drive: the folder last shown on it in this run of
// the program, at first its root. Destination finds, on a worker, where the folder list goes
// when the drive is picked: that folder, or where it has gone since or now lies on another
// volume, the nearest folder above it that is still on the drive. DriveChanged fires when the
// user picks another drive.
//
// Nothing here waits on a device on the window thread: the volumes come from the kernel's mount
// table (MountTable), which tells of every mount and unmount as it happens; the folder the program
// started in is found on a worker, and whether each volume answers is asked on workers every few
// seconds (VolumeProber). A volume that does not answer within a few seconds (a network share gone
// away, a disk that does not spin up) is shown as not answering, and the rest of the program goes
// on.

#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>

#include "windows/DeviceCall.h"
#include "windows/VolumeProber.h"

class QSocketNotifier;

namespace varneska {

class DriveList : public QComboBox {
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);
    ~DriveList() override;

    // The current folder of the selected drive, as last shown; it may have gone since.
    QByteArray Drive() const;
    // Finds the folder to open for the selected drive; runs on a worker, and throws RunError
    // when the drive itself cannot be reached.
    std::function<QByteArray()> Destination() const;

    // The mount point of the selected drive.
    QByteArray SelectedVolume() const;

    // Notes folder as the current folder of the drive that holds it, and shows that drive,
    // without firing DriveChanged.
    void ShowFolder(const QByteArray& folder);

    // Reads the volumes again, keeping the current folders of those still there. It runs whenever
    // the system mounts or unmounts a volume. When the selected drive has gone, the list shows
    // the drive that now holds the folder last shown.
    void Refresh();
    const QList<QByteArray>& Volumes() const noexcept { return m_volumes; }

    // Whether volume answered when last asked; false for one that kept a call waiting a few
    // seconds and has not answered since.
    bool Answering(const QByteArray& volume) const { return m_prober->Answering(volume); }
    VolumeProber& Prober() noexcept { return *m_prober; }

    // Where Refresh finds the volumes, as mount points: the system's mounted volumes unless
    // replaced. Refreshes at once.
    using VolumeSource = std::function<QList<QByteArray>()>;
    void SetVolumeSource(VolumeSource source);
    // The drives offered for a mount table: its volumes, and always the root and startVolume
    // (where known), which the table of a chroot, a container or a sandbox may not list.
    static QList<QByteArray> VolumesOffered(QList<QByteArray> mountPoints,
                                            const QByteArray& startVolume);
    // The mount point of the volume holding folder, found by the device of each folder above it.
    // It asks the system, so the list calls it on a worker.
    static QByteArray MountPointOf(const QByteArray& folder);

    // The mount point among volumes that holds folder: the longest one that is a prefix of it.
    static QByteArray VolumeOf(const QList<QByteArray>& volumes, const QByteArray& folder);

signals:
    void DriveChanged();

protected:
    void showPopup() override;

private:
    void SetVolumes(QList<QByteArray> mountPoints);
    void ShowTexts();
    void Picked(int index);
    void SelectSilently(const QByteArray& volume);

    VolumeSource m_source;
    QList<QByteArray> m_volumes;
    QHash<QByteArray, QByteArray> m_currentFolders;
    QByteArray m_lastFolder;
    QByteArray m_startVolume;  // empty until the worker has found it
    int m_shownIndex = -1;

    int m_mountTable = -1;  // /proc/self/mountinfo, watched for changes
    QSocketNotifier* m_mountWatch = nullptr;
    std::unique_ptr<DeviceCall<QByteArray>> m_findStartVolume;
    VolumeProber* m_prober;
};

}  // namespace varneska
