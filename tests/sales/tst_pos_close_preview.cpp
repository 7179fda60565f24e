/*
 * Checks preparePosClosePreview, which takes three steps as callables: the confirmation of the
 * close, the read of the fiscal data and the read of the tax rows. The steps here are small
 * coroutines that sleep, note their name in a shared log and then answer or throw, so a test sets
 * the order of events with delays and reads it back from the log. The cases fix that the
 * confirmation and the fiscal read overlap, that the tax read follows a fiscal read with an
 * identity, and that the earliest failure is reported once the started steps have ended. A last
 * table covers the document types a table preview accepts.
 */
#include "pos_close_preview.h"
#include "pos_error.h"
#include "sync_await.h"

#include <QCoroTimer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Log = std::shared_ptr<QStringList>;

namespace {
const QString missingFiscalData = QStringLiteral("Documento fechado, mas os dados fiscais definitivos ainda não "
                                                 "estão disponíveis. Consulte o histórico antes de imprimir.");

PosFiscalData issued()
{
    return PosFiscalData({.numeroDocumento = QStringLiteral("FR A/12"), .atcud = QStringLiteral("ABCD-12")});
}

PosFiscalData withoutIdentity()
{
    // An ATCUD of "0" and no number: the document is not yet known.
    return PosFiscalData({.atcud = QStringLiteral("0"), .valorTotal = QStringLiteral("12,50")});
}

QList<PosIvaSummary> summary()
{
    return {PosIvaSummary("IVA", "10,16", "23", "", "2,34")};
}

// One step of the close: waits `delay`, notes that it ended, and then fails with `failure` when one is given.
QCoro::Task<void> confirmation(Log log, std::chrono::milliseconds delay, QString failure)
{
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    // Logged before the throw, so a step that fails still counts as ended when a test compares the
    // log.
    log->append(QStringLiteral("confirmation"));
    if (!failure.isEmpty())
        throw StateError(failure);
}

// Parameters are taken by value because the coroutine keeps its own copies across the sleep;
// references could dangle once the caller's lambda or temporaries are gone.
QCoro::Task<PosFiscalData> fiscalRead(Log log, std::chrono::milliseconds delay, PosFiscalData data, QString failure)
{
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    log->append(QStringLiteral("fiscal"));
    if (!failure.isEmpty())
        throw FormatException(failure);
    co_return data;
}

QCoro::Task<QList<PosIvaSummary>> ivaRead(Log log, std::chrono::milliseconds delay, QList<PosIvaSummary> rows)
{
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    log->append(QStringLiteral("iva"));
    co_return rows;
}

struct Steps
{
    // Held by pointer so that the copies captured in the lambdas of run() all write into the one
    // list the test reads afterwards.
    Log log = std::make_shared<QStringList>();
    std::chrono::milliseconds confirmationDelay{0};
    QString confirmationFailure;
    std::chrono::milliseconds fiscalDelay{0};
    PosFiscalData fiscal = issued();
    QString fiscalFailure;
    std::chrono::milliseconds ivaDelay{0};
    QList<PosIvaSummary> iva = summary();

    QCoro::Task<PosClosePreviewData> run() const
    {
        return preparePosClosePreview(
            [log = log, delay = confirmationDelay, failure = confirmationFailure] {
                return confirmation(log, delay, failure);
            },
            [log = log, delay = fiscalDelay, data = fiscal, failure = fiscalFailure] {
                return fiscalRead(log, delay, data, failure);
            },
            [log = log, delay = ivaDelay, rows = iva] { return ivaRead(log, delay, rows); });
    }
};

// The failure message of the preparation, "" when it gave data.
QString failureOf(const Steps &steps)
{
    try {
        syncAwait(steps.run());
        return {};
    } catch (const PosError &error) {
        return error.message();
    }
}
} // namespace

class TstPosClosePreview : public QObject
{
    Q_OBJECT
private slots:
    void previewDataOfTheIssuedDocument()
    {
        // The fiscal read ends at once, the tax read at about 10 ms and the confirmation at about
        // 30 ms, so the data must wait for the slowest step. Three log entries mean that no step
        // was skipped or repeated.
        Steps steps;
        steps.confirmationDelay = 30ms;
        steps.ivaDelay = 10ms;
        const auto data = syncAwait(steps.run());
        QCOMPARE(data.fiscal(), issued());
        QCOMPARE(data.ivaSummary(), summary());
        QCOMPARE(steps.log->size(), 3);

        // A document without tax rows is still a valid preview: an empty list is passed on and not
        // taken for a failure.
        Steps empty;
        empty.iva = {};
        QVERIFY(syncAwait(empty.run()).ivaSummary().isEmpty());
    }

    void noFiscalIdentityFailsAfterTheConfirmationWithoutTheTaxRead()
    {
        // The missing identity is known at once, yet the log must show the confirmation, which
        // ends 120 ms later: the call holds the failure back until that step is over.
        Steps steps;
        steps.confirmationDelay = 120ms;
        steps.fiscal = withoutIdentity();
        QCOMPARE(failureOf(steps), missingFiscalData);
        QCOMPARE(*steps.log, (QStringList{"fiscal", "confirmation"}));
    }

    void failingConfirmationWins()
    {
        // The confirmation fails at about 20 ms, the fiscal read ends at 60 and the tax read at
        // 80. The failure neither cancels the other branch nor keeps the tax read from starting.
        Steps steps;
        steps.confirmationDelay = 20ms;
        steps.confirmationFailure = QStringLiteral("A mesa ainda mostra o talão.");
        steps.fiscalDelay = 60ms;
        steps.ivaDelay = 20ms;
        QCOMPARE(failureOf(steps), QStringLiteral("A mesa ainda mostra o talão."));
        // The preparation ran to its end before the call ended.
        QCOMPARE(*steps.log, (QStringList{"confirmation", "fiscal", "iva"}));
    }

    void firstFailureInTimeWins_data()
    {
        QTest::addColumn<int>("confirmationMs");
        QTest::addColumn<int>("fiscalMs");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<QString>("message");
        QTest::newRow("fiscal read fails first") << 150 << 10 << true << "leitura falhou";
        QTest::newRow("confirmation fails first") << 10 << 150 << true << "mesa falhou";
        QTest::newRow("missing identity first") << 150 << 10 << false << missingFiscalData;
        QTest::newRow("confirmation before the missing identity") << 10 << 150 << false << "mesa falhou";
    }
    void firstFailureInTimeWins()
    {
        QFETCH(int, confirmationMs);
        QFETCH(int, fiscalMs);
        QFETCH(bool, identity);
        QFETCH(QString, message);
        // Both branches fail in every row, 140 ms apart, so the message tells which failure came
        // first. Two log entries show that the later step was also awaited, its own failure being
        // dropped.
        Steps steps;
        steps.confirmationDelay = std::chrono::milliseconds(confirmationMs);
        steps.confirmationFailure = QStringLiteral("mesa falhou");
        steps.fiscalDelay = std::chrono::milliseconds(fiscalMs);
        if (identity)
            steps.fiscalFailure = QStringLiteral("leitura falhou");
        else
            steps.fiscal = withoutIdentity();
        QCOMPARE(failureOf(steps), message);
        QCOMPARE(steps.log->size(), 2);
        QVERIFY(!steps.log->contains("iva"));
    }

    void stepFailingAtOnceStillAwaitsThePreparation()
    {
        const Log log = std::make_shared<QStringList>();
        try {
            // The first lambda has no co_await or co_return, so it is a plain function: it throws
            // during the call itself and never returns a task. The fiscal and tax reads must still
            // run to their end, at about 40 and 60 ms.
            syncAwait(preparePosClosePreview(
                []() -> QCoro::Task<void> { throw StateError(QStringLiteral("sem mesa")); },
                [log] { return fiscalRead(log, 40ms, issued(), {}); },
                [log] { return ivaRead(log, 20ms, summary()); }));
            QFAIL("prepared");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), QStringLiteral("sem mesa"));
        }
        QCOMPARE(*log, (QStringList{"fiscal", "iva"}));

        // A failure of the fiscal read before it waits: the confirmation still runs to its end.
        log->clear();
        try {
            // Here the throwing step is a real coroutine, so its exception travels in the task.
            // The tax read is absent from the log because the fiscal read gave no data.
            syncAwait(preparePosClosePreview([log] { return confirmation(log, 40ms, {}); },
                                             [log] { return fiscalRead(log, 0ms, issued(), "sem dados"); },
                                             [log] { return ivaRead(log, 0ms, summary()); }));
            QFAIL("prepared");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), QStringLiteral("sem dados"));
        }
        QCOMPARE(*log, (QStringList{"fiscal", "confirmation"}));
    }

    void tablePreviewType_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("type"); // empty: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("VB") << "VB" << "VB" << "";
        QTest::newRow("vr") << "vr" << "VR" << "";
        QTest::newRow("CF") << "CF" << "CF" << "";
        QTest::newRow("cfe with blanks") << "  cfe " << "CFe" << "";
        QTest::newRow("FT") << " ft" << "" << "Visualização de mesa não suportada para o tipo de documento FT.";
        QTest::newRow("empty") << "" << "" << "Visualização de mesa não suportada para o tipo de documento .";
    }
    void tablePreviewType()
    {
        QFETCH(QString, configured);
        QFETCH(QString, type);
        QFETCH(QString, message);
        // An empty expected type marks a refused row. The check after the comparison fails such a
        // row if a value comes back, and the one in the catch fails an accepted row that throws.
        // Input is trimmed and matched without regard to case: "  cfe " gives "CFe", and " ft" is
        // refused with "FT" in the message.
        try {
            QCOMPARE(PosTablePreviewContract::sourceDocumentType(configured), type);
            QVERIFY(!type.isEmpty());
        } catch (const FormatException &error) {
            QVERIFY(type.isEmpty());
            QCOMPARE(error.message(), message);
        }
    }
};

QTEST_MAIN(TstPosClosePreview)
#include "tst_pos_close_preview.moc"
