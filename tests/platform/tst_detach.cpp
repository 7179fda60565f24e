// A coroutine started from a slot: it runs to its end by itself, and what escapes it reaches the log.
#include "detach.h"
#include "log_capture.h"
#include "pos_error.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Travels through the data table as an int and is cast back in the test.
enum class Ending { finishes, fails, failsOddly, sessionEnds };

// The delay and the ending are copied into the coroutine's frame, but reachedEnd points into the
// caller, so that variable has to outlive the flow. It is set only on the way that ends without an
// exception.
QCoro::Task<void> flow(std::chrono::milliseconds delay, Ending ending, bool *reachedEnd)
{
    // A QCoro task starts running when it is called. With a delay of 0 it never suspends and ends
    // before flow() returns; with 30 it ends later, from the event loop.
    if (delay > 0ms)
        co_await QCoro::sleepFor(delay);
    switch (ending) {
    case Ending::finishes:
        *reachedEnd = true;
        co_return;
    case Ending::fails:
        throw PosException(QStringLiteral("Sem ligação ao servidor."));
    case Ending::failsOddly:
        // An int derives from no exception class, so only a catch-all handler can take it, and
        // there is no message to log.
        throw 42;
    case Ending::sessionEnds:
        throw PosSessionExpiredException();
    }
}

} // namespace

class TstDetach : public QObject
{
    Q_OBJECT
private slots:
    void endingReachesTheLog_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("reachesEnd");
        QTest::addColumn<QString>("logged");

        QTest::newRow("finishes at once") << 0 << int(Ending::finishes) << true << QString();
        QTest::newRow("finishes after a wait") << 30 << int(Ending::finishes) << true << QString();
        // The quotation marks belong to the expected line, and the message follows the prefix
        // "Exception: " inside them.
        QTest::newRow("fails at once") << 0 << int(Ending::fails) << false
                                       << QStringLiteral("key flow failed: \"Exception: Sem ligação ao servidor.\"");
        QTest::newRow("fails after a wait") << 30 << int(Ending::fails) << false
                                            << QStringLiteral("key flow failed: \"Exception: Sem ligação ao servidor.\"");
        QTest::newRow("throws what is no failure type") << 30 << int(Ending::failsOddly) << false
                                                        << QStringLiteral("key flow failed with an unknown error");
        // An expired session is expected under wording of its own, without "failed", so it can be
        // told from an error.
        QTest::newRow("session ends") << 30 << int(Ending::sessionEnds) << false
                                      << QStringLiteral("key flow ended with the session");
    }

    void endingReachesTheLog()
    {
        QFETCH(int, delayMs);
        QFETCH(int, ending);
        QFETCH(bool, reachesEnd);
        QFETCH(QString, logged);

        // Has to stand before the flow starts, because the rows without a delay end before the
        // event loop runs again.
        LogCapture capture;
        bool reachedEnd = false;
        detach(flow(std::chrono::milliseconds(delayMs), Ending(ending), &reachedEnd), "key flow");
        // The slot that started it has returned; the flow goes on from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(reachedEnd || !capture.lines().filter(QStringLiteral("key flow")).isEmpty(), true,
                                  2000);
        // The wait above ends on either sign, the flag or a log line; this tells which of the two
        // it was.
        QCOMPARE(reachedEnd, reachesEnd);
        // Lines that do not carry the flow's name are left out, so other logging cannot change the
        // count.
        const QStringList lines = capture.lines().filter(QStringLiteral("key flow"));
        if (logged.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            // The category prefix is the same for every row, so the table leaves it out.
            QCOMPARE(lines.first(), QStringLiteral("veltaro.platform ") + logged);
        }
    }
};

QTEST_GUILESS_MAIN(TstDetach)
#include "tst_detach.moc"
