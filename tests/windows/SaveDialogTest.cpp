// The plot window's Save dialog, shown by a process of its own: the program's binary started in
// its dialog mode, answered through the environment as a user would answer it. The name chosen
// reaches the save and the picture is written there; whatever the dialog's process is held by,
// the windows are not, and closing the plot window ends it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTest>

#include "tests/windows/Heartbeat.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/PictureSave.h"
#include "windows/SaveDialog.h"
#include "windows/SaveDialogProcess.h"

using namespace varneska;
using test::Heartbeat;
using test::kSlowdown;

namespace {

// Sets environment variables for as long as it lives, and puts back what was there.
class EnvironmentChange {
public:
    // NAME=value sets a variable, NAME alone removes it.
    explicit EnvironmentChange(const QStringList& changes) {
        for (const QString& change : changes) {
            const QByteArray name = change.section(QLatin1Char('='), 0, 0).toUtf8();
            m_before.push_back({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name)});
            if (change.contains(QLatin1Char('='))) {
                qputenv(name.constData(), change.section(QLatin1Char('='), 1).toUtf8());
            } else {
                qunsetenv(name.constData());
            }
        }
    }
    ~EnvironmentChange() {
        for (auto at = m_before.crbegin(); at != m_before.crend(); ++at) {
            if (at->wasSet) {
                qputenv(at->name.constData(), at->value);
            } else {
                qunsetenv(at->name.constData());
            }
        }
    }
    EnvironmentChange(const EnvironmentChange&) = delete;
    EnvironmentChange& operator=(const EnvironmentChange&) = delete;

private:
    struct Variable {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QList<Variable> m_before;
};

QStringList PicturesIn(const QByteArray& folder) {
    return QDir(QFile::decodeName(folder))
        .entryList({QStringLiteral("*.png"), QStringLiteral(".*.png.*")},
                   QDir::Files | QDir::Hidden);
}

}  // namespace

class SaveDialogTest : public test::ScratchFolderTest {
    Q_OBJECT

private slots:
    void initTestCase() { SaveDialogProcess::SetProgram(QStringLiteral(VARNESKA_BINARY)); }

    void init() {
        ScratchFolderTest::init();
        // Home, with its Pictures folder, in the scratch folder: the dialog's process keeps its
        // settings there too.
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/home/Pictures")));
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/data")));
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base + "/elsewhere")));
        test::WriteFile(m_base + "/data/three.txt", test::RepeatedFields("7", 64));
    }

    // From Save Picture As to the file: the dialog proposes the data file's folder and name, and
    // what the user answers in it is what the save gets.
    void answerReachesTheSave_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("environment");  // NAME=value, or NAME to remove
        QTest::addColumn<QByteArray>("written");       // below the scratch folder; empty for none
        QTest::newRow("name typed without an ending: .png, in the proposed folder")
            << QStringLiteral("type:typed") << QStringList{} << QByteArray("/data/typed.png");
        QTest::newRow("path typed: the path")
            << QStringLiteral("type:SCRATCH/elsewhere/there.png") << QStringList{}
            << QByteArray("/elsewhere/there.png");
        QTest::newRow("name with a line feed")
            << QStringLiteral("type:two\nlines.png") << QStringList{}
            << QByteArray("/data/two\nlines.png");
        QTest::newRow("cancelled: nothing written")
            << QStringLiteral("cancel") << QStringList{} << QByteArray();
        // The windows on a platform the environment does not name, as -platform gives it: the
        // dialog shows on the same one, not on the display the environment names, which is none.
        QTest::newRow("platform not in the environment: the windows' own")
            << QStringLiteral("type:typed")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY=:97"),
                           QStringLiteral("WAYLAND_DISPLAY")}
            << QByteArray("/data/typed.png");
    }

    void answerReachesTheSave() {
        QFETCH(QString, answer);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, written);
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        Form2* plot = form1.Plot();
        environment.push_back(QString::fromLatin1(SaveDialog::kTestAnswerVariable) +
                              QLatin1Char('=') +
                              answer.replace(QStringLiteral("SCRATCH"), QFile::decodeName(m_base)));
        const EnvironmentChange change(environment);
        test::ReportCatcher catcher;
        plot->SavePictureAs();
        const SaveDialogProcess* dialog = test::AwaitSaveDialog(plot, 5000 * kSlowdown);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->Proposed(), QFile::decodeName(m_base + "/data/three.png"));
        const qint64 pid = dialog->ProcessId();
        QTRY_VERIFY_WITH_TIMEOUT(test::SaveDialogOf(plot) == nullptr, 30000 * kSlowdown);
        QVERIFY(test::ProcessGone(pid));
        PictureSave::AwaitAll();  // a save the answer started
        QTest::qWait(50);         // and its report, if it failed
        QCOMPARE(catcher.reports, QStringList());
        if (written.isEmpty()) {
            QCOMPARE(PicturesIn(m_base + "/data"), QStringList());
            QCOMPARE(PicturesIn(m_base + "/home/Pictures"), QStringList());
        } else {
            const QString path = QFile::decodeName(m_base + written);
            QTRY_VERIFY(QFileInfo::exists(path));
            const QImage saved(path, "PNG");
            QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), plot->Picture());
        }
        // Answered, the dialog can be asked for again.
        qunsetenv(SaveDialog::kTestAnswerVariable);
        plot->SavePictureAs();
        QTRY_VERIFY_WITH_TIMEOUT(test::SaveDialogOf(plot) != nullptr, 5000 * kSlowdown);
        const QPointer<Form2> closed(plot);
        plot->close();
        QTRY_VERIFY(closed.isNull());
    }

    // A dialog that cannot be shown is reported with a number and why, and can be asked for
    // again.
    void failedDialogIsReported_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("why");  // what the report says, after its number
        QTest::newRow("program that cannot be started")
            << QStringLiteral("/nonexistent/varneska") << QString()
            << QStringLiteral(
                   "Internal error: the Save dialog (/nonexistent/varneska) could "
                   "not be started: ");
        QTest::newRow("dialog that ends without an answer")
            << QStringLiteral(VARNESKA_BINARY) << QStringLiteral("no such answer")
            << QStringLiteral("Internal error: the Save dialog (" VARNESKA_BINARY
                              ") ended with status 2");
    }

    void failedDialogIsReported() {
        QFETCH(QString, program);
        QFETCH(QString, answer);
        QFETCH(QString, why);
        Form1 form1;
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        Form2* plot = form1.Plot();
        SaveDialogProcess::SetProgram(program);
        const EnvironmentChange change(
            {QString::fromLatin1(SaveDialog::kTestAnswerVariable) + QLatin1Char('=') + answer});
        test::ReportCatcher catcher;
        plot->SavePictureAs();
        QTRY_COMPARE_WITH_TIMEOUT(catcher.reports.size(), 1, 30000 * kSlowdown);
        SaveDialogProcess::SetProgram(QStringLiteral(VARNESKA_BINARY));
        QVERIFY2(catcher.reports.constFirst().startsWith(QStringLiteral("Error 51: ") + why),
                 qPrintable(catcher.reports.constFirst()));
        QCOMPARE(test::SaveDialogOf(plot), nullptr);
        QCOMPARE(PicturesIn(m_base + "/data"), QStringList());
        qunsetenv(SaveDialog::kTestAnswerVariable);
        plot->SavePictureAs();
        QTRY_VERIFY_WITH_TIMEOUT(test::SaveDialogOf(plot) != nullptr, 5000 * kSlowdown);
    }

    // A dialog whose process never answers again, as one whose thread reads a file that never
    // ends: the windows repaint as ever, the dialog is not opened twice, and closing the plot
    // window ends its process.
    void hungDialogNeverHoldsTheWindows() {
        Form1 form1;
        form1.show();
        form1.OpenPath(m_base + "/data/three.txt");
        QVERIFY(form1.Plot() != nullptr);
        const QPointer<Form2> plot(form1.Plot());
        const qint64 idleGap = Heartbeat::LongestGapWhileIdle(500);
        const EnvironmentChange change(
            {QString::fromLatin1(SaveDialog::kTestAnswerVariable) + QStringLiteral("=hang")});
        Heartbeat heartbeat;
        plot->SavePictureAs();
        QTRY_VERIFY_WITH_TIMEOUT(
            test::SaveDialogOf(plot) != nullptr && test::SaveDialogOf(plot)->ProcessId() != 0,
            5000 * kSlowdown);
        const SaveDialogProcess* dialog = test::SaveDialogOf(plot);
        const qint64 pid = dialog->ProcessId();
        // Its window thread sleeps for good once the dialog is up.
        const QString waitChannel = QStringLiteral("/proc/%1/wchan").arg(pid);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&waitChannel] {
                QFile channel(waitChannel);
                return channel.open(QIODevice::ReadOnly) && channel.readAll().contains("nanosleep");
            }(),
            30000 * kSlowdown);
        plot->SavePictureAs();  // asked again: the open one answers
        QCOMPARE(test::SaveDialogOf(plot), dialog);
        QCOMPARE(dialog->ProcessId(), pid);
        QTest::qWait(200);
        plot->close();
        QTRY_VERIFY(plot.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(test::ProcessGone(pid), 5000 * kSlowdown);
        const qint64 longestGap = heartbeat.StopAndTakeLongestGap();
        QVERIFY2(longestGap < Heartbeat::kRepaintWithinMs + idleGap,
                 qPrintable(QStringLiteral("the windows were held for %1 ms (idle: %2 ms)")
                                .arg(longestGap)
                                .arg(idleGap)));
    }
};

QTEST_MAIN(SaveDialogTest)
#include "SaveDialogTest.moc"
