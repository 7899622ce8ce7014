// The drive list's two helpers on their own: the reader of the kernel's mount table, on tables of
// the shapes the kernel writes, and the prober that tells which volumes answer, with a call that
// takes as long as a row says.

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "windows/MountTable.h"
#include "windows/VolumeProber.h"

using namespace varneska;

class DriveListTest : public QObject {
    Q_OBJECT

private slots:
    void mountTableGivesTheVolumesThatHoldFiles_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QList<QByteArray>>("volumes");
        QTest::newRow("root and a disk")
            << QByteArray(
                   "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                   "40 22 8:17 / /data rw,relatime shared:20 - xfs /dev/sdb1 rw\n")
            << QList<QByteArray>{"/", "/data"};
        QTest::newRow("pseudo file systems left out")
            << QByteArray(
                   "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                   "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
                   "24 22 0:22 / /sys rw - sysfs sysfs rw\n"
                   "25 24 0:23 / /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"
                   "26 22 0:5 / /dev rw - devtmpfs udev rw\n"
                   "27 22 0:45 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n")
            << QList<QByteArray>{"/"};
        QTest::newRow("escaped space, tab, line feed and backslash")
            << QByteArray(
                   "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                   "41 22 8:33 / /media/My\\040Disk rw - vfat /dev/sdc1 rw\n"
                   "42 22 8:34 / /a\\011b\\012c\\134d rw - ext4 /dev/sdc2 rw\n")
            << QList<QByteArray>{"/", "/media/My Disk", "/a\tb\nc\\d"};
        QTest::newRow("optional fields before the separator")
            << QByteArray("60 22 0:50 / /mnt/share rw shared:30 master:2 - nfs4 srv:/x rw\n")
            << QList<QByteArray>{"/mnt/share"};
        QTest::newRow("a network share and a FUSE mount are volumes")
            << QByteArray(
                   "61 22 0:51 / /mnt/nfs rw - nfs srv:/e rw\n"
                   "62 22 0:52 / /mnt/fuse rw - fuse.sshfs host:/ rw\n")
            << QList<QByteArray>{"/mnt/nfs", "/mnt/fuse"};
        QTest::newRow("lines cut short or without a separator are left out")
            << QByteArray("22 1 8:1 / /\n63 22 0:53 / /x rw - \n\n64 22 0:54 / /y rw ext4 a\n")
            << QList<QByteArray>{};
    }

    void mountTableGivesTheVolumesThatHoldFiles() {
        QFETCH(QByteArray, table);
        QFETCH(QList<QByteArray>, volumes);
        QCOMPARE(MountTable::VolumesIn(table), volumes);
    }

    // The system's own table, read through the other file the kernel writes it to
    // (/proc/self/mounts: "device mount-point type options 0 0"): every disk, overlay and tmpfs
    // mount is a volume, and a mount point with nothing but proc or sysfs on it is not. Inside a
    // chroot the root is no mount point, so no one volume is sure to be there. The other file is
    // read before and after, and only what both readings agree on is compared: the system may
    // mount or unmount meanwhile.
    void mountTableOfThisSystemHoldsItsDisks() {
        using Types = QHash<QByteArray, QSet<QByteArray>>;  // a mount point's file systems
        const auto mountPoints = [] {
            QFile mounts(QStringLiteral("/proc/self/mounts"));
            Types types;
            if (mounts.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : mounts.readAll().split('\n')) {
                    const QList<QByteArray> fields = line.split(' ');
                    // An escaped path is the table-shaped rows' business.
                    if (fields.size() >= 3 && !fields[1].contains('\\')) {
                        types[fields[1]].insert(fields[2]);
                    }
                }
            }
            return types;
        };
        const Types before = mountPoints();
        const QList<QByteArray> volumes = MountTable::Volumes();
        const Types after = mountPoints();
        QVERIFY(!before.isEmpty());
        const QSet<QByteArray> holdFiles = {"ext2",  "ext3",    "ext4",  "xfs",
                                            "btrfs", "overlay", "tmpfs", "vfat"};
        const QSet<QByteArray> pseudo = {"proc", "sysfs"};
        int seen = 0;
        for (auto point = before.cbegin(); point != before.cend(); ++point) {
            if (after.value(point.key()) != point.value()) {
                continue;
            }
            if (point.value().intersects(holdFiles)) {
                QVERIFY2(volumes.contains(point.key()), point.key().constData());
                ++seen;
            } else if (pseudo.contains(point.value())) {
                QVERIFY2(!volumes.contains(point.key()), point.key().constData());
                ++seen;
            }
        }
        if (seen == 0) {
            QSKIP("this system mounts no disk, overlay, tmpfs, proc or sysfs the process can see");
        }
    }

    // Each call has its own deadline, from when it was made: a call made late in another's
    // deadline still has the whole of its own.
    void eachVolumeHasItsOwnDeadline_data() {
        QTest::addColumn<QList<int>>("askedAt");  // when each volume is first asked, in ms
        QTest::addColumn<int>("answersAfter");    // how long every call takes, in ms
        QTest::addColumn<QList<bool>>("marked");  // which were shown as not answering
        QTest::newRow("one at the start, one just before its deadline: both in time")
            << QList<int>{0, 2950} << 200 << QList<bool>{false, false};
        QTest::newRow("both slower than their deadlines")
            << QList<int>{0, 1000} << VolumeProber::kAnswerWithinMs + 800
            << QList<bool>{true, true};
    }

    void eachVolumeHasItsOwnDeadline() {
        QFETCH(QList<int>, askedAt);
        QFETCH(int, answersAfter);
        QFETCH(QList<bool>, marked);
        VolumeProber prober;
        prober.SetAsk([answersAfter](const QByteArray&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(answersAfter));
        });
        QList<QByteArray> names{"/first", "/second"};
        QList<bool> seenSilent(names.size(), false);
        connect(&prober, &VolumeProber::AnsweringChanged, this, [&] {
            for (qsizetype i = 0; i < names.size(); ++i) {
                seenSilent[i] = seenSilent[i] || !prober.Answering(names[i]);
            }
        });
        QElapsedTimer clock;
        clock.start();
        QList<QByteArray> volumes;
        qint64 lastAsked = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QTest::qWait(static_cast<int>(std::max<qint64>(0, askedAt[i] - clock.elapsed())));
            volumes.push_back(names[i]);
            lastAsked = clock.elapsed();
            prober.SetVolumes(volumes);
        }
        // Until the last deadline is past, by the clock, and every call made has answered.
        QTest::qWait(static_cast<int>(std::max<qint64>(
            0, lastAsked + VolumeProber::kAnswerWithinMs + 300 - clock.elapsed())));
        const auto allAnswering = [&] {
            return std::all_of(names.cbegin(), names.cend(),
                               [&](const QByteArray& volume) { return prober.Answering(volume); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allAnswering(), 60000);
        QCOMPARE(seenSilent, marked);
    }
};

QTEST_MAIN(DriveListTest)
#include "DriveListTest.moc"
