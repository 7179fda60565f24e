#include "classic_line_queue.h"
#include "deferred.h"
#include "pos_error.h"
#include "sync_await.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

_ClassicPendingMutation change(const QString &code)
{
    _ClassicPendingMutation mutation;
    mutation.article = ClassicArticle{code, code, QString(), std::nullopt};
    return mutation;
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 5s)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Nothing of `count` changes for `window`: the reread count stays where it is.
bool staysAt(const std::function<int()> &count, int value, std::chrono::milliseconds window)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < window.count()) {
        if (count() != value)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return count() == value;
}

// A queue whose sends the test answers one by one, and whose rereads it counts.
struct Script
{
    QStringList started;   // the codes whose send has begun, in order
    QList<std::shared_ptr<Deferred<bool>>> answers;
    int rereads = 0;
    QList<std::exception_ptr> failures;
    QList<std::exception_ptr> rereadEnds;
    bool failRereads = false;

    ClassicLineQueue::Hooks hooks()
    {
        return {.send = [this](_ClassicPendingMutation mutation) { return send(mutation.article.code); },
                .reread = [this] { return reread(); },
                .failed = [this](std::exception_ptr failure) { failures << failure; },
                .rereadEnded = [this](std::exception_ptr failure) { rereadEnds << failure; }};
    }

    QCoro::Task<void> send(QString code)
    {
        started << code;
        auto answer = Deferred<bool>::make();
        answers << answer;
        co_await Deferred<bool>::wait(answer);
    }

    QCoro::Task<void> reread()
    {
        ++rereads;
        if (failRereads)
            throw StateError(QStringLiteral("sem talão"));
        co_return;
    }
};

} // namespace

// The serial queue of line changes on its own: order, the one reread after a burst, the drain and the stop.
class TstClassicLineQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each change begins only once the one before it has been answered, a failed one included.
    void changesGoOneAfterAnother()
    {
        Script script;
        ClassicLineQueue queue(script.hooks());
        queue.enqueue(change("A"));
        queue.enqueue(change("B"));
        queue.enqueue(change("C"));
        QCOMPARE(script.started, QStringList{"A"});
        QCOMPARE(queue.pending(), 3);

        script.answers.at(0)->fail(StateError(QStringLiteral("recusado")));
        QVERIFY(waitUntil([&] { return script.started.size() == 2; }));
        QCOMPARE(script.started, QStringList({"A", "B"}));
        QCOMPARE(script.failures.size(), 1);
        QCOMPARE(queue.pending(), 2);
        QVERIFY(!queue.rereadScheduled());

        script.answers.at(1)->resolve(true);
        QVERIFY(waitUntil([&] { return script.started.size() == 3; }));
        script.answers.at(2)->resolve(true);
        QVERIFY(waitUntil([&] { return queue.pending() == 0; }));
        QCOMPARE(script.failures.size(), 1);
    }

    // A burst of changes brings one reread, once the pause has passed after the last answer.
    void oneRereadAfterABurst()
    {
        Script script;
        ClassicLineQueue queue(script.hooks());
        for (const char *code : {"A", "B", "C"})
            queue.enqueue(change(code));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(waitUntil([&] { return script.answers.size() > i; }));
            script.answers.at(i)->resolve(true);
        }
        QVERIFY(waitUntil([&] { return queue.pending() == 0; }));
        QVERIFY(queue.rereadScheduled());
        QCOMPARE(script.rereads, 0);
        QVERIFY(waitUntil([&] { return script.rereads == 1; }));
        QVERIFY(staysAt([&] { return script.rereads; }, 1, ClassicLineQueue::rereadDelay + 200ms));
        QCOMPARE(script.rereadEnds.size(), 1);
        QVERIFY(!script.rereadEnds.first());
    }

    // A failed reread is given to the workspace and asks for no other.
    void failedRereadIsNotRepeated()
    {
        Script script;
        script.failRereads = true;
        ClassicLineQueue queue(script.hooks());
        queue.scheduleReread();
        QVERIFY(waitUntil([&] { return script.rereads == 1; }));
        QCOMPARE(script.rereadEnds.size(), 1);
        QVERIFY(script.rereadEnds.first());
        QVERIFY(!queue.rereadScheduled());
        QVERIFY(staysAt([&] { return script.rereads; }, 1, ClassicLineQueue::rereadDelay + 200ms));
    }

    // The drain waits for every change queued so far.
    void drainWaitsForTheChanges()
    {
        Script script;
        ClassicLineQueue queue(script.hooks());
        QVERIFY(syncAwait(queue.drain()));
        queue.enqueue(change("A"));
        queue.enqueue(change("B"));
        auto drain = queue.drain();
        script.answers.at(0)->resolve(true);
        QVERIFY(waitUntil([&] { return script.answers.size() == 2; }));
        QCOMPARE(queue.pending(), 1);
        script.answers.at(1)->resolve(true);
        QVERIFY(syncAwait(std::move(drain)));
        QCOMPARE(queue.pending(), 0);
    }

    // Once stopped, nothing queued behind goes out, the drain says so, and no reread follows.
    void stopDropsWhatIsQueued()
    {
        Script script;
        ClassicLineQueue queue(script.hooks());
        queue.enqueue(change("A"));
        queue.enqueue(change("B"));
        auto drain = queue.drain();
        queue.stop();
        script.answers.at(0)->resolve(true);
        QVERIFY(!syncAwait(std::move(drain)));
        QCOMPARE(script.started, QStringList{"A"});
        queue.scheduleReread();
        QVERIFY(!queue.rereadScheduled());
        QCOMPARE(script.rereads, 0);
    }
};

QTEST_MAIN(TstClassicLineQueue)
#include "tst_classic_line_queue.moc"
