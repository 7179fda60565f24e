// A partial close that the program left pending, settled on the next attempt after a restart. The program is
// stopped at each step of the close: before the server took the request, after the server took it but before its
// reply arrived, after the reply, and after the reads that follow it. What survives a stop is the secure store (the
// close-attempt record) and the server; each row leaves exactly that state behind, then a new workspace (a new
// login) closes the ticket again. Never two documents, never a lost one.

#include "close_fixture.h"
#include "pos_close_attempt_store.h"
#include "sync_await.h"

#include <QTest>

using namespace WorkspaceFixture;
using namespace CloseFixture;

Q_DECLARE_METATYPE(PartialOutcome)

namespace {

QCoro::Task<std::optional<ClassicPaymentRequest>> paid(std::optional<ClassicPaymentRequest> request)
{
    co_return request;
}

// How the first attempt ends.
enum class Stop {
    beforeTheSend,  // the server never took the request
    afterTheSend,   // the server applied it; the reply never arrived
    afterTheReply,  // the reply was stored; the document's fiscal fields never came
    afterTheReads,  // the reads were done; the attempt was never settled
};

// What the operator does after the restart.
enum class Then {
    sameClose,    // the same lines again
    otherLine,    // another line of the ticket
    quickClose,   // the whole ticket, with Quick
};

} // namespace

Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(Then)

class TstClassicTicketClosePending : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { knowCloseTexts(); }

    void stoppedAtEachStep_data()
    {
        QTest::addColumn<Stop>("stop");
        QTest::addColumn<Then>("then");
        QTest::addColumn<int>("partialCloses"); // POS.PartialClose requests in all
        QTest::addColumn<bool>("historyRead");
        QTest::newRow("before the send, the same close again") << Stop::beforeTheSend << Then::sameClose << 2 << false;
        QTest::newRow("after the send, another line") << Stop::afterTheSend << Then::otherLine << 1 << true;
        QTest::newRow("after the send, a quick close") << Stop::afterTheSend << Then::quickClose << 1 << true;
        QTest::newRow("after the reply, another line") << Stop::afterTheReply << Then::otherLine << 1 << false;
        QTest::newRow("after the reads, another line") << Stop::afterTheReads << Then::otherLine << 1 << false;
    }
    void stoppedAtEachStep()
    {
        QFETCH(Stop, stop);
        QFETCH(Then, then);
        QFETCH(int, partialCloses);
        QFETCH(bool, historyRead);

        TestContext context;
        BackOffice office;
        CloseTill till(office);
        till.install();
        BackOfficeModel::Ticket &seated = till.seat("0", 3);
        const QString talao = seated.talao;
        const ClassicPaymentRequest secondLine = paymentOf("TK", "2.50", {}, {partialLine(seated, "2")});
        const ClassicPaymentRequest firstLine = paymentOf("TK", "2.50", {}, {partialLine(seated, "1")});

        // ---- The first attempt, stopped.
        till.partialOutcome = stop == Stop::beforeTheSend  ? PartialOutcome::lostBeforeApply
                              : stop == Stop::afterTheSend ? PartialOutcome::lostAfterApply
                                                           : PartialOutcome::applied;
        if (stop == Stop::afterTheReply)
            till.blankFiscalReads = -1;
        MemorySecureStore *store = &context.secureStore;
        if (stop == Stop::afterTheReads)
            till.onIvaRead = [store] { store->failWrites = true; };
        {
            auto host = std::make_shared<ScriptedHost>();
            host->onPayment = [secondLine](const ClassicPaymentInputs &) { return paid(secondLine); };
            _ClassicWorkspaceState first(sessionAt(office), PosTerminal::restaurante, host);
            syncAwait(first.initState());
            syncAwait(first._close(QString(), false));
            QVERIFY(first.message()); // the close did not end well
            QVERIFY(host->previews.isEmpty());
        }
        QCOMPARE(context.secureStore.values.size(), 1); // the attempt outlives the program
        QCOMPARE(office.model.documents.size(), stop == Stop::beforeTheSend ? 0 : 1);
        const BackOfficeRequest firstRequest = office.requestsFor("POS.PartialClose").first();

        // ---- The restart: a new login, the same secure store and server.
        context.secureStore.failWrites = false;
        till.partialOutcome = PartialOutcome::applied;
        till.blankFiscalReads = 0;
        till.onIvaRead = {};
        office.clearRequests();
        auto host = std::make_shared<ScriptedHost>();
        const ClassicPaymentRequest again = then == Then::sameClose ? secondLine : firstLine;
        host->onPayment = [again](const ClassicPaymentInputs &) { return paid(again); };
        _ClassicWorkspaceState second(sessionAt(office), PosTerminal::restaurante, host);
        syncAwait(second.initState());
        syncAwait(second._close(QString(), then == Then::quickClose));

        QVERIFY2(!second.message(), qPrintable(second.message().value_or(QString())));
        QCOMPARE(office.model.documents.size(), 1);
        const BackOfficeModel::Document &document = office.model.documents.first();
        QCOMPARE(host->previews.size(), 1);
        QCOMPARE(host->previews.first().documentNumber(), std::optional<QString>(document.numero));
        QCOMPARE(host->previews.first().items().size(), 1);
        QCOMPARE(host->previews.first().items().first().description, QStringLiteral("Artigo 2"));
        QVERIFY(context.secureStore.values.isEmpty()); // settled
        QVERIFY(office.requestsFor("POS.Close").isEmpty());
        const auto repeated = office.requestsFor("POS.PartialClose");
        QCOMPARE(int(repeated.size()) + 1, partialCloses);
        if (!repeated.isEmpty()) {
            QCOMPARE(repeated.first().comId, firstRequest.comId);
            QCOMPARE(QString(repeated.first().body).replace(repeated.first().session, "S"),
                     QString(firstRequest.body).replace(firstRequest.session, "S"));
        }
        QCOMPARE(trace(office).contains("POS.Get|0.2|%"), historyRead);
        // The ticket read again: the lines left open stay on the table for a further close.
        QCOMPARE(second.talao(), talao);
        QCOMPARE(second.lines().size(), 2);

        // The ticket is free again: the operator's close now goes through.
        host->onPayment = [firstLine](const ClassicPaymentInputs &) { return paid(firstLine); };
        syncAwait(second._close(QString(), then == Then::quickClose));
        QVERIFY2(!second.message(), qPrintable(second.message().value_or(QString())));
        QCOMPARE(office.model.documents.size(), 2);
        QCOMPARE(host->previews.size(), 2);
    }

    void notFoundIsDiscardedOnlyAfterAConfirmation_data()
    {
        QTest::addColumn<bool>("discard");
        QTest::newRow("the operator keeps the attempt") << false;
        QTest::newRow("the operator discards it") << true;
    }
    void notFoundIsDiscardedOnlyAfterAConfirmation()
    {
        QFETCH(bool, discard);
        TestContext context;
        BackOffice office;
        CloseTill till(office);
        till.install();
        BackOfficeModel::Ticket &seated = till.seat("0", 3);
        const ClassicPaymentRequest secondLine = paymentOf("TK", "2.50", {}, {partialLine(seated, "2")});
        const ClassicPaymentRequest thirdLine = paymentOf("TK", "2.50", {}, {partialLine(seated, "3")});
        till.partialOutcome = PartialOutcome::lostBeforeApply;
        {
            auto host = std::make_shared<ScriptedHost>();
            host->onPayment = [secondLine](const ClassicPaymentInputs &) { return paid(secondLine); };
            _ClassicWorkspaceState first(sessionAt(office), PosTerminal::restaurante, host);
            syncAwait(first.initState());
            syncAwait(first._close(QString(), false));
        }
        till.partialOutcome = PartialOutcome::applied;
        office.clearRequests();
        context.presenter.confirmAnswers = {discard};
        auto host = std::make_shared<ScriptedHost>();
        host->onPayment = [thirdLine](const ClassicPaymentInputs &) { return paid(thirdLine); };
        _ClassicWorkspaceState second(sessionAt(office), PosTerminal::restaurante, host);
        syncAwait(second.initState());
        syncAwait(second._close(QString(), false));

        // Nothing issued, nothing sent on a guess; the operator was told and asked.
        QVERIFY(office.requestsFor("POS.PartialClose").isEmpty());
        QVERIFY(office.model.documents.isEmpty());
        QVERIFY(host->previews.isEmpty());
        QVERIFY(trace(office).contains("POS.Get|0.2|%"));
        QStringList asked;
        for (const auto &shown : context.presenter.shown)
            if (shown.kind == u"confirm")
                asked << shown.title;
        QCOMPARE(asked, QStringList{ClassicTicketClose::pendingConfirmation});
        if (!discard) {
            QCOMPARE(second.message().value_or(QString()),
                     second._text().message(PosException(ClassicTicketClose::pendingConfirmation)));
            QCOMPARE(context.secureStore.values.size(), 1);
            return;
        }
        QVERIFY(!second.message());
        QVERIFY(context.secureStore.values.isEmpty());
        QCOMPARE(context.presenter.snacks().last(), QStringLiteral("Fecho pendente descartado."));
        syncAwait(second._close(QString(), false));
        QCOMPARE(office.model.documents.size(), 1);
        QCOMPARE(host->previews.size(), 1);
    }
};

QTEST_MAIN(TstClassicTicketClosePending)
#include "tst_classic_ticket_close_pending.moc"
