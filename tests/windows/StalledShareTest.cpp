// A network share that stops answering, as a FUSE file system that holds its calls on command:
// wherever it is mounted, and whatever the user does with it, the windows stay live. Each test
// holds the share for longer than the windows may wait; where the program waited on it, the test
// would see its own timers come late by that much.

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "tests/windows/Heartbeat.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/DeviceWorkers.h"
#include "windows/DriveList.h"
#include "windows/FileList.h"
#include "windows/FolderList.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/PictureSave.h"
#include "windows/SaveDialog.h"
#include "windows/SaveDialogProcess.h"
#include "windows/VolumeGate.h"
#include "windows/VolumeProber.h"

using namespace varneska;

// What must come in the end, however busy the machine: a bound far past any wait of the program's
// own, which fails a test only where it does not come at all.
constexpr int kEventually = 60000;

namespace {

using test::Heartbeat;
using test::kSlowdown;

// How long the share holds a call in these tests; the windows must answer far sooner.
constexpr int kHeldMs = 2500;

const std::string kOneCell = test::RepeatedFields("7", 62);

// The share: the folder backing mirrored at mountPoint by tests/fuse/stallfs.py.
class StallingShare {
public:
    StallingShare(const QByteArray& backing, QByteArray mountPoint, const QByteArray& control)
        : m_mountPoint(std::move(mountPoint)), m_control(control) {
        m_daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        m_daemon.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(VARNESKA_SOURCE_DIR "/tests/fuse/stallfs.py"),
                        QFile::decodeName(backing), QFile::decodeName(m_mountPoint),
                        QFile::decodeName(control)});
        struct stat parent {};
        ::stat(FolderParent().constData(), &parent);
        for (int i = 0; i < 200 && m_daemon.state() != QProcess::NotRunning; ++i) {
            struct stat mounted {};
            if (::stat(m_mountPoint.constData(), &mounted) == 0 &&
                mounted.st_dev != parent.st_dev) {
                m_mounted = true;
                return;
            }
            QTest::qWait(25);
        }
    }
    ~StallingShare() {
        Resume();
        if (m_mounted) {
            ::umount2(m_mountPoint.constData(), MNT_DETACH);
        }
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
    StallingShare(const StallingShare&) = delete;
    StallingShare& operator=(const StallingShare&) = delete;

    bool Mounted() const { return m_mounted; }
    // Holds every call ("all"), only reads ("reads"), only reads at or past a byte offset
    // ("reads from 4096"), only those that read again ("rereads from 4096"), or only the calls
    // that change something ("writes") until Resume.
    void Stall(const char* what) { test::WriteFile(m_control + "/stall", what); }
    void Resume() { QFile::remove(QFile::decodeName(m_control + "/stall")); }
    // Holds as Stall does, and answers again after kHeldMs, from a thread of its own: outside the
    // windows, whatever they are waiting on.
    std::jthread StallForAWhile(const char* what) {
        Stall(what);
        return std::jthread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
            Resume();
        });
    }
    // The names of the calls the share has had, in order.
    QList<QByteArray> Log() const {
        QFile log(QFile::decodeName(m_control + "/log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QList<QByteArray>();
    }
    // Whether a call of this name is held, or was.
    bool Held(const QByteArray& name) const {
        QFile held(QFile::decodeName(m_control + "/held"));
        return held.open(QIODevice::ReadOnly) && held.readAll().split('\n').contains(name);
    }
    // How many calls of this name the share has had.
    int Calls(const QByteArray& name) const {
        QFile log(QFile::decodeName(m_control + "/log"));
        return log.open(QIODevice::ReadOnly)
                   ? static_cast<int>(log.readAll().split('\n').count(name))
                   : 0;
    }

private:
    QByteArray FolderParent() const { return m_mountPoint.left(m_mountPoint.lastIndexOf('/')); }

    QByteArray m_mountPoint;
    QByteArray m_control;
    QProcess m_daemon;
    bool m_mounted = false;
};

// Whether a thread of this process waits in a read that reaches a byte at or past offset. With
// the share holding such reads, that thread is held in it, not merely about to read: the hint of
// a read ahead reaches the share too, but holds no thread.
bool AThreadReadsPast(std::uint64_t offset) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call(tasks.filePath(task) + QStringLiteral("/syscall"));
        if (!call.open(QIODevice::ReadOnly)) {
            continue;  // the thread has ended
        }
        // In a call: its number, then its arguments in hex; pread64's are fd, buffer, count and
        // position.
        const QList<QByteArray> fields = call.readAll().simplified().split(' ');
        if (fields.size() < 5 || fields[0] != QByteArray::number(SYS_pread64)) {
            continue;
        }
        bool countRead = false;
        bool positionRead = false;
        const std::uint64_t count = fields[3].toULongLong(&countRead, 0);
        const std::uint64_t position = fields[4].toULongLong(&positionRead, 0);
        if (countRead && positionRead && position + count > offset) {
            return true;
        }
    }
    return false;
}

// Whether a thread of this process waits in one of these system calls: with the share holding
// every call, a thread found in one that reaches the share is held there.
bool AThreadIsIn(std::initializer_list<long> calls) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call(tasks.filePath(task) + QStringLiteral("/syscall"));
        if (!call.open(QIODevice::ReadOnly)) {
            continue;  // the thread has ended
        }
        bool numberRead = false;
        const long number = call.readAll().simplified().split(' ').constFirst().toLong(&numberRead);
        if (numberRead && std::find(calls.begin(), calls.end(), number) != calls.end()) {
            return true;
        }
    }
    return false;
}

// Shows the main window and plots path in it; whether the plot window came.
bool ShowAndPlot(Form1& form1, const QByteArray& path) {
    form1.show();
    form1.OpenPath(path);
    return QTest::qWaitFor([&form1] { return form1.Plot() != nullptr; }, kEventually);
}

}  // namespace

class StalledShareTest : public test::ScratchFolderTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        SaveDialogProcess::SetProgram(QStringLiteral(VARNESKA_BINARY));
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            QSKIP("no /dev/fuse to mount a share on: these tests need FUSE and root");
        }
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")) ||
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import fusepy")}) != 0) {
            QSKIP("Debian's python3-fusepy is not installed (scripts/install-deps installs it)");
        }
    }

    void init() {
        ScratchFolderTest::init();
        FolderList::SetPatience(FolderList::kPatience);  // the share is the slow folder here
        for (const char* folder : {"/data", "/backing/inner", "/share", "/control"}) {
            QVERIFY(QDir().mkpath(QFile::decodeName(m_base + folder)));
        }
        test::WriteFile(m_base + "/data/here.txt", kOneCell);
        test::WriteFile(m_base + "/backing/there.txt", kOneCell);
        QVERIFY(QDir::setCurrent(QFile::decodeName(m_base + "/data")));
    }

    // The drive list learns of a mount from the kernel at once, and of a share that stops
    // answering within a few seconds, while a double-click on a healthy file plots as ever.
    void windowsAnswerWhileAShareStalls() {
        Form1 form1;
        form1.show();
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        QTRY_VERIFY_WITH_TIMEOUT(form1.Drive1()->Volumes().contains(m_base + "/share"),
                                 1000 * kSlowdown);
        share.Stall("all");
        Heartbeat heartbeat;
        QTRY_VERIFY_WITH_TIMEOUT(!form1.Drive1()->Answering(m_base + "/share"),
                                 VolumeProber::kAskEveryMs + VolumeProber::kAnswerWithinMs + 2000);
        const qint64 longestGap = heartbeat.StopAndTakeLongestGap();
        qInfo("the share was shown as not answering after %lld ms; the longest beat %lld ms",
              heartbeat.Elapsed(), longestGap);
        QVERIFY2(longestGap < 250 * kSlowdown,
                 qPrintable(QStringLiteral("the windows were held for %1 ms").arg(longestGap)));
        const int index = static_cast<int>(form1.Drive1()->Volumes().indexOf(m_base + "/share"));
        QVERIFY(form1.Drive1()->itemText(index).endsWith(QStringLiteral("(not answering)")));

        test::ReportCatcher catcher;
        QVERIFY(test::DoubleClickFile(form1, "here.txt"));
        QCOMPARE(catcher.reports, QStringList());
        QVERIFY(form1.Plot() != nullptr);
        QCOMPARE(form1.Plot()->Picture().pixel(2, 1), qRgb(124, 124, 124));

        share.Resume();  // answering again: the drive list says so
        QTRY_VERIFY_WITH_TIMEOUT(form1.Drive1()->Answering(m_base + "/share"), 2000 * kSlowdown);
        QCOMPARE(form1.Drive1()->itemText(index), QFile::decodeName(m_base + "/share"));
    }

    // Saving the picture onto a share that holds its calls: the windows answer meanwhile, and
    // once the share answers again the picture is there, whole.
    void savingOntoAStalledShareHoldsOnlyTheSave() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        QVERIFY(ShowAndPlot(form1, m_base + "/data/here.txt"));
        // The beats count from before the stall, which the share's clock starts from.
        Heartbeat heartbeat;
        std::jthread resume = share.StallForAWhile("all");
        test::ReportCatcher catcher;
        const bool saved =
            test::Saved(form1.Plot()->SavePicture(QFile::decodeName(m_base + "/share/here.png")));
        const qint64 savedAt = heartbeat.Elapsed();
        const qint64 longestGap = heartbeat.StopAndTakeLongestGap();
        resume.join();
        QVERIFY(saved);
        QCOMPARE(catcher.reports, QStringList());
        QVERIFY2(savedAt >= kHeldMs,
                 qPrintable(QStringLiteral("the save returned after %1 ms").arg(savedAt)));
        QVERIFY2(longestGap < 250 * kSlowdown,
                 qPrintable(QStringLiteral("the windows were held for %1 ms").arg(longestGap)));
        const QImage written(QFile::decodeName(m_base + "/backing/here.png"), "PNG");
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), form1.Plot()->Picture());
    }

    // --save-to onto a share: the file system's own flush does not reach its daemon, so each
    // picture is flushed on its own, and before its rename, as the share's log of calls shows.
    void picturesOntoAShareAreFlushedBeforeTheirRenames() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        QList<QString> arguments{QStringLiteral("--save-to"),
                                 QFile::decodeName(m_base + "/share/inner")};
        for (const char* name : {"a", "b", "c"}) {
            test::WriteFile(m_base + "/data/" + name + ".txt", kOneCell);
            arguments.push_back(QFile::decodeName(m_base + "/data/" + name + ".txt"));
        }
        QProcess program;
        program.start(QStringLiteral(VARNESKA_BINARY), arguments);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.readAllStandardError(), QByteArray());
        QCOMPARE(program.exitCode(), 0);
        int flushed = 0;
        int renamed = 0;
        for (const QByteArray& call : share.Log()) {
            flushed += call == "fsync" ? 1 : 0;
            if (call == "rename") {
                ++renamed;
                QVERIFY2(flushed >= renamed, "a picture was renamed before it was flushed");
            }
        }
        QCOMPARE(renamed, 3);
        for (const char* name : {"a", "b", "c"}) {
            QVERIFY(!QImage(QFile::decodeName(m_base + "/backing/inner/" + name + ".png"), "PNG")
                         .isNull());
        }
    }

    // The plot window closed while its picture is being saved onto a share that holds the save,
    // the save asked for directly or through the dialog: the window goes at once, and what
    // comes of the save is still reported, the window gone; no save leaves a temporary file.
    void closingThePlotWindowDuringAStalledSave_data() {
        QTest::addColumn<bool>("throughTheDialog");
        QTest::addColumn<QByteArray>("held");    // what the share holds
        QTest::addColumn<QByteArray>("target");  // below the share
        QTest::addColumn<bool>("written");
        // Into a folder the share does not have: the save fails once the share answers.
        QTest::newRow("direct, failing")
            << false << QByteArray("all") << QByteArray("/gone/here.png") << false;
        QTest::newRow("direct") << false << QByteArray("writes") << QByteArray("/here.png") << true;
        QTest::newRow("through the dialog")
            << true << QByteArray("writes") << QByteArray("/here.png") << true;
    }

    void closingThePlotWindowDuringAStalledSave() {
        QFETCH(bool, throughTheDialog);
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, target);
        QFETCH(bool, written);
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        QVERIFY(ShowAndPlot(form1, m_base + "/data/here.txt"));
        const QImage picture = form1.Plot()->Picture();
        const QPointer<Form2> plot(form1.Plot());
        const QString path = QFile::decodeName(m_base + "/share" + target);
        std::jthread resume;
        QElapsedTimer clock;  // from the stall that the share answers kHeldMs after
        if (throughTheDialog) {
            // The dialog's process answered as a user would: the path typed, then Save. The share
            // holds from before the answer, so the save it starts is held from its first write.
            qputenv(SaveDialog::kTestAnswerVariable, "type:" + QFile::encodeName(path));
            share.Stall(held.constData());
            plot->SavePictureAs();
            QVERIFY(test::AwaitSaveDialog(plot, 5000 * kSlowdown) != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(test::SaveDialogOf(plot) == nullptr, 30000 * kSlowdown);
            qunsetenv(SaveDialog::kTestAnswerVariable);
            clock.start();
            resume = share.StallForAWhile(held.constData());
        } else {
            clock.start();
            resume = share.StallForAWhile(held.constData());
            plot->SavePicture(path);
        }
        // Closed once the share holds the save (its file made, or the folder looked up), and
        // gone before the share answers: the window did not wait for the save.
        qint64 goneAt = -1;
        QObject::connect(plot, &QObject::destroyed,
                         [&goneAt, &clock] { goneAt = clock.elapsed(); });
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &form1, [&] {
            if (!share.Held("create") && !share.Held("getattr") && !share.Held("write") &&
                clock.elapsed() < kHeldMs - 500) {
                return;
            }
            closer.stop();
            plot->close();
        });
        closer.start(10);
        test::ReportCatcher catcher;
        QTRY_VERIFY_WITH_TIMEOUT(plot.isNull(), kEventually);
        qInfo("the window went %lld ms after the stall", goneAt);
        QVERIFY2(goneAt >= 0 && goneAt < kHeldMs,
                 qPrintable(QStringLiteral("the window went %1 ms after the stall").arg(goneAt)));
        QCOMPARE(form1.Plot(), nullptr);
        resume.join();  // the share answers
        if (written) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), kEventually);
            QTest::qWait(200);
            QCOMPARE(catcher.reports, QStringList());
            const QImage saved(path, "PNG");
            QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), picture);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(catcher.reports.size(), 1, kEventually);
            QVERIFY2(catcher.reports.constFirst().endsWith(path), qPrintable(catcher.reports[0]));
        }
        QCOMPARE(QDir(QFile::decodeName(m_base + "/backing"))
                     .entryList({QStringLiteral(".here.png.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The program ends while a save is held by the share: it waits for the save as it ends, so
    // the file is written whole and no temporary file is left behind.
    void programEndingDuringAStalledSaveLeavesNoTemporaryFile() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        auto form1 = std::make_unique<Form1>();
        QVERIFY(ShowAndPlot(*form1, m_base + "/data/here.txt"));
        const QImage picture = form1->Plot()->Picture();
        // From the stall on: the share answers kHeldMs after it, however long the steps between.
        QElapsedTimer clock;
        clock.start();
        std::jthread resume = share.StallForAWhile("writes");
        const QString path = QFile::decodeName(m_base + "/share/here.png");
        form1->Plot()->SavePicture(path);
        QTest::qWait(300);
        form1.reset();  // every window closed, as the program's last moments see them
        const qint64 endedAt = clock.elapsed();
        PictureSave::AwaitAll();  // as the program does once its event loop has ended
        const qint64 awaitedUntil = clock.elapsed();
        resume.join();
        QVERIFY2(awaitedUntil >= kHeldMs,
                 qPrintable(QStringLiteral("the program ended %1 ms after the stall and waited "
                                           "until %2 ms, before the share answered")
                                .arg(endedAt)
                                .arg(awaitedUntil)));
        const QImage saved(path, "PNG");
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), picture);
        QCOMPARE(QDir(QFile::decodeName(m_base + "/backing"))
                     .entryList({QStringLiteral(".here.png.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Save Picture As for a picture whose data file lies on a share that has stopped answering
    // listings, looks at its entries, or everything: the dialog's process starts soon, in the
    // share's folder where that answers and with no folder (so in Pictures) where it does not,
    // the data file's name proposed. Whatever it waits on, the windows repaint as ever, and
    // closing the plot window ends it, without waiting for the share: a process held in a call
    // to the share goes as soon as the share lets the call go.
    void saveDialogForAStalledShareHoldsOnlyItsProcess_data() {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<bool>("inTheShare");  // the dialog proposes the share's folder
        QTest::newRow("listings held: in the share") << QByteArray("listings") << true;
        QTest::newRow("looks held: elsewhere") << QByteArray("stats") << false;
        QTest::newRow("everything held: elsewhere") << QByteArray("all") << false;
    }

    void saveDialogForAStalledShareHoldsOnlyItsProcess() {
        QFETCH(QByteArray, held);
        QFETCH(bool, inTheShare);
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        QVERIFY(ShowAndPlot(form1, m_base + "/share/there.txt"));
        const QPointer<Form2> plot(form1.Plot());
        // How long a dialog takes to come up and answer on this machine, the share answering.
        QElapsedTimer clock;
        clock.start();
        qputenv(SaveDialog::kTestAnswerVariable, "cancel");
        plot->SavePictureAs();
        QVERIFY(test::AwaitSaveDialog(plot, 5000 * kSlowdown) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(test::SaveDialogOf(plot) == nullptr, 30000 * kSlowdown);
        qunsetenv(SaveDialog::kTestAnswerVariable);
        const qint64 comesUpWithin = clock.elapsed();
        const qint64 idleGap = Heartbeat::LongestGapWhileIdle(500);

        const int listingsBefore = share.Calls("readdir");
        share.Stall(held.constData());
        Heartbeat heartbeat;
        plot->SavePictureAs();
        // Started within the folder look's patience and what a dialog took to come up and
        // answer above, with room for a busier moment of the machine.
        QTRY_VERIFY_WITH_TIMEOUT(
            test::SaveDialogOf(plot) != nullptr && test::SaveDialogOf(plot)->ProcessId() != 0,
            static_cast<int>(4 * comesUpWithin + 1000) * kSlowdown);
        const qint64 pid = test::SaveDialogOf(plot)->ProcessId();
        const QFileInfo proposed(test::SaveDialogOf(plot)->Proposed());
        QCOMPARE(proposed.fileName(), QStringLiteral("there.png"));
        QCOMPARE(proposed.filePath() == QFile::decodeName(m_base + "/share/there.png"), inTheShare);
        if (inTheShare) {
            // The dialog lists the share's folder, where it is held.
            QTRY_VERIFY_WITH_TIMEOUT(share.Calls("readdir") > listingsBefore, 30000 * kSlowdown);
        }
        // Long enough for the dialog to have come up, or to be held wherever it is held.
        QTest::qWait(static_cast<int>(2 * comesUpWithin));
        QVERIFY(!test::ProcessGone(pid));
        plot->close();
        QTRY_VERIFY(plot.isNull());
        QTest::qWait(200);  // the windows live on, the share still held
        const qint64 longestGap = heartbeat.StopAndTakeLongestGap();
        if (inTheShare) {
            // Killed in the share's call, the process stays until the share lets the call go:
            // the windows did not wait for it.
            QVERIFY(!test::ProcessGone(pid));
        }
        share.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(test::ProcessGone(pid), 5000 * kSlowdown);
        QVERIFY2(longestGap < Heartbeat::kRepaintWithinMs + idleGap,
                 qPrintable(QStringLiteral("the windows were held for %1 ms (idle: %2 ms)")
                                .arg(longestGap)
                                .arg(idleGap)));
    }

    // Started while a share stalls, the program shows its windows at once.
    void startsWhileAShareStalls() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        share.Stall("all");
        QElapsedTimer clock;
        clock.start();
        Form1 form1;
        form1.show();
        QVERIFY2(clock.elapsed() < 500 * kSlowdown,
                 qPrintable(QStringLiteral("the main window took %1 ms").arg(clock.elapsed())));
        QCOMPARE(form1.Dir1()->Path(), m_base + "/data");
        QVERIFY(form1.Drive1()->Volumes().contains(m_base + "/share"));
    }

    // A pick of the stalled drive leaves the windows live and waiting, and a pick of a healthy
    // drive supersedes it: when the share answers at last, its folder is dropped.
    void pickOfAStalledDriveIsSupersededByAHealthyOne() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        form1.show();
        DriveList* drive1 = form1.Drive1();
        const QByteArray start = drive1->SelectedVolume();
        share.Stall("all");
        QElapsedTimer clock;
        clock.start();
        drive1->setCurrentIndex(static_cast<int>(drive1->Volumes().indexOf(m_base + "/share")));
        emit drive1->activated(drive1->currentIndex());  // the user picks the share
        QVERIFY2(
            clock.elapsed() < 250 * kSlowdown,
            qPrintable(QStringLiteral("the pick held the windows %1 ms").arg(clock.elapsed())));
        QVERIFY(form1.Dir1()->Waiting());
        QCOMPARE(form1.Dir1()->cursor().shape(), Qt::BusyCursor);
        QCOMPARE(form1.Dir1()->Path(), m_base + "/data");  // where it was, until the share answers

        drive1->setCurrentIndex(static_cast<int>(drive1->Volumes().indexOf(start)));
        emit drive1->activated(drive1->currentIndex());  // and then the drive it was on
        QVERIFY(!form1.Dir1()->Waiting());
        QCOMPARE(form1.Dir1()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(form1.Dir1()->Path(), m_base + "/data");
        QCOMPARE(form1.File1()->Path(), m_base + "/data");

        share.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(DeviceWorkers::Pool()->activeThreadCount(), 0, 5000 * kSlowdown);
        QTest::qWait(100);
        QCOMPARE(form1.Dir1()->Path(), m_base + "/data");
        QCOMPARE(drive1->SelectedVolume(), start);
    }

    // A hundred folders of a share that does not answer, opened one after another: the share
    // holds a few workers at most, so a local folder opened next comes at once, while the share
    // still holds its calls; the folders superseded meanwhile are never read, and once the share
    // answers, the list shows the last folder asked for and no worker is left busy.
    void clicksOnAStalledShareHoldAFewWorkers_data() {
        QTest::addColumn<bool>("shareLast");
        QTest::newRow("a local folder asked for last") << false;
        QTest::newRow("a folder of the share asked for after the local one") << true;
    }

    void clicksOnAStalledShareHoldAFewWorkers() {
        QFETCH(bool, shareLast);
        constexpr int kClicks = 100;
        for (int i = 0; i <= kClicks; ++i) {
            QVERIFY(
                QDir().mkpath(QFile::decodeName(m_base + "/backing/f" + QByteArray::number(i))));
        }
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/data/local")));
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        form1.show();
        QTRY_COMPARE_WITH_TIMEOUT(form1.Dir1()->Path(), m_base + "/data", kEventually);
        const int readsBefore = share.Calls("readdir");
        share.Stall("all");
        Heartbeat heartbeat;
        // A click at a time from the event loop, as the user gives them; the list waits a moment
        // for each folder, as for any, before it leaves it coming.
        int clicks = 0;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, &form1, [&] {
            form1.Dir1()->SetPath(m_base + "/share/f" + QByteArray::number(clicks));
            if (++clicks == kClicks) {
                clicker.stop();
            }
        });
        clicker.start(1);
        QTRY_COMPARE_WITH_TIMEOUT(clicks, kClicks, kClicks * 200 * kSlowdown);
        QVERIFY(form1.Dir1()->Waiting());
        QElapsedTimer clock;
        clock.start();
        form1.Dir1()->SetPath(m_base + "/data/local");
        // The share holds its call until the test lets it go, far longer than this.
        QTRY_COMPARE_WITH_TIMEOUT(form1.Dir1()->Path(), m_base + "/data/local", kEventually);
        const qint64 arrivedAfter = clock.elapsed();
        QCOMPARE(form1.File1()->Path(), m_base + "/data/local");
        QByteArray last = m_base + "/data/local";
        if (shareLast) {
            last = m_base + "/share/f" + QByteArray::number(kClicks);
            form1.Dir1()->SetPath(last);
            QVERIFY(form1.Dir1()->Waiting());
        }
        const qint64 longestGap = heartbeat.StopAndTakeLongestGap();
        qInfo("the local folder came %lld ms after it was asked for; the longest beat %lld ms",
              arrivedAfter, longestGap);
        QCOMPARE(share.Calls("readdir"), readsBefore);  // held all along
        QVERIFY2(longestGap < 250 * kSlowdown,
                 qPrintable(QStringLiteral("the windows were held for %1 ms").arg(longestGap)));

        share.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(form1.Dir1()->Path(), last, 5000 * kSlowdown);
        QTRY_COMPARE_WITH_TIMEOUT(DeviceWorkers::Pool()->activeThreadCount(), 0, 5000 * kSlowdown);
        QTRY_COMPARE_WITH_TIMEOUT(DeviceWorkers::Gate().VolumesOut(), QList<QByteArray>(),
                                  5000 * kSlowdown);
        QVERIFY(!form1.Dir1()->Waiting());
        QCOMPARE(form1.File1()->Path(), last);
        // The folders the share held, one a lane of its volume (a lane opens for a click that
        // comes once every call out is late), and the last one asked for on it, if any.
        const int reads = share.Calls("readdir") - readsBefore;
        QVERIFY2(reads >= 1 && reads <= VolumeGate::kMostLanes + (shareLast ? 1 : 0),
                 qPrintable(QStringLiteral("the share read %1 folders").arg(reads)));
    }

    // A folder is read once for both lists.
    void aFolderIsReadOnce() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        const int before = share.Calls("readdir");
        form1.Dir1()->SetPath(m_base + "/share");
        // A share may take longer than the lists' patience on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(form1.Dir1()->Path(), m_base + "/share", 20000);
        QCOMPARE(test::Texts(*form1.File1()), QStringList{"there.txt"});
        QCOMPARE(test::RowNamed(*form1.Dir1(), QStringLiteral("inner")) >= 0, true);
        QCOMPARE(share.Calls("readdir") - before, 1);
    }

    // Closing the windows while the run's file does not answer takes them away at once; the run
    // ends when the system lets its call go.
    void closingTheWindowsDuringAHungRunTakesThemAway_data() {
        QTest::addColumn<QByteArray>("held");
        QTest::newRow("the open held") << QByteArray("all");
        QTest::newRow("the read held") << QByteArray("reads");
    }

    void closingTheWindowsDuringAHungRunTakesThemAway() {
        QFETCH(QByteArray, held);
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        Form1 form1;
        form1.show();
        form1.Dir1()->SetPath(m_base + "/share");
        QTRY_COMPARE_WITH_TIMEOUT(form1.File1()->Path(), m_base + "/share", 20000);
        // The share answers again long after the windows were closed.
        QElapsedTimer clock;
        clock.start();
        std::jthread resume = share.StallForAWhile(held.constData());
        Heartbeat heartbeat;
        qint64 closedAt = -1;
        qint64 longestGap = -1;  // while the windows were open
        // Closed once a thread of the run is held in its call to the share: closed before, the
        // run would have nothing to wait for. The drive list's looks at the share wait in
        // statfs, which is not among these.
        const bool openHeld = held == "all";
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &form1, [&] {
            const bool runHeld = openHeld ? (share.Held("getattr") || share.Held("open")) &&
                                                AThreadIsIn({SYS_openat, SYS_newfstatat, SYS_statx})
                                          : share.Held("read") && AThreadReadsPast(0);
            if (!runHeld && clock.elapsed() < kHeldMs - 500) {
                return;
            }
            closer.stop();
            longestGap = heartbeat.StopAndTakeLongestGap();
            closedAt = clock.elapsed();
            form1.close();
        });
        closer.start(10);
        form1.PlotFile(m_base + "/share", "there.txt");
        const qint64 returnedAt = clock.elapsed();
        resume.join();
        qInfo("closed %lld ms after the stall, the run returned after %lld ms", closedAt,
              returnedAt);
        QVERIFY2(longestGap >= 0 && longestGap < 250 * kSlowdown,
                 qPrintable(QStringLiteral("the windows were held for %1 ms").arg(longestGap)));
        QVERIFY2(
            closedAt >= 0 && closedAt < kHeldMs - 100,
            qPrintable(
                QStringLiteral("the windows were closed %1 ms after the stall").arg(closedAt)));
        QVERIFY(!form1.isVisible());
        QCOMPARE(form1.Plot(), nullptr);
        QVERIFY2(returnedAt >= kHeldMs,
                 qPrintable(QStringLiteral("the run returned after %1 ms").arg(returnedAt)));
    }

    // A large file whose read stalls in its middle: the worker that reads that part waits, the
    // windows stay live, the rest of the file is scanned meanwhile, and closing the windows ends
    // the run once the share lets the read go.
    void readThatStallsInTheMiddleHoldsOnlyItsWorker() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        constexpr int kMegabytes = 24;
        test::WriteFile(m_base + "/backing/large.txt",
                        test::RepeatedFields("7.25", (kMegabytes << 20) / 6));
        Form1 form1;
        form1.show();
        form1.Dir1()->SetPath(m_base + "/share");
        QTRY_COMPARE_WITH_TIMEOUT(form1.File1()->Path(), m_base + "/share", 20000);
        // The last third of the file: past where the second worker starts.
        const std::uint64_t from = std::uint64_t{kMegabytes << 20} * 2 / 3;
        Heartbeat heartbeat;
        QElapsedTimer clock;
        clock.start();
        std::jthread resume =
            share.StallForAWhile(("reads from " + QByteArray::number(from)).constData());
        int barWhenClosed = -1;
        qint64 closedAt = -1;
        qint64 longestGap = -1;  // while the windows were open
        // Closed once the bar has passed the first worker's half and the second worker is held
        // in its read, or, at the latest, well before the share answers again (a loaded machine
        // under the sanitizers takes its time). Closed before that read is held, the run would
        // have nothing to wait for; that the share holds a read is not enough, as the hint to
        // read ahead reaches it first.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &form1, [&] {
            if ((form1.ProgressBar1()->value() <= form1.ProgressBar1()->maximum() / 3 ||
                 !share.Held("read") || !AThreadReadsPast(from)) &&
                clock.elapsed() < kHeldMs - 500) {
                return;
            }
            closer.stop();
            longestGap = heartbeat.StopAndTakeLongestGap();
            barWhenClosed = form1.ProgressBar1()->value();
            closedAt = clock.elapsed();
            form1.close();
        });
        closer.start(10);
        form1.PlotFile(m_base + "/share", "large.txt");
        const qint64 returnedAt = clock.elapsed();
        resume.join();
        QVERIFY2(longestGap >= 0 && longestGap < 250 * kSlowdown,
                 qPrintable(QStringLiteral("the windows were held for %1 ms").arg(longestGap)));
        // The first worker's half was scanned while the other waited.
        QVERIFY2(barWhenClosed > form1.ProgressBar1()->maximum() / 3,
                 qPrintable(QStringLiteral("the bar stood at %1").arg(barWhenClosed)));
        // Closed while the share still held the read, and the run left without a picture.
        QVERIFY2(closedAt >= 0 && closedAt < kHeldMs - 100,
                 qPrintable(QStringLiteral("the windows were closed after %1 ms").arg(closedAt)));
        QVERIFY(!form1.isVisible());
        QCOMPARE(form1.Plot(), nullptr);
        QVERIFY2(returnedAt >= kHeldMs,
                 qPrintable(QStringLiteral("the run returned after %1 ms").arg(returnedAt)));
    }

    // The picture's rows end in the second piece of the file, while the reader of the raster
    // pass is held reading a piece further on: the run awaits the reader, the windows live, and
    // ends once the share answers.
    void rasterThatEndsWhileItsReaderIsHeld() {
        StallingShare share(m_base + "/backing", m_base + "/share", m_base + "/control");
        if (!share.Mounted()) {
            QSKIP("the share could not be mounted: mounting FUSE needs root");
        }
        // Fields of 20 characters: the picture's 28,801 fields end past the first 512 KiB, and
        // the file goes on to 3 MB, read once by the range pass.
        const std::string field = " 123456789.12345678 ";
        std::string text;
        while (text.size() < (std::size_t{3} << 20)) {
            text += field;
        }
        test::WriteFile(m_base + "/backing/rows.txt", text);
        Form1 form1;
        form1.show();
        form1.Dir1()->SetPath(m_base + "/share");
        QTRY_COMPARE_WITH_TIMEOUT(form1.File1()->Path(), m_base + "/share", 20000);
        Heartbeat heartbeat;
        QElapsedTimer clock;
        clock.start();
        std::jthread resume = share.StallForAWhile("rereads from 1048576");
        form1.PlotFile(m_base + "/share", "rows.txt");
        const qint64 returnedAt = clock.elapsed();
        const qint64 longestGap = heartbeat.StopAndTakeLongestGap();
        resume.join();
        QVERIFY2(longestGap < 250 * kSlowdown,
                 qPrintable(QStringLiteral("the windows were held for %1 ms").arg(longestGap)));
        QVERIFY2(returnedAt >= kHeldMs - 500,
                 qPrintable(QStringLiteral("the run returned after %1 ms").arg(returnedAt)));
        QVERIFY(form1.Plot() != nullptr);
        QCOMPARE(form1.Plot()->Picture().pixel(239, 239), qRgb(255, 255, 255));
    }
};

QTEST_MAIN(StalledShareTest)
#include "StalledShareTest.moc"
