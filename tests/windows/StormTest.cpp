// Many double-clicks during runs, and many files of every shape through the real windows: runs
// nest and unwind without a crash, and the plot window always shows exactly the cells the runs
// painted.

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <random>

#include "run/PlotRun.h"
#include "tests/ReferenceRun.h"
#include "tests/windows/ReferencePicture.h"
#include "tests/windows/WindowTestSupport.h"
#include "windows/FileList.h"
#include "windows/Form1.h"
#include "windows/Form2.h"

using namespace varneska;

namespace {

// Counts the runs the double-clicks start and end: a double-click's run goes on until the click
// returns, and the main window's handler of the list's signal runs it whole, so a slot connected
// after it is called once the run has ended.
class RunCounter {
public:
    explicit RunCounter(Form1& form1) : m_form1(form1) {
        QObject::connect(form1.File1(), &FileList::FileDoubleClicked, &form1, [this] { ++ended; });
    }
    bool DoubleClick(const QByteArray& name) {
        ++starts;
        deepest = std::max(deepest, starts - ended);
        return test::DoubleClickFile(m_form1, name);
    }

    int starts = 0;
    int ended = 0;
    int deepest = 0;  // the most runs going on at once

private:
    Form1& m_form1;
};

QRgb Background(const Form2* form2) {
    return form2->palette().color(QPalette::Window).rgb();
}

// Random bytes, mostly the characters the reader cares about.
std::string RandomBytes(std::mt19937& random) {
    static const char kAlphabet[] = "      0123456789.-+eEdD\r\n\t,x";
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 12000)(random);
    std::string text(size, ' ');
    for (char& c : text) {
        if (std::uniform_int_distribution<int>(0, 40)(random) == 0) {
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        } else {
            c = kAlphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                     sizeof kAlphabet - 2)(random)];
        }
    }
    return text;
}

// Fields of values of every size and sign.
std::string RandomFields(std::mt19937& random) {
    const int count = std::uniform_int_distribution<int>(0, 3000)(random);
    std::vector<std::string> numbers;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const double scale = std::pow(10.0, std::uniform_int_distribution<int>(-5, 5)(random));
        char number[64];
        std::snprintf(number, sizeof number, "%.6g", (unit(random) - 0.2) * scale);
        numbers.emplace_back(number);
    }
    return test::Fields(numbers);
}

}  // namespace

class StormTest : public test::ScratchFolderTest {
    Q_OBJECT

private slots:

    void doubleClickStormNestsAndUnwinds() {
        // Files whose values are padded with tabs, so each run lasts long enough for the next
        // double-click to land inside it. Each file is the one before with more values after it:
        // the same scale and the same grey for every cell they share, each reaching further down
        // the picture. However the runs interleave their cells, the picture must end as the
        // longest file's own, which the innermost run paints first and the runs it is nested in
        // paint over in part: a cell lost on the way, or a picture begun afresh by a nested run,
        // leaves a hole. Each file ends in a row that is not painted, where the last value, of
        // which the run never takes the last character, paints nothing.
        constexpr int kFiles = 16;
        QList<QByteArray> names;
        std::vector<std::string> numbers(61, "0");
        numbers.push_back("10");  // the largest value, in every file: one scale for all
        std::string longest;
        for (int k = 0; k < kFiles; ++k) {
            // Row 1 starts at value 61, row 2 at 181: the file ends in row 2 (k / 3 + 1).
            const int count = 61 + 120 * (2 * (k / 3) + 1) + 30 + 10 * (k % 3);
            while (numbers.size() < static_cast<std::size_t>(count)) {
                numbers.push_back(std::string(6000, '\t') + std::to_string(numbers.size() % 11));
            }
            const QByteArray name = QByteArray("storm-") + QByteArray::number(k + 10) + ".txt";
            longest = test::Fields(numbers);
            test::WriteFile(m_base + "/" + name, longest);
            names.push_back(name);
        }
        Form1 form1;
        RunCounter runs(form1);
        form1.show();
        // Before each double-click, the next file's is posted: the windows handle it as soon as
        // they handle their events, which is inside the run going on: the runs nest one in another.
        int clicked = 0;
        std::function<void(int)> click = [&](int k) {
            if (k + 1 < kFiles) {
                QTimer::singleShot(0, &form1, [&click, k] { click(k + 1); });
            }
            QVERIFY(runs.DoubleClick(names[k]));
            ++clicked;
        };
        click(0);
        QTRY_COMPARE(clicked, kFiles);  // those left over land between runs
        QCOMPARE(runs.ended, kFiles);
        qInfo("%d runs, at most %d at once", runs.starts, runs.deepest);
        QVERIFY2(runs.deepest >= 4, "runs started inside runs inside runs");
        QVERIFY(form1.Plot() != nullptr);
        QCOMPARE(form1.Plot()->Picture(), test::ReferencePicture(test::ReferenceRun(longest).cells,
                                                                 Background(form1.Plot())));
    }

    void manyFilesGiveThePicturesThePlotRunComputes() {
        std::mt19937 random(20261211);
        constexpr int kFiles = 300;
        std::vector<std::string> texts;
        for (int i = 0; i < kFiles; ++i) {
            texts.push_back(i % 2 == 0 ? RandomBytes(random) : RandomFields(random));
            test::WriteFile(m_base + "/stress-" + QByteArray::number(1000 + i), texts.back());
        }
        Form1 form1;
        form1.show();
        test::ReportCatcher catcher;
        for (int i = 0; i < kFiles; ++i) {
            if (form1.Plot() != nullptr) {
                form1.Plot()->close();  // each picture on a fresh window
            }
            QVERIFY(test::DoubleClickFile(form1, "stress-" + QByteArray::number(1000 + i)));
            QVERIFY(form1.Plot() != nullptr);
            const std::vector<test::Cell> cells =
                test::ReferenceRun(texts[static_cast<std::size_t>(i)]).cells;
            QVERIFY2(
                form1.Plot()->Picture() == test::ReferencePicture(cells, Background(form1.Plot())),
                qPrintable(QStringLiteral("file %1").arg(i)));
        }
        QCOMPARE(catcher.reports, QStringList());
    }
};

QTEST_MAIN(StormTest)
#include "StormTest.moc"
