// The one way the windows await a device: a call on a device worker whose result comes back on
// the window thread, unless the call was dropped first, and that says so when it takes longer
// than its patience.

#include <QElapsedTimer>
#include <QSemaphore>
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

// What holds a call until the test lets it go, however long the machine takes to get there, so
// what the test says of a slow call holds on a busy machine too. A test that ends early lets it go
// as well, so no worker is left held.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { Open(); }
    void Open() { m_semaphore->release(); }

    std::unique_ptr<DeviceCall<int>> Held(int result) const {
        return std::make_unique<DeviceCall<int>>(DevicePlace(), [semaphore = m_semaphore, result] {
            semaphore->acquire();
            return result;
        });
    }

private:
    std::shared_ptr<QSemaphore> m_semaphore = std::make_shared<QSemaphore>();
};

}  // namespace

class DeviceCallTest : public QObject {
    Q_OBJECT

private slots:
    void shortCallIsWaitedFor() {
        const auto call = Sleeping(0ms, 7);
        QVERIFY(call->WaitFor(2000ms));
        QCOMPARE(call->Take(), 7);
        Gate gate;
        const auto slow = gate.Held(8);
        QVERIFY(!slow->WaitFor(20ms));
        gate.Open();
        QVERIFY(slow->WaitFor(60000ms));
        QCOMPARE(slow->Take(), 8);
    }

    // A call that takes longer than its patience says so, once, and its result still comes.
    void lateCallSaysSoThenArrives() {
        Gate gate;
        auto call = gate.Held(3);
        int late = 0;
        int arrived = -1;
        call->Then([&arrived](int result) { arrived = result; }, 20ms, [&late] { ++late; });
        QTRY_COMPARE_WITH_TIMEOUT(late, 1, 60000);
        QCOMPARE(arrived, -1);
        gate.Open();
        QTRY_COMPARE_WITH_TIMEOUT(arrived, 3, 60000);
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
    // late to the dropped call (the sanitizer build sees any touch of it). The result comes
    // before the patience only when the worker is there in time, which a loaded machine need not
    // be: an attempt whose patience ran out first shows nothing of this, and is made again.
    void droppedOnArrivalAsPatienceRunsOut() {
        QElapsedTimer clock;
        clock.start();
        int attempts = 0;
        bool arrivedFirst = false;
        while (!arrivedFirst && clock.elapsed() < 60000) {
            ++attempts;
            auto call = Sleeping(20ms, 5);
            int lateBeforeArrival = 0;
            int lateAfterArrival = 0;
            int arrived = 0;
            call->Then(
                [&](int) {
                    ++arrived;
                    // Busy past the patience, as building a dialog may be, without handling
                    // events.
                    QElapsedTimer busy;
                    busy.start();
                    while (busy.elapsed() < 60) {
                    }
                    call.reset();
                    // The patience, due by now, would fire here, on the call that has gone.
                    QCoreApplication::processEvents();
                },
                30ms, [&] { ++(arrived == 0 ? lateBeforeArrival : lateAfterArrival); });
            QTRY_COMPARE_WITH_TIMEOUT(arrived, 1, 60000);
            QTest::qWait(150);
            QCOMPARE(lateAfterArrival, 0);
            QVERIFY(call == nullptr);
            arrivedFirst = lateBeforeArrival == 0;
        }
        QVERIFY2(arrivedFirst, qPrintable(QStringLiteral("the patience ran out first in each of "
                                                         "%1 attempts")
                                              .arg(attempts)));
    }
};

QTEST_MAIN(DeviceCallTest)
#include "DeviceCallTest.moc"
