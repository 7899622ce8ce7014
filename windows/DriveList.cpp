#include "windows/DriveList.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStyle>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <iterator>

#include "windows/DeviceWorkers.h"
#include "windows/DirectoryListing.h"
#include "windows/FolderPath.h"

namespace varneska {

namespace {

bool IsPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> kPseudo = {
        "proc",       "sysfs",   "cgroup",    "cgroup2",         "devpts",      "devtmpfs",
        "mqueue",     "debugfs", "tracefs",   "securityfs",      "pstore",      "bpf",
        "configfs",   "fusectl", "hugetlbfs", "autofs",          "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",    "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
    return kPseudo.contains(type);
}

bool Holds(const QByteArray& volume, const QByteArray& folder) {
    if (volume == "/") {
        return folder.startsWith('/');
    }
    return folder == volume || folder.startsWith(volume + '/');
}

// A mount point as the table writes it: a space, a tab, a line feed and a backslash come as
// three octal digits after a backslash.
QByteArray Unescaped(const QByteArray& field) {
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&field](qsizetype at) {
            return field[at] >= '0' && field[at] <= '7';
        };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) &&
            isOctal(i + 3)) {
            const int code =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            text += static_cast<char>(code);
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    m_source = [this] { return VolumesOffered(MountedVolumes(), m_startVolume); };
    connect(this, &QComboBox::activated, this, &DriveList::Picked);

    // The kernel marks the mount table with poll priority whenever a volume is mounted or
    // unmounted, and the mark is taken by the poll that sees it.
    m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountTable >= 0) {
        m_mountWatch = new QSocketNotifier(m_mountTable, QSocketNotifier::Exception, this);
        connect(m_mountWatch, &QSocketNotifier::activated, this, &DriveList::Refresh);
    }
    // The volume of the folder the program started in, which a chroot's table may not list.
    connect(&m_startVolumeWatch, &QFutureWatcherBase::finished, this, [this] {
        m_startVolume = m_startVolumeWatch.result();
        Refresh();
    });
    m_startVolumeWatch.setFuture(QtConcurrent::run(
        DeviceWorkers::Pool(), [] { return MountPointOf(FolderPath::Clean(".")); }));

    m_probeDeadline.setSingleShot(true);
    m_probeDeadline.setInterval(kAnswerWithinMs);
    connect(&m_probeDeadline, &QTimer::timeout, this, [this] {
        for (auto it = m_probes.cbegin(); it != m_probes.cend(); ++it) {
            m_silent.insert(it.key());
        }
        ShowTexts();
    });
    m_probeAgain.setInterval(kAskEveryMs);
    connect(&m_probeAgain, &QTimer::timeout, this, &DriveList::Probe);
    m_probeAgain.start();
    Refresh();
}

DriveList::~DriveList() {
    if (m_mountTable >= 0) {
        ::close(m_mountTable);
    }
}

QList<QByteArray> DriveList::MountedVolumes() {
    QList<QByteArray> mountPoints;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return mountPoints;
    }
    QByteArray table;
    char buffer[16384];
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        table.append(buffer, got);
    }
    ::close(fd);
    // "36 35 98:0 /root /mount/point rw,noatime shared:1 - ext4 /dev/sda1 rw": the mount point
    // is the fifth field, the type the first after the lone "-".
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const auto separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size()) {
            continue;
        }
        if (!IsPseudoFileSystem(fields[separator + 1])) {
            mountPoints.push_back(Unescaped(fields[4]));
        }
    }
    return mountPoints;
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
    Probe();
}

void DriveList::ShowTexts() {
    for (qsizetype i = 0; i < m_volumes.size() && i < count(); ++i) {
        const QString shown = DirectoryListing::Shown(m_volumes[i]);
        setItemText(static_cast<int>(i),
                    Answering(m_volumes[i]) ? shown : tr("%1 (not answering)").arg(shown));
    }
}

void DriveList::Probe() {
    bool asked = false;
    for (const QByteArray& volume : m_volumes) {
        if (m_probes.contains(volume)) {
            continue;  // still out: a volume that hangs holds one worker, not one per look
        }
        auto* watcher = new QFutureWatcher<void>(this);
        m_probes.insert(volume, watcher);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, volume, watcher] {
            m_probes.remove(volume);
            watcher->deleteLater();
            if (m_silent.remove(volume)) {
                ShowTexts();
            }
        });
        watcher->setFuture(QtConcurrent::run(DeviceWorkers::Pool(), [volume] {
            struct statfs info {};
            ::statfs(volume.constData(), &info);
        }));
        asked = true;
    }
    if (asked && !m_probeDeadline.isActive()) {
        m_probeDeadline.start();
    }
}

void DriveList::showPopup() {
    Probe();  // what the user is about to look at is told as it is now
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
    QByteArray best;
    for (const QByteArray& volume : volumes) {
        if (Holds(volume, folder) && volume.size() > best.size()) {
            best = volume;
        }
    }
    return best;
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
    Probe();
    emit DriveChanged();
}

}  // namespace varneska
