// The close of a ticket on the classic front against the scripted back office: the requests it sends in order, the
// refusals it makes before anything is sent, the tenders, the reads after the close, the partial close through the
// close-attempt store, the document handed to the preview, and the finish of an entry-only terminal.

#include "money_printing.h"
#include "classic_entry_review_screen.h"
#include "classic_button.h"
#include "close_fixture.h"
#include "pos_close_attempt_store.h"
#include "sync_await.h"

#include <QLabel>
#include <QTest>

using namespace WorkspaceFixture;
using namespace CloseFixture;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PartialOutcome)

namespace {

// Wraps a ready answer in a coroutine because the payment handler of the scripted host returns a
// task. An empty optional stands for an operator who leaves the payment screen without paying.
QCoro::Task<std::optional<ClassicPaymentRequest>> paid(std::optional<ClassicPaymentRequest> request)
{
    co_return request;
}

// A station of the scripted till on table 0 with an open ticket of `lines` lines.
struct Station
{
    // Declaration order matters: `till` is built from `office`, so it has to follow it, and
    // `state` comes after everything it works against. Members are destroyed in reverse, so the
    // workspace goes before the host, the till and the office.
    TestContext context;
    BackOffice office;
    CloseTill till{office};
    // Shared with the workspace, so a test can script `onPayment` before the close and read
    // `payments` and `previews` from the same object afterwards.
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    std::unique_ptr<_ClassicWorkspaceState> state;
    // Stays null when the station is built with no lines; a test that passes 0 must not read
    // through it.
    BackOfficeModel::Ticket *ticket = nullptr;

    // The order of the steps is the contract: company type before `install`, the ticket before
    // `initState`, and the clearing last. With the default three lines the ticket comes to 7.50,
    // which is 2.50 a line; the amounts expected further down rest on that.
    explicit Station(PosTerminal terminal = PosTerminal::mesaZero, int lines = 3,
                     const QString &companyType = QStringLiteral("tk"))
    {
        // The entry is picked by its position, not by its key, so a change to the order of the
        // scripted configuration would make this overwrite another setting.
        till.till.config[0].second = companyType;
        till.install();
        if (lines > 0)
            ticket = &till.seat("0", lines);
        state = std::make_unique<_ClassicWorkspaceState>(sessionAt(office), terminal, host);
        syncAwait(state->initState());
        // Startup has sent its own requests. Dropping them, and whatever was shown, lets a trace
        // begin with the first request of the close, which the tests that compare positions from
        // index 0 depend on.
        office.clearRequests();
        context.presenter.shown.clear();
    }

    // Pays every payment screen with `request`.
    void payWith(const ClassicPaymentRequest &request)
    {
        // The request is captured by value because the handler outlives the argument of this call.
        // Each opening of the payment screen gets the same answer, so two closes in a row pay
        // identically.
        host->onPayment = [request](const ClassicPaymentInputs &) { return paid(request); };
    }

    // Runs the coroutine to its end before returning, so a test can check requests and state
    // straight after the call.
    void close(bool quick) { syncAwait(state->closing()._close(QString(), quick)); }

    // Passes the raw failure through the workspace's own message texts, so a test compares with
    // what the operator would see for it and not with the bare failure string.
    QString shownFor(const QString &failure) const { return state->_text().message(PosException(failure)); }
    // Gives "" when there is no message, so the tests for success check `message()` itself and use
    // this for the text printed on failure.
    QString status() const { return state->message().value_or(QString()); }
};

// The payment screen that gives 10 % off before the operator pays what is left.
QCoro::Task<std::optional<ClassicPaymentRequest>> discountThenPay(ClassicPaymentInputs inputs,
                                                                  std::shared_ptr<Money> total)
{
    // `inputs` is a by-value parameter and therefore lives in the coroutine frame, still there
    // after the wait for the discount. The new total goes out through the shared pointer because
    // the return value is already taken by the payment request.
    auto discount = inputs.onDiscount(10, 0);
    const ClassicPaymentTicket ticket = co_await discount;
    *total = ticket.total;
    // Pays the total that came back with the discounted ticket: 10 % off 7.50 leaves 6.75. Paying
    // the total the screen opened with would not match the ticket any more.
    co_return paymentOf("TK", ticket.total.serverText());
}

} // namespace

// Every test builds its own back office and workspace, so none depends on what another left
// behind. The `_data` slots feed the test of the same name row by row, and `QFETCH` finds a column
// by its name and type, so a renamed column has to be renamed in both places.
class TstClassicTicketClose : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of the first test, so the texts are prepared for the whole
    // run.
    void initTestCase()
    {
        knowCloseTexts();
    }

    // ---- What the close decides from the texts alone.

    void acceptedJobReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ok between tags") << "<Status>OK</Status>" << true;
        // A refusal outranks an acceptance: the reply also holds an escaped `>ok<`, which would
        // pass by itself, and the answer must still be false. The next row asks the same of
        // "Error".
        QTest::newRow("nok beside ok") << "<Status>NOK</Status><x>&gt;ok&lt;</x>" << false;
        QTest::newRow("error beside ok") << "<r>Error</r><s>>ok<</s>" << false;
        // The response element counts as acceptance with no OK in it. The row after shows that
        // neither escaped brackets nor a small first letter changes that.
        QTest::newRow("mob response without ok") << "<MobResponse>feito</MobResponse>" << true;
        QTest::newRow("escaped mob response") << "&lt;mobResponse&gt;" << true;
        // OK has to stand as a word of its own. "book" and "okay" contain it, and in "token_ok"
        // the underscore joins it to the word, so none of the three counts.
        QTest::newRow("ok inside words only") << "book token_ok okay" << false;
        QTest::newRow("ok alone between blanks") << "status: ok." << true;
        // Silence is not consent: a reply with no text is a refusal.
        QTest::newRow("empty") << "" << false;
    }
    void acceptedJobReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        QCOMPARE(ClassicWorkspaceClose::_soapOk(reply), accepted);
    }

    void tenderLabels_data()
    {
        // The code is trimmed and its case ignored before the lookup, so " n " finds the same
        // label as "N".
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("cash in lower case") << " n " << "Dinheiro";
        QTest::newRow("multibanco") << "M" << "Multibanco";
        QTest::newRow("visa") << "v" << "Visa";
        QTest::newRow("cheque") << "C" << "Cheque";
        // A code with no label of its own is shown as it is, trimmed and in upper case. "mb" is
        // not taken for "M", so it does not become Multibanco.
        QTest::newRow("another code, trimmed, upper case") << " mb " << "MB";
        QTest::newRow("blank") << "  " << "Pagamento";
    }
    void tenderLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        // The language is fixed here because the expected labels are Portuguese.
        const PosText text = PosText::fromCode(QStringLiteral("pt"));
        QCOMPARE(ClassicCloseTenders::paymentLabel(code, text), label);
    }

    void closeReplies_data()
    {
        // Two functions read the same reply: one decides whether it is an error, the other words
        // it. The rows pin both, so a new error code has to be known to the two of them.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("tax id required") << "ERRO_TALAO_CONTRIBUINTE_OBRIGATORIO" << true << "NIF: Obrigatório";
        QTest::newRow("credit note reference")
            << "erro_nota_credito_referencia_obrigatoria" << true
            << "Tipo de documento, Série, Número, Motivo: Obrigatório";
        QTest::newRow("null series in any case")
            << "Erro_Talao_Serie_Nula" << true << "Série/numeração deste documento não configurada no servidor.";
        QTest::newRow("fault") << "<soap:Fault>x</soap:Fault>" << true << "Erro do servidor ao fechar o documento.";
        // The wording is asked for even though the reply is no error. It falls back to the general
        // "could not confirm" text instead of an empty one.
        QTest::newRow("plain success") << "<Status>OK</Status>" << false
                                       << "Não foi possível confirmar o fecho do documento.";
    }
    void closeReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, error);
        QFETCH(QString, message);
        // The decision alone; the wording is checked separately below because it gives a text for
        // replies without an error too.
        QCOMPARE(ClassicWorkspaceClose::_temErroFecho(reply), error);
        QCOMPARE(ClassicTicketClose::mensagemErroFecho(reply, PosText::fromCode(QStringLiteral("pt"))), message);
    }

    void snapshotIgnoresLineOrderOnly()
    {
        const LinhaPos one({.numeroLinha = "1", .referencia = "A1", .quantidade = "1", .valor = "1,50",
                            .valorLinhaTotal = "1,50"});
        const LinhaPos two({.numeroLinha = "2", .referencia = "Pão", .quantidade = "2", .valor = "0,50",
                            .valorLinhaTotal = "1,00"});
        const QString snapshot = ClassicTicketClose::ticketSnapshot("5", "77", Money::fromCents(250), {one, two});
        // Each line is first written as a JSON array of its own and then placed as a string in the
        // outer one, hence the escaped quotes. Quantities and prices keep the text they came with
        // ("1,50"), while the total is a number, so 250 cents becomes 2.5.
        QCOMPARE(snapshot, QStringLiteral("[\"5\",\"77\",2.5,[\"[\\\"1\\\",\\\"A1\\\",\\\"1\\\",\\\"1,50\\\","
                                          "\\\"1,50\\\"]\",\"[\\\"2\\\",\\\"Pão\\\",\\\"2\\\",\\\"0,50\\\","
                                          "\\\"1,00\\\"]\"]]"));
        // Two reads of one ticket may list its lines in another order. That must not look like a
        // change, or the operator would be asked to pay again for nothing.
        QCOMPARE(ClassicTicketClose::ticketSnapshot("5", "77", Money::fromCents(250), {two, one}), snapshot);
        // A whole total keeps one decimal, 3.0 and not 3. Snapshots are compared as text, so the
        // form of the number has to be steady.
        QCOMPARE(ClassicTicketClose::ticketSnapshot("5", "77", Money::whole(3), {}), QStringLiteral("[\"5\",\"77\",3.0,[]]"));
        // An unknown total is written as null, which keeps it apart from a total of zero.
        QCOMPARE(ClassicTicketClose::ticketSnapshot("5", "", std::nullopt, {}),
                 QStringLiteral("[\"5\",\"\",null,[]]"));
        // Only the quantity differs, 3 for 2; number, price and line total are the same. The
        // ticket total is unchanged as well, so the difference can come from nothing but the line
        // itself.
        const LinhaPos changed({.numeroLinha = "2", .referencia = "Pão", .quantidade = "3", .valor = "0,50",
                                .valorLinhaTotal = "1,00"});
        QVERIFY(ClassicTicketClose::ticketSnapshot("5", "77", Money::fromCents(250), {one, changed}) != snapshot);
    }

    // ---- The close against the back office.

    void quickCloseOfTableZero()
    {
        Station station;
        // Copied before the close, since the expected entries of the trace are built from it after
        // the ticket is gone from the workspace.
        const QString talao = station.ticket->talao;
        station.close(/*quick*/ true);

        const QStringList sent = trace(station.office);
        const qsizetype close = sent.indexOf(QStringLiteral("POS.Close"));
        // `indexOf` gives -1 when the request is missing, so this also stops the slices below from
        // being taken at a wrong place. The whole trace is printed on failure.
        QVERIFY2(close > 0, qPrintable(sent.join(u' ')));
        // The reading before the close, the reread against the snapshot, the one tender, the close.
        const QStringList ticketRead{"POS.Get|00.1|-0", "POS.Get|1.00|" + talao};
        // Compares everything up to and including the close, seven requests in all. An extra
        // request before the close fails here, as does a missing one.
        QCOMPARE(sent.mid(0, close + 1),
                 ticketRead + ticketRead + QStringList({"POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
        // Then the confirmation on the table beside the fiscal read, which the tax summary read follows.
        const QStringList after = sent.mid(close + 1);
        QVERIFY2(after.contains("POS.Get|2.0|" + talao) && after.contains("Pos.IVA"), qPrintable(after.join(u' ')));
        // Only the fiscal read and the tax summary have a fixed order. The table confirmation runs
        // beside them, so its place in the trace is left open and only its presence is checked.
        QVERIFY(after.indexOf("POS.Get|2.0|" + talao) < after.indexOf("Pos.IVA"));
        QVERIFY(after.contains("POS.Get|00.1|-0"));
        QVERIFY(!sent.contains("Pos.Vat"));

        const BackOfficeRequest add = station.office.requestsFor("POS.Payment.Add").first();
        QCOMPARE(add.value("Payment_Type"), std::optional<QString>("N"));
        QCOMPARE(add.value("Method"), std::optional<QString>("Dinheiro"));
        // The money travels with the tender. The close that follows carries "0" as its amount,
        // checked below, since the payment has been added already.
        QCOMPARE(add.value("Amount"), std::optional<QString>("7.50"));
        const BackOfficeRequest closing = station.office.requestsFor("POS.Close").first();
        QCOMPARE(closing.value("Payment_Type"), std::optional<QString>("N"));
        QCOMPARE(closing.value("Serie"), std::optional<QString>("A"));
        QCOMPARE(closing.value("Amount"), std::optional<QString>("0"));
        QCOMPARE(closing.value("Doc_Type"), std::optional<QString>("TK"));

        // An empty ticket on the same table, and the builder's document in the preview.
        QVERIFY(station.state->ticket().talao().isEmpty());
        QVERIFY(station.state->ticket().lines().isEmpty());
        // The table stays chosen although its ticket is gone, so the next order can be entered
        // there at once.
        QCOMPARE(station.state->mesa(), QStringLiteral("0"));
        QCOMPARE(station.state->ticket().total(), Money());
        QCOMPARE(station.host->previews.size(), 1);
        const PosInvoice &invoice = station.host->previews.first();
        QCOMPARE(invoice.documentNumber(), std::optional<QString>("1"));
        QCOMPARE(invoice.atcud(), std::optional<QString>("JFXK-1"));
        QCOMPARE(invoice.items().size(), 3);
        QCOMPARE(invoice.tableNumber(), QStringLiteral("0"));
        // A successful close leaves no message and releases the busy flag; a flag left set would
        // keep the workspace occupied.
        QVERIFY(!station.state->message());
        QVERIFY(!station.state->busy());
    }

    void emptyTicketGivesTheNotice()
    {
        Station station(PosTerminal::mesaZero, 0);
        station.close(false);
        // The notice comes as an alert and not as the status message. The payment screen is not
        // opened and no close is sent.
        QCOMPARE(station.context.presenter.alerts(), QStringList{"Selecione um talão com artigos."});
        QVERIFY(station.host->payments.isEmpty());
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
    }

    void tenders_data()
    {
        // The ordinal of the tender the till refuses, counted from 1; 0 means that none is
        // refused.
        QTest::addColumn<int>("refused");
        QTest::newRow("three tenders accepted") << 0;
        QTest::newRow("third tender refused") << 3;
    }
    void tenders()
    {
        QFETCH(int, refused);
        Station station(PosTerminal::restaurante);
        station.till.refusedPaymentAdd = refused;
        // 3.00 + 2.50 + 2.00 makes the 7.50 of the ticket, so the parts cover the total exactly.
        // The cash part is second on purpose of the order check: the requests have to follow this
        // list.
        const QList<PosInvoicePaymentPart> parts{{"M", "Multibanco", Money::parse(u"3.00")},
                                                 {"N", "Dinheiro", Money::parse(u"2.50")},
                                                 {"V", "Visa", Money::parse(u"2.00")}};
        station.payWith(paymentOf("TK", "7.50", parts));
        station.close(false);

        const QStringList sent = trace(station.office);
        const qsizetype clear = sent.indexOf("POS.Payment.Clear");
        QVERIFY(clear > 0);
        // Four entries in both rows: the refusal falls on the third tender, so that one has been
        // sent as well before the close stops.
        QCOMPARE(sent.mid(clear, 4), (QStringList{"POS.Payment.Clear", "POS.Payment.Add", "POS.Payment.Add",
                                                  "POS.Payment.Add"}));
        QStringList tenders;
        for (const auto &add : station.office.requestsFor("POS.Payment.Add"))
            tenders << add.value("Payment_Type").value_or("?") + u'|' + add.value("Method").value_or("?") + u'|'
                           + add.value("Amount").value_or("?");
        QCOMPARE(tenders, (QStringList{"M|Multibanco|3.00", "N|Dinheiro|2.50", "V|Visa|2.00"}));
        // After a refused tender no close may follow, because the server would hold only part of
        // the payment. The operator gets the label of the refused tender with the server's reply,
        // and the three lines stay on the panel.
        if (refused) {
            QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
            QCOMPARE(station.status(),
                     station.shownFor("Não foi possível adicionar o pagamento Visa. <Status>NOK</Status>"));
            QCOMPARE(station.state->ticket().lines().size(), 3);
            QVERIFY(station.host->previews.isEmpty());
        } else {
            QCOMPARE(sent.at(clear + 4), QStringLiteral("POS.Close"));
            const BackOfficeRequest closing = station.office.requestsFor("POS.Close").first();
            // With several tenders the close names the type of the first, here "M", and again the
            // amount "0".
            QCOMPARE(closing.value("Payment_Type"), std::optional<QString>("M"));
            QCOMPARE(closing.value("Amount"), std::optional<QString>("0"));
            QCOMPARE(station.host->previews.size(), 1);
        }
    }

    void documentTypes_data()
    {
        QTest::addColumn<QString>("companyType");
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("failure");   // "" when the close goes through
        QTest::addColumn<QString>("closeSent"); // Doc_Type|Payment_Type|Serie|Amount of POS.Close
        QTest::addColumn<bool>("tenders");
        QTest::addColumn<bool>("vat");
        // With no tenders to carry the money, the amount has to go in the close itself: "7.50"
        // here against the "0" of a close that added its payments before.
        QTest::newRow("delivery note: no tenders, the close's amount")
            << "tk" << "TL" << "" << "" << "TL|N|A|7.50" << false << false;
        // The document type sent is not VM but the one mapped from the company type, "vb" to "VB".
        // The tax id is filled in to show that this path does not look it up.
        QTest::newRow("table preview: source type, CC, A, 0, no Pos.Vat")
            << "vb" << "VM" << "123456789" << "" << "VB|CC|A|0" << false << false;
        // The company type "tk" has no mapping for a table preview, so the close is refused with
        // the type named in the message.
        QTest::newRow("table preview of an unmappable type")
            << "tk" << "VM" << "" << "Visualização de mesa não suportada para o tipo de documento TK." << "" << false
            << false;
        // Refused on the tax id alone: no lookup, no tender and no close is sent.
        QTest::newRow("invoice without a valid tax id")
            << "tk" << "FT" << "999999990" << "O documento requer contribuinte válido." << "" << false << false;
        // This refusal comes later than the others. The tax id lookup and the tenders have been
        // sent by then, hence the two true columns, and only the close itself is held back.
        QTest::newRow("credit note without origin")
            << "tk" << "NC" << "123456789" << "creditNoteReferenceRequired" << "" << true << true;
    }
    void documentTypes()
    {
        QFETCH(QString, companyType);
        QFETCH(QString, documentType);
        QFETCH(QString, taxId);
        QFETCH(QString, failure);
        QFETCH(QString, closeSent);
        QFETCH(bool, tenders);
        QFETCH(bool, vat);
        Station station(PosTerminal::restaurante, 3, companyType);
        ClassicPaymentRequest request = paymentOf(documentType, "7.50");
        request.taxId = taxId;
        if (documentType == u"NC")
            request.entityCode = QStringLiteral("12");
        station.payWith(request);
        station.close(false);

        // These two checks stand before the branch because they hold for refused rows too: what
        // was sent before a refusal is part of what the row expects.
        QCOMPARE(!station.office.requestsFor("POS.Payment.Add").isEmpty(), tenders);
        QCOMPARE(!station.office.requestsFor("Pos.Vat").isEmpty(), vat);
        const auto closes = station.office.requestsFor("POS.Close");
        if (!failure.isEmpty()) {
            QVERIFY(closes.isEmpty());
            // One failure is the key of an interface text and is looked up with `ui`; the others
            // are failure texts that go through the message wording.
            const QString expected = failure == u"creditNoteReferenceRequired"
                                         ? station.state->_text().ui(failure)
                                         : station.shownFor(failure);
            QCOMPARE(station.status(), expected);
            QVERIFY(station.host->previews.isEmpty());
            return;
        }
        QCOMPARE(closes.size(), 1);
        const BackOfficeRequest &closing = closes.first();
        // A missing field shows as "?", so it cannot pass for one that was sent empty.
        QCOMPARE(QStringList({closing.value("Doc_Type").value_or("?"), closing.value("Payment_Type").value_or("?"),
                              closing.value("Serie").value_or("?"), closing.value("Amount").value_or("?")})
                     .join(u'|'),
                 closeSent);
        QVERIFY2(!station.state->message(), qPrintable(station.status()));
        QCOMPARE(station.host->previews.size(), 1);
        if (documentType == u"VM") {
            // The copy the server opened on the table is what the workspace shows.
            QVERIFY(!station.state->ticket().talao().isEmpty());
            // The station still points at the ticket that was closed, so a different talao here
            // proves that the panel moved on to the copy with the same three lines.
            QVERIFY(station.state->ticket().talao() != station.ticket->talao);
            QCOMPARE(station.state->ticket().lines().size(), 3);
        }
    }

    void changeAtAnotherStationPaysAgain()
    {
        Station station(PosTerminal::restaurante);
        int opened = 0;
        BackOffice *office = &station.office;
        const QString talao = station.ticket->talao;
        // The counter is captured by reference, which holds because `close` runs to its end inside
        // this function. The first opening changes the ticket and pays the old 7.50; the second
        // gives nothing back, which ends the close there.
        station.host->onPayment = [&opened, office, talao](const ClassicPaymentInputs &) {
            if (++opened == 1) {
                // Another station adds a line while the operator is on the payment screen.
                BackOfficeModel::Line line{"4", "R4", "Artigo 4", "1", "2,50", {{"Valor_Linha_Total", "2,50"}}};
                office->model.ticket(talao)->lines.append(line);
                return paid(paymentOf("TK", "7.50"));
            }
            return paid(std::nullopt);
        };
        station.close(false);
        QCOMPARE(opened, 2);
        // The second screen opens with the reread total: 7.50 plus the new line of 2.50.
        QCOMPARE(station.host->payments.last().total, Money::whole(10));
        QCOMPARE(station.context.presenter.snacks(),
                 QStringList{"O talão foi alterado noutro posto. As parcelas indicadas foram limpas. Novo total: "
                             "10,00."});
        // The change is found before the tenders are cleared, so the payment meant for the old
        // total never reaches the server.
        QVERIFY(station.office.requestsFor("POS.Payment.Clear").isEmpty());
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
    }

    void discountOnThePaymentScreenIsNoChangeElsewhere()
    {
        Station station(PosTerminal::restaurante);
        const auto total = std::make_shared<Money>();
        station.host->onPayment = [total](const ClassicPaymentInputs &inputs) { return discountThenPay(inputs, total); };
        station.close(false);
        // 7.50 less 10 % is 6.75.
        QCOMPARE(*total, Money::fromCents(675));
        // The discount changes the ticket between the first reading and the reread, just as
        // another station would. A single opening shows that the snapshot was taken anew after it;
        // otherwise the operator would be asked to pay twice.
        QCOMPARE(station.host->payments.size(), 1);
        QVERIFY2(!station.state->message(), qPrintable(station.status()));
        QCOMPARE(station.office.requestsFor("POS.Discount").size(), 1);
        QCOMPARE(station.office.requestsFor("POS.Payment.Add").first().value("Amount"), std::optional<QString>("6.75"));
        QCOMPARE(station.office.requestsFor("POS.Close").size(), 1);
    }

    void quickCloseChangedElsewhereOpensThePaymentScreen()
    {
        Station station;
        BackOffice *office = &station.office;
        const QString talao = station.ticket->talao;
        // The first read of the ticket is the reading before payment; the line arrives before the reread.
        int reads = 0;
        CloseTill *till = &station.till;
        station.office.answerWith("POS.Get", [office, till, talao, &reads](const BackOfficeRequest &request) {
            // The query is tested first, so only reads of table 0 are counted and the reads by
            // talao in between are not. At the second one the line is added before the answer is
            // made, so the reread already contains it.
            if (request.query == std::optional<QString>("-0") && ++reads == 2) {
                BackOfficeModel::Line line{"4", "R4", "Artigo 4", "1", "2,50", {{"Valor_Linha_Total", "2,50"}}};
                office->model.ticket(talao)->lines.append(line);
            }
            // Every read is still answered by the till itself; the handler only slips the line in
            // ahead of it.
            return till->read(request);
        });
        station.close(/*quick*/ true);
        QCOMPARE(station.host->payments.size(), 1); // the repeated run is not quick
        QVERIFY(station.office.requestsFor("POS.Close").isEmpty());
    }

    void readsAfterTheClose_data()
    {
        // How many fiscal reads come back blank before one has the identity: 0 for none, 2 for an
        // answer at the third read, -1 for an answer that never comes.
        QTest::addColumn<int>("blankFiscalReads");
        QTest::addColumn<bool>("keepClosedTicket");
        QTest::addColumn<int>("fiscalRequests");
        QTest::addColumn<QString>("failure");
        QTest::newRow("document number in the first reply") << 0 << false << 1 << "";
        QTest::newRow("a final reply at the third read") << 2 << false << 3 << "";
        // The retries are bounded: after the sixth blank reply the close gives up with a failure.
        QTest::newRow("six replies without a fiscal identity")
            << -1 << false << 6 << ClassicTicketClose::noFiscalIdentity;
        // The fiscal identity is there at the first read, but the table keeps showing the closed
        // ticket, and that alone is enough to fail.
        QTest::newRow("the closed ticket still on the table")
            << 0 << true << 1 << ClassicCloseReads::pendingConfirmation;
    }
    void readsAfterTheClose()
    {
        QFETCH(int, blankFiscalReads);
        QFETCH(bool, keepClosedTicket);
        QFETCH(int, fiscalRequests);
        QFETCH(QString, failure);
        Station station;
        station.till.blankFiscalReads = blankFiscalReads;
        station.till.keepClosedTicket = keepClosedTicket;
        const QString talao = station.ticket->talao;
        station.close(true);

        const QStringList sent = trace(station.office);
        QCOMPARE(sent.count("POS.Get|2.0|" + talao), fiscalRequests);
        if (keepClosedTicket) {
            const qsizetype close = sent.indexOf("POS.Close");
            // Counted from the close on, because the two readings before it send the same request.
            // The confirmation asks three times before it gives up.
            QCOMPARE(sent.mid(close).count("POS.Get|00.1|-0"), 3);
        }
        if (failure.isEmpty()) {
            QVERIFY2(!station.state->message(), qPrintable(station.status()));
            QCOMPARE(station.host->previews.size(), 1);
            return;
        }
        QCOMPARE(station.status(), station.shownFor(failure));
        QVERIFY(station.host->previews.isEmpty());
        QVERIFY(!station.office.model.documents.isEmpty()); // issued all the same
        // A failed read after the close must not send the close again, as the document exists
        // already and a repeat could issue a second one.
        QCOMPARE(sent.count("POS.Close"), 1);
    }

    void partialCloseGoesThroughTheStore()
    {
        Station station(PosTerminal::restaurante);
        const QString talao = station.ticket->talao;
        // Two of the three lines at 2.50 each, so the part to pay is 5.00.
        station.payWith(paymentOf("TK", "5.00", {{"N", "Dinheiro", Money::parse(u"5.00")}},
                                  {partialLine(*station.ticket, "1"), partialLine(*station.ticket, "3")}));
        station.close(false);

        QVERIFY2(!station.state->message(), qPrintable(station.status()));
        const QStringList sent = trace(station.office);
        const qsizetype close = sent.indexOf("POS.PartialClose");
        QVERIFY(close > 0);
        // The partial close carries its lines and its payment in one request, so nothing of the
        // ordinary tender sequence may appear.
        QVERIFY(!sent.contains("POS.Payment.Clear") && !sent.contains("POS.Payment.Add") && !sent.contains("POS.Close"));
        // The paid lines are issued under a talao of their own, and the reads after the close have
        // to ask for that one and not for the ticket left on the table.
        const QString issued = station.office.model.documents.first().talao;
        QVERIFY(issued != talao);
        // The issued ticket's fiscal fields and tax summary, no table confirmation, then the ticket read again.
        QCOMPARE(sent.mid(close + 1, 2), (QStringList{"POS.Get|2.0|" + issued, "Pos.IVA"}));
        // The slice skips the close and the two reads after it. One read of the table is left, the
        // one that refreshes the panel; a second would mean the confirmation of an ordinary close
        // was run as well.
        QCOMPARE(sent.mid(close + 3).count("POS.Get|00.1|-0"), 1);
        const BackOfficeRequest request = station.office.requestsFor("POS.PartialClose").first();
        QCOMPARE(request.values("Numero_Linha"), (QStringList{"1", "3"}));
        QCOMPARE(request.values("Payment_Type").last(), QStringLiteral("N"));
        // The attempt is settled; the line left open stays on the table.
        QVERIFY(station.context.secureStore.values.isEmpty());
        QCOMPARE(station.state->ticket().talao(), talao);
        QCOMPARE(station.state->ticket().lines().size(), 1);
        QCOMPARE(station.host->previews.size(), 1);
        QCOMPARE(station.host->previews.first().items().size(), 2);
        QCOMPARE(station.host->previews.first().total(), QStringLiteral("5,00"));
    }

    void lostPartialReplyIsRepeatedAsTheSameRequest()
    {
        Station station(PosTerminal::restaurante);
        // The request goes out but is not applied and its reply is lost. From this side that looks
        // the same as a close that was applied, so the outcome has to be treated as uncertain.
        station.till.partialOutcome = PartialOutcome::lostBeforeApply;
        station.payWith(paymentOf("TK", "2.50", {}, {partialLine(*station.ticket, "2")}));
        station.close(false);
        QCOMPARE(station.status(), station.shownFor(PosCloseAttemptStore::uncertainMessage()));
        // The attempt stays in the store as long as its outcome is unknown; the repeat below is
        // made from it.
        QCOMPARE(station.context.secureStore.values.size(), 1);

        station.till.partialOutcome = PartialOutcome::applied;
        station.close(false);
        const auto sent = station.office.requestsFor("POS.PartialClose");
        QCOMPARE(sent.size(), 2);
        // Id and body have to be the same to the letter, so that the repeat is the first attempt
        // over again and not a new partial close of the same line.
        QCOMPARE(sent.at(1).comId, sent.at(0).comId);
        QCOMPARE(sent.at(1).body, sent.at(0).body);
        QCOMPARE(station.office.model.documents.size(), 1);
        QCOMPARE(station.host->previews.size(), 1);
        QVERIFY(station.context.secureStore.values.isEmpty());
    }

    // ---- The entry-only finish.

    void entryOnlyFinish_data()
    {
        // The enum travels as an int and is turned back in the test.
        QTest::addColumn<int>("terminal");
        QTest::addColumn<QString>("operation"); // the operation the commit reply confirms
        QTest::addColumn<QString>("title");
        QTest::newRow("restaurante2: committed") << int(PosTerminal::restaurante2) << "Commit" << "Mesa 0 · Entrada registada";
        QTest::newRow("varejo: committed") << int(PosTerminal::varejo) << "Commit" << "Comanda 7 · Entrada registada";
        // An empty title marks the row in which no review may open; the test takes both the length
        // of its wait and its branch from it.
        QTest::newRow("a reply still in the read operation") << int(PosTerminal::restaurante2) << "Read" << "";
    }
    void entryOnlyFinish()
    {
        QFETCH(int, terminal);
        QFETCH(QString, operation);
        QFETCH(QString, title);
        const auto kind = PosTerminal(terminal);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        EntryTill entry(office);
        entry.lines = {{{"Numero_Linha", "1"}, {"Numero_Linha_Documento", "101"}, {"Referencia", "A1"}, {"Descricao", "Água"}, {"Quantidade", "2"},
                        {"Valor", "1,00"}, {"Valor_Linha_Total", "2,00"}}};
        // Changes only the reply to the commit; the read that fills the panel has to arrive
        // intact. In the committed rows the text is replaced by itself, so the reply stays as it
        // was.
        entry.spoil = [operation](const BackOfficeRequest &request, const QString &reply) {
            if (request.query != std::optional<QString>("Commit"))
                return reply;
            QString out = reply;
            return out.replace("<Entry_Operation>Commit<", "<Entry_Operation>" + operation + "<");
        };
        entry.install();
        auto host = std::make_shared<ScriptedHost>();
        _ClassicWorkspaceState state(sessionAt(office), kind, host);
        syncAwait(state.initState());
        // This terminal works on command cards instead of tables, so it needs a code before the
        // ticket can be read. The 7 returns in the title of the review.
        if (kind == PosTerminal::varejo)
            state.queue()._adoptCommandCode(QStringLiteral("7"));
        // Run through `_run` so that a failed read ends up as the state's message, which the next
        // check prints.
        syncAwait(state._run([s = &state] { return s->ticket()._ticket(); }));
        QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));
        QCOMPARE(state.ticket().lines().size(), 1);

        // The review opens over the workspace; its one key closes it.
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        // Started but not awaited: the close goes on only when the review is dismissed, and the
        // click for that comes from this function. Waiting here would never end.
        auto closing = state.closing()._close(QString(), false);
        const auto reviewShown = [&] {
            return context.navigator->top() && context.navigator->top()->objectName() == u"entry-review";
        };
        // The row without a review has to sit out the whole wait, so it gets 300 ms. The others
        // return as soon as the review is up and may take 10 s on a slow machine.
        const bool reviewed = waitUntil(reviewShown, title.isEmpty() ? std::chrono::milliseconds(300) : 10s);
        if (reviewed) {
            QWidget *review = context.navigator->top();
            QCOMPARE(review->findChild<QLabel *>("entry-review-title")->text(), title);
            QCOMPARE(review->findChild<QLabel *>("entry-line-description")->text(), QStringLiteral("Água"));
            QCOMPARE(review->findChild<QLabel *>("entry-line-quantity")->text(), QStringLiteral("2"));
            // The header band and the brand on it in the classic grey.
            auto *band = review->findChild<QWidget *>("entry-review-header");
            // The colour is read from the rendered widget, near the right edge and the top, away
            // from the contents of the band.
            const QImage bandPicture = band->grab().toImage();
            QCOMPARE(QColor(bandPicture.pixel(band->width() - 2, 1)), QColor(0xFFB7BAC7));
            auto *brand = review->findChild<QWidget *>("entry-review-brand");
            QCOMPARE(QColor(brand->grab().toImage().pixel(1, 1)), QColor(0xFFB7BAC7));
            auto *again = review->findChild<ClassicButton *>("entry-review-new");
            QCOMPARE(again->label(), QStringLiteral("Nova entrada"));
            // Dismisses the review and so lets the suspended close continue.
            QTest::mouseClick(again, Qt::LeftButton);
        }
        // Runs the rest of the close. The state checked below is settled only after this.
        syncAwait(std::move(closing));

        const QStringList sent = edits(office);
        QVERIFY(sent.contains("Commit"));
        if (title.isEmpty()) {
            QVERIFY(!reviewed);
            // An unconfirmed commit is told to the operator, and the entry stays: the line, the
            // table where there is one, and no jump to the choice of a table. Clearing it would
            // lose an entry the server never confirmed.
            QCOMPARE(state.message().value_or(QString()),
                     state._text().message(PosException(ClassicEntryFinish::entryNotRegistered)));
            QCOMPARE(state.ticket().lines().size(), 1);
            QVERIFY(!state.mesa().isEmpty() || kind == PosTerminal::varejo);
            QVERIFY(host->calls.filter("selectTable").isEmpty());
            return;
        }
        QVERIFY(reviewed);
        QVERIFY(state.ticket().lines().isEmpty());
        QVERIFY(state.mesa().isEmpty());
        // The next table is chosen where tables are chosen; a command card takes the next code typed.
        QCOMPARE(host->calls.filter("selectTable").size(), kind == PosTerminal::varejo ? 0 : 1);
    }

    // The commit decides on the kind of failure the temporary-entry service gives: a reply that confirms another
    // request than the commit is an entry not registered; any other failure of the service reaches the operator as
    // the service words it.
    void commitFailures_data()
    {
        QTest::addColumn<QString>("from"); // the commit reply's text changed from this
        QTest::addColumn<QString>("to");   // to this
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failure");
        const QString notRegistered = ClassicEntryFinish::entryNotRegistered;
        const int unconfirmed = int(PosFailure::unconfirmed);
        QTest::newRow("confirms a read") << "<Entry_Operation>Commit<" << "<Entry_Operation>Read<" << notRegistered
                                         << unconfirmed;
        // Puts a 9 in front of the id, so the reply names a request other than the one sent.
        QTest::newRow("confirms another ComId") << "<ComId>" << "<ComId>9" << notRegistered << unconfirmed;
        // "00" and "0" are the same number but not the same table: the comparison goes by the
        // text.
        QTest::newRow("confirms another table") << "<Table>0<" << "<Table>00<" << notRegistered << unconfirmed;
        QTest::newRow("confirms without OK") << "<Status>OK<" << "<Status>NOK<" << notRegistered << unconfirmed;
        // Also unconfirmed, but worded by the service: with two confirmations it cannot be told
        // which one answers the commit.
        QTest::newRow("two confirmations") << "</PosEntry>" << "</PosEntry><PosEntry/>"
                                           << "O servidor não confirmou o contrato POS.Entry." << unconfirmed;
        QTest::newRow("a fault") << "<PosEntry>" << "<soap:Fault xmlns:soap=\"s\"/><PosEntry>"
                                 << "O Soap_Mob devolveu um erro na entrada." << int(PosFailure::fault);
        // The empty replacement removes the whole element, so the reply confirms the commit but
        // carries a line that cannot be read. That is a malformed reply and not an unconfirmed
        // one.
        QTest::newRow("a line without its document number")
            << "<Numero_Linha_Documento>101</Numero_Linha_Documento>" << ""
            << "Resposta POS.Entry contém uma linha inválida." << int(PosFailure::malformed);
    }
    void commitFailures()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(int, failure);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        EntryTill entry(office);
        entry.lines = {{{"Numero_Linha", "1"}, {"Numero_Linha_Documento", "101"}, {"Referencia", "A1"},
                        {"Descricao", "Água"}, {"Quantidade", "2"}, {"Valor", "1,00"}, {"Valor_Linha_Total", "2,00"}}};
        entry.spoil = [from, to](const BackOfficeRequest &request, const QString &reply) {
            QString out = reply;
            // Replaces the text wherever it occurs in the commit reply and leaves replies to other
            // queries alone.
            return request.query == std::optional<QString>("Commit") ? out.replace(from, to) : out;
        };
        entry.install();
        _ClassicWorkspaceState state(sessionAt(office), PosTerminal::restaurante2, std::make_shared<ScriptedHost>());
        syncAwait(state.initState());
        syncAwait(state._run([s = &state] { return s->ticket()._ticket(); }));
        QVERIFY2(!state.message(), qPrintable(state.message().value_or(QString())));

        try {
            // Called directly and not through `_close`, which would turn the error into a message;
            // here the exception itself arrives, with its kind.
            syncAwait(state.closing()._commitTemporaryEntry());
            QFAIL("the commit was taken as registered");
        } catch (const PosError &error) {
            QCOMPARE(error.message(), message);
            // Two rows can be unconfirmed and still differ in their text, so message and kind are
            // both compared.
            QCOMPARE(int(error.failure()), failure);
        }
        QVERIFY(edits(office).contains("Commit"));
        QCOMPARE(state.ticket().lines().size(), 1); // the entry stays on the panel
    }

    void quickDoesNothingOnEntryOnly()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        EntryTill entry(office);
        entry.install();
        _ClassicWorkspaceState state(sessionAt(office), PosTerminal::restaurante2, std::make_shared<ScriptedHost>());
        syncAwait(state.initState());
        // From here on the list holds only what the close sends, so an empty list proves that a
        // quick close does nothing on this terminal.
        office.clearRequests();
        syncAwait(state.closing()._close(QString(), true));
        QVERIFY(office.requests().isEmpty());
    }

private:
    // The queries of the entry requests in the order they were sent. A request without a query
    // gives an empty string, so the list keeps one item for each request.
    static QStringList edits(const BackOffice &office)
    {
        QStringList out;
        for (const auto &request : office.requestsFor("POS.Entry"))
            out << request.query.value_or(QString());
        return out;
    }
};

// The tests create and render widgets, and this macro supplies the application object they need.
// The include after it brings in the generated code for a `Q_OBJECT` class declared in a source
// file, which would not link without it.
QTEST_MAIN(TstClassicTicketClose)
#include "tst_classic_ticket_close.moc"
