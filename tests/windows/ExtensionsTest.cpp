// What the program offers beyond its own browser: a file named on the command line or dropped on
// either window is plotted as a double-click on it would be, a dropped folder opens in the
// browser, and the plot window's picture is copied to the clipboard or saved as PNG exactly as
// drawn.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "picture/PictureFile.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/FileList.h"
#include "windows/FolderList.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/PictureSave.h"
#include "windows/ProgressBar.h"
#include "windows/SaveDialog.h"

using namespace varneska;

namespace {

// Row 1 of the picture: a cell of grey 124 for each of count fields of 7.
std::string SevensInRowOne(int count) {
    return test::RepeatedFields("7", static_cast<std::size_t>(61 + count));
}

int PaintedCellsInRowOne(const Form2* form2) {
    int cells = 0;
    for (int column = 1; column <= 119; ++column) {
        cells += form2->Picture().pixel(2 * column + 1, 1) == qRgb(124, 124, 124) ? 1 : 0;
    }
    return cells;
}

// Drops the given paths on a window as a file manager would: drag-enter, then the drop.
bool Drop(QWidget* window, const QList<QByteArray>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QByteArray& path : paths) {
        QUrl url;
        url.setScheme(QStringLiteral("file"));
        url.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
        urls.push_back(url);
    }
    data.setUrls(urls);
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

}  // namespace

class ExtensionsTest : public test::ScratchFolderTest {
    Q_OBJECT

    QTemporaryDir m_runtime;  // a desktop session's runtime folder, for the program started

private slots:
    void initTestCase() { QVERIFY(m_runtime.isValid()); }

    void init() {
        ScratchFolderTest::init();
        // Home, with its Pictures folder, in the scratch folder: where a save goes when the data
        // file's folder cannot be shown.
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/home/Pictures")));
        qputenv("HOME", m_base + "/home");
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/\xff folder")));
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/data/inner")));
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/elsewhere")));
        test::WriteFile(m_base + "/data/three.txt", SevensInRowOne(3));
        test::WriteFile(m_base + "/data/five.txt", SevensInRowOne(5));
        test::WriteFile(m_base + "/data/\xff\xfe odd.txt", SevensInRowOne(4));
        test::WriteFile(m_base + "/data/inner/deep.txt", SevensInRowOne(2));
    }

    void openPathMovesTheBrowserAndPlots_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("browser");   // where the folder list ends up
        QTest::addColumn<QByteArray>("selected");  // the file list's selection afterwards
        QTest::addColumn<int>("cells");            // cells in row 1; -1 for no plot window
        QTest::addColumn<QString>("report");       // the start of the one report; empty for none
        QTest::newRow("file") << QByteArray("data/three.txt") << QByteArray("/data")
                              << QByteArray("three.txt") << 3 << QString();
        QTest::newRow("name that is not UTF-8")
            << QByteArray("data/\xff\xfe odd.txt") << QByteArray("/data")
            << QByteArray("\xff\xfe odd.txt") << 4 << QString();
        QTest::newRow("path with steps")
            << QByteArray("./elsewhere/../data/inner/deep.txt") << QByteArray("/data/inner")
            << QByteArray("deep.txt") << 2 << QString();
        QTest::newRow("folder") << QByteArray("data/inner") << QByteArray("/data/inner")
                                << QByteArray() << -1 << QString();
        QTest::newRow("missing file")
            << QByteArray("data/gone.txt") << QByteArray("/data") << QByteArray() << -1
            << QStringLiteral("Error 53: File not found: ");
        QTest::newRow("missing folder")
            << QByteArray("data/none/gone/x.txt") << QByteArray("/data") << QByteArray() << -1
            << QStringLiteral("Error 76: Path not found: ");
    }

    void openPathMovesTheBrowserAndPlots() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, browser);
        QFETCH(QByteArray, selected);
        QFETCH(int, cells);
        QFETCH(QString, report);
        QVERIFY(QDir::setCurrent(QFile::decodeName(m_base + "/elsewhere")));
        Form1 form1;
        test::ReportCatcher catcher;
        form1.OpenPath(path.startsWith("./") ? "../" + path.mid(2) : "../" + path);
        QCOMPARE(form1.Dir1()->Path(), m_base + browser);
        QCOMPARE(form1.File1()->Path(), m_base + browser);
        QCOMPARE(form1.File1()->FileName(), selected);
        if (report.isEmpty()) {
            QCOMPARE(catcher.reports, QStringList());
        } else {
            QCOMPARE(catcher.reports.size(), 1);
            QVERIFY2(catcher.reports.first().startsWith(report),
                     qPrintable(catcher.reports.first()));
        }
        if (cells < 0) {
            QCOMPARE(form1.Plot(), nullptr);
        } else {
            QVERIFY(form1.Plot() != nullptr);
            QCOMPARE(PaintedCellsInRowOne(form1.Plot()), cells);
        }
    }

    void dropOpensTheFirstPath_data() {
        QTest::addColumn<bool>("onPlotWindow");
        QTest::addColumn<QList<QByteArray>>("paths");
        QTest::addColumn<QByteArray>("browser");
        QTest::addColumn<int>("cells");
        QTest::newRow("file on the main window")
            << false << QList<QByteArray>{"/data/five.txt"} << QByteArray("/data") << 5;
        QTest::newRow("file on the plot window")
            << true << QList<QByteArray>{"/data/inner/deep.txt"} << QByteArray("/data/inner") << 5;
        QTest::newRow("several files, the first plotted")
            << false << QList<QByteArray>{"/data/inner/deep.txt", "/data/five.txt"}
            << QByteArray("/data/inner") << 2;
        QTest::newRow("folder opens in the browser")
            << true << QList<QByteArray>{"/elsewhere"} << QByteArray("/elsewhere") << 5;
    }

    void dropOpensTheFirstPath() {
        QFETCH(bool, onPlotWindow);
        QFETCH(QList<QByteArray>, paths);
        QFETCH(QByteArray, browser);
        QFETCH(int, cells);
        Form1 form1;
        if (onPlotWindow) {
            form1.OpenPath(m_base + "/data/five.txt");  // a plot window to drop on
            QVERIFY(form1.Plot() != nullptr);
        }
        for (QByteArray& path : paths) {
            path.prepend(m_base);
        }
        QWidget* target = onPlotWindow ? static_cast<QWidget*>(form1.Plot()) : &form1;
        QVERIFY(Drop(target, paths));
        // The drop is opened once it is over, from the event loop.
        QTRY_COMPARE(form1.Dir1()->Path(), m_base + browser);
        QTRY_VERIFY(form1.Plot() != nullptr);
        QTRY_COMPARE(PaintedCellsInRowOne(form1.Plot()), cells);
    }

    void dropIsRefusedWithoutALocalFile() {
        Form1 form1;
        QMimeData data;
        data.setText(QStringLiteral("/data/five.txt"));
        data.setUrls({QUrl(QStringLiteral("https://example.invalid/five.txt"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form1, &enter);
        QVERIFY(!enter.isAccepted());
    }

    void dropDuringARunNests() {
        // Tabs, which the value ignores, make the run long enough for the drop to land inside it:
        // the dropped file's folder is listed on a worker first, and on a busy machine that can
        // take longer than the main window waits for it, so the run must outlast that too.
        std::vector<std::string> numbers(61, "0");
        numbers.resize(61 + 120, std::string(400000, '\t') + "10");
        const std::string text = test::Fields(numbers);
        test::WriteFile(m_base + "/data/long.txt", text);
        const auto longMax = static_cast<float>(text.size() + 20);
        const auto droppedMax = static_cast<float>(3 * (61 + 3) + 20);
        Form1 form1;
        form1.show();
        bool dropped = false;
        bool droppedRunSeen = false;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, &form1, [&] {
            // In the long run's range pass: its file is read, its plot window not yet shown.
            if (!dropped && form1.ProgressBar1()->Max() == longMax && form1.Plot() == nullptr) {
                dropped = Drop(&form1, {m_base + "/data/three.txt"});
            }
            droppedRunSeen =
                droppedRunSeen || (dropped && form1.ProgressBar1()->Max() == droppedMax);
        });
        watch.start();
        form1.OpenPath(m_base + "/data/long.txt");
        watch.stop();
        QVERIFY(dropped);
        // The timer only fires inside the long run: the dropped file's run started in it.
        QVERIFY(droppedRunSeen);
        // The dropped file's run ended before the long run resumed: its maximum was overwritten
        // by nothing, and the long run painted row 1 white over its three grey cells.
        QCOMPARE(form1.ProgressBar1()->Max(), droppedMax);
        QCOMPARE(form1.Plot()->Picture().pixel(3, 1), qRgb(255, 255, 255));
        QCOMPARE(form1.Plot()->Picture().pixel(239, 2), qRgb(255, 255, 255));
    }

    void copyPutsThePictureOnTheClipboard() {
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        QGuiApplication::clipboard()->clear();
        form1.Plot()->CopyPicture();
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), form1.Plot()->Picture());
    }

    void saveWritesThePictureExactly() {
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        const QString target = QFile::decodeName(m_base + "/elsewhere/three.png");
        test::ReportCatcher catcher;
        QVERIFY(test::Saved(form1.Plot()->SavePicture(target)));
        QCOMPARE(catcher.reports, QStringList());
        QImage saved(target, "PNG");
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), form1.Plot()->Picture());
    }

    // Saved into a FIFO whose reader never reads, as a script that has stalled: the save waits
    // for room, but gives up once its window is closed, or the program ends, which never waits
    // on it. Nothing but the FIFO is left, and the failure is told.
    void saveIntoAFifoNobodyReadsIsGivenUp_data() {
        QTest::addColumn<bool>("closeWindow");  // closed; else the program ends with it open
        QTest::newRow("the plot window closed") << true;
        QTest::newRow("the program ending") << false;
    }

    void saveIntoAFifoNobodyReadsIsGivenUp() {
        QFETCH(bool, closeWindow);
        // As the program does: a reader that has gone is a failed write, not the end.
        ::signal(SIGPIPE, SIG_IGN);
        // A picture of many greys, whose PNG is some pages long.
        QVERIFY(QFile::copy(QStringLiteral(VARNESKA_SOURCE_DIR "/samples/rings.txt"),
                            QFile::decodeName(m_base + "/data/varied.txt")));
        const QByteArray fifo = m_base + "/data/varied.png";
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The reader: there, so the FIFO opens, but never reading, and with room for a page.
        int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const int room = ::fcntl(reader, F_SETPIPE_SZ, 4096);
        QVERIFY(room > 0);
        Form1 form1;
        form1.OpenPath(m_base + "/data/varied.txt");
        QVERIFY(form1.Plot() != nullptr);
        const QPointer<Form2> plot(form1.Plot());
        QVERIFY2(PictureFile::Encode(plot->Picture()).size() > room,
                 "the picture fits in the FIFO, and no wait comes");
        test::ReportCatcher catcher;
        // As Save Picture As starts it once the dialog has its answer, and its question whether
        // to replace what has that name.
        plot->SavePicture(QFile::decodeName(fifo));
        // The save is under way once the FIFO is full.
        const auto full = [&reader, room] {
            int waiting = 0;
            return ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting == room;
        };
        QTRY_VERIFY_WITH_TIMEOUT(full(), 30000 * test::kSlowdown);
        QCOMPARE(catcher.reports, QStringList());
        // Should the save not give up, the reader goes after a while, which ends it with an
        // error: the test fails, rather than waits for ever.
        std::mutex lock;
        std::condition_variable ended;
        bool over = false;
        bool readerGone = false;
        std::thread watch([&] {
            std::unique_lock held(lock);
            if (!ended.wait_for(held, std::chrono::seconds(20 * test::kSlowdown),
                                [&] { return over; })) {
                ::close(std::exchange(reader, -1));
                readerGone = true;
            }
        });
        if (closeWindow) {
            plot->close();
            QTRY_VERIFY(plot.isNull());
            QTRY_COMPARE_WITH_TIMEOUT(catcher.reports.size(), 1, 30000 * test::kSlowdown);
        } else {
            PictureSave::AwaitAll();  // as the program does once its event loop has ended
        }
        {
            const std::lock_guard held(lock);
            over = true;
        }
        ended.notify_all();
        watch.join();
        QVERIFY2(!readerGone, "the save waited until its reader had gone");
        QTRY_COMPARE_WITH_TIMEOUT(catcher.reports.size(), 1, 30000 * test::kSlowdown);
        QVERIFY2(catcher.reports.constFirst().startsWith(QStringLiteral("Error 75: ")),
                 qPrintable(catcher.reports.constFirst()));
        ::close(reader);
        struct stat after {};
        QCOMPARE(::lstat(fifo.constData(), &after), 0);
        QVERIFY(S_ISFIFO(after.st_mode));
        // Nothing of the save's beside the FIFO.
        QCOMPARE(
            QDir(QFile::decodeName(m_base + "/data"))
                .entryList({QStringLiteral("varied*"), QStringLiteral(".*")},
                           QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                           QDir::Name),
            (QStringList{QStringLiteral("varied.png"), QStringLiteral("varied.txt")}));
    }

    void failedSaveIsReportedAndLeavesNothing_data() {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QString>("report");
        QTest::newRow("missing folder") << QByteArray("/none") << QStringLiteral("Error 76: ");
        QTest::newRow("folder that may not be written")
            << QByteArray("/locked") << QStringLiteral("Error 70: ");
    }

    void failedSaveIsReportedAndLeavesNothing() {
        QFETCH(QByteArray, folder);
        QFETCH(QString, report);
        if (folder == "/locked") {
            if (::geteuid() == 0) {
                QSKIP("root writes in every folder");
            }
            QVERIFY(QDir().mkpath(QFile::decodeName(m_base + folder)));
            QVERIFY(QFile::setPermissions(QFile::decodeName(m_base + folder),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        const QString target = QFile::decodeName(m_base + folder + "/three.png");
        test::ReportCatcher catcher;
        QVERIFY(!test::Saved(form1.Plot()->SavePicture(target)));
        QCOMPARE(catcher.reports.size(), 1);
        QVERIFY2(catcher.reports.first().startsWith(report), qPrintable(catcher.reports.first()));
        QVERIFY(catcher.reports.first().contains(target));
        if (QFileInfo(QFile::decodeName(m_base + folder)).isDir()) {
            QCOMPARE(QDir(QFile::decodeName(m_base + folder))
                         .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                     QStringList());
        }
    }

    void fullDiskSaveIsReportedAndKeepsTheOldFile_data() {
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("new file") << false;
        QTest::newRow("over an old picture") << true;
    }

    void fullDiskSaveIsReportedAndKeepsTheOldFile() {
        QFETCH(bool, oldFile);
        const QByteArray folder = m_base + "/full";
        const test::FullDisk disk(folder);
        if (!disk.Mounted()) {
            QSKIP(qPrintable(disk.Why()));
        }
        const std::string old(600, 'o');
        if (oldFile) {
            test::WriteFile(folder + "/three.png", old);
        }
        QVERIFY(disk.Fill());

        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        const QString target = QFile::decodeName(folder + "/three.png");
        test::ReportCatcher catcher;
        QVERIFY(!test::Saved(form1.Plot()->SavePicture(target)));
        QCOMPARE(catcher.reports, QStringList{QStringLiteral("Error 61: Disk full: ") + target});
        QStringList left{QStringLiteral("filler")};
        if (oldFile) {
            left.push_back(QStringLiteral("three.png"));
            QFile kept(target);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray::fromStdString(old));
        }
        QCOMPARE(QDir(QFile::decodeName(folder))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 left);
    }

    void saveProposesAFolderTheDialogCanShow_data() {
        QTest::addColumn<QByteArray>("dataFile");
        QTest::addColumn<QString>("proposed");  // below the scratch folder
        QTest::newRow("data file's folder and name")
            << QByteArray("/data/three.txt") << QStringLiteral("/data/three.png");
        QTest::newRow("name that is not UTF-8, readably")
            << QByteArray("/data/\xff\xfe odd.txt") << QStringLiteral("/data/__ odd.png");
        QTest::newRow("folder that is not UTF-8: Pictures")
            << QByteArray("/\xff folder/four.txt") << QStringLiteral("/home/Pictures/four.png");
        QTest::newRow("both not UTF-8")
            << QByteArray("/\xff folder/\xfe.dat") << QStringLiteral("/home/Pictures/_.png");
    }

    void saveProposesAFolderTheDialogCanShow() {
        QFETCH(QByteArray, dataFile);
        QFETCH(QString, proposed);
        QCOMPARE(Form2::ProposedPicturePath(m_base + dataFile),
                 QFile::decodeName(m_base) + proposed);
    }

    // The dialog as the user meets it, shown here as its own process shows it: in the folder
    // proposed with the name proposed, or in Pictures where there is no folder to show; wide
    // enough to show every column whole; a name typed without an ending saved as PNG.
    void saveDialogShowsItsColumnsAndAddsTheEnding_data() {
        QTest::addColumn<QByteArray>("proposed");  // below the scratch folder, or a bare name
        QTest::addColumn<QByteArray>("shown");     // the folder shown, below the scratch folder
        QTest::addColumn<int>("rows");             // entries shown: PNG files and folders
        QTest::newRow("the data file's folder")
            << QByteArray("/data/three.png") << QByteArray("/data") << 2;
        QTest::newRow("a folder that has gone: Pictures")
            << QByteArray("/gone/three.png") << QByteArray("/home/Pictures") << 0;
        QTest::newRow("no folder: Pictures")
            << QByteArray("three.png") << QByteArray("/home/Pictures") << 0;
    }

    void saveDialogShowsItsColumnsAndAddsTheEnding() {
        QFETCH(QByteArray, proposed);
        QFETCH(QByteArray, shown);
        QFETCH(int, rows);
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        QVERIFY(
            test::Saved(form1.Plot()->SavePicture(QFile::decodeName(m_base + "/data/old.png"))));
        const QString path =
            QFile::decodeName(proposed.startsWith('/') ? m_base + proposed : proposed);
        const std::unique_ptr<QFileDialog> dialog(SaveDialog::Make(path));
        dialog->show();
        auto* details = dialog->findChild<QTreeView*>();
        QVERIFY(details != nullptr);
        // The folder's listing comes in on Qt's own thread, and the columns are fitted to it on
        // a later turn of the loop.
        const auto shownRows = [&details] {
            return details->model()->rowCount(details->rootIndex());
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(), rows, 10000);
        const auto cutColumns = [&details, &shownRows] {
            QStringList cut;
            for (int column = 0; column < details->header()->count(); ++column) {
                int widest = 0;
                for (int row = 0; row < shownRows(); ++row) {
                    const QModelIndex index =
                        details->model()->index(row, column, details->rootIndex());
                    widest = std::max(widest, details->sizeHintForIndex(index).width());
                }
                if (!details->isColumnHidden(column) &&
                    details->header()->sectionSize(column) < widest) {
                    cut.push_back(details->model()->headerData(column, Qt::Horizontal).toString());
                }
            }
            return cut;
        };
        QTRY_COMPARE_WITH_TIMEOUT(cutColumns(), QStringList(), 5000);
        QCOMPARE(dialog->directory().absolutePath(), QFile::decodeName(m_base + shown));
        QCOMPARE(dialog->selectedFiles(),
                 QStringList{QFile::decodeName(m_base + shown + "/three.png")});
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(QStringLiteral("typed"));
        static_cast<QDialog*>(dialog.get())->accept();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedFiles(),
                 QStringList{QFile::decodeName(m_base + shown + "/typed.png")});
    }

    void heldEnterPlotsOnce_data() {
        QTest::addColumn<QList<bool>>("repeats");  // each press of Enter: a repeat of the key?
        QTest::addColumn<int>("runs");
        QTest::newRow("one press") << QList<bool>{false} << 1;
        QTest::newRow("held: one press and its repeats") << QList<bool>{false, true, true} << 1;
        QTest::newRow("pressed twice") << QList<bool>{false, false} << 2;
    }

    void heldEnterPlotsOnce() {
        QFETCH(QList<bool>, repeats);
        QFETCH(int, runs);
        QVERIFY(QDir::setCurrent(QFile::decodeName(m_base + "/data")));
        Form1 form1;
        QTRY_VERIFY(form1.File1()->RowOf("three.txt") >= 0);
        form1.File1()->SetCurrentRow(form1.File1()->RowOf("three.txt"));
        // The main window runs the file whole in its handler of the list's signal, once for
        // each time the list gives it.
        int started = 0;
        connect(form1.File1(), &FileList::FileDoubleClicked, &form1, [&started] { ++started; });
        for (const bool repeat : repeats) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
            QCoreApplication::sendEvent(form1.File1(), &press);
        }
        QCOMPARE(started, runs);
    }

    void plotWindowMenuHoldsCopyAndSave() {
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        const QList<QAction*> actions = form1.Plot()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Copy Picture"));
        QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(actions[1]->text(), QStringLiteral("Save Picture As\u2026"));
        QCOMPARE(actions[1]->shortcut(), QKeySequence(QKeySequence::Save));
        QCOMPARE(form1.Plot()->contextMenuPolicy(), Qt::ActionsContextMenu);
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");  // a platform to open windows on, as a desktop has
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");           // what standard output starts with
        QTest::addColumn<QString>("mention");          // what standard output holds somewhere
        QTest::addColumn<int>("errorLines");           // lines on standard error
        QTest::addColumn<QStringList>("environment");  // NAME=value, over the session's
        QTest::newRow("help") << QStringList{"--help"} << true << 0 << QStringLiteral("Usage: ")
                              << QStringLiteral("--help-all") << 0 << QStringList{};
        QTest::newRow("help of Qt's options too")
            << QStringList{"--help-all"} << true << 0 << QStringLiteral("Usage: ")
            << QStringLiteral("-platform VALUE") << 0 << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << true << 0
                                 << QStringLiteral("varneska 0.") << QString() << 0
                                 << QStringList{};
        QTest::newRow("help without a display")
            << QStringList{"--help"} << false << 0 << QStringLiteral("Usage: ") << QString() << 0
            << QStringList{};
        QTest::newRow("version on a server without a runtime folder")
            << QStringList{"--version"} << false << 0 << QStringLiteral("varneska 0.") << QString()
            << 0 << QStringList{QStringLiteral("XDG_RUNTIME_DIR=")};
        QTest::newRow("no display and no runtime folder")
            << QStringList{} << false << 2 << QString() << QString() << 3
            << QStringList{QStringLiteral("XDG_RUNTIME_DIR=")};
        QTest::newRow("Qt's platform option")
            << QStringList{"-platform", "offscreen", "--version"} << false << 0
            << QStringLiteral("varneska 0.") << QString() << 0 << QStringList{};
        QTest::newRow("Qt's style and direction options")
            << QStringList{"-style", "fusion", "-reverse", "--version"} << true << 0
            << QStringLiteral("varneska 0.") << QString() << 0 << QStringList{};
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << true << 2 << QString() << QString() << 1 << QStringList{};
        QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << true << 2 << QString()
                                   << QString() << 1 << QStringList{};
        QTest::newRow("no display")
            << QStringList{} << false << 2 << QString() << QString() << 3 << QStringList{};
        QTest::newRow("a display that does not answer")
            << QStringList{} << false << 2 << QString() << QString() << 3
            << QStringList{QStringLiteral("DISPLAY=:97")};
        QTest::newRow("Wayland without a compositor")
            << QStringList{} << false << 2 << QString() << QString() << 3
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")};
        QTest::newRow("version with a platform that cannot open")
            << QStringList{"-platform", "xcb", "--version"} << false << 0
            << QStringLiteral("varneska 0.") << QString() << 0 << QStringList{};
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, mention);
        QFETCH(int, errorLines);
        QFETCH(QStringList, environment);
        // A desktop session's environment: a runtime folder, without which Qt warns on its own.
        QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
        session.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            session.remove(QString::fromLatin1(name));
        }
        if (display) {
            session.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        for (const QString& variable : environment) {
            session.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
        }
        QProcess program;
        program.setProcessEnvironment(session);
        program.start(QStringLiteral(VARNESKA_BINARY), arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(program.exitCode() == status, errors.constData());
        const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(printed.startsWith(output), qPrintable(printed));
        QVERIFY2(printed.contains(mention), qPrintable(printed));
        QVERIFY2(errors.count('\n') == errorLines, errors.constData());
    }
};

QTEST_MAIN(ExtensionsTest)
#include "ExtensionsTest.moc"
