#include "money_printing.h"
#include "back_office.h"
#include "classic_payment_screen_state.h"
#include "payment_fixture.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

#include <memory>

using namespace PaymentFixture;

using Tenders = QList<ClassicPaymentTender>;

namespace {

// A state opened on a ticket of `total`, with its look-ups done.
struct Opened
{
    // Held by pointer because the state can only be built once `change` has edited the inputs.
    std::unique_ptr<_ClassicPaymentScreenState> state;

    // `change` edits the prepared inputs before the state sees them, so a test can set a customer
    // or another total as if the workspace had handed it over. It is called only here, which is
    // why callers may capture their locals by reference.
    Opened(BackOffice &office, double total, const std::function<void(ClassicPaymentInputs &)> &change = {})
    {
        ClassicPaymentInputs in = ticket(office, total);
        if (change)
            change(in);
        state = std::make_unique<_ClassicPaymentScreenState>(in, PosText::current());
        state->start();
        const int lookups = 3;
        // Both conditions are needed: the request count shows that all three look-ups have
        // arrived, and the flag that the series reply has been taken in. Seller and warehouse
        // replies may still be on their way afterwards, so a test that reads those lists has to
        // wait for them itself.
        QVERIFY(waitUntil([&] { return office.requests().size() >= lookups && !state->loadingSeries; }));
    }
    _ClassicPaymentScreenState *operator->() { return state.get(); }

    // Each string is one key press, handed over in order; a text such as "7,5" has to go through
    // `keys()` first.
    void type(const QStringList &keys)
    {
        for (const QString &key : keys)
            state->press(key);
    }
};

// Splits a text into single-character keys: "7,50" becomes "7", ",", "5", "0". An empty text gives
// no keys, so `type()` then leaves the proposed amount untouched, which the rows with nothing
// pressed rely on.
QStringList keys(const QString &sequence)
{
    QStringList out;
    for (QChar c : sequence)
        out << QString(c);
    return out;
}

} // namespace

// The amount keypad, the money texts, the tenders against the payable total and the remaining amount.
class TstClassicPaymentAmounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The amount text as the tender reads it.
    void typedAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        // Next to a comma the point only groups thousands, so "1.234,56" is 1234.56, or 123456
        // cents. In the "12.5" row there is no comma and the same point is the decimal mark,
        // giving 1250 cents.
        QTest::newRow("thousands point and decimal comma") << "1.234,56" << qint64(123456);
        QTest::newRow("decimal comma") << "12,5" << qint64(1250);
        QTest::newRow("decimal point") << "12.5" << qint64(1250);
        QTest::newRow("blank inside") << "1 234" << qint64(123400);
        // Text without a number reads as zero instead of failing; `addPaymentPart()` in turn
        // refuses a zero amount.
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("empty") << "  " << qint64(0);
    }

    void typedAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 12.5);
        // Set directly, past the keypad, so that texts with letters, blanks or a thousands point
        // reach the parser too.
        opened->amountText = text;
        QCOMPARE(opened->typedAmount(), Money::fromCents(cents));
    }

    // The ticket total as the screen proposes it, and the amount the close key gives for it in cash.
    void amountsOfATotal_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("amount");
        // Until the operator types, the proposal is no money taken: the whole total is still to be paid.
        QTest::newRow("two decimals") << "12,50" << "" << "12,50" << "12,50" << "12.50";
        QTest::newRow("thousands point") << "1.234,56" << "" << "1234,56" << "1234,56" << "1234.56";
        QTest::newRow("the total typed in full") << "12,50" << "12,5" << "12,5" << "0,00" << "12.50";
        QTest::newRow("half a cent rounds away from zero") << "10,005" << "" << "10,01" << "0,01" << "10.01";
        // A negative total is proposed and closed with its sign, but leaves nothing to be paid:
        // the remaining row shows 0,00, not -5,00.
        QTest::newRow("a negative total") << "-5" << "" << "-5,00" << "0,00" << "-5.00";
        // Above the total, the remaining row turns into the change: 50 - 20 = 30,00. The close
        // still carries the 50.00 handed over, not the 20.00 due.
        QTest::newRow("cash above the total gives change") << "20" << "50" << "50" << "30,00" << "50.00";
        QTest::newRow("cash with a comma above the total") << "19,99" << "20,5" << "20,5" << "0,51" << "20.50";
    }

    void amountsOfATotal()
    {
        QFETCH(QString, total);
        QFETCH(QString, pressed);
        QFETCH(QString, shown);
        QFETCH(QString, remaining);
        QFETCH(QString, amount);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        // The ticket is made with 0 and its total replaced through the callback, because the rows
        // give their totals as text.
        Opened opened(office, 0, [&](ClassicPaymentInputs &in) { in.total = Money::parse(total); });
        opened.type(keys(pressed));
        QCOMPARE(opened->amountText, shown);
        // Read before `finish()`, so that it shows what the operator sees while the payment is
        // still open.
        QCOMPARE(opened->remaining().amount.text(), remaining);
        QVERIFY(waitUntil([&] { return !opened->loadingSeries; }));
        syncAwait(opened->finish());
        // A close that was refused leaves no request; the failure message then lists the snacks
        // shown. The check also guards the dereference on the next line.
        QVERIFY2(opened->request, qPrintable(context.presenter.snacks().join(u'|')));
        QCOMPARE(opened->request->amount.serverText(), amount);
    }

    // A tender reaches the close with its amount as it was entered; the server is sent it with two decimals and a
    // decimal point.
    void tenderAsTheCloseTakesIt()
    {
        const PosInvoicePaymentPart part = ClassicPaymentTender{"N", "Dinheiro", Money::fromCents(1250)}.part();
        QCOMPARE(part, (PosInvoicePaymentPart{"N", "Dinheiro", Money::fromCents(1250)}));
        QCOMPARE(part.amount.serverText(), QStringLiteral("12.50"));
        QCOMPARE((ClassicPaymentTender{"V", "Visa", Money::fromCents(-300)}.part().amount.serverText()),
                 QStringLiteral("-3.00"));
    }

    void keypad_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing pressed: the total") << "" << "12,50";
        // The opening proposal 12,50 is replaced as a whole by the first key, not appended to.
        // Keys after it append, as the "7," and "7,50" rows show.
        QTest::newRow("a digit replaces the proposal") << "7" << "7";
        QTest::newRow("then a comma") << "7," << "7,";
        QTest::newRow("two decimals") << "7,50" << "7,50";
        QTest::newRow("a third decimal is ignored") << "7,509" << "7,50";
        QTest::newRow("a second comma is ignored") << "7,5," << "7,5";
        // A comma cannot start an amount, so a zero is put before it: ",5" shows "0,5". The same
        // happens on the emptied text in the "C," row.
        QTest::newRow("a comma first replaces the proposal") << ",5" << "0,5";
        QTest::newRow("clear empties") << "7C" << "";
        QTest::newRow("a comma after clear") << "C," << "0,";
        QTest::newRow("digits after clear append") << "C12" << "12";
        // Fifteen digits are pressed and the last three are ignored. The comma counts towards the
        // twelve: "123456789,01" is nine digits, the comma and two decimals, which just fits.
        QTest::newRow("twelve characters take no more digits") << "123456789012345" << "123456789012";
        QTest::newRow("twelve characters with a comma") << "123456789,01" << "123456789,01";
    }

    void keypad()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, shown);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 12.5);
        opened.type(keys(pressed));
        QCOMPARE(opened->amountText, shown);
    }

    // Total 10: 4 in cash, then 3 by visa; the proposal counts as typed for the close, so nothing remains of it,
    // while the remaining row still shows the proposed 3,00 as due.
    void tendersAgainstTheTotal()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 10);
        opened.type({"4"});
        opened->addPaymentPart();
        // 10 - 4 leaves 6, proposed with two decimals. `replaceAmount` is set again, so the "3"
        // pressed below replaces the 6,00 instead of making "6,003".
        QCOMPARE(opened->amountText, QStringLiteral("6,00"));
        QVERIFY(opened->replaceAmount);
        opened->selectPayment(QStringLiteral("V"));
        opened.type({"3"});
        opened->addPaymentPart();

        QCOMPARE(opened->paymentParts, Tenders({{"N", "Dinheiro", Money::whole(4)}, {"V", "Visa", Money::whole(3)}}));
        QCOMPARE(opened->amountText, QStringLiteral("3,00"));
        QCOMPARE(opened->paymentPartsTotal(), Money::whole(7));
        // The text in the input is subtracted along with the tenders: 10 - 7 - 3 = 0.
        // `remaining()` below leaves the untouched proposal out and so still reports 3 missing.
        QCOMPARE(opened->remainingAmount(), Money());
        // The proposed 3,00 is not paid yet: the remaining row shows it as due.
        QCOMPARE(opened->remaining().kind, _ClassicPaymentScreenState::RemainingKind::missing);
        QCOMPARE(opened->remaining().amount, Money::whole(3));

        // Removing the 4 in cash does not renew the proposal: the text stays at 3,00. With only
        // the visa tender left, `remainingAmount()` is 10 - 3 - 3 = 4.
        opened->removePaymentPart(0);
        QCOMPARE(opened->paymentParts, Tenders({{"V", "Visa", Money::whole(3)}}));
        QCOMPARE(opened->amountText, QStringLiteral("3,00"));
        QCOMPARE(opened->remainingAmount(), Money::whole(4));
        QVERIFY(context.presenter.snacks().isEmpty());
    }

    void tenderRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing typed") << "C" << "Indique o valor do pagamento.";
        QTest::newRow("zero") << "0" << "Indique o valor do pagamento.";
        // One cent above the open 10,00 is enough for a refusal. Change is accepted at the close
        // in cash, as the row with 50 on a total of 20 shows, but not when a tender is added.
        QTest::newRow("more than is open") << "10,01" << "Valor superior ao que falta pagar.";
    }

    // A refused tender changes neither the tenders nor the amount text.
    void tenderRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 10);
        opened.type(keys(typed));
        // Taken after the keys, so the comparison is with the refused entry and not with the
        // proposal from the opening.
        const QString before = opened->amountText;
        opened->addPaymentPart();
        QVERIFY(opened->paymentParts.isEmpty());
        QCOMPARE(opened->amountText, before);
        QCOMPARE(context.presenter.snacks(), QStringList{message});
    }

    // Exactly what is open is accepted; the next proposal is then 0.
    void tenderOfTheWholeRest()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 10);
        // No key is pressed: the proposed 10,00 itself is taken as the tender, so accepting a
        // proposal needs no typing.
        opened->addPaymentPart();
        QCOMPARE(opened->paymentParts, Tenders({{"N", "Dinheiro", Money::whole(10)}}));
        QCOMPARE(opened->amountText, QStringLiteral("0,00"));
    }

    void paymentLabel_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // Blanks around the code and its case do not matter. A code without a name of its own is
        // shown in upper case, and an empty one gets the general word.
        QTest::newRow("cash") << " n " << "Dinheiro";
        QTest::newRow("cheque") << "C" << "Cheque";
        QTest::newRow("visa") << "V" << "Visa";
        QTest::newRow("multibanco") << "m" << "Multibanco";
        QTest::newRow("another code, upper case") << "mb" << "MB";
        QTest::newRow("empty") << "" << "Pagamento";
    }

    void paymentLabel()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 10);
        QCOMPARE(opened->paymentLabel(code), label);
    }

    // The tender already chosen reloads nothing; another one reloads the series.
    void choosingATenderReloadsTheSeries()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 10);
        // Counts anew at each call, so the same lambda serves before and after the reload.
        const auto seriesRequests = [&] { return office.requestsFor(QStringLiteral("Lookup.DocumentSeries")).size(); };
        QCOMPARE(seriesRequests(), 1);
        opened->selectPayment(QStringLiteral("N"));
        // "N" is the tender a state opens with, so choosing it again is no change. The flag goes
        // up within `selectPayment()` itself, which is why it can be checked here without waiting.
        QVERIFY(!opened->loadingSeries);
        opened->selectPayment(QStringLiteral("C"));
        QVERIFY(opened->loadingSeries);
        QVERIFY(waitUntil([&] { return !opened->loadingSeries; }));
        QCOMPARE(seriesRequests(), 2);
        QCOMPARE(opened->paymentCode, QStringLiteral("C"));
    }

    // A tender chosen on a delivery note brings back the default document and proposes the payable total.
    void tenderOnADeliveryNote()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        // The code is given in lower case on purpose: the state keeps it in upper case.
        opened->selectDocumentType(QStringLiteral("tl"));
        QCOMPARE(opened->documentType, QStringLiteral("TL"));
        QCOMPARE(opened->amountText, QStringLiteral("0,00"));
        QVERIFY(waitUntil([&] { return !opened->loadingSeries; }));
        // This 5 is typed on the delivery note and must not survive the change of document: the
        // proposal becomes 20,00, not 5 or 15.
        opened.type({"5"});

        opened->selectPayment(QStringLiteral("C"));
        QCOMPARE(opened->documentType, QStringLiteral("FS"));
        QCOMPARE(opened->amountText, QStringLiteral("20,00"));
        QVERIFY(opened->replaceAmount);
        // Checked before the event loop runs again: the options are emptied at once, while the
        // series text stays until the new reply is in.
        QCOMPARE(opened->seriesController, QStringLiteral("A"));
        QVERIFY(opened->seriesOptions.isEmpty());
        QVERIFY(opened->loadingSeries);
    }

    // A document type proposes what the tenders leave open; a delivery note drops them and proposes nothing.
    void documentTypeProposals()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 20);
        opened.type({"5"});
        opened->addPaymentPart();
        // Typed but never added as a tender, so the new document type discards it: the proposal is
        // 20 - 5 = 15,00, not 13,00.
        opened.type({"2"});
        opened->selectDocumentType(QStringLiteral("RC"));
        QCOMPARE(opened->amountText, QStringLiteral("15,00"));
        QCOMPARE(opened->seriesController, QStringLiteral("A"));
        QVERIFY(opened->seriesOptions.isEmpty());
        // Moves the tender away from cash first; otherwise the return to "N" below would prove
        // nothing.
        opened->selectPayment(QStringLiteral("V"));
        opened->selectDocumentType(QStringLiteral("VM"));
        QCOMPARE(opened->paymentCode, QStringLiteral("N"));
        QVERIFY(opened->paymentParts.isEmpty());
        QCOMPARE(opened->amountText, QStringLiteral("0,00"));
        QVERIFY(opened->_isNoPaymentDocument());
    }

    void customerAtOpening_data()
    {
        QTest::addColumn<bool>("hasEntity");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("taxIdShown");
        QTest::addColumn<QString>("nameShown");
        QTest::newRow("a customer") << true << "15" << "Café Central" << "503504564" << true << "503504564"
                                    << "Café Central";
        QTest::newRow("a customer not chosen") << false << "15" << "Café Central" << "503504564" << false
                                               << "503504564" << "Café Central";
        // Recognised despite the blanks around the name; the customer is not chosen and both
        // inputs start empty. The code alone is not enough: the last row has the same code under
        // another name and counts as a chosen customer.
        QTest::newRow("the final consumer's record") << true << "99999990" << " Consumidor Final " << "999999990"
                                                     << false << "" << "";
        // Code 0 is not a chosen customer either, but here the name and tax id handed over still
        // fill the inputs.
        QTest::newRow("code 0") << true << "0" << "Balcão" << "999999990" << false << "999999990" << "Balcão";
        QTest::newRow("no code, final consumer") << true << "" << "consumidor final" << "999999990" << false << ""
                                                 << "";
        QTest::newRow("99999990 under another name") << true << "99999990" << "Outro" << "999999990" << true
                                                     << "999999990" << "Outro";
    }

    // The customer handed over by the workspace, and what the inputs start with.
    void customerAtOpening()
    {
        QFETCH(bool, hasEntity);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, taxId);
        QFETCH(bool, chosen);
        QFETCH(QString, taxIdShown);
        QFETCH(QString, nameShown);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 10, [&](ClassicPaymentInputs &in) {
            in.hasEntity = hasEntity;
            in.entityCode = code;
            in.customerName = name;
            in.taxId = taxId;
            in.email = QStringLiteral("geral@cafe.pt");
        });
        QCOMPARE(opened->customer.has_value(), chosen);
        // A chosen customer's tax id counts as validated from the start; in the other cases
        // nothing is validated yet, even where the input shows a number.
        QCOMPARE(opened->validatedTaxId, chosen ? taxId : QString());
        QCOMPARE(opened->taxIdController, taxIdShown);
        QCOMPARE(opened->nameController, nameShown);
        QCOMPARE(opened->emailController, QStringLiteral("geral@cafe.pt"));
        QCOMPARE(opened->customerOffset(), chosen ? 29 : 60);
    }

    // The opening: ticket, document type, seller, warehouse and the proposed total, then the three look-ups.
    void opening()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, 12.5);
        // The three replies come back on their own connections, in any order.
        QVERIFY(waitUntil([&] { return !opened->sellers.isEmpty() && !opened->warehouses.isEmpty(); }));
        QCOMPARE(opened->documentType, QStringLiteral("FS"));
        QCOMPARE(opened->currentTotal, Money::fromCents(1250));
        QCOMPARE(opened->currentLines.size(), 1);
        QCOMPARE(opened->amountText, QStringLiteral("12,50"));
        QCOMPARE(opened->seller, QStringLiteral("ana@loja"));
        QCOMPARE(opened->warehouse, QStringLiteral("01"));
        QCOMPARE(opened->paymentCode, QStringLiteral("N"));
        QStringList sent;
        for (const auto &request : office.requests())
            sent << request.action;
        sent.sort(); // each goes on its own connection: the order of arrival is not theirs
        QCOMPARE(sent, QStringList({"Lookup.DocumentSeries", "Lookup.Seller", "Lookup.Warehouse"}));
        // The series look-up carries the document type as its query, so the series offered belong
        // to the default FS.
        QCOMPARE(office.requestsFor(QStringLiteral("Lookup.DocumentSeries")).first().query,
                 std::optional<QString>(QStringLiteral("FS")));
        QCOMPARE(opened->seriesOptions, QStringList({"A", "B"}));
        QCOMPARE(opened->sellers, QStringList({"ana@loja", "rui@loja"}));
        QCOMPARE(opened->warehouses.keys(), QStringList({"01", "02"}));
    }
};

QTEST_MAIN(TstClassicPaymentAmounts)
#include "tst_classic_payment_amounts.moc"
