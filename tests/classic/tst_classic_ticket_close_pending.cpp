// A close that the program left pending, settled on the next attempt after a restart. The program is stopped at
// each step of the close: before the server took the request, after the server took it but before its reply
// arrived, after the reply, and after the reads that follow it. What survives a stop is the secure store (the
// close records) and the server; each row leaves exactly that state behind, then a new workspace (a new login)
// closes the ticket again. Never two documents for one close, never a lost one, nothing settled on a guess: a
// pending partial close whose outcome nobody knows is put to the operator in the pending-close dialog, driven here
// by its keys.

#include "classic_button.h"
#include "classic_pending_close_dialog.h"
#include "close_fixture.h"
#include "pos_close_attempt_store.h"
#include "pos_close_in_flight_store.h"
#include "pos_service.h"
#include "sync_await.h"
#include "widget_actions.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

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

// What the pending-close dialog showed each time it opened, and the keys pressed on it, one list per opening
// ("Esc" for the escape key). A dialog opened once more than there are lists is left with Esc.
struct DialogKeys
{
    QList<QStringList> presses;
    QStringList attempts;            // the attempt's lines
    QList<QStringList> candidates;   // the candidate rows' texts
    QList<QStringList> enabled;      // the keys that could be pressed
    QStringList unreadable;          // the unreadable line, "" when there was none
    int opened = 0;

    int operator()(QDialog *dialog)
    {
        auto *pending = qobject_cast<ClassicPendingCloseDialog *>(dialog);
        if (!pending)
            return QDialog::Rejected;
        const QStringList keys = opened < presses.size() ? presses.at(opened) : QStringList{QStringLiteral("Esc")};
        ++opened;
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            return QDialog::Rejected;
        saveShot(dialog, QStringLiteral("pending_close_dialog_%1.png").arg(opened));
        const auto *attempt = dialog->findChild<QLabel *>(QStringLiteral("pending-close-attempt"));
        attempts << (attempt ? attempt->text() : QString());
        const auto *unreadableLine = dialog->findChild<QLabel *>(QStringLiteral("pending-close-unreadable"));
        unreadable << (unreadableLine ? unreadableLine->text() : QString());
        QStringList rows;
        for (int i = 0;; ++i) {
            const auto *row = dialog->findChild<QToolButton *>(QStringLiteral("pending-close-candidate-%1").arg(i));
            if (!row)
                break;
            rows << row->text();
        }
        candidates << rows;
        QStringList canPress;
        for (const auto *button : dialog->findChildren<ClassicButton *>())
            if (button->isEnabled())
                canPress << button->objectName();
        canPress.sort();
        enabled << canPress;
        for (const QString &key : keys) {
            if (key == u"Esc") {
                QTest::keyClick(dialog, Qt::Key_Escape);
                continue;
            }
            QWidget *widget = dialog->findChild<QWidget *>(key);
            if (!widget)
                return QDialog::Rejected;
            QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        }
        return dialog->result();
    }
};

const QString openKey = QStringLiteral("pending-close-open");
const QString markKey = QStringLiteral("pending-close-mark");
const QString repeatKey = QStringLiteral("pending-close-repeat");
const QString discardKey = QStringLiteral("pending-close-discard");
const QString cancelKey = QStringLiteral("pending-close-cancel");
const QString firstCandidate = QStringLiteral("pending-close-candidate-0");

// A till whose history already holds a document of the table, issued earlier the same day, of the same total as
// the line the test closes in part (2,50): the document a guess would have taken for the pending close's.
struct PendingStation
{
    TestContext context;
    BackOffice office;
    CloseTill till{office};
    BackOfficeModel::Ticket *seated = nullptr;
    QString talao;
    DialogKeys keys;

    explicit PendingStation(bool earlierDocument = true)
    {
        context.clock.setLocal(QDateTime::currentDateTime());
        till.install();
        seated = &till.seat("0", 3);
        talao = seated->talao;
        if (earlierDocument) {
            BackOfficeModel::Ticket earlier;
            earlier.mesa = "0";
            till.issue(earlier, "TK", "A", {seated->lines.at(1)}, /*ownNumber*/ false);
            seated = office.model.ticket(talao);
        }
        context.presenter.onDialog = [this](QDialog *dialog) { return keys(dialog); };
    }

    ClassicPaymentRequest line(const QString &numero)
    {
        return paymentOf("TK", "2.50", {}, {partialLine(*office.model.ticket(talao), numero)});
    }

    // The first attempt: a partial close of line 2 that ends as `outcome` says.
    void firstAttempt(PartialOutcome outcome)
    {
        till.partialOutcome = outcome;
        const ClassicPaymentRequest request = line("2");
        auto host = std::make_shared<ScriptedHost>();
        host->onPayment = [request](const ClassicPaymentInputs &) { return paid(request); };
        _ClassicWorkspaceState first(sessionAt(office), PosTerminal::restaurante, host);
        syncAwait(first.initState());
        syncAwait(first.closing()._close(QString(), false));
        till.partialOutcome = PartialOutcome::applied;
        office.clearRequests();
    }
};

} // namespace

Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(Then)

class TstClassicTicketClosePending : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { knowCloseTexts(); }
    void cleanup() { PosService::setCloseLimit(PosService::closeTimeout); }

    void stoppedAtEachStep_data()
    {
        QTest::addColumn<Stop>("stop");
        QTest::addColumn<Then>("then");
        QTest::addColumn<QStringList>("keys");  // pressed on the pending-close dialog; none: it never opens
        QTest::addColumn<int>("partialCloses"); // POS.PartialClose requests after the restart
        QTest::addColumn<int>("previews");      // documents shown after the restart
        QTest::newRow("before the send, the same close again")
            << Stop::beforeTheSend << Then::sameClose << QStringList{} << 1 << 1;
        QTest::newRow("after the send, another line: marked")
            << Stop::afterTheSend << Then::otherLine << QStringList{firstCandidate, markKey} << 1 << 1;
        QTest::newRow("after the send, a quick close: marked")
            << Stop::afterTheSend << Then::quickClose << QStringList{firstCandidate, markKey} << 0 << 1;
        QTest::newRow("after the reply, another line") << Stop::afterTheReply << Then::otherLine << QStringList{} << 1 << 2;
        QTest::newRow("after the reads, another line") << Stop::afterTheReads << Then::otherLine << QStringList{} << 1 << 2;
    }
    void stoppedAtEachStep()
    {
        QFETCH(Stop, stop);
        QFETCH(Then, then);
        QFETCH(QStringList, keys);
        QFETCH(int, partialCloses);
        QFETCH(int, previews);

        PendingStation station(/*earlierDocument*/ false);
        BackOffice &office = station.office;
        CloseTill &till = station.till;
        const QString talao = station.talao;
        const ClassicPaymentRequest secondLine = station.line("2");
        const ClassicPaymentRequest firstLine = station.line("1");

        // ---- The first attempt, stopped.
        till.partialOutcome = stop == Stop::beforeTheSend  ? PartialOutcome::lostBeforeApply
                              : stop == Stop::afterTheSend ? PartialOutcome::lostAfterApply
                                                           : PartialOutcome::applied;
        if (stop == Stop::afterTheReply)
            till.blankFiscalReads = -1;
        MemorySecureStore *store = &station.context.secureStore;
        if (stop == Stop::afterTheReads)
            till.onIvaRead = [store] { store->failWrites = true; };
        {
            auto host = std::make_shared<ScriptedHost>();
            host->onPayment = [secondLine](const ClassicPaymentInputs &) { return paid(secondLine); };
            _ClassicWorkspaceState first(sessionAt(office), PosTerminal::restaurante, host);
            syncAwait(first.initState());
            syncAwait(first.closing()._close(QString(), false));
            QVERIFY(first.message()); // the close did not end well
            QVERIFY(host->previews.isEmpty());
        }
        QCOMPARE(store->values.size(), 1); // the attempt outlives the program
        QCOMPARE(office.model.documents.size(), stop == Stop::beforeTheSend ? 0 : 1);
        const BackOfficeRequest firstRequest = office.requestsFor("POS.PartialClose").first();

        // ---- The restart: a new login, the same secure store and server.
        store->failWrites = false;
        till.partialOutcome = PartialOutcome::applied;
        till.blankFiscalReads = 0;
        till.onIvaRead = {};
        office.clearRequests();
        station.keys.presses = {keys};
        auto host = std::make_shared<ScriptedHost>();
        const ClassicPaymentRequest again = then == Then::sameClose ? secondLine : firstLine;
        host->onPayment = [again](const ClassicPaymentInputs &) { return paid(again); };
        _ClassicWorkspaceState second(sessionAt(office), PosTerminal::restaurante, host);
        syncAwait(second.initState());
        syncAwait(second.closing()._close(QString(), then == Then::quickClose));

        QVERIFY2(!second.message(), qPrintable(second.message().value_or(QString())));
        QCOMPARE(station.keys.opened, keys.isEmpty() ? 0 : 1);
        QVERIFY(store->values.isEmpty()); // settled, and the close asked for went through
        // One document for the first attempt, one for the close asked for after it (the same close: one in all).
        QCOMPARE(office.model.documents.size(), then == Then::sameClose ? 1 : 2);
        QCOMPARE(host->previews.size(), previews);
        const auto repeated = office.requestsFor("POS.PartialClose");
        QCOMPARE(int(repeated.size()), partialCloses);
        if (then == Then::sameClose) {
            QCOMPARE(repeated.first().comId, firstRequest.comId);
            QCOMPARE(QString(repeated.first().body).replace(repeated.first().session, "S"),
                     QString(firstRequest.body).replace(firstRequest.session, "S"));
        } else if (!repeated.isEmpty()) {
            QVERIFY(repeated.last().comId != firstRequest.comId); // the close asked for, a request of its own
            QCOMPARE(repeated.last().values("Numero_Linha"), QStringList{"1"});
        }
        QCOMPARE(office.requestsFor("POS.Close").size(), then == Then::quickClose ? 1 : 0);
        QCOMPARE(host->previews.last().documentNumber(),
                 std::optional<QString>(office.model.documents.last().numero));
        if (previews == 2) {
            // The first attempt's document, settled by its stored reply, with the line it closed.
            QCOMPARE(host->previews.first().documentNumber(),
                     std::optional<QString>(office.model.documents.first().numero));
            QCOMPARE(host->previews.first().items().size(), 1);
            QCOMPARE(host->previews.first().items().first().description, QStringLiteral("Artigo 2"));
        }
        if (then != Then::quickClose) {
            // The ticket read again: the line left open stays on the table for a further close.
            QCOMPARE(second.ticket().talao(), talao);
            QCOMPARE(second.ticket().lines().size(), then == Then::sameClose ? 2 : 1);
        }
    }

    // An earlier document of the same table and total, the same day, is no proof: the record stays, the lines stay
    // open, and the dialog shows the attempt and that document as a candidate for the operator to judge.
    void aLikelyDocumentIsNoProof_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::newRow("Quick") << true;
        QTest::newRow("another line") << false;
    }
    void aLikelyDocumentIsNoProof()
    {
        QFETCH(bool, quick);
        PendingStation station;
        station.firstAttempt(PartialOutcome::lostBeforeApply);
        QCOMPARE(station.office.model.documents.size(), 1); // the earlier one only
        const QString earlier = station.office.model.documents.first().numero;

        station.keys.presses = {{QStringLiteral("Esc")}};
        auto host = std::make_shared<ScriptedHost>();
        const ClassicPaymentRequest firstLine = station.line("1");
        host->onPayment = [firstLine](const ClassicPaymentInputs &) { return paid(firstLine); };
        _ClassicWorkspaceState second(sessionAt(station.office), PosTerminal::restaurante, host);
        syncAwait(second.initState());
        syncAwait(second.closing()._close(QString(), quick));

        QCOMPARE(second.message().value_or(QString()),
                 second._text().message(PosCloseUncertainException(PosCloseAttemptStore::uncertainMessage())));
        QCOMPARE(station.context.secureStore.values.size(), 1);
        QCOMPARE(second.ticket().lines().size(), 3);
        QCOMPARE(second.ticket().talao(), station.talao);
        QCOMPARE(station.office.model.documents.size(), 1);
        QVERIFY(host->previews.isEmpty());
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
        QVERIFY(station.office.requestsFor("POS.PartialClose").isEmpty());
        QVERIFY(station.office.requestsFor("POS.Payment.Add").isEmpty());

        QCOMPARE(station.keys.opened, 1);
        const QString attempt = station.keys.attempts.first();
        QVERIFY2(attempt.contains(station.talao), qPrintable(attempt));
        QVERIFY2(attempt.contains(QStringLiteral("Mesa: 0")), qPrintable(attempt));
        QVERIFY2(attempt.contains(QStringLiteral("2,50")), qPrintable(attempt));
        QVERIFY2(attempt.contains(QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"))), qPrintable(attempt));
        QCOMPARE(station.keys.candidates.first().size(), 1);
        QVERIFY(station.keys.candidates.first().first().contains(QStringLiteral("TK A/") + earlier));
        // Nothing is chosen for the operator: only the keys that need no document can be pressed.
        QCOMPARE(station.keys.enabled.first(), (QStringList{cancelKey, discardKey, repeatKey}));
    }

    // The keys of the dialog: open a candidate in the preview (and come back to the dialog), mark it, repeat the
    // identical request, discard after the confirmation. After each resolution the close asked for runs.
    void theOperatorResolvesIt_data()
    {
        QTest::addColumn<QList<QStringList>>("presses");
        QTest::addColumn<QList<bool>>("confirmations");
        QTest::addColumn<int>("documents");       // at the back office in the end
        QTest::addColumn<int>("previews");        // documents the close showed
        QTest::addColumn<bool>("resolved");
        QTest::newRow("opened, then left")
            << QList<QStringList>{{firstCandidate, openKey}, {cancelKey}} << QList<bool>{} << 1 << 0 << false;
        QTest::newRow("opened, then marked")
            << QList<QStringList>{{firstCandidate, openKey}, {markKey}} << QList<bool>{} << 2 << 1 << true;
        QTest::newRow("discard not confirmed, then left")
            << QList<QStringList>{{discardKey}, {QStringLiteral("Esc")}} << QList<bool>{false} << 1 << 0 << false;
        QTest::newRow("discard confirmed")
            << QList<QStringList>{{discardKey}} << QList<bool>{true} << 2 << 1 << true;
        QTest::newRow("repeated") << QList<QStringList>{{repeatKey}} << QList<bool>{} << 3 << 2 << true;
    }
    void theOperatorResolvesIt()
    {
        QFETCH(QList<QStringList>, presses);
        QFETCH(QList<bool>, confirmations);
        QFETCH(int, documents);
        QFETCH(int, previews);
        QFETCH(bool, resolved);

        PendingStation station;
        station.firstAttempt(PartialOutcome::lostBeforeApply);
        station.keys.presses = presses;
        station.context.presenter.confirmAnswers = confirmations;
        auto host = std::make_shared<ScriptedHost>();
        const ClassicPaymentRequest firstLine = station.line("1");
        host->onPayment = [firstLine](const ClassicPaymentInputs &) { return paid(firstLine); };
        _ClassicWorkspaceState second(sessionAt(station.office), PosTerminal::restaurante, host);
        syncAwait(second.initState());
        syncAwait(second.closing()._close(QString(), false));

        QCOMPARE(station.keys.opened, int(presses.size()));
        QCOMPARE(station.context.secureStore.values.isEmpty(), resolved);
        QCOMPARE(station.office.model.documents.size(), documents);
        QCOMPARE(host->previews.size(), previews);
        if (presses.first().contains(openKey)) {
            QCOMPARE(host->historyDocuments.size(), 1);
            QCOMPARE(host->historyDocuments.first().numeroDocumento(), station.office.model.documents.first().numero);
            QCOMPARE(station.keys.enabled.at(1).contains(markKey), true); // the choice is kept when it comes back
        }
        QStringList asked;
        for (const auto &shown : station.context.presenter.shown)
            if (shown.kind == u"confirm")
                asked << shown.message;
        QCOMPARE(asked.size(), int(confirmations.size()));
        for (const QString &question : asked)
            QVERIFY(question.contains(QStringLiteral("pode já ter sido emitido")));
        if (!resolved) {
            QCOMPARE(second.message().value_or(QString()),
                     second._text().message(PosCloseUncertainException(PosCloseAttemptStore::uncertainMessage())));
            QCOMPARE(second.ticket().lines().size(), 3);
            return;
        }
        QVERIFY2(!second.message(), qPrintable(second.message().value_or(QString())));
        const auto sent = station.office.requestsFor("POS.PartialClose");
        if (presses.first().contains(repeatKey)) {
            // The identical request first, then (the ticket changed) the payment screen again for the close asked
            // for, which closes line 1 with a request of its own.
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.first().values("Numero_Linha"), QStringList{"2"});
            QCOMPARE(sent.last().values("Numero_Linha"), QStringList{"1"});
            QVERIFY(sent.first().comId != sent.last().comId);
            QCOMPARE(host->payments.size(), 2);
            QVERIFY(station.context.presenter.snacks().contains(
                QStringLiteral("O fecho pendente foi resolvido e o talão mudou. Novo total: 5,00.")));
            QCOMPARE(second.ticket().lines().size(), 1);
        } else {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().values("Numero_Linha"), QStringList{"1"});
            QCOMPARE(second.ticket().lines().size(), 2);
        }
    }

    // The repeat sends the very request that was lost: its ComId and its body.
    void theRepeatIsTheIdenticalRequest()
    {
        PendingStation station;
        station.till.partialOutcome = PartialOutcome::lostBeforeApply;
        const ClassicPaymentRequest secondLine = station.line("2");
        {
            auto host = std::make_shared<ScriptedHost>();
            host->onPayment = [secondLine](const ClassicPaymentInputs &) { return paid(secondLine); };
            _ClassicWorkspaceState first(sessionAt(station.office), PosTerminal::restaurante, host);
            syncAwait(first.initState());
            syncAwait(first.closing()._close(QString(), false));
        }
        const BackOfficeRequest lost = station.office.requestsFor("POS.PartialClose").first();
        station.till.partialOutcome = PartialOutcome::applied;
        station.office.clearRequests();
        station.keys.presses = {{repeatKey}};
        auto host = std::make_shared<ScriptedHost>(); // the payment screen is left after the repeat
        _ClassicWorkspaceState second(sessionAt(station.office), PosTerminal::restaurante, host);
        syncAwait(second.initState());
        syncAwait(second.closing()._close(QString(), true));

        const auto sent = station.office.requestsFor("POS.PartialClose");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().comId, lost.comId);
        QCOMPARE(QString(sent.first().body).replace(sent.first().session, "S"),
                 QString(lost.body).replace(lost.session, "S"));
        QCOMPARE(host->previews.size(), 1);
        QCOMPARE(host->previews.first().items().first().description, QStringLiteral("Artigo 2"));
        QVERIFY(station.context.secureStore.values.isEmpty());
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty()); // the quick close did not run on a changed ticket
    }

    // A record that does not decode, or a store that cannot be read: the close says so, and the same dialog offers
    // the discard; once it is discarded, the ticket closes again.
    void anUnreadableRecordCanBeDiscarded_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("discard");
        QTest::newRow("record not JSON, left") << false << false;
        QTest::newRow("record not JSON, discarded") << false << true;
    }
    void anUnreadableRecordCanBeDiscarded()
    {
        QFETCH(bool, storeFails);
        QFETCH(bool, discard);
        PendingStation station;
        const GlobalData session = sessionAt(station.office);
        const QString key = syncAwait(PosCloseAttemptStore::_key(session, station.talao));
        station.context.secureStore.values.insert(key, QStringLiteral("{not json"));
        station.context.secureStore.failReads = storeFails;
        station.keys.presses = {{discard ? discardKey : cancelKey}};
        station.context.presenter.confirmAnswers = {true};
        auto host = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState state(session, PosTerminal::restaurante, host);
        syncAwait(state.initState());
        syncAwait(state.closing()._close(QString(), true));

        QCOMPARE(station.keys.opened, 1);
        QVERIFY(!station.keys.unreadable.first().isEmpty());
        QCOMPARE(station.keys.enabled.first(), (QStringList{cancelKey, discardKey}));
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty() != discard);
        if (!discard) {
            QCOMPARE(state.message().value_or(QString()),
                     state._text().message(PosException(ClassicTicketClose::pendingUnreadable)));
            QCOMPARE(station.context.secureStore.values.size(), 1);
            QVERIFY(station.office.requestsFor("POS.Payment.Add").isEmpty());
            return;
        }
        QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));
        QVERIFY(station.context.secureStore.values.isEmpty());
        QCOMPARE(host->previews.size(), 1);
    }

    // A secure store that cannot be read at all shows no pending close of the ticket: a full close goes on, after
    // one plain notice, said once however many closes follow; a partial close fails on the store in its words.
    void aStoreThatCannotBeReadBlocksNoFullClose_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("no secret service") << true;
        QTest::newRow("a store that refuses reads") << false;
    }
    void aStoreThatCannotBeReadBlocksNoFullClose()
    {
        QFETCH(bool, unavailable);
        PendingStation station(/*earlierDocument*/ false);
        const GlobalData session = sessionAt(station.office);
        station.context.secureStore.unavailable = unavailable;
        station.context.secureStore.failReads = !unavailable;
        auto host = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState state(session, PosTerminal::restaurante, host);
        syncAwait(state.initState());
        syncAwait(state.closing()._close(QString(), true));

        const QString notice = state._text().literal(ClassicTicketClose::secureStoreUnreadable);
        QCOMPARE(station.keys.opened, 0);
        QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));
        QCOMPARE(station.office.requestsFor("POS.Close").size(), 1);
        QCOMPARE(host->previews.size(), 1);
        QCOMPARE(station.context.presenter.snacks(), QStringList{notice});

        // The next ticket's close: the notice is not said again.
        station.till.seat("0", 2);
        syncAwait(state.initState());
        syncAwait(state.closing()._close(QString(), true));
        QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));
        QCOMPARE(station.office.requestsFor("POS.Close").size(), 2);
        QCOMPARE(station.context.presenter.snacks().count(notice), 1);

        // A partial close needs the store for its guard: it fails on it, in its words, and sends nothing.
        station.till.seat("0", 3);
        syncAwait(state.initState());
        const ClassicPaymentRequest request = station.line("2");
        host->onPayment = [request](const ClassicPaymentInputs &) { return paid(request); };
        syncAwait(state.closing()._close(QString(), false));
        QCOMPARE(station.keys.opened, 0);
        QCOMPARE(state.message().value_or(QString()),
                 state._text().message(SecureStore::readFailure(unavailable)));
        QVERIFY(station.office.requestsFor("POS.PartialClose").isEmpty());
    }

    void candidates_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("same table, a second after") << "3" << "2026-05-04T10:20:31" << true;
        QTest::newRow("same table, the same second") << "3" << "2026-05-04 10:20:30" << true;
        QTest::newRow("same table, a second before") << "3" << "2026-05-04T10:20:29" << false;
        QTest::newRow("fractions of the same second") << "3" << "2026-05-04T10:20:30.999" << true;
        QTest::newRow("day only, the same day") << "3" << "2026-05-04" << true;
        QTest::newRow("day only, the day before") << "3" << "03-05-2026" << false;
        QTest::newRow("no table on the row") << "" << "2026-05-04T11:00:00" << true;
        QTest::newRow("another table") << "4" << "2026-05-04T11:00:00" << false;
        QTest::newRow("a date that does not read") << "3" << "ontem" << true;
    }
    void candidates()
    {
        QFETCH(QString, table);
        QFETCH(QString, date);
        QFETCH(bool, candidate);
        ClassicPendingClose pending;
        pending.ticket = "7";
        pending.table = "3";
        pending.sentAt = classicComIdTime(QStringLiteral("abc20260504102030123456001"));
        QVERIFY(pending.sentAt);
        QCOMPARE(*pending.sentAt, QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30)));
        const PosHistoryDocument document({.talao = "9", .tipoDocumento = "TK", .data = date, .mesa = table});
        QCOMPARE(classicPendingCloseCandidates({document}, pending).size(), candidate ? 1 : 0);
    }

    // ---- A full close whose reply was lost.

    void aLostCloseReplyShowsItsDocument_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("lost");
        for (const char *lost : {"cut", "dropped", "reset"}) {
            QTest::addRow("the server closed it, reply %s", lost) << true << QString::fromLatin1(lost);
            QTest::addRow("the server did not close it, reply %s", lost) << false << QString::fromLatin1(lost);
        }
    }
    void aLostCloseReplyShowsItsDocument()
    {
        QFETCH(bool, applied);
        QFETCH(QString, lost);
        PendingStation station(/*earlierDocument*/ false);
        station.office.answerWith("POS.Close", [&station, applied, lost](const BackOfficeRequest &request) {
            if (applied)
                station.till.fullClose(request);
            if (lost == u"cut")
                return BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(4000);
            return BackOfficeReply::dropped(/*reset*/ lost == u"reset");
        });
        auto host = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState state(sessionAt(station.office), PosTerminal::restaurante, host);
        syncAwait(state.initState());
        syncAwait(state.closing()._close(QString(), true));

        QVERIFY(station.context.secureStore.values.isEmpty()); // nothing left in flight
        QCOMPARE(station.office.requestsFor("POS.Close").size(), 1);
        if (!applied) {
            const QString shown = state.message().value_or(QString());
            QCOMPARE(shown, state._text().message(PosException(ClassicTicketClose::lostStillOpen)));
            QVERIFY(!shown.contains(QStringLiteral("ente novamente")));
            QVERIFY(host->previews.isEmpty());
            QCOMPARE(state.ticket().lines().size(), 3);
            // The close can be repeated: one set of tenders on the ticket, one document.
            station.office.answerWith("POS.Close", [&station](const BackOfficeRequest &request) {
                return station.till.fullClose(request);
            });
            syncAwait(state.closing()._close(QString(), true));
            QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));
            QCOMPARE(station.office.model.documents.size(), 1);
            QCOMPARE(station.office.model.ticket(station.talao)->payments.size(), 1);
            QCOMPARE(host->previews.size(), 1);
            QCOMPARE(host->previewNotices.first(), QString());
            return;
        }
        QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));
        QCOMPARE(station.office.model.documents.size(), 1);
        QCOMPARE(host->previews.size(), 1);
        QCOMPARE(host->previews.first().documentNumber(), std::optional<QString>(station.office.model.documents.first().numero));
        QCOMPARE(host->previews.first().items().size(), 3);
        QCOMPARE(host->previewNotices.first(),
                 state._text().literal(ClassicTicketClose::issuedAnswerLost));
        QVERIFY(state.ticket().talao().isEmpty()); // the ticket is gone from the table

        // The next Quick finds nothing to close.
        station.office.clearRequests();
        syncAwait(state.closing()._close(QString(), true));
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
    }

    // The close is done and its preview shown when the program stops: the close stays in flight until the operator
    // leaves the preview, and the next start offers the document again, saying why.
    void aDocumentLeftOnScreenIsOfferedAtTheNextStart()
    {
        PendingStation station(/*earlierDocument*/ false);
        MemorySecureStore *store = &station.context.secureStore;
        auto onScreen = std::make_shared<QMap<QString, QString>>(); // the store while the preview is shown
        auto host = std::make_shared<ScriptedHost>();
        host->onPreview = [store, onScreen](const PosInvoice &) -> QCoro::Task<void> {
            *onScreen = store->values;
            co_return;
        };
        {
            _ClassicWorkspaceState first(sessionAt(station.office), PosTerminal::restaurante, host);
            syncAwait(first.initState());
            syncAwait(first.closing()._close(QString(), true));
            QVERIFY2(!first.message(), qPrintable(first.message().value_or(QString())));
        }
        QCOMPARE(host->previews.size(), 1);
        QVERIFY(store->values.isEmpty()); // no longer in flight once the preview was left

        // The program had stopped with the preview shown, the close in flight as the document's: the next start
        // offers the document again.
        store->values = *onScreen;
        const QList<PosCloseInFlightStore::Close> kept =
            syncAwait(PosCloseInFlightStore(*store).closes(sessionAt(station.office)));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().ticket, station.talao);
        QVERIFY(kept.first().shown);
        station.office.clearRequests();
        auto next = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState second(sessionAt(station.office), PosTerminal::restaurante, next);
        syncAwait(second.initState());
        QVERIFY2(!second.message(), qPrintable(second.message().value_or(QString())));
        QCOMPARE(next->previews.size(), 1);
        QCOMPARE(next->previews.first().documentNumber(), host->previews.first().documentNumber());
        QCOMPARE(next->previews.first().items().size(), 3);
        QCOMPARE(next->previewNotices.first(), second._text().literal(ClassicTicketClose::issuedStoppedOnScreen));
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
        QCOMPARE(station.office.model.documents.size(), 1);
        QVERIFY(store->values.isEmpty());

        // Left by the operator: nothing more at the next start.
        auto later = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState third(sessionAt(station.office), PosTerminal::restaurante, later);
        syncAwait(third.initState());
        QVERIFY(later->previews.isEmpty());
    }

    // POS.Close left unanswered at its limit while the ticket still reads open: the server may still be applying
    // it. The operator is told so, the close stays in flight, and the ticket is read again at the next Close or
    // the next start: the document shown when the server has issued it meanwhile, the close sent again only when
    // it has not.
    void aCloseLeftUnansweredIsCheckedAgain_data()
    {
        QTest::addColumn<bool>("issuedLater");
        QTest::addColumn<bool>("restart"); // settled at the next start, else at the next Quick
        QTest::newRow("issued after the limit, the next Quick shows it") << true << false;
        QTest::newRow("issued after the limit, the next start shows it") << true << true;
        QTest::newRow("never issued, the next Quick checks, then closes") << false << false;
        QTest::newRow("never issued, the next start says so") << false << true;
    }
    void aCloseLeftUnansweredIsCheckedAgain()
    {
        QFETCH(bool, issuedLater);
        QFETCH(bool, restart);
        PendingStation station(/*earlierDocument*/ false);
        PosService::setCloseLimit(std::chrono::milliseconds(300));
        auto unanswered = std::make_shared<std::optional<BackOfficeRequest>>();
        station.office.answerWith("POS.Close", [unanswered](const BackOfficeRequest &request) {
            *unanswered = request;
            return BackOfficeReply::stalled();
        });
        auto host = std::make_shared<ScriptedHost>();
        auto state = std::make_unique<_ClassicWorkspaceState>(sessionAt(station.office), PosTerminal::restaurante, host);
        syncAwait(state->initState());
        syncAwait(state->closing()._close(QString(), true));

        QCOMPARE(state->message().value_or(QString()),
                 state->_text().message(PosException(ClassicTicketClose::closeUnanswered)));
        QVERIFY(host->previews.isEmpty());
        QCOMPARE(state->ticket().lines().size(), 3);
        QCOMPARE(station.context.secureStore.values.size(), 1); // still in flight
        QVERIFY(unanswered->has_value());

        // The server ends its work after the limit, or never does; from now on it answers.
        if (issuedLater)
            station.till.fullClose(**unanswered);
        station.office.answerWith("POS.Close",
                                  [&station](const BackOfficeRequest &request) { return station.till.fullClose(request); });
        station.office.clearRequests();
        station.context.presenter.shown.clear();
        if (restart) {
            state = std::make_unique<_ClassicWorkspaceState>(sessionAt(station.office), PosTerminal::restaurante, host);
            syncAwait(state->initState());
        } else {
            syncAwait(state->closing()._close(QString(), true));
        }

        QVERIFY2(!state->message(), qPrintable(state->message().value_or(QString())));
        QVERIFY(station.context.secureStore.values.isEmpty()); // settled
        if (issuedLater) {
            QCOMPARE(station.office.model.documents.size(), 1);
            QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
            QCOMPARE(host->previews.size(), 1);
            QCOMPARE(host->previews.first().items().size(), 3);
            QCOMPARE(host->previewNotices.first(), state->_text().literal(ClassicTicketClose::issuedAnswerLost));
            QVERIFY(state->ticket().talao().isEmpty());
            QVERIFY(station.context.presenter.alerts().isEmpty());
            return;
        }
        if (restart) {
            QCOMPARE(station.context.presenter.snacks(),
                     QStringList{state->_text().literal(ClassicTicketClose::lostStillOpen)});
            QVERIFY(host->previews.isEmpty());
            QCOMPARE(state->ticket().lines().size(), 3);
            return;
        }
        // Read again and still open: the close goes on, one document for the ticket.
        QCOMPARE(station.office.requestsFor("POS.Close").size(), 1);
        QCOMPARE(station.office.model.documents.size(), 1);
        QCOMPARE(host->previews.size(), 1);
        QCOMPARE(host->previewNotices.first(), QString());
        QCOMPARE(station.office.model.ticket(station.talao)->payments.size(), 1);
    }

    // The program stops after POS.Close left (its reply lost, and the ticket could not be read), or during the reads
    // after it: the next start reads the ticket and shows the document, once.
    void aCloseInFlightIsSettledAtTheNextStart_data()
    {
        QTest::addColumn<bool>("duringTheReads");
        QTest::newRow("reply lost, ticket unread") << false;
        QTest::newRow("stopped during the reads after the close") << true;
    }
    void aCloseInFlightIsSettledAtTheNextStart()
    {
        QFETCH(bool, duringTheReads);
        PendingStation station(/*earlierDocument*/ false);
        bool closed = false;
        station.office.answerWith("POS.Close", [&station, &closed, duringTheReads](const BackOfficeRequest &request) {
            BackOfficeReply reply = station.till.fullClose(request);
            closed = true;
            return duringTheReads ? reply : BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(4000);
        });
        station.office.answerWith("POS.Get", [&station, &closed](const BackOfficeRequest &request) {
            if (closed && request.query.value_or(QString()).startsWith(u'-'))
                return BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(100);
            return station.till.read(request);
        });
        MemorySecureStore *store = &station.context.secureStore;
        if (duringTheReads)
            station.till.onIvaRead = [store] { store->failWrites = true; };
        {
            auto host = std::make_shared<ScriptedHost>();
            _ClassicWorkspaceState first(sessionAt(station.office), PosTerminal::restaurante, host);
            syncAwait(first.initState());
            syncAwait(first.closing()._close(QString(), true));
            QVERIFY(first.message());
            QVERIFY(host->previews.isEmpty());
            if (!duringTheReads)
                QCOMPARE(first.message().value_or(QString()),
                         first._text().message(PosException(ClassicTicketClose::lostUnknown)));
        }
        QCOMPARE(store->values.size(), 1); // the close in flight outlives the program
        QCOMPARE(station.office.model.documents.size(), 1);

        // ---- The restart.
        store->failWrites = false;
        station.till.onIvaRead = {};
        closed = false;
        station.office.clearRequests();
        auto host = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState second(sessionAt(station.office), PosTerminal::restaurante, host);
        syncAwait(second.initState());

        QVERIFY2(!second.message(), qPrintable(second.message().value_or(QString())));
        QCOMPARE(host->previews.size(), 1);
        QCOMPARE(host->previews.first().documentNumber(),
                 std::optional<QString>(station.office.model.documents.first().numero));
        QCOMPARE(host->previews.first().items().size(), 3);
        QCOMPARE(host->previewNotices.first(), second._text().literal(ClassicTicketClose::issuedAnswerLost));
        QVERIFY(store->values.isEmpty());
        QCOMPARE(station.office.model.documents.size(), 1);
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
        QCOMPARE(station.office.model.ticket(station.talao)->payments.size(), 1);

        // A second start shows nothing more.
        auto later = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState third(sessionAt(station.office), PosTerminal::restaurante, later);
        syncAwait(third.initState());
        QVERIFY(later->previews.isEmpty());
    }
};

QTEST_MAIN(TstClassicTicketClosePending)
#include "tst_classic_ticket_close_pending.moc"
