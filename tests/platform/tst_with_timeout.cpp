/*
 * Checks that withTimeout gives a task's result, or its exception, when the task ends within the
 * limit, and no result when the limit passes first. Small coroutines that sleep and then return,
 * throw or set a flag stand for the work, and syncAwait blocks until the outcome is there.
 */
#include "async.h"
#include "pos_error.h"
#include "sync_await.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value)
{
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
    throw FormatException(QStringLiteral("resposta inválida"));
}

QCoro::Task<void> finishAfter(std::chrono::milliseconds delay, bool *finished)
{
    co_await QCoro::sleepFor(delay);
    *finished = true;
}
} // namespace

class TstWithTimeout : public QObject
{
    Q_OBJECT
private slots:
    void resultWithinLimit()
    {
        QCOMPARE(syncAwait(withTimeout(answerAfter(10ms, 7), 2s)), std::optional<int>(7));
    }

    void noneWhenLimitPassesFirst()
    {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(syncAwait(withTimeout(answerAfter(2s, 7), 50ms)), std::nullopt);
        // The task would take 2 s, so a time under 1500 ms shows that the wait ended at the limit.
        QVERIFY(timer.elapsed() < 1500);
    }

    void alreadyFinishedTaskNeedsNoWait()
    {
        auto ready = []() -> QCoro::Task<int> { co_return 3; };
        QCOMPARE(syncAwait(withTimeout(ready(), 0ms)), std::optional<int>(3));
    }

    void failureWithinLimitIsRethrown()
    {
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(withTimeout(failAfter(10ms), 2s)));
    }

    void voidTask()
    {
        bool finished = false;
        QVERIFY(syncAwait(withTimeout(finishAfter(10ms, &finished), 2s)));
        QVERIFY(finished);
        // finishAfter keeps a pointer to this local, so the test must not return before the
        // abandoned task has written to it.
        bool late = false;
        QVERIFY(!syncAwait(withTimeout(finishAfter(300ms, &late), 20ms)));
        // the abandoned task still runs to its end
        QTRY_VERIFY_WITH_TIMEOUT(late, 2000);
    }
};

QTEST_GUILESS_MAIN(TstWithTimeout)
#include "tst_with_timeout.moc"
