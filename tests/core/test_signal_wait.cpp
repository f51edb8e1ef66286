/*
 * Tests a coroutine that waits for a Qt signal, with or without a time bound: what it answers,
 * what happens if it is destroyed while suspended, and who wins when signal and bound fall due
 * together. A Ticker emits, a coroutine suspends on it, and the answer arrives once the event loop
 * turns. The coroutines here write their results through references to the caller's locals, so
 * those must live until the coroutine has ended or been destroyed.
 */
#include "core/utils/signal_wait.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

using namespace orvia;
using namespace std::chrono_literals;

class Ticker : public QObject {
    Q_OBJECT
public:
    // The tag type is private to the class, so a test can emit this signal only through a method
    // of the class.
    void fireTagged(int n) { emit tagged(n, QPrivateSignal()); }
signals:
    void ticked(int n);
    void paired(int n, const QString& text);
    void bare();
    void tagged(int n, QPrivateSignal);
};

namespace {

// A coroutine its caller can destroy while it is suspended, which a task never does.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // The body runs at once up to its first suspension, so the wait is already set up when the
        // call returns.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // The finished frame stays until destroyed, so destroy() is valid even if the coroutine
        // ran to its end. If it did not suspend here, the frame would free itself and destroy()
        // would act on freed memory.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    // Nothing destroys the frame by itself: whoever holds the handle must do so, once.
    std::coroutine_handle<promise_type> handle;
};

Detached awaitTick(Ticker* ticker, std::chrono::milliseconds bound, bool& resumed) {
    // The wait lives in the coroutine's own frame, so destroying the frame also runs its
    // destructor.
    SignalWait wait(ticker, &Ticker::ticked, bound);
    co_await wait.answer();
    resumed = true;
}

// Both markers are negative, so they cannot be mistaken for an answer: the waits receive indices
// from 0 up.
constexpr int kNotYet = -2;
constexpr int kBoundFirst = -1;

struct Answers {
    std::vector<int> of;
    int count = 0;
    bool twice = false;
};

QCoro::Task<> answerInto(Ticker* ticker, std::chrono::milliseconds bound, int i, Answers& answers) {
    const std::optional<int> got = co_await waitForSignal(ticker, &Ticker::ticked, bound);
    // A slot that is already filled means this wait was answered before. The count alone might
    // miss that, if one wait answered twice and another not at all.
    if (answers.of[i] != kNotYet)
        answers.twice = true;
    answers.of[i] = got.value_or(kBoundFirst);
    ++answers.count;
}

void startTicking(Ticker* ticker, int intervalMs, int n) {
    // The ticker owns the timer, so it goes with it and cannot fire for a ticker that is gone.
    auto* timer = new QTimer(ticker);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, ticker, [ticker, n] { emit ticker->ticked(n); });
    timer->start(intervalMs);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class SignalWaitTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<QList<int>>("emitted");
        QTest::addColumn<bool>("senderGone");
        QTest::addColumn<std::optional<int>>("expected");

        // An hour stands for a bound that never falls due during the test, so only the signal can
        // answer. A bound of 0 falls due as soon as the loop turns.
        QTest::newRow("signal within the bound")
            << 3600000 << QList<int>{7} << false << std::optional<int>(7);
        QTest::newRow("no bound") << -1 << QList<int>{7} << false << std::optional<int>(7);
        QTest::newRow("first of two emissions")
            << 3600000 << QList<int>{7, 8} << false << std::optional<int>(7);
        QTest::newRow("bound with no signal") << 0 << QList<int>{} << false << std::optional<int>();
        QTest::newRow("sender gone, the bound ends it") << 0 << QList<int>{} << true << std::optional<int>();
    }
    void answers() {
        QFETCH(int, boundMs);
        QFETCH(QList<int>, emitted);
        QFETCH(bool, senderGone);
        QFETCH(std::optional<int>, expected);

        auto ticker = std::make_unique<Ticker>();
        // The wait must begin before the emissions below: a signal emitted with nobody connected
        // is lost.
        QCoro::Task<std::optional<int>> waiting =
            waitForSignal(ticker.get(), &Ticker::ticked, std::chrono::milliseconds(boundMs));
        // Both emissions come before the loop turns, so with 7 and 8 the wait has to keep the
        // first and ignore the second.
        for (int n : emitted)
            emit ticker->ticked(n);
        if (senderGone)
            ticker.reset();
        QCOMPARE(orvia::test::waitFor(waiting), expected);
    }

    void answers_the_signals_arguments() {
        Ticker ticker;
        // The emission is put off to the event loop, so that it comes after the wait has
        // connected.
        QTimer::singleShot(0, &ticker, [&] { emit ticker.paired(3, QStringLiteral("tres")); });
        const auto [n, text] = orvia::test::waitFor(waitForSignal(&ticker, &Ticker::paired));
        QCOMPARE(n, 3);
        QCOMPARE(text, QStringLiteral("tres"));

        QTimer::singleShot(0, &ticker, [&] { emit ticker.bare(); });
        // A signal without arguments still needs an optional under a bound, to tell a signal from
        // time running out.
        QVERIFY(orvia::test::waitFor(waitForSignal(&ticker, &Ticker::bare, 1h)).has_value());

        // The tag of a signal only its class emits is no argument of the answer.
        QTimer::singleShot(0, &ticker, [&] { ticker.fireTagged(4); });
        QCOMPARE(orvia::test::waitFor(waitForSignal(&ticker, &Ticker::tagged, 1h)), std::optional<int>(4));
    }

    // The coroutine goes while the wait holds a call not yet delivered, or before the signal.
    void destroyed_with_its_coroutine_data() {
        QTest::addColumn<bool>("emittedBefore");
        QTest::newRow("call queued") << true;
        QTest::newRow("signal after") << false;
    }
    void destroyed_with_its_coroutine() {
        QFETCH(bool, emittedBefore);
        Ticker ticker;
        bool resumed = false;
        // With a bound of 0 the timeout is pending too, so both the signal and the bound could
        // reach the destroyed frame.
        Detached waiting = awaitTick(&ticker, 0ms, resumed);
        if (emittedBefore)
            emit ticker.ticked(1);
        waiting.handle.destroy();
        emit ticker.ticked(2);
        // Two passes, so that a call queued during the first one is delivered as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
    }

    // Thousands of waits whose signal and bound fall due in the same turn of the loop: whichever
    // reaches a wait first answers it, once, and what comes behind it finds nobody.
    void same_turn_data() {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("signalFirst");
        QTest::newRow("at once, signal armed first") << 0 << true;
        QTest::newRow("at once, bound armed first") << 0 << false;
        QTest::newRow("a moment, signal armed first") << 1 << true;
        QTest::newRow("a moment, bound armed first") << 1 << false;
    }
    void same_turn() {
        QFETCH(int, intervalMs);
        QFETCH(bool, signalFirst);
        constexpr int kRounds = 10;
        // Each row makes 10 * 300 = 3000 waits.
        constexpr int kWaits = 300;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::unique_ptr<Ticker>> tickers;
            std::vector<QCoro::Task<>> waits;
            Answers answers{std::vector<int>(kWaits, kNotYet)};
            for (int i = 0; i < kWaits; ++i) {
                // The pointer stays valid as the vector grows, because only the unique_ptr moves
                // and not the ticker.
                Ticker* ticker = tickers.emplace_back(std::make_unique<Ticker>()).get();
                if (signalFirst)
                    startTicking(ticker, intervalMs, i);
                waits.push_back(answerInto(ticker, std::chrono::milliseconds(intervalMs), i, answers));
                if (!signalFirst)
                    startTicking(ticker, intervalMs, i);
            }
            QTRY_COMPARE_WITH_TIMEOUT(answers.count, kWaits, 120000);
            // Calls still queued behind the answers come now, the senders still there.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QVERIFY(!answers.twice);
            QCOMPARE(answers.count, kWaits);
            // Either side may win, so a wait answered by its bound is accepted. One answered by a
            // signal must hold its own index, since ticker i emits i.
            for (int i = 0; i < kWaits; ++i)
                if (answers.of[i] != kBoundFirst)
                    QCOMPARE(answers.of[i], i);
        }
    }
};

QTEST_GUILESS_MAIN(SignalWaitTest)
#include "test_signal_wait.moc"
