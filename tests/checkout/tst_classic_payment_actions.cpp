/*
 * These tests drive the payment screen's state object without its window: discount, split tenders,
 * the close key, partial selection and the join of tables. Each test sets up a TestContext and a
 * BackOffice with canned replies, then an Opened, which builds the state for a ticket and waits
 * until its series are read. Key presses and controller texts go in; the outcome is read from the
 * state's request, its amounts, the presenter's messages and the recorded callbacks. The replies
 * must be in place before Opened is built, because its constructor starts the lookups. Many cases
 * are data tables, where a _data slot feeds the slot of the same name.
 */
#include "money_printing.h"
#include "back_office.h"
#include "classic_join_tables_dialog.h"
#include "classic_payment_screen_state.h"
#include "deferred.h"
#include "payment_fixture.h"
#include "pos_error.h"
#include "pos_partial_close_screen.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace PaymentFixture;

namespace {

// The expected refusal is spelled out here, while the other expected messages are looked up
// through PosText.
const QString discountRefused = QStringLiteral("Indique um desconto em % OU valor e um talão ligado ao servidor.");

// Reads the expected message from the current texts, so a test names the key and does not depend
// on the wording.
QString uiText(const char *key)
{
    return PosText::current().ui(QLatin1String(key));
}

// A POS.Get result with the marker by which the server confirms the lean read.
QString openTables(const QList<Pairs> &rows)
{
    // The marker has to sit inside the root element, so the closing tag is cut off and written
    // again after it. This relies on rowsXml ending in exactly that tag, with nothing behind it.
    QString out = BackOffice::rowsXml(rows);
    out.chop(int(QStringLiteral("</NewDataSet>").size()));
    return out + QStringLiteral("<POS_Get_Version>00.1</POS_Get_Version></NewDataSet>");
}

// One open ticket as the server lists it. Amounts are texts that may have a decimal comma, and the
// date runs from year to second, which is what tells the newer of two tickets on a table.
Pairs openTicketRow(const QString &mesa, const QString &talao, const QString &total, const QString &date)
{
    return {{"Mesa", mesa}, {"Talao", talao}, {"Tipo_Documento", "FS"}, {"Data_Talao", date}, {"Total", total}};
}

// The payment state on a ticket, its discount and join callbacks recorded and answered by the test.
struct Opened
{
    // One entry per call of the discount callback, percent first and amount second. An empty list
    // proves that a refused discount never got that far.
    QList<QPair<double, double>> discounts;
    QList<QStringList> joins;
    // The default answers are fixed totals, 18 after a discount and 35 after a join, whatever was
    // asked. A test replaces them with a function that throws to play a failure.
    std::function<ClassicPaymentTicket()> discountAnswer = [] { return ClassicPaymentTicket{Money::whole(18), {}}; };
    std::function<ClassicPaymentTicket()> joinAnswer = [] { return ClassicPaymentTicket{Money::whole(35), {}}; };
    std::unique_ptr<_ClassicPaymentScreenState> state;

    // The callbacks capture this, so an Opened has to stay where it was built; a move would leave
    // them pointing at the old object.
    Opened(BackOffice &office, double total, const std::function<void(ClassicPaymentInputs &)> &change = {})
    {
        ClassicPaymentInputs in = ticket(office, total);
        in.onDiscount = [this](double percent, double amount) -> QCoro::Task<ClassicPaymentTicket> {
            // The call is recorded before the answer is made, so a call whose answer throws is
            // still counted.
            discounts << qMakePair(percent, amount);
            co_return discountAnswer();
        };
        in.onJoinTables = [this](QStringList tickets) -> QCoro::Task<ClassicPaymentTicket> {
            joins << tickets;
            co_return joinAnswer();
        };
        // The change runs after the recording callbacks are set, so a test can replace them as
        // well as fill in customer or lines. It has to come before the state is built from these
        // inputs.
        if (change)
            change(in);
        state = std::make_unique<_ClassicPaymentScreenState>(in, PosText::current());
        state->start();
        QVERIFY(settled());
    }
    _ClassicPaymentScreenState *operator->() { return state.get(); }
    // Needed after the constructor and after each choice of tender or document type that reads the
    // series again: a close pressed before that is refused for missing numbering.
    bool settled() { return waitUntil([this] { return !state->loadingSeries; }); }
    // Presses one key per character, so "50" is a 5 and then a 0, and "C" is the clear key. The
    // first digit replaces the proposed amount: 5 typed on a ticket of 20 means 5,00.
    void type(const QString &keys)
    {
        for (QChar key : keys)
            state->press(QString(key));
    }
    // The close key, to its end.
    void finish() { syncAwait(state->finish()); }
};

} // namespace

// The actions of the payment screen: discount, join of tables, partial selection and the close key's request.
class TstClassicPaymentActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Exactly one of the two fields may be above zero, the percent up to 100 and the amount up to
    // the ticket's total of 20. The rows stand on both sides of these limits.
    void discount_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a percent") << "10" << "0" << true;
        QTest::newRow("an amount with a decimal comma") << "0" << "2,5" << true;
        QTest::newRow("the whole total") << "0" << "20" << true;
        QTest::newRow("both") << "10" << "1" << false;
        QTest::newRow("neither") << "0" << "0" << false;
        QTest::newRow("above 100 %") << "101" << "0" << false;
        // One cent above the total of 20, next to the accepted row with exactly 20.
        QTest::newRow("above the total") << "0" << "20,01" << false;
        QTest::newRow("negative") << "-5" << "0" << false;
        QTest::newRow("unreadable") << "dez" << "0" << false;
        // An empty field does not count as zero: the amount of 5 alone would be accepted, yet the
        // discount is refused.
        QTest::newRow("empty") << "" << "5" << false;
    }

    // A tender of 5 is entered first, so that both outcomes leave a trace: a refusal keeps it, and
    // an applied discount drops it because the total it was counted against has changed.
    void discount()
    {
        QFETCH(QString, percent);
        QFETCH(QString, amount);
        QFETCH(bool, accepted);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        opened.type(QStringLiteral("5"));
        opened->addPaymentPart();
        opened->discountPercentController = percent;
        opened->discountValueController = amount;
        syncAwait(opened->applyDiscount());
        if (!accepted) {
            QCOMPARE(context.presenter.snacks(), QStringList{discountRefused});
            QVERIFY(opened.discounts.isEmpty());
            QCOMPARE(opened->paymentParts.size(), 1);
            return;
        }
        QCOMPARE(opened.discounts.size(), 1);
        // The callback gets numbers, not the typed text: "2,5" arrives as 2.5, and the unused
        // field as 0.
        QCOMPARE(opened.discounts.first().first, Money::parse(percent).toDouble());
        QCOMPARE(opened.discounts.first().second, Money::parse(amount).toDouble());
        QVERIFY(context.presenter.snacks().isEmpty());
        // The new total is the one the callback answers, not one worked out on the screen. All
        // accepted rows therefore end at 18, even the one that takes off the whole 20.
        QCOMPARE(opened->currentTotal, Money::whole(18));
        QCOMPARE(opened->amountText, QStringLiteral("18,00"));
        QVERIFY(opened->paymentParts.isEmpty());
        // Both fields go back to "0", so the same discount is not applied again by a second press.
        QCOMPARE(opened->discountPercentController, QStringLiteral("0"));
        QCOMPARE(opened->discountValueController, QStringLiteral("0"));
        QVERIFY(!opened->applyingDiscount);
    }

    // A discount the workspace could not apply: its message, and the ticket as it was.
    void discountFails()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        // The error is thrown inside the callback's coroutine, so it reaches applyDiscount when
        // that awaits the answer.
        opened.discountAnswer = []() -> ClassicPaymentTicket { throw StateError(QStringLiteral("boom")); };
        opened->discountPercentController = QStringLiteral("10");
        syncAwait(opened->applyDiscount());
        QCOMPARE(context.presenter.snacks(), QStringList{PosText::current().message(StateError("boom"))});
        QCOMPARE(opened->currentTotal, Money::whole(20));
        // The typed percent stays after a failure, while a success sets it back to "0".
        QCOMPARE(opened->discountPercentController, QStringLiteral("10"));
        QVERIFY(!opened->applyingDiscount);
    }

    // While a discount runs the screen is busy and a second one does nothing.
    void discountWhileBusy()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // The answer is held open, so the state can be looked at in the middle of a running
        // discount.
        auto answer = Deferred<ClassicPaymentTicket>::make();
        // This replaces the recording callback, so opened.discounts stays empty here and the
        // waiters on the deferred answer are counted instead.
        Opened opened(office, 20, [answer](ClassicPaymentInputs &in) {
            in.onDiscount = [answer](double, double) { return Deferred<ClassicPaymentTicket>::wait(answer); };
        });
        opened->discountPercentController = QStringLiteral("10");
        // Started but not awaited: the call runs up to the open answer and comes back, by which
        // time the busy flag must be set.
        auto first = opened->applyDiscount();
        QVERIFY(opened->applyingDiscount);
        // The second call has to end on its own. Had it reached the callback it would wait on the
        // same open answer, and the count below would be 2.
        syncAwait(opened->applyDiscount());
        QCOMPARE(answer->waiters(), 1);
        // The answer has to be given before the first call is awaited, as nothing else would let
        // it finish.
        answer->resolve(ClassicPaymentTicket{Money::whole(18), {}});
        syncAwait(std::move(first));
        QVERIFY(!opened->applyingDiscount);
    }

    // Split payment: 5 in cash becomes a tender, visa reloads the series, and the close gives both tenders.
    void splitPayment()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        opened.type(QStringLiteral("5"));
        // 5 of 20 does not cover the total, so this close only turns the 5 into a tender and
        // proposes the remaining 15. There is no request yet.
        opened.finish();
        QVERIFY(!opened->request);
        QCOMPARE(opened->paymentParts, QList<ClassicPaymentTender>({{"N", "Dinheiro", Money::whole(5)}}));
        QCOMPARE(opened->amountText, QStringLiteral("15,00"));
        opened->selectPayment(QStringLiteral("V"));
        QVERIFY(opened.settled());
        opened.finish();
        QVERIFY(opened->request);
        // The request names the first tender, N, although V is the one selected at the close. Its
        // amount is the sum of both parts, 5 + 15 = 20.
        QCOMPARE(opened->request->paymentCode, QStringLiteral("N"));
        QCOMPARE(opened->request->amount.serverText(), QStringLiteral("20.00"));
        QCOMPARE(opened->request->paymentParts,
                 QList<PosInvoicePaymentPart>(
                     {{"N", "Dinheiro", Money::parse(u"5.00")}, {"V", "Visa", Money::parse(u"15.00")}}));
        QCOMPARE(opened->request->documentType, QStringLiteral("FS"));
        QCOMPARE(opened->request->series, QStringLiteral("A"));
    }

    // The close pressed while the series are still being read.
    void closeDuringTheSeriesLookup()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        // Set only after Opened has settled, so the held reply meets the lookup that the change to
        // V starts and not the one at the start.
        office.answerOnce(QStringLiteral("Lookup.DocumentSeries"), seriesReply({"A"}).held());
        opened->selectPayment(QStringLiteral("V"));
        QVERIFY(opened->loadingSeries);
        opened.finish();
        QVERIFY(!opened->request);
        QCOMPARE(context.presenter.snacks(), QStringList{uiText("documentNumberingMissing")});
        // The lookup may reach the office a little later than the key press, so the test waits for
        // it before letting the reply go.
        QVERIFY(waitUntil([&] { return office.heldCount() == 1; }));
        office.release();
        // The lookup is brought to its end while the state still exists, so no reply is left open
        // when the test leaves.
        QVERIFY(opened.settled());
    }

    // An empty documentType keeps the one the ticket opens with. The parts are written as code and
    // amount, such as "N 20.00".
    void request_data()
    {
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<QString>("tender");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("the total proposed, in cash") << "" << "N" << "" << "N" << "20.00" << QStringList{"N 20.00"};
        // With the amount cleared the close takes the whole total of 20 and sends no parts, for
        // card and cash alike.
        QTest::newRow("visa with the amount cleared") << "" << "V" << "C" << "V" << "20.00" << QStringList{};
        // The request carries the cash handed over, 50.00, and not the 20 due.
        QTest::newRow("cash above the total") << "" << "N" << "50" << "N" << "50.00" << QStringList{"N 50.00"};
        QTest::newRow("cash cleared") << "" << "N" << "C" << "N" << "20.00" << QStringList{};
        QTest::newRow("delivery note") << "TL" << "N" << "" << "N" << "0.00" << QStringList{};
        // These two document types take no payment: the amount is 0.00 without parts, even with a
        // 7 typed.
        QTest::newRow("table preview") << "VM" << "N" << "7" << "N" << "0.00" << QStringList{};
    }

    void request()
    {
        QFETCH(QString, documentType);
        QFETCH(QString, tender);
        QFETCH(QString, keys);
        QFETCH(QString, code);
        QFETCH(QString, amount);
        QFETCH(QStringList, parts);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        opened->selectPayment(tender);
        if (!documentType.isEmpty())
            opened->selectDocumentType(documentType);
        // The choice of tender and of document type can both start a read of the series, so one
        // wait after both covers them.
        QVERIFY(opened.settled());
        opened.type(keys);
        opened.finish();
        // When there is no request, the messages shown are printed with the failure, as they tell
        // why the close was refused.
        QVERIFY2(opened->request, qPrintable(context.presenter.snacks().join(u'|')));
        QCOMPARE(opened->request->paymentCode, code);
        QCOMPARE(opened->request->amount.serverText(), amount);
        QStringList shown;
        for (const auto &part : opened->request->paymentParts)
            shown << part.methodCode + u' ' + part.amount.serverText();
        QCOMPARE(shown, parts);
    }

    // Cash above the total shows the change; a card above it is refused, as a card gives no change.
    void cardAboveTheTotal()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        // 50 entered on a total of 20 leaves 30 of change while cash is selected. The 50 stays
        // entered when the tender changes to V, and the same amount is then refused.
        opened.type(QStringLiteral("50"));
        QCOMPARE(opened->changeAmount(), Money::whole(30));
        opened->selectPayment(QStringLiteral("V"));
        QVERIFY(opened.settled());
        opened.finish();
        QVERIFY(!opened->request);
        QCOMPARE(context.presenter.snacks(), QStringList{uiText("cardPaymentAboveDue")});

        // Cash first, then the card for the rest and more: the excess is not cash either.
        opened->press(QStringLiteral("C"));
        opened.type(QStringLiteral("5"));
        opened->selectPayment(QStringLiteral("N"));
        QVERIFY(opened.settled());
        opened.finish(); // N 5.00
        opened->selectPayment(QStringLiteral("M"));
        QVERIFY(opened.settled());
        // The cards alone would pay 30 on a ticket of 20. The 5 in cash can give back only 5 of
        // the 15 too much.
        opened.type(QStringLiteral("30"));
        opened.finish();
        QVERIFY(!opened->request);
        // The refusal from the first half is still in the list, so only the last message is
        // compared.
        QCOMPARE(context.presenter.snacks().last(), uiText("cardPaymentAboveDue"));
        // Exactly the rest by card is fine.
        opened->press(QStringLiteral("C"));
        // 20 less the 5 in cash leaves 15, which closes the ticket.
        opened.type(QStringLiteral("15"));
        opened.finish();
        QVERIFY(opened->request);
        QCOMPARE(opened->request->amount.serverText(), QStringLiteral("20.00"));
    }

    // The remaining row says what the close key will do with what is entered: change only where a tender can
    // give it back; what cards pay above what is due is said to be above it, and the close refuses it.
    void remainingRowAsTheCloseTreatsIt_data()
    {
        using Kind = _ClassicPaymentScreenState::RemainingKind;
        // Each entry is a code and an amount parted by a space, such as "V 10".
        QTest::addColumn<QStringList>("tenders"); // entered first: code and amount
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("closes");
        QTest::newRow("cash above the total") << QStringList{} << "N" << "50" << int(Kind::change) << 30.0 << true;
        QTest::newRow("visa above the total") << QStringList{} << "V" << "50" << int(Kind::aboveDue) << 30.0 << false;
        // A row that is exactly paid counts as missing with an amount of 0, and it closes.
        QTest::newRow("multibanco, the total") << QStringList{} << "M" << "20" << int(Kind::missing) << 0.0 << true;
        // 5 is still missing, so the close makes a tender of the 15 and gives no request. No
        // message goes with it.
        QTest::newRow("visa below the total") << QStringList{} << "V" << "15" << int(Kind::missing) << 5.0 << false;
        // 5 + 20 is 5 above the total, and the cash part is large enough to give that back, so it
        // is change and the ticket closes.
        QTest::newRow("cash 5, then visa for the total") << QStringList{"N 5"} << "V" << "20" << int(Kind::change) << 5.0
                                                         << true;
        // 5 + 30 is 15 above the total. Cash can give back 5 of it, and the other 10 is what the
        // card pays above the 20 due.
        QTest::newRow("cash 5, then multibanco 30") << QStringList{"N 5"} << "M" << "30" << int(Kind::aboveDue) << 10.0
                                                    << false;
        // The card's 10 stays within the total, and 10 + 15 - 20 leaves 5 that comes out of the
        // cash.
        QTest::newRow("visa 10, then cash 15") << QStringList{"V 10"} << "N" << "15" << int(Kind::change) << 5.0 << true;
        // 10 + 15 is 5 above the total with no cash to give it back, so neither visa part can be
        // the source of change.
        QTest::newRow("visa 10, then visa 15") << QStringList{"V 10"} << "V" << "15" << int(Kind::aboveDue) << 5.0
                                               << false;
    }
    void remainingRowAsTheCloseTreatsIt()
    {
        QFETCH(QStringList, tenders);
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(double, amount);
        QFETCH(bool, closes);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        for (const QString &tender : tenders) {
            opened->selectPayment(tender.section(u' ', 0, 0));
            QVERIFY(opened.settled());
            // Clears the amount the screen proposes, so that only the amount from the row counts
            // for this tender.
            opened->press(QStringLiteral("C"));
            opened.type(tender.section(u' ', 1));
            opened->addPaymentPart();
        }
        opened->selectPayment(code);
        QVERIFY(opened.settled());
        opened->press(QStringLiteral("C"));
        opened.type(typed);
        // Read before the close, because a close that does not cover the total turns the entered
        // amount into a tender and so changes what remains.
        const _ClassicPaymentScreenState::Remaining remaining = opened->remaining();
        QCOMPARE(int(remaining.kind), kind);
        QCOMPARE(remaining.amount, Money::fromDouble(amount));
        opened.finish();
        QCOMPARE(bool(opened->request), closes);
        if (kind == int(_ClassicPaymentScreenState::RemainingKind::aboveDue))
            QCOMPARE(context.presenter.snacks(), QStringList{uiText("cardPaymentAboveDue")});
    }

    // Each row leaves out one thing the document needs and names the single message expected. The
    // credit note rows have a customer, so the missing origin or reason is what stops them.
    void refusedClose_data()
    {
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        const PosText t = PosText::current();
        QTest::newRow("invoice-receipt without a customer")
            << "RC" << false << "" << "" << t.ui("customer") + ": " + t.ui("required");
        QTest::newRow("credit note without origin") << "DB" << true << "" << "" << t.ui("documentNumberingMissing");
        QTest::newRow("credit note without reason") << "DB" << true << "VB" << "" << t.ui("creditNoteReasonRequired");
    }

    void refusedClose()
    {
        QFETCH(QString, documentType);
        QFETCH(bool, withCustomer);
        QFETCH(QString, origin);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20, [withCustomer](ClassicPaymentInputs &in) {
            // Without a customer the ticket's inputs stay as the fixture gives them.
            if (!withCustomer)
                return;
            in.hasEntity = true;
            in.entityCode = QStringLiteral("15");
            in.customerName = QStringLiteral("Café Central");
            in.taxId = QStringLiteral("503504564");
        });
        opened->selectDocumentType(documentType);
        QVERIFY(opened.settled());
        // Type, series and number are filled together, so the only thing the last row lacks is the
        // reason.
        if (!origin.isEmpty()) {
            opened->setOriginalDocType(origin);
            opened->originalSeriesController = QStringLiteral("A");
            opened->originalNumberController = QStringLiteral("12");
        }
        opened->creditNoteReasonController = reason;
        opened.finish();
        QVERIFY(!opened->request);
        QCOMPARE(context.presenter.snacks(), QStringList{message});
    }

    // A credit note with everything: its origin and reason travel, trimmed.
    void creditNoteRequest()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // The e-mail here and the series, number and reason below have spaces around them, so that
        // the comparison shows each one trimmed.
        Opened opened(office, 20, [](ClassicPaymentInputs &in) {
            in.hasEntity = true;
            in.entityCode = QStringLiteral("15");
            in.customerName = QStringLiteral("Café Central");
            in.taxId = QStringLiteral("503504564");
            in.email = QStringLiteral(" geral@cafe.pt ");
        });
        opened->selectDocumentType(QStringLiteral("DB"));
        QVERIFY(opened.settled());
        opened->setOriginalDocType(QStringLiteral("RC"));
        opened->originalSeriesController = QStringLiteral(" B ");
        opened->originalNumberController = QStringLiteral(" 12 ");
        opened->creditNoteReasonController = QStringLiteral(" Devolução ");
        opened.finish();
        QVERIFY(opened->request);
        const ClassicPaymentRequest &r = *opened->request;
        QCOMPARE(r.documentType, QStringLiteral("DB"));
        QCOMPARE(r.entityCode, QStringLiteral("15"));
        QCOMPARE(r.taxId, QStringLiteral("503504564"));
        QCOMPARE(r.email, QStringLiteral("geral@cafe.pt"));
        QCOMPARE(r.originalDocType, QStringLiteral("RC"));
        QCOMPARE(r.originalSeries, QStringLiteral("B"));
        QCOMPARE(r.originalNumber, QStringLiteral("12"));
        QCOMPARE(r.creditNoteReason, QStringLiteral("Devolução"));
    }

    // A locally invalid tax id: the close does nothing.
    void closeWithAnInvalidTaxId()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        // Only the last digit differs from 503504564, the number the credit note test sends
        // without a refusal.
        opened->_onTaxIdChanged(QStringLiteral("503504565"));
        opened.finish();
        QVERIFY(!opened->request);
        QCOMPARE(context.presenter.snacks(), QStringList{uiText("taxIdInvalid")});
    }

    // The partial selection: what it is worth becomes the payable total, and the request carries the lines.
    void partialSelection()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // Two bitoques at 5 and four waters at 2,50, 10 for each line, make up the ticket's 20.
        Opened opened(office, 20, [](ClassicPaymentInputs &in) {
            in.lines = {line("1", "Bitoque", "2", "5", "10"), line("2", "Água", "4", "2,5", "10")};
        });
        // One of each is chosen: 10 / 2 + 10 / 4 = 5,00 + 2,50 = 7,50.
        QList<PosPartialCloseLine> chosen{PosPartialCloseLine::fromLinha(opened->currentLines.at(0), Quantity::whole(1)),
                                          PosPartialCloseLine::fromLinha(opened->currentLines.at(1), Quantity::whole(1))};
        // The picker hands out these answers in order, one per call of selectPartial, so the list
        // needs as many entries as there are calls. Both lists are shared because the picker is
        // stored in the state while the test goes on reading them.
        auto picks = std::make_shared<QList<std::optional<QList<PosPartialCloseLine>>>>();
        *picks << chosen << std::nullopt;
        auto references = std::make_shared<QStringList>();
        opened->setPartialPicker([picks, references](QString reference, QList<LinhaPos> lines)
                                     -> QCoro::Task<std::optional<QList<PosPartialCloseLine>>> {
            *references << reference + u'/' + QString::number(lines.size());
            co_return picks->takeFirst();
        });
        // A tender entered against the full total must not survive the choice, as the payable
        // total is then another one.
        opened.type(QStringLiteral("3"));
        opened->addPaymentPart();
        syncAwait(opened->selectPartial());
        // The picker is asked with the ticket's reference, 12, and both of its lines.
        QCOMPARE(*references, QStringList{"12/2"});
        QCOMPARE(opened->payableTotal(), Money::fromCents(750));
        QCOMPARE(opened->amountText, QStringLiteral("7,50"));
        QVERIFY(opened->paymentParts.isEmpty());

        syncAwait(opened->selectPartial()); // left without a choice: the earlier selection stays
        QCOMPARE(opened->partialLines.size(), 2);

        opened.finish();
        QVERIFY(opened->request);
        QCOMPARE(opened->request->amount.serverText(), QStringLiteral("7.50"));
        // The amount proposed in cash is sent as a part on a full close, but a partial close sends
        // the total alone.
        QVERIFY(opened->request->paymentParts.isEmpty());
        QCOMPARE(opened->request->partialLines.size(), 2);
        QCOMPARE(opened->request->partialLines.at(0).quantity(), Quantity::whole(1));
        // Each chosen line keeps the quantity it had on the ticket, 2 and 4, next to the 1 that is
        // paid now.
        QCOMPARE(opened->request->partialLines.at(0).originalQuantity(), Quantity::whole(2));
        QCOMPARE(opened->request->partialLines.at(1).originalQuantity(), Quantity::whole(4));
    }

    // The picker shows what the payment screen then charges: each line's share in whole cents, so a third of two
    // lines of 10,00 is 3,33 and 3,33, 6,66 on both.
    void partialPickerShowsTheAmountCharged()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // The unit price of 3,333 times 3 is only 9,999, while each line is worth 10,00. One of
        // three is therefore a share of the line's total.
        Opened opened(office, 20, [](ClassicPaymentInputs &in) {
            in.lines = {line("1", "Prato", "3", "3,333", "10"), line("2", "Vinho", "3", "3,333", "10")};
        });
        context.navigator->push(new QWidget, QStringLiteral("payment"));
        // No picker is set, so the real screen opens. The call is not awaited yet, since it ends
        // only once the screen below has been tapped through.
        auto picking = opened->selectPartial();
        auto *picker = qobject_cast<PosPartialCloseScreen *>(context.navigator->top());
        QVERIFY(picker);
        tap(picker->findChild<QWidget *>(QStringLiteral("partial-plus-0")));
        tap(picker->findChild<QWidget *>(QStringLiteral("partial-plus-1")));
        // Each third of 10,00 is rounded first: 3,33 + 3,33 = 6,66. Rounding the sum of 6,666...
        // would give 6,67 and differ from what is charged. The open rest is 20,00 - 6,66 = 13,34.
        QCOMPARE(picker->findChild<QLabel *>(QStringLiteral("partial-selected"))->text(), QStringLiteral("6,66 €"));
        QCOMPARE(picker->findChild<QLabel *>(QStringLiteral("partial-open"))->text(), QStringLiteral("13,34 €"));
        tap(picker->findChild<QWidget *>(QStringLiteral("partial-continue")));
        syncAwait(std::move(picking));
        QCOMPARE(opened->payableTotal(), Money::fromCents(666));
        QCOMPARE(opened->amountText, QStringLiteral("6,66"));
    }

    // The join: the other tables' newest open tickets in table order, the ticks in their order, the new total.
    void join()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // Table 3 has two tickets, of which T21 is the newer, and the rows are not in table order.
        // The row of table 12, the reference of the ticket being paid, must not be offered.
        office.answer(QStringLiteral("POS.Get"),
                      BackOfficeReply::mobResult(openTables({openTicketRow("5", "T30", "12,5", "2024-05-01 10:00:00"),
                                                             openTicketRow("3", "T20", "7", "2024-05-01 09:00:00"),
                                                             openTicketRow("3", "T21", "8", "2024-05-01 11:00:00"),
                                                             openTicketRow("12", "T17", "20", "2024-05-01 09:30:00")})));
        Opened opened(office, 20);
        QStringList offered;
        bool enabledBeforeTicks = true;
        // Stands in for the user at the dialog: notes what is offered, ticks two tables and
        // confirms. What it returns counts as the dialog's result.
        context.presenter.onDialog = [&](QDialog *dialog) {
            auto *join = dialog->findChild<ClassicButton *>(QStringLiteral("join-tables-confirm"));
            enabledBeforeTicks = join->hasTap();
            for (auto *box : dialog->findChildren<QCheckBox *>())
                offered << box->objectName() + u' ' + box->text().replace(u'\n', u' ');
            // T30 is ticked before T21, against the order on the screen, so the recorded join can
            // show that the order of the ticks is kept.
            dialog->findChild<QCheckBox *>(QStringLiteral("join-table-T30"))->click();
            dialog->findChild<QCheckBox *>(QStringLiteral("join-table-T21"))->click();
            // If the ticks did not enable the key, the dialog is rejected and the comparisons
            // below fail.
            if (!join->hasTap())
                return int(QDialog::Rejected);
            tap(join);
            return dialog->result();
        };
        opened.type(QStringLiteral("5"));
        opened->addPaymentPart();
        syncAwait(opened->joinTables());
        QVERIFY(!enabledBeforeTicks);
        QCOMPARE(offered, QStringList({"join-table-T21 Mesa 3 8,00", "join-table-T30 Mesa 5 12,50"}));
        QCOMPARE(opened.joins, QList<QStringList>{QStringList({"T30", "T21"})});
        // The total is the one the join answers. Adding up the tickets would give 20 + 12,50 + 8 =
        // 40,50.
        QCOMPARE(opened->currentTotal, Money::whole(35));
        QCOMPARE(opened->amountText, QStringLiteral("35,00"));
        QVERIFY(opened->paymentParts.isEmpty());
        QVERIFY(!opened->joiningTables);
        QCOMPARE(office.requestsFor(QStringLiteral("POS.Get")).first().query, std::optional<QString>("%"));
    }

    // The join key of the dialog follows the ticks.
    void joinDialogTicks()
    {
        TestContext context;
        // The dialog is built from rows with just a table and a ticket; total and date are left
        // out.
        _ClassicJoinTablesDialog dialog({{{"Mesa", "3"}, {"Talao", "T20"}}, {{"Mesa", "4"}, {"Talao", "T22"}}});
        auto *join = dialog.findChild<ClassicButton *>(QStringLiteral("join-tables-confirm"));
        QVERIFY(!join->hasTap());
        dialog.toggle(QStringLiteral("T22"), true);
        dialog.toggle(QStringLiteral("T20"), true);
        QVERIFY(join->hasTap());
        // The selection follows the ticks, T22 first, and not the order of the rows.
        QCOMPARE(dialog.selection(), QStringList({"T22", "T20"}));
        dialog.toggle(QStringLiteral("T22"), false);
        dialog.toggle(QStringLiteral("T20"), false);
        QVERIFY(!join->hasTap());
        // The dialog is shown first, so that the hidden state after the cancel key really comes
        // from that key.
        dialog.show();
        tap(dialog.findChild<ClassicButton *>(QStringLiteral("join-tables-cancel"))); // the way out, with nothing
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // With no other open table the dialog has a notice in place of the list.
        _ClassicJoinTablesDialog none({});
        QVERIFY(none.findChild<QWidget *>(QStringLiteral("join-tables-none")));
    }

    // The two rows fail on either side of the choice: before it, when the open tables are read,
    // and after it, in the join callback.
    void joinFails_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("the open tables cannot be read") << true;
        QTest::newRow("the ticket changed meanwhile") << false;
    }

    // A failing read or join: the notice titled with the join, and the old total.
    void joinFails()
    {
        QFETCH(bool, readFails);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        if (readFails)
            office.answer(QStringLiteral("POS.Get"), BackOfficeReply::fault(QStringLiteral("boom")));
        else
            office.answer(QStringLiteral("POS.Get"), BackOfficeReply::mobResult(openTables(
                                                          {openTicketRow("5", "T30", "12,5", "2024-05-01 10:00:00")})));
        Opened opened(office, 20);
        // Set for both rows, but reached only when the read succeeds.
        opened.joinAnswer = []() -> ClassicPaymentTicket {
            throw FormatException(QStringLiteral("POS.JoinTables: ticket changed"));
        };
        // The chooser takes the dialog's place, so the notice is the one thing the presenter has
        // shown.
        opened->setJoinChooser([](ClassicPosRepository::Rows) -> QCoro::Task<std::optional<QStringList>> {
            co_return QStringList{"T30"};
        });
        syncAwait(opened->joinTables());
        QCOMPARE(opened->currentTotal, Money::whole(20));
        QVERIFY(!opened->joiningTables);
        QCOMPARE(context.presenter.shown.size(), 1);
        QCOMPARE(context.presenter.shown.first().kind, QStringLiteral("alert"));
        QCOMPARE(context.presenter.shown.first().title, uiText("joinTables"));
        QVERIFY(!context.presenter.shown.first().message.isEmpty());
        // After a failed read the join is not tried at all. In the other row the call is recorded
        // before its answer throws, which makes it 1.
        QCOMPARE(opened.joins.size(), readFails ? 0 : 1);
    }
};

// The tests create widgets, for which QTEST_MAIN sets up a QApplication. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstClassicPaymentActions)
#include "tst_classic_payment_actions.moc"
