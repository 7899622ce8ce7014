// Pictures without windows: the program started with --save or --save-to, as a script would,
// with no display (or one that does not answer, which it must not touch). Its pictures are held
// against the plot window's own after one run of the same file, its failures against the line
// each must give, and its stop on a signal against what it leaves behind.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <random>

#include "tests/windows/WindowTestSupport.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

using namespace varneska;

namespace {

// The files below the scratch folder's data folder that the rows plot.
const char* const kSamples[] = {"rings.txt", "gradient.txt", "checker.txt", "waves.txt"};

std::string RandomFields(int seed, int count) {
    std::mt19937 random(static_cast<unsigned>(seed));
    std::vector<std::string> numbers;
    for (int i = 0; i < count; ++i) {
        numbers.push_back(std::to_string(std::uniform_int_distribution<int>(-50, 999)(random)) +
                          "." + std::to_string(i % 97));
    }
    return test::Fields(numbers);
}

struct Finished {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

}  // namespace

class SaveCommandTest : public test::ScratchFolderTest {
    Q_OBJECT

private slots:
    void init() {
        ScratchFolderTest::init();
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/data")));
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/pictures")));
        for (const char* sample : kSamples) {
            QVERIFY(QFile::copy(QStringLiteral(VARNESKA_SOURCE_DIR "/samples/") + sample,
                                QFile::decodeName(m_base + "/data/" + sample)));
        }
        test::WriteFile(m_base + "/data/fields.txt", RandomFields(1, 20000));
        test::WriteFile(m_base + "/data/below.txt", RandomFields(2, 120 * 300));
        test::WriteFile(m_base + "/data/few.txt", RandomFields(3, 70));
        test::WriteFile(m_base + "/data/empty.txt", "");
    }

    // The picture --save writes is the one the plot window shows after one run of the file, as
    // Copy Picture puts it on the clipboard, to the pixel: on the window's plain background.
    void savedPictureIsThePlotWindows_data() {
        QTest::addColumn<QByteArray>("file");
        for (const char* file : kSamples) {
            QTest::newRow(file) << QByteArray(file);
        }
        for (const char* file : {"fields.txt", "below.txt", "few.txt", "empty.txt"}) {
            QTest::newRow(file) << QByteArray(file);
        }
    }

    void savedPictureIsThePlotWindows() {
        QFETCH(QByteArray, file);
        const QByteArray out = m_base + "/pictures/" + file + ".png";
        const Finished run = Run({"--save", out, m_base + "/data/" + file});
        QVERIFY2(run.status == 0, run.errors.constData());
        QCOMPARE(run.errors, QByteArray());
        QCOMPARE(run.output, QByteArray());
        QCOMPARE(Picture(out), Copied(file));
    }

    // --save-to writes each file's picture under its own name, side by side; "-" is standard
    // output.
    void saveToWritesEveryPicture() {
        QList<QByteArray> arguments{"--save-to", m_base + "/pictures"};
        for (const char* file : kSamples) {
            arguments.push_back(m_base + "/data/" + file);
        }
        arguments.push_back("data/fields.txt");  // relative, from the current folder
        const Finished run = Run(arguments);
        QVERIFY2(run.status == 0, run.errors.constData());
        QCOMPARE(run.errors, QByteArray());
        for (const char* file : kSamples) {
            const QByteArray name = QByteArray(file).replace(".txt", ".png");
            QCOMPARE(Picture(m_base + "/pictures/" + name), Copied(file));
        }
        QCOMPARE(Picture(m_base + "/pictures/fields.png"), Copied("fields.txt"));

        const Finished toOutput = Run({"--save", "-", m_base + "/data/rings.txt"});
        QCOMPARE(toOutput.status, 0);
        QImage written;
        QVERIFY(written.loadFromData(toOutput.output, "PNG"));
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), Copied("rings.txt"));
    }

    // Each failure is one line with the run's number and words, the other files go on, and no
    // picture, whole or partial, is left where it failed.
    void failuresAreReportedAndLeaveNothing_data() {
        QTest::addColumn<QList<QByteArray>>("arguments");  // below the scratch folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("line");      // the line on standard error, below the folder
        QTest::addColumn<QStringList>("written");  // the pictures that must be there
        QTest::newRow("missing file")
            << QList<QByteArray>{"--save", "/pictures/gone.png", "/data/gone.txt"} << 1
            << QByteArray(
                   "varneska: @/data/gone.txt: Error 53: File not found (No such file or "
                   "directory)")
            << QStringList{};
        QTest::newRow("folder") << QList<QByteArray>{"--save", "/pictures/data.png", "/data"} << 1
                                << QByteArray("varneska: @/data: Error 75: Path/File access error")
                                << QStringList{};
        QTest::newRow("standard input among pictures of their own names")
            << QList<QByteArray>{"--save-to", "/pictures", "/data/rings.txt", "-"} << 2
            << QByteArray(
                   "varneska: --save-to takes no standard input (-): its picture would have no "
                   "name. See varneska --help.")
            << QStringList{};
        QTest::newRow("one failing, the others written")
            << QList<QByteArray>{"--save-to", "/pictures", "/data/rings.txt", "/data/gone.txt",
                                 "/data/few.txt"}
            << 1
            << QByteArray(
                   "varneska: @/data/gone.txt: Error 53: File not found (No such file or "
                   "directory)")
            << QStringList{"few.png", "rings.png"};
        QTest::newRow("folder that cannot be made: a file on its way")
            << QList<QByteArray>{"--save-to", "/data/rings.txt/sub", "/data/rings.txt"} << 1
            << QByteArray(
                   "varneska: @/data/rings.txt/sub: Error 76: Path not found (Not a directory)")
            << QStringList{};
        QTest::newRow("picture into a folder that does not exist")
            << QList<QByteArray>{"--save", "/none/rings.png", "/data/rings.txt"} << 1
            << QByteArray(
                   "varneska: @/none/rings.png: Error 76: Path not found (No such file or "
                   "directory)")
            << QStringList{};
        QTest::newRow("two files of the same picture name")
            << QList<QByteArray>{"--save-to", "/pictures", "/data/rings.txt", "/data/rings.dat"}
            << 2
            << QByteArray(
                   "varneska: @/data/rings.txt and @/data/rings.dat would both be saved "
                   "as @/pictures/rings.png. See varneska --help.")
            << QStringList{};
        QTest::newRow("unknown option")
            << QList<QByteArray>{"--save", "/pictures/rings.png", "--bogus", "/data/rings.txt"} << 2
            << QByteArray("varneska: unknown option --bogus. See varneska --help.")
            << QStringList{};
        QTest::newRow("--save with two files")
            << QList<QByteArray>{"--save", "/pictures/rings.png", "/data/rings.txt",
                                 "/data/few.txt"}
            << 2
            << QByteArray(
                   "varneska: --save takes one data file: varneska --save OUT FILE. See "
                   "varneska --help.")
            << QStringList{};
    }

    void failuresAreReportedAndLeaveNothing() {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, line);
        QFETCH(QStringList, written);
        QList<QByteArray> rooted;
        for (const QByteArray& argument : arguments) {
            rooted.push_back(argument.startsWith('/') ? m_base + argument : argument);
        }
        const Finished run = Run(rooted);
        QCOMPARE(run.status, status);
        QCOMPARE(run.errors, line.replace('@', m_base) + '\n');
        QCOMPARE(Entries(m_base + "/pictures"), written);
    }

    // As a user who may not read the file or write the folder; the test command runs it so.
    void filesThatMayNotBeTouched() {
        if (::geteuid() == 0) {
            QSKIP("root reads and writes everything");
        }
        QVERIFY(QFile::setPermissions(QFile::decodeName(m_base + "/data/few.txt"), {}));
        Finished run = Run({"--save", m_base + "/pictures/few.png", m_base + "/data/few.txt"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors,
                 "varneska: " + m_base +
                     "/data/few.txt: Error 70: Permission denied (Permission denied)\n");
        QVERIFY(QFile::setPermissions(QFile::decodeName(m_base + "/pictures"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        run = Run({"--save-to", m_base + "/pictures", m_base + "/data/rings.txt"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors, "varneska: " + m_base +
                                 "/pictures: Error 70: Permission denied (Permission denied)\n");
        QCOMPARE(Entries(m_base + "/pictures"), QStringList());
        // A folder that may be written but not read, which its file system's flush cannot be
        // asked for through: each picture is flushed on its own, and written all the same.
        QVERIFY(QFile::setPermissions(QFile::decodeName(m_base + "/pictures"),
                                      QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        run = Run({"--save-to", m_base + "/pictures", m_base + "/data/rings.txt",
                   m_base + "/data/fields.txt"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.errors, QByteArray());
        QVERIFY(QFile::setPermissions(
            QFile::decodeName(m_base + "/pictures"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(Entries(m_base + "/pictures"), (QStringList{"fields.png", "rings.png"}));
        QCOMPARE(Picture(m_base + "/pictures/rings.png"), Copied("rings.txt"));
        // A picture its owner made read-only, in a folder that may be written: kept, as cp
        // keeps it, though a new file could take its name.
        QVERIFY(QFile::setPermissions(QFile::decodeName(m_base + "/pictures/rings.png"),
                                      QFileDevice::ReadOwner));
        run = Run({"--save", m_base + "/pictures/rings.png", m_base + "/data/fields.txt"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors, "varneska: " + m_base +
                                 "/pictures/rings.png: Error 70: Permission denied (Permission "
                                 "denied: the file is read-only)\n");
        QCOMPARE(Picture(m_base + "/pictures/rings.png"), Copied("rings.txt"));
    }

    // A machine that lets the program start a few threads only (a container's limit): the files
    // are plotted on the threads it has, down to the one it starts with, and every picture is
    // written. The test command runs it as a user, whom the limit holds.
    void fewThreadsStillPlotEveryFile() {
        if (::geteuid() == 0) {
            QSKIP("root may start threads beyond any limit");
        }
        // The limit counts threads of the user besides the command's own, as the system counts
        // them: so it is raised a thread at a time from one, which leaves the command none of its
        // own, until the command has all it wants.
        const long most = ThreadsOfThisUser() + 32;
        for (long room = 1; room <= most; ++room) {
            QProcess program;
            program.setChildProcessModifier([room] {
                const rlimit tight{static_cast<rlim_t>(room), static_cast<rlim_t>(room)};
                ::setrlimit(RLIMIT_NPROC, &tight);
            });
            QProcessEnvironment session = Session();
#if defined(VARNESKA_SANITIZED)
            // The leak check at the exit needs a thread of its own, which the limit refuses.
            const QString options = session.value(QStringLiteral("ASAN_OPTIONS"));
            session.insert(QStringLiteral("ASAN_OPTIONS"),
                           options + (options.isEmpty() ? "" : ":") + "detect_leaks=0");
#endif
            QVERIFY(QDir(QFile::decodeName(m_base + "/pictures")).removeRecursively());
            Start(program,
                  {"--save-to", m_base + "/pictures", m_base + "/data/rings.txt",
                   m_base + "/data/few.txt", m_base + "/data/fields.txt"},
                  session);
            QVERIFY2(program.waitForFinished(20000), "the command did not end");
            const QByteArray errors = program.readAllStandardError();
            QVERIFY2(program.exitCode() == 0,
                     qPrintable(QStringLiteral("room for %1 threads: ").arg(room) + errors));
            QCOMPARE(errors, QByteArray());
            QCOMPARE(Entries(m_base + "/pictures"),
                     (QStringList{"few.png", "fields.png", "rings.png"}));
        }
        QCOMPARE(Picture(m_base + "/pictures/fields.png"), Copied("fields.txt"));
    }

    // A full disk: error 61, and an old picture stays as it was.
    void fullDiskKeepsTheOldPicture() {
        const QByteArray folder = m_base + "/full";
        const test::FullDisk disk(folder);
        if (!disk.Mounted()) {
            QSKIP(qPrintable(disk.Why()));
        }
        const std::string old(600, 'o');
        test::WriteFile(folder + "/rings.png", old);
        QVERIFY(disk.Fill());
        const Finished run = Run({"--save", folder + "/rings.png", m_base + "/data/rings.txt"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors, "varneska: " + folder +
                                 "/rings.png: Error 61: Disk full (No space left on device)\n");
        QFile kept(QFile::decodeName(folder + "/rings.png"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray::fromStdString(old));
        QCOMPARE(Entries(folder), (QStringList{"filler", "rings.png"}));
    }

    // Ctrl+C, SIGTERM, a closed terminal and Ctrl+\ end a long run at once, as closing the
    // windows does: the program dies by the signal, as a shell expects, and neither a picture nor
    // a temporary file is left.
    void signalStopsAtOnceAndLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int{SIGINT};
        QTest::newRow("SIGTERM") << int{SIGTERM};
        QTest::newRow("a terminal that closes") << int{SIGHUP};
        QTest::newRow("Ctrl+\\") << int{SIGQUIT};
    }

    void signalStopsAtOnceAndLeavesNothing() {
        QFETCH(int, signal);
        // 8 GiB that read as NUL characters: seconds of scanning, however fast the machine.
        const QByteArray file = m_base + "/data/long.txt";
        test::WriteFile(file, " 5 ");
        QCOMPARE(::truncate(file.constData(), off_t{8} << 30), 0);
        QProcess program;
        Start(program, {"--save-to", m_base + "/pictures", file, m_base + "/data/rings.txt"});
        QVERIFY(program.waitForStarted());
        // Signalled while it scans, with its handling of the signal in place, not while it
        // starts, which the signal's default would end the same way.
        QVERIFY(QTest::qWaitFor([&] { return Scanning(program.processId()); }, 60000));
        QCOMPARE(program.state(), QProcess::Running);
        StopsPromptly(program, signal);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The short file beside it may have been written whole before the signal came.
        QStringList left = Entries(m_base + "/pictures");
        left.removeAll(QStringLiteral("rings.png"));
        QCOMPARE(left, QStringList());
    }

    // Stopped among many short files, whose pictures are flushed together, at a moment of its
    // own for each signal: the command ends at once and leaves each picture it had plotted whole
    // in its place, or nothing there, and no temporary file.
    void signalAmongManyPicturesLeavesOnlyWholeOnes_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("seed");
        QTest::newRow("Ctrl+C") << int{SIGINT} << 1;
        QTest::newRow("SIGTERM") << int{SIGTERM} << 2;
        QTest::newRow("a terminal that closes") << int{SIGHUP} << 3;
        QTest::newRow("Ctrl+\\") << int{SIGQUIT} << 4;
    }

    void signalAmongManyPicturesLeavesOnlyWholeOnes() {
        QFETCH(int, signal);
        QFETCH(int, seed);
        const QByteArray first = m_base + "/data/fields.txt";
        const Finished one = Run({"--save", m_base + "/fields.png", first});
        QCOMPARE(one.status, 0);
        const QImage expected =
            QImage(QFile::decodeName(m_base + "/fields.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        // Names of one file, each plotted as a file of its own.
        constexpr int kFiles = 4000;
        QList<QByteArray> arguments{"--save-to", m_base + "/pictures"};
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/many")));
        for (int k = 0; k < kFiles; ++k) {
            const QByteArray name = m_base + "/many/part-" + QByteArray::number(k) + ".txt";
            QCOMPARE(::link(first.constData(), name.constData()), 0);
            arguments.push_back(name);
        }
        // A stop lets a flush of the pictures already under way end, and that flush waits for
        // whatever else the file system holds unwritten (a build's output, just before): flushed
        // first, so the time taken is the command's own.
        ::sync();
        QProcess program;
        Start(program, arguments);
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!Entries(m_base + "/pictures").isEmpty(), 10000);
        // Then a moment further on, up to a tenth of a second: within a flush, a rename or a
        // write, as it comes.
        std::mt19937 random(static_cast<unsigned>(seed));
        QTest::qWait(std::uniform_int_distribution<int>(0, 100)(random));
        StopsPromptly(program, signal);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QStringList left = Entries(m_base + "/pictures");
        QVERIFY2(left.size() < kFiles, "every file was plotted before the signal");
        for (const QString& name : left) {
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
            const QImage picture(QFile::decodeName(m_base + "/pictures/") + name);
            QVERIFY2(picture.convertToFormat(QImage::Format_RGB32) == expected, qPrintable(name));
        }
    }

    // A picture is never written over the data file it shows, under whatever name: the command
    // is refused for it (2), and the data file is as it was.
    void pictureOverItsDataFileIsRefused_data() {
        QTest::addColumn<QList<QByteArray>>("arguments");  // below the scratch folder
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("--save with the file as OUT")
            << QList<QByteArray>{"--save", "/data/few.txt", "/data/few.txt"}
            << QByteArray("varneska: @/data/few.txt is the data file @/data/few.txt itself");
        QTest::newRow("--save through a link to the file")
            << QList<QByteArray>{"--save", "/pictures/few-link", "/data/few.txt"}
            << QByteArray("varneska: @/pictures/few-link is the data file @/data/few.txt itself");
        QTest::newRow("--save-to where a data file has the picture's name")
            << QList<QByteArray>{"--save-to", "/data", "/data/rings.txt", "/data/plotted.png"}
            << QByteArray(
                   "varneska: @/data/plotted.png is the data file @/data/plotted.png itself");
    }

    void pictureOverItsDataFileIsRefused() {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QByteArray, line);
        QVERIFY(QFile::copy(QFile::decodeName(m_base + "/data/few.txt"),
                            QFile::decodeName(m_base + "/data/plotted.png")));
        QCOMPARE(::symlink("../data/few.txt", (m_base + "/pictures/few-link").constData()), 0);
        const QByteArray few = ReadFile(m_base + "/data/few.txt");
        QList<QByteArray> rooted;
        for (const QByteArray& argument : arguments) {
            rooted.push_back(argument.startsWith('/') ? m_base + argument : argument);
        }
        const Finished run = Run(rooted);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.errors.startsWith(line.replace('@', m_base)), run.errors.constData());
        QCOMPARE(run.errors.count('\n'), 1);
        QCOMPARE(ReadFile(m_base + "/data/few.txt"), few);
        QCOMPARE(ReadFile(m_base + "/data/plotted.png"), few);
    }

    // Standard output appended to the data file itself (--save - DATA >> DATA), as cat refuses
    // it: the picture would grow the text, so it is refused (2), and the file is as it was.
    void standardOutputAppendedToItsDataFileIsRefused() {
        const QByteArray data = m_base + "/data/few.txt";
        const QByteArray few = ReadFile(data);
        QProcess program;
        program.setStandardOutputFile(QFile::decodeName(data), QIODevice::Append);
        Start(program, {"--save", "-", data});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(errors.startsWith("varneska: - is the data file " + data + " itself"),
                 errors.constData());
        QCOMPARE(ReadFile(data), few);
    }

    // Started with standard input and error closed, as a script may start it, with good files
    // and missing ones: the error lines go nowhere, and every picture is the one a run with
    // them open writes, to the byte.
    void closedStandardDescriptorsKeepPicturesClean() {
        QList<QByteArray> files;
        for (const char* file : {"rings.txt", "gone-1.txt", "few.txt", "gone-2.txt", "fields.txt",
                                 "gone-3.txt", "below.txt"}) {
            files.push_back(m_base + "/data/" + file);
        }
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/open")));
        const Finished open = Run(QList<QByteArray>{"--save-to", m_base + "/open"} + files);
        QCOMPARE(open.status, 1);
        QByteArray command =
            "exec <&- 2>&- '" VARNESKA_BINARY "' --save-to '" + m_base + "/pictures'";
        for (const QByteArray& file : files) {
            command += " '" + file + "'";
        }
        QProcess shell;
        shell.setProcessEnvironment(Session());
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QString::fromLocal8Bit(command)});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.exitCode(), 1);
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        const QStringList written = Entries(m_base + "/pictures");
        QCOMPARE(written, Entries(m_base + "/open"));
        for (const QString& name : written) {
            QCOMPARE(ReadFile(m_base + "/pictures/" + QFile::encodeName(name)),
                     ReadFile(m_base + "/open/" + QFile::encodeName(name)));
        }
    }

    // Ctrl+C on a script's loop over files ends the loop, not only the file at hand: the shell
    // sees the program die by the signal and dies by it too.
    void interruptEndsTheShellsLoop() {
        const QByteArray file = m_base + "/data/long.txt";
        test::WriteFile(file, " 5 ");
        QCOMPARE(::truncate(file.constData(), off_t{8} << 30), 0);
        const QByteArray command = "for f in '" + file + "' '" + file +
                                   "'; do '" VARNESKA_BINARY "' --save '" + m_base +
                                   "/pictures/long.png' \"$f\"; done; " + "echo the loop went on";
        QProcess shell;
        shell.setProcessEnvironment(Session());
        // A process group of its own, as a terminal's foreground job has, for Ctrl+C to reach.
        shell.setChildProcessModifier([] { ::setpgid(0, 0); });
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QString::fromLocal8Bit(command)});
        QVERIFY(shell.waitForStarted());
        // Until the program below the shell scans its file: the signal's default would end the
        // program and the loop alike while it starts.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList below = Children(static_cast<pid_t>(shell.processId()));
                return !below.isEmpty() && Scanning(below.constFirst().toLongLong());
            },
            60000));
        ::kill(-static_cast<pid_t>(shell.processId()), SIGINT);
        QVERIFY(shell.waitForFinished(10000 * test::kSlowdown));
        QCOMPARE(shell.exitStatus(), QProcess::CrashExit);
        QCOMPARE(shell.exitCode(), int{SIGINT});
        QCOMPARE(shell.readAllStandardOutput(), QByteArray());
        QCOMPARE(Entries(m_base + "/pictures"), QStringList());
    }

    // A background job of a script starts with Ctrl+C ignored: it stays ignored, and the
    // picture is written.
    void interruptIgnoredAtStartStaysIgnored() {
        const QByteArray file = m_base + "/data/long.txt";
        test::WriteFile(file, " 5 ");
        QCOMPARE(::truncate(file.constData(), off_t{1} << 30), 0);
        QProcess program;
        program.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
        Start(program, {"--save", m_base + "/pictures/long.png", file});
        QVERIFY(program.waitForStarted());
        // Once it scans, when a handler it had set would be in place; a fast machine may have
        // scanned the whole by then.
        QVERIFY(QTest::qWaitFor(
            [&] { return program.state() != QProcess::Running || Scanning(program.processId()); },
            60000));
        if (program.state() == QProcess::Running) {  // an id of 0 would be this test's own group
            ::kill(static_cast<pid_t>(program.processId()), SIGINT);
        }
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo::exists(QFile::decodeName(m_base + "/pictures/long.png")));
    }

    // Written into what a shell hands it: a process substitution gets the picture; a pipe whose
    // reader has gone ends the program quietly by SIGPIPE, as it ends the tools beside it.
    void pipesAsAShellHandsThem_data() {
        QTest::addColumn<QByteArray>("command");  // @: the program, %: the scratch folder
        QTest::addColumn<int>("signal");          // that ended the program; 0 for none
        QTest::addColumn<bool>("picture");        // whether %/pictures/out.png holds the picture
        QTest::addColumn<QByteArray>("head");     // what %/pictures/head holds, where it is made
        QTest::newRow(">(...)") << QByteArray(
                                       "@ --save >(cat > %/pictures/out.png) "
                                       "%/data/rings.txt; s=$?; wait $!; exit $s")
                                << 0 << true << QByteArray();
        QTest::newRow("/dev/stdout into a pipe")
            << QByteArray(
                   "@ --save /dev/stdout %/data/rings.txt | cat > %/pictures/out.png; "
                   "exit ${PIPESTATUS[0]}")
            << 0 << true << QByteArray();
        // The reader is gone before anything is written, whatever the machine's speed.
        QTest::newRow("a pipe whose reader has gone")
            << QByteArray(
                   "mkfifo %/p; exec 5<>%/p 6>%/p 5<&-; @ --save - %/data/rings.txt >&6; "
                   "s=$?; kill -l $s")
            << int{SIGPIPE} << false << QByteArray();
        // A reader that takes the first bytes and goes, through a pipe with room for a page
        // only, so the picture cannot be all in it before the reader has gone.
        const QByteArray narrowPipe =
            "python3 -c 'import fcntl, os, sys; fcntl.fcntl(1, fcntl.F_SETPIPE_SZ, 4096); "
            "os.execv(sys.argv[1], sys.argv[1:])' @ --save ";
        const QByteArray pngStart("\x89PNG\r\n\x1a\n\0\0", 10);
        QTest::newRow("- | head -c 10") << narrowPipe +
                                               "- %/data/rings.txt | head -c 10 > %/pictures/head; "
                                               "kill -l ${PIPESTATUS[0]}"
                                        << int{SIGPIPE} << false << pngStart;
        QTest::newRow("/dev/stdout | head -c 10")
            << narrowPipe +
                   "/dev/stdout %/data/rings.txt | head -c 10 > %/pictures/head; "
                   "kill -l ${PIPESTATUS[0]}"
            << int{SIGPIPE} << false << pngStart;
    }

    void pipesAsAShellHandsThem() {
        QFETCH(QByteArray, command);
        QFETCH(int, signal);
        QFETCH(bool, picture);
        QFETCH(QByteArray, head);
        command.replace('@', "'" VARNESKA_BINARY "'").replace('%', m_base);
        QProcess shell;
        shell.setProcessEnvironment(Session());
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QString::fromLocal8Bit(command)});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        if (signal != 0) {
            // kill -l names the signal a status of 128 + N stands for.
            QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray(sigabbrev_np(signal)));
        } else {
            QCOMPARE(shell.exitCode(), 0);
        }
        if (picture) {
            QCOMPARE(Picture(m_base + "/pictures/out.png"), Copied("rings.txt"));
        }
        if (!head.isEmpty()) {
            QCOMPARE(ReadFile(m_base + "/pictures/head"), head);
        }
    }

    // On a terminal one line tells how far it has come; elsewhere, or quiet, nothing does.
    void progressOnlyOnATerminal_data() {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("shown");
        QTest::newRow("terminal") << true << false << true;
        QTest::newRow("terminal, quiet") << true << true << false;
        QTest::newRow("pipe") << false << false << false;
    }

    void progressOnlyOnATerminal() {
        QFETCH(bool, terminal);
        QFETCH(bool, quiet);
        QFETCH(bool, shown);
        if (terminal && QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) {
            QSKIP("script, which gives the program a terminal, is not installed");
        }
        const QByteArray file = m_base + "/data/long.txt";  // long enough for a line or two
        test::WriteFile(file, " 5 ");
        QCOMPARE(::truncate(file.constData(), off_t{1} << 30), 0);
        QList<QByteArray> arguments{"--save", m_base + "/pictures/long.png", file};
        if (quiet) {
            arguments.push_back("--quiet");
        }
        QProcess program;
        if (terminal) {
            // script runs the command on a terminal of its own and copies what it shows.
            QByteArray command = VARNESKA_BINARY;
            for (const QByteArray& argument : arguments) {
                command += " '" + argument + "'";
            }
            program.setProcessEnvironment(Session());
            program.start(QStringLiteral("script"),
                          {QStringLiteral("-qec"), QString::fromLocal8Bit(command),
                           QStringLiteral("/dev/null")});
        } else {
            Start(program, arguments);
        }
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray shownText =
            program.readAllStandardOutput() + program.readAllStandardError();
        QCOMPARE(shownText.contains("long.txt") && shownText.contains("%"), shown);
        if (!shown) {
            QCOMPARE(shownText.trimmed(), QByteArray());
        }
        QVERIFY(QFileInfo::exists(QFile::decodeName(m_base + "/pictures/long.png")));
    }

private:
    // The threads this process's user has, everywhere on the system: what the kernel holds the
    // process limit of the user against.
    static long ThreadsOfThisUser() {
        long threads = 0;
        for (const QString& process : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile status(QStringLiteral("/proc/%1/status").arg(process));
            if (!status.open(QIODevice::ReadOnly)) {
                continue;
            }
            long uid = -1;
            long count = 0;
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Uid:")) {
                    uid = line.mid(4).trimmed().split('\t').constFirst().toLong();
                } else if (line.startsWith("Threads:")) {
                    count = line.mid(8).trimmed().toLong();
                }
            }
            threads += uid == static_cast<long>(::getuid()) ? count : 0;
        }
        return threads;
    }

    // A desktop session's environment without its display: a runtime folder, and a DISPLAY
    // that names a server that does not answer, which the command must not try to reach.
    QProcessEnvironment Session() const {
        QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            session.remove(QString::fromLatin1(name));
        }
        session.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        return session;
    }

    // Sends signal to the running command, which must end within half a second (longer under the
    // sanitizers), dying by the signal.
    static void StopsPromptly(QProcess& program, int signal) {
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY(program.waitForFinished(5000));
        QVERIFY2(
            clock.elapsed() < 500 * test::kSlowdown,
            qPrintable(QStringLiteral("it ended %1 ms after the signal").arg(clock.elapsed())));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), signal);  // the signal that ended it
    }

    void Start(QProcess& program, const QList<QByteArray>& arguments) const {
        Start(program, arguments, Session());
    }

    void Start(QProcess& program, const QList<QByteArray>& arguments,
               const QProcessEnvironment& environment) const {
        QStringList decoded;
        for (const QByteArray& argument : arguments) {
            decoded.push_back(QFile::decodeName(argument));
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VARNESKA_BINARY), decoded);
    }

    Finished Run(const QList<QByteArray>& arguments) const {
        QProcess program;
        Start(program, arguments);
        Finished finished;
        if (program.waitForFinished(60000) && program.exitStatus() == QProcess::NormalExit) {
            finished.status = program.exitCode();
        }
        finished.output = program.readAllStandardOutput();
        finished.errors = program.readAllStandardError();
        return finished;
    }

    // The picture the plot window has after one run of the data file, copied as a user would.
    QImage Copied(const char* file) {
        Form1 form1;
        form1.PlotFile(m_base + "/data", file);
        if (form1.Plot() == nullptr) {
            return {};
        }
        QGuiApplication::clipboard()->clear();
        form1.Plot()->CopyPicture();
        return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    }

    static QImage Picture(const QByteArray& path) {
        return QImage(QFile::decodeName(path), "PNG").convertToFormat(QImage::Format_RGB32);
    }

    static QByteArray ReadFile(const QByteArray& path) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Whether the process has read far more than a program reads to start, by the kernel's
    // count of what it read: it scans its data.
    static bool Scanning(qint64 pid) {
        QFile io(QStringLiteral("/proc/%1/io").arg(pid));
        if (!io.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:")) {
                return line.mid(6).trimmed().toLongLong() >= qint64{64} << 20;
            }
        }
        return false;
    }

    // The processes whose parent is parent.
    static QStringList Children(pid_t parent) {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
        if (!children.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    static QStringList Entries(const QByteArray& folder) {
        return QDir(QFile::decodeName(folder))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    }
};

QTEST_MAIN(SaveCommandTest)
#include "SaveCommandTest.moc"
