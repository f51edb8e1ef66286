#include "core/utils/owned_work.h"
#include "core/utils/signal_wait.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using namespace orvia;
using namespace std::chrono_literals;

class Bell : public QObject {
    Q_OBJECT
signals:
    void rung();
};

namespace {

// Work of owner that waits for the bell, then says whether it saw a stop asked.
QCoro::Task<> waitForBell(const OwnedWork& owner, Bell* bell, int& ended, bool& sawStop) {
    const OwnedWork::Hold hold = owner.hold();
    co_await waitForSignal(bell, &Bell::rung);
    sawStop = hold.stopRequested();
    ++ended;
}

} // namespace

class TestOwnedWork : public QObject {
    Q_OBJECT
private slots:
    // Frames count until they end; settling waits for them, and gives up at its bound while one
    // cannot end.
    void settleWaitsForEveryFrame() {
        OwnedWork owner;
        Bell bell;
        int ended = 0;
        bool sawStop = true;
        auto a = waitForBell(owner, &bell, ended, sawStop);
        auto b = waitForBell(owner, &bell, ended, sawStop);
        QCOMPARE(owner.inFlight(), 2);
        QVERIFY(!owner.settle(20ms));
        QCOMPARE(ended, 0);
        QTimer::singleShot(0, &bell, &Bell::rung);
        QVERIFY(owner.settle(60s));
        QCOMPARE(ended, 2);
        QCOMPARE(owner.inFlight(), 0);
        QVERIFY(!sawStop);
        QVERIFY(owner.settle(0ms));
    }

    // A stop reaches what is in flight, at once where it was already asked, never past its context;
    // and a frame that outlives its owner still sees the stop and ends without it.
    void stopReachesWorkInFlight() {
        Bell bell;
        int ended = 0;
        bool sawStop = false;
        int calls = 0, callsAfter = 0, callsGone = 0;
        std::optional<QCoro::Task<>> orphan;
        StopToken kept;
        {
            OwnedWork owner;
            kept = owner.token();
            QObject context;
            kept.onStop(&context, [&] { ++calls; });
            auto gone = std::make_unique<QObject>();
            kept.onStop(gone.get(), [&] { ++callsGone; });
            gone.reset();
            orphan.emplace(waitForBell(owner, &bell, ended, sawStop));
            QVERIFY(!kept.stopRequested());
            owner.requestStop();
            owner.requestStop();
            QCOMPARE(calls, 1);
            kept.onStop(&context, [&] { ++callsAfter; });
            QCOMPARE(callsAfter, 1);
        } // the owner goes with its frame still waiting
        QCOMPARE(callsGone, 0);
        QVERIFY(kept.stopRequested());
        QTimer::singleShot(0, &bell, &Bell::rung);
        QTRY_COMPARE(ended, 1);
        QVERIFY(sawStop);
        QVERIFY(!StopToken().stopRequested());
    }
};

QTEST_GUILESS_MAIN(TestOwnedWork)
#include "test_owned_work.moc"
