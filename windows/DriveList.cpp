#include "windows/DriveList.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStyle>
#include <algorithm>
#include <iterator>

#include "windows/DirectoryListing.h"
#include "windows/FolderPath.h"
#include "windows/MountTable.h"

namespace varneska {

DriveList::DriveList(QWidget* parent) : QComboBox(parent), m_prober(new VolumeProber(this)) {
    m_source = [this] { return VolumesOffered(MountTable::Volumes(), m_startVolume); };
    connect(this, &QComboBox::activated, this, &DriveList::Picked);
    connect(m_prober, &VolumeProber::AnsweringChanged, this, &DriveList::ShowTexts);

    // The kernel marks the mount table with poll priority whenever a volume is mounted or
    // unmounted, and the mark is taken by the poll that sees it.
    m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountTable >= 0) {
        m_mountWatch = new QSocketNotifier(m_mountTable, QSocketNotifier::Exception, this);
        connect(m_mountWatch, &QSocketNotifier::activated, this, &DriveList::Refresh);
    }
    // The volume of the folder the program started in, which a chroot's table may not list.
    m_findStartVolume = std::make_unique<DeviceCall<QByteArray>>(
        DevicePlace(), [] { return MountPointOf(FolderPath::Clean(FolderPath::Current())); });
    m_findStartVolume->Then([this](const QByteArray& volume) {
        m_findStartVolume.reset();
        m_startVolume = volume;
        Refresh();
    });
    Refresh();
}

DriveList::~DriveList() {
    if (m_mountTable >= 0) {
        ::close(m_mountTable);
    }
}

QList<QByteArray> DriveList::VolumesOffered(QList<QByteArray> mountPoints,
                                            const QByteArray& startVolume) {
    mountPoints.push_back("/");
    if (!startVolume.isEmpty()) {
        mountPoints.push_back(startVolume);
    }
    return mountPoints;
}

QByteArray DriveList::MountPointOf(const QByteArray& folder) {
    dev_t device{};
    if (!FolderPath::IsFolder(folder, &device)) {
        return "/";
    }
    QByteArray point = folder;
    while (point != "/") {
        const QByteArray parent = FolderPath::Parent(point);
        dev_t parentDevice{};
        if (!FolderPath::IsFolder(parent, &parentDevice) || parentDevice != device) {
            break;
        }
        point = parent;
    }
    return point;
}

void DriveList::Refresh() {
    SetVolumes(m_source());
}

void DriveList::SetVolumeSource(VolumeSource source) {
    m_source = std::move(source);
    Refresh();
}

void DriveList::SetVolumes(QList<QByteArray> mountPoints) {
    std::sort(mountPoints.begin(), mountPoints.end(), [](const QByteArray& a, const QByteArray& b) {
        // The root first, then by path.
        if ((a == "/") != (b == "/")) {
            return a == "/";
        }
        return a < b;
    });
    mountPoints.erase(std::unique(mountPoints.begin(), mountPoints.end()), mountPoints.end());
    if (mountPoints == m_volumes) {
        return;  // nothing mounted or unmounted: leave the list, and an open popup, alone
    }
    QByteArray selected = SelectedVolume();
    if (!mountPoints.contains(selected)) {
        selected = VolumeOf(mountPoints, m_lastFolder);
    }
    // Current folders of drives that have gone are forgotten.
    for (auto it = m_currentFolders.begin(); it != m_currentFolders.end();) {
        it = mountPoints.contains(it.key()) ? std::next(it) : m_currentFolders.erase(it);
    }

    const QSignalBlocker blocker(this);
    m_volumes = mountPoints;
    clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (qsizetype i = 0; i < m_volumes.size(); ++i) {
        addItem(icon, QString());
    }
    ShowTexts();
    const auto kept = m_volumes.indexOf(selected);
    m_shownIndex = static_cast<int>(kept >= 0 ? kept : (m_volumes.isEmpty() ? -1 : 0));
    setCurrentIndex(m_shownIndex);
    m_prober->SetVolumes(m_volumes);
}

void DriveList::ShowTexts() {
    for (qsizetype i = 0; i < m_volumes.size() && i < count(); ++i) {
        const QString shown = DirectoryListing::Shown(m_volumes[i]);
        setItemText(static_cast<int>(i),
                    Answering(m_volumes[i]) ? shown : tr("%1 (not answering)").arg(shown));
    }
}

void DriveList::showPopup() {
    m_prober->AskAll();  // what the user is about to look at is told as it is now
    QComboBox::showPopup();
}

QByteArray DriveList::SelectedVolume() const {
    const int index = currentIndex();
    return index >= 0 && index < m_volumes.size() ? m_volumes[index] : QByteArray();
}

QByteArray DriveList::Drive() const {
    const QByteArray volume = SelectedVolume();
    return m_currentFolders.value(volume, volume);
}

std::function<QByteArray()> DriveList::Destination() const {
    return [volume = SelectedVolume(), folder = Drive(), volumes = m_volumes]() mutable {
        // A folder deleted or renamed since it was shown, or one that a volume mounted since
        // then has covered, gives way to the nearest folder above it on this drive.
        while (folder.size() > volume.size() &&
               (!FolderPath::IsFolder(folder) || VolumeOf(volumes, folder) != volume)) {
            folder = FolderPath::Parent(folder);
        }
        return folder;
    };
}

QByteArray DriveList::VolumeOf(const QList<QByteArray>& volumes, const QByteArray& folder) {
    return MountTable::VolumeOf(volumes, folder);
}

void DriveList::ShowFolder(const QByteArray& folder) {
    const QByteArray volume = VolumeOf(m_volumes, folder);
    m_lastFolder = folder;
    if (volume.isEmpty()) {
        return;
    }
    // The check reads QHash's parameter names, key and value, as a swap; the volume is the key.
    m_currentFolders.insert(volume, folder);  // NOLINT(readability-suspicious-call-argument)
    SelectSilently(volume);
}

void DriveList::SelectSilently(const QByteArray& volume) {
    const QSignalBlocker blocker(this);
    m_shownIndex = static_cast<int>(m_volumes.indexOf(volume));
    setCurrentIndex(m_shownIndex);
}

void DriveList::Picked(int index) {
    if (index == m_shownIndex) {
        return;  // the same drive again is no change
    }
    m_shownIndex = index;
    m_prober->AskAll();
    emit DriveChanged();
}

}  // namespace varneska
