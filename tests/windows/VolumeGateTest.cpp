// The gate of the device workers: one call out per volume, so a volume that has stopped answering
// holds one worker however often it is asked, the calls of other volumes go ahead at once, and a
// call withdrawn while it waits is never made. The calls here are held on a semaphore, as a share
// that does not answer holds them, on a pool of two threads, which a stalled volume without the
// gate would use up at its second call.

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "windows/DevicePlace.h"
#include "windows/VolumeGate.h"

Q_DECLARE_METATYPE(varneska::DevicePlace)

using namespace varneska;

namespace {

const QList<QByteArray> kMountPoints{"/", "/mnt/share", "/mnt/share/inner", "/media/disk"};

// The calls of a test: each notes its number when made, and the calls on the stalled volume
// wait until the test lets them go.
class Calls {
public:
    VolumeGate::Call Made(int number, bool stalled) {
        return [this, number, stalled] {
            const int running = ++m_running;
            int most = m_mostRunning.load();
            while (running > most && !m_mostRunning.compare_exchange_weak(most, running)) {
            }
            if (stalled) {
                m_answer.acquire();
                m_answer.release();
            }
            {
                const QMutexLocker lock(&m_mutex);
                m_made.push_back(number);
            }
            --m_running;
        };
    }
    void Answer() { m_answer.release(); }
    QList<int> MadeSoFar() const {
        const QMutexLocker lock(&m_mutex);
        return m_made;
    }
    int MostRunningAtOnce() const { return m_mostRunning.load(); }

private:
    QSemaphore m_answer;
    mutable QMutex m_mutex;
    QList<int> m_made;
    std::atomic<int> m_running{0};
    std::atomic<int> m_mostRunning{0};
};

}  // namespace

class VolumeGateTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_workers = std::make_unique<QThreadPool>();
        m_workers->setMaxThreadCount(2);
        // No lane of a volume is late here, however long a busy machine takes: the order of the
        // calls of one lane is what these tests look at.
        m_gate = std::make_unique<VolumeGate>(
            m_workers.get(), [] { return kMountPoints; }, std::chrono::hours(1));
    }

    void cleanup() {
        QVERIFY(m_workers->waitForDone(10000));
        m_gate.reset();
        m_workers.reset();
    }

    // Where a call goes: by the text of its path alone, never by a look at it.
    void placeOfACall_data() {
        QTest::addColumn<DevicePlace>("place");
        QTest::addColumn<QByteArray>("volume");
        QTest::newRow("a path lies on the longest mount point that holds it")
            << DevicePlace::Path("/mnt/share/inner/a") << QByteArray("/mnt/share/inner");
        QTest::newRow("a mount point holds itself")
            << DevicePlace::Path("/mnt/share") << QByteArray("/mnt/share");
        QTest::newRow("a name that only begins as a mount point lies on the one above")
            << DevicePlace::Path("/mnt/shared/a") << QByteArray("/");
        QTest::newRow("the root holds what no other mount point does")
            << DevicePlace::Path("/home/a") << QByteArray("/");
        QTest::newRow("a volume is its own place, listed or not")
            << DevicePlace::Volume("/start") << QByteArray("/start");
        QTest::newRow("a relative path is nowhere known")
            << DevicePlace::Path("share/a") << QByteArray();
        QTest::newRow("the current folder is nowhere known") << DevicePlace() << QByteArray();
    }

    void placeOfACall() {
        QFETCH(DevicePlace, place);
        QFETCH(QByteArray, volume);
        QCOMPARE(place.VolumeAmong(kMountPoints), volume);
    }

    // A hundred calls on a volume that does not answer hold one of the two workers; a call on
    // another volume, and one of no known place, are made at once. Once the volume answers, the
    // calls that waited are made, one at a time, in the order asked.
    void stalledVolumeHoldsOneWorker() {
        Calls calls;
        for (int i = 0; i < 100; ++i) {
            m_gate->Enter(DevicePlace::Path("/mnt/share/folder" + QByteArray::number(i)),
                          calls.Made(i, true));
        }
        m_gate->Enter(DevicePlace::Path("/media/disk/folder"), calls.Made(100, false));
        QTRY_COMPARE_WITH_TIMEOUT(calls.MadeSoFar(), QList<int>{100}, 5000);
        m_gate->Enter(DevicePlace(), calls.Made(101, false));
        QTRY_COMPARE_WITH_TIMEOUT(calls.MadeSoFar(), (QList<int>{100, 101}), 5000);
        QCOMPARE(m_gate->VolumesOut(), QList<QByteArray>{"/mnt/share"});
        QCOMPARE(m_gate->Waiting(), 99);

        calls.Answer();
        QVERIFY(m_workers->waitForDone(10000));
        QList<int> expected{100, 101};
        for (int i = 0; i < 100; ++i) {
            expected.push_back(i);
        }
        QCOMPARE(calls.MadeSoFar(), expected);
        QCOMPARE(calls.MostRunningAtOnce(), 2);  // one of the share, one of the rest
        QCOMPARE(m_gate->VolumesOut(), QList<QByteArray>());
    }

    // A call out for longer than the gate's lateness, as one through a link into a share that
    // has stopped answering is on the link's volume, no longer holds the calls after it: once it
    // is late, the oldest call waiting goes on a lane of its own. A volume that does not answer
    // holds no more than the most lanes, whatever is asked of it after.
    void callOutPastItsLatenessHoldsNoOther() {
        constexpr std::chrono::milliseconds kLate{100};
        m_workers->setMaxThreadCount(VolumeGate::kMostLanes + 4);
        m_gate = std::make_unique<VolumeGate>(
            m_workers.get(), [] { return kMountPoints; }, kLate);
        Calls calls;
        QElapsedTimer clock;
        clock.start();
        m_gate->Enter(DevicePlace::Path("/home/link-to-share/a"), calls.Made(0, true));
        m_gate->Enter(DevicePlace::Path("/home/a"), calls.Made(1, false));
        QTest::qWait(20);
        // Looked at before the call out was late, by the clock, nothing after it was made.
        const QList<int> madeEarly = calls.MadeSoFar();
        if (clock.elapsed() < kLate.count()) {
            QCOMPARE(madeEarly, QList<int>());
        }
        QTRY_COMPARE_WITH_TIMEOUT(calls.MadeSoFar(), QList<int>{1}, 60000);
        QCOMPARE(m_gate->VolumesOut(), QList<QByteArray>{"/"});

        // Lanes for calls that do not answer either, one a lateness, up to the most.
        for (int i = 2; i < 2 + VolumeGate::kMostLanes; ++i) {
            m_gate->Enter(DevicePlace::Path("/home/link-to-share/b"), calls.Made(i, true));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_gate->Waiting(), 1, 60000);
        QTest::qWait(static_cast<int>(3 * kLate.count()));
        QCOMPARE(m_gate->Waiting(), 1);  // the most lanes are out: it waits

        calls.Answer();
        QVERIFY(m_workers->waitForDone(60000));
        QCOMPARE(calls.MadeSoFar().size(), 2 + VolumeGate::kMostLanes);
        QCOMPARE(calls.MostRunningAtOnce(), VolumeGate::kMostLanes);
        QCOMPARE(m_gate->VolumesOut(), QList<QByteArray>());
    }

    // Superseded calls withdrawn while they wait, as a dropped DeviceCall withdraws its own, are
    // never made: after the call out, only the last one asked for. A call made or under way can
    // no longer be withdrawn.
    void withdrawnCallsAreNeverMade() {
        Calls calls;
        const VolumeGate::Ticket out =
            m_gate->Enter(DevicePlace::Volume("/mnt/share"), calls.Made(0, true));
        VolumeGate::Ticket superseded = VolumeGate::kMadeAtOnce;
        for (int i = 1; i < 100; ++i) {
            const VolumeGate::Ticket ticket =
                m_gate->Enter(DevicePlace::Path("/mnt/share/a"), calls.Made(i, false));
            if (superseded != VolumeGate::kMadeAtOnce) {
                QVERIFY(m_gate->Withdraw(superseded));
            }
            superseded = ticket;
        }
        QCOMPARE(m_gate->Waiting(), 1);
        QVERIFY(!m_gate->Withdraw(out));
        calls.Answer();
        QVERIFY(m_workers->waitForDone(10000));
        QCOMPARE(calls.MadeSoFar(), (QList<int>{0, 99}));
        QVERIFY(!m_gate->Withdraw(superseded));
    }

private:
    std::unique_ptr<QThreadPool> m_workers;
    std::unique_ptr<VolumeGate> m_gate;
};

QTEST_MAIN(VolumeGateTest)
#include "VolumeGateTest.moc"
