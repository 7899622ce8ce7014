/*
 * Test helpers for the window tests, built mostly on Qt Test, std::filesystem and POSIX calls.
 * ScratchFolder makes a temporary folder the process's current folder for its lifetime, and
 * ScratchFolderTest gives each test function a fresh one. FullDisk mounts a tiny tmpfs that Fill
 * can use up. Free functions read list rows, write files by their raw bytes, drive the real file
 * list with mouse events, wait for save dialogs and saves, and time a progress bar paint while
 * Qt's global thread pool is held. ReportCatcher polls for error report boxes, records them and
 * dismisses them.
 */
#include "tests/windows/WindowTestSupport.h"

#include <sys/mount.h>
#include <sys/types.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "windows/EntryList.h"
#include "windows/ErrorReport.h"
#include "windows/FileList.h"
#include "windows/FolderList.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/PictureSave.h"
#include "windows/ProgressBar.h"
#include "windows/SaveDialogProcess.h"

namespace varneska::test {

ScratchFolder::ScratchFolder() : m_previous(QDir::currentPath()) {
    if (m_folder.isValid()) {
        // The canonical path resolves links and is kept as bytes, so it can be compared with what
        // the folder list shows.
        m_path = QFile::encodeName(QDir(m_folder.path()).canonicalPath());
        QDir::setCurrent(m_folder.path());
    }
}

ScratchFolder::~ScratchFolder() {
    // The old current folder comes back first, so the process is not left standing in a folder
    // about to be removed.
    QDir::setCurrent(m_previous);
    // By bytes, and with write permission given back: QTemporaryDir removes by decoded names,
    // which misses names that are not UTF-8, and cannot empty a folder a test locked.
    if (m_folder.isValid()) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // Every error goes into ignored, so a half-made or locked tree never makes the destructor
        // throw.
        for (const auto& entry : fs::recursive_directory_iterator(m_path.toStdString(), ignored)) {
            // Owner rights are added while the iterator stands on a folder, before it steps in, so
            // a folder a test locked can be entered and emptied. A link that only leads to a
            // folder is skipped, so its target's permissions stay as they are.
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(m_path.toStdString(), ignored);
    }
}

FullDisk::FullDisk(QByteArray folder) : m_folder(std::move(folder)) {
    if (!QDir().mkpath(QFile::decodeName(m_folder))) {
        m_why = QStringLiteral("the folder to mount on could not be made");
        return;
    }
    // An 8 KiB tmpfs leaves little room: a few 512-byte blocks fill it, so a test reaches a full
    // disk quickly.
    m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=8k") == 0;
    if (!m_mounted) {
        // errno still holds the reason mount failed, because nothing runs between the call and
        // this read.
        m_why = QStringLiteral("mounting a small tmpfs to fill needs root: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

FullDisk::~FullDisk() {
    if (m_mounted) {
        ::umount2(m_folder.constData(), MNT_DETACH);
    }
}

bool FullDisk::Fill() const {
    QFile filler(QFile::decodeName(m_folder + "/filler"));
    // Unbuffered, so each write reaches the file system at once and a short write shows the disk
    // is full.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const QByteArray block(512, 'f');
    // The loop stops at the first write that is short or fails, which is the disk running out of
    // room.
    while (filler.write(block) == block.size()) {
    }
    return true;
}

void ScratchFolderTest::init() {
    // A local folder comes at once however busy the machine; a test about a slow folder sets
    // the lists' own patience back.
    FolderList::SetPatience(std::chrono::minutes(1));
    m_scratch = std::make_unique<ScratchFolder>();
    QVERIFY(m_scratch->IsValid());
    m_base = m_scratch->Path();
}

void ScratchFolderTest::cleanup() {
    m_scratch.reset();
    m_base.clear();
    // Restored after each test, so a lowered or raised patience never carries into the next one.
    FolderList::SetPatience(FolderList::kPatience);
}

QStringList Texts(const EntryList& list) {
    QStringList texts;
    for (int row = 0; row < list.Count(); ++row) {
        texts.push_back(list.Text(row));
    }
    return texts;
}

int RowNamed(const EntryList& list, const QString& name) {
    for (int row = 0; row < list.Count(); ++row) {
        // Rows are indented, so a match ignores surrounding white space; the first match wins.
        if (list.Text(row).trimmed() == name) {
            return row;
        }
    }
    return -1;
}

void WriteFile(const QByteArray& path, const std::string& bytes) {
    // By its bytes: a name that is not UTF-8 must reach the file system as it is.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        // qFatal ends the test run, because a test built on a file it could not write cannot go
        // on.
        qFatal("cannot write %s", path.constData());
    }
}

bool DoubleClickFile(Form1& form1, const QByteArray& fileName) {
    FileList* list = form1.File1();
    // A folder's listing comes from a worker; the list shows it at once only when the worker is
    // done within the list's patience, which a loaded machine need not be.
    if (!QTest::qWaitFor([&] { return list->RowOf(fileName) >= 0; }, 5000 * kSlowdown)) {
        return false;
    }
    const int row = list->RowOf(fileName);
    // The row is scrolled into view first, so its rectangle lies inside the viewport the events go
    // to.
    list->scrollTo(list->model()->index(row, 0));
    const QPoint centre = list->RowRect(row).center();
    // The single click selects the row before the double-click arrives, as happens when a user
    // double-clicks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    return true;
}

ReportCatcher::ReportCatcher() {
    // Polling every 10 ms catches a box soon after it opens, because a modal box runs its own
    // event loop, in which this timer still fires.
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->objectName() == QLatin1String(ErrorReport::kObjectName)) {
            // The three lists grow together, so index i of reports, onOneLine and selectable all
            // describe the same box.
            reports.push_back(box->text() + QStringLiteral(": ") + box->informativeText());
            const auto* label =
                box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            // The text fits on one line when its advance in the label's font is no wider than the
            // label.
            onOneLine.push_back(label != nullptr && label->fontMetrics().horizontalAdvance(
                                                        label->text()) <= label->width());
            selectable.push_back(label != nullptr &&
                                 (label->textInteractionFlags() & Qt::TextSelectableByMouse) != 0);
            // Accepting closes the box, so the code that opened it goes on as if a user had
            // pressed OK.
            box->accept();
        }
    });
    m_timer.start();
}

const SaveDialogProcess* SaveDialogOf(const Form2* plot) {
    return plot == nullptr ? nullptr : plot->ActiveSaveDialog();
}

const SaveDialogProcess* AwaitSaveDialog(const Form2* plot, int timeoutMs) {
    const auto open = [plot] {
        const SaveDialogProcess* dialog = SaveDialogOf(plot);
        // A process id of 0 means the dialog exists but its process has not started yet.
        return dialog != nullptr && dialog->ProcessId() != 0;
    };
    // The dialog is looked up again, because the plot window may have gone during the wait.
    return QTest::qWaitFor(open, timeoutMs) ? SaveDialogOf(plot) : nullptr;
}

bool ProcessGone(qint64 pid) {
    // Signal 0 checks only that the process exists. A zombie still makes kill succeed, so ESRCH
    // means it was also reaped. An id of 0 or below is refused, because kill would then address
    // process groups.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool Saved(PictureSave* save) {
    QSignalSpy finished(save, &PictureSave::Finished);
    // Long enough for a share held by a test to answer.
    return finished.wait(60000) && finished.constFirst().constFirst().toBool();
}

BarPaint PaintBarWhileQtPoolIsHeld(QSize size, int step) {
    QProgressBar plain;
    plain.setRange(0, 10000);
    plain.setTextVisible(false);
    plain.resize(size);
    plain.setValue(step);
    // The reference image comes from a plain QProgressBar with the same range, step and size, e.g.
    // step 2500 fills a quarter.
    const QImage expected = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);

    ProgressBar bar;
    bar.resize(size);
    bar.SetMax(10000.0f);
    bar.SetValue(static_cast<float>(step));
    bar.Refresh();

    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int k = 0; k < threads; ++k) {
        // Each task signals that it runs, then blocks for up to 500 ms, so for that time the pool
        // has no free thread.
        pool.start([&] {
            started.release();
            release.tryAcquire(1, 500);
        });
    }
    // Waiting for every task to start makes sure the grab below happens only while all threads are
    // taken.
    started.acquire(threads);
    QElapsedTimer clock;
    clock.start();
    const QImage painted = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    BarPaint result;
    result.ms = clock.elapsed();
    release.release(threads);
    // The semaphores are captured by reference, so the tasks must finish before this function's
    // locals go.
    pool.waitForDone();

    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = painted.pixel(x, y);
            // The result is the largest difference in any one of the red, green or blue channels
            // over all pixels; 0 means the two paints match exactly.
            result.largestDifference = std::max(
                {result.largestDifference, std::abs(qRed(want) - qRed(got)),
                 std::abs(qGreen(want) - qGreen(got)), std::abs(qBlue(want) - qBlue(got))});
        }
    }
    return result;
}

}  // namespace varneska::test
