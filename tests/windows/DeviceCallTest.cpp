// The one way the windows await a device: a call on a device worker whose result comes back on
// the window thread, unless the call was dropped first, and that says so when it takes longer
// than its patience.

#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "windows/DeviceCall.h"

using namespace varneska;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<DeviceCall<int>> Sleeping(std::chrono::milliseconds time, int result) {
    return std::make_unique<DeviceCall<int>>(DevicePlace(), [time, result] {
        std::this_thread::sleep_for(time);
        return result;
    });
}

}  // namespace

class DeviceCallTest : public QObject {
    Q_OBJECT

private slots:
    void shortCallIsWaitedFor() {
        const auto call = Sleeping(0ms, 7);
        QVERIFY(call->WaitFor(2000ms));
        QCOMPARE(call->Take(), 7);
        const auto slow = Sleeping(300ms, 8);
        QVERIFY(!slow->WaitFor(20ms));
    }

    // A call that takes longer than its patience says so, once, and its result still comes.
    void lateCallSaysSoThenArrives() {
        auto call = Sleeping(150ms, 3);
        int late = 0;
        int arrived = -1;
        call->Then([&arrived](int result) { arrived = result; }, 20ms, [&late] { ++late; });
        QTRY_COMPARE(arrived, 3);
        QCOMPARE(late, 1);
    }

    // A call dropped before its result comes: the result goes nowhere.
    void droppedCallDeliversNothing() {
        auto call = Sleeping(50ms, 4);
        bool arrived = false;
        bool late = false;
        call->Then([&arrived](int) { arrived = true; }, 20ms, [&late] { late = true; });
        call.reset();
        QTest::qWait(200);
        QVERIFY(!arrived);
        QVERIFY(!late);
    }

    // Dropped by the function its result comes to, just as its patience runs out: nothing comes
    // late to the dropped call (the sanitizer build sees any touch of it).
    void droppedOnArrivalAsPatienceRunsOut() {
        auto call = Sleeping(20ms, 5);
        int late = 0;
        int arrived = 0;
        call->Then(
            [&](int) {
                ++arrived;
                // Busy past the patience, as building a dialog may be, without handling events.
                QElapsedTimer busy;
                busy.start();
                while (busy.elapsed() < 60) {
                }
                call.reset();
                // The patience, due by now, would fire here, on the call that has gone.
                QCoreApplication::processEvents();
            },
            30ms, [&late] { ++late; });
        QTRY_COMPARE(arrived, 1);
        QTest::qWait(150);
        QCOMPARE(late, 0);
        QVERIFY(call == nullptr);
    }
};

QTEST_MAIN(DeviceCallTest)
#include "DeviceCallTest.moc"
