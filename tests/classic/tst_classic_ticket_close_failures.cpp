// The ways a close of the classic front fails, each from a scripted reply of the back office, with what the
// operator is shown (the program's own texts, as the installed translations give them) and what reached the server:
// the close's reply lost or blank, Pos.Vat refused or silent, the customer rules, the table preview, the join of
// tables from the payment screen, and a ticket whose amounts do not read.

#include "money_printing.h"
#include "close_fixture.h"
#include "pos_translation_assets.h"
#include "shared_functions.h"
#include "sync_await.h"

#include <QTest>

using namespace WorkspaceFixture;
using namespace CloseFixture;
using namespace std::chrono_literals;

namespace {

QCoro::Task<std::optional<ClassicPaymentRequest>> paid(std::optional<ClassicPaymentRequest> request)
{
    co_return request;
}

const QString generic = QStringLiteral("Não foi possível concluir a operação. Tente novamente.");
const QString selectTicket = QStringLiteral("Selecione um talão com artigos.");
const QString validTaxId = QStringLiteral("123456789");

// A station of the scripted till with an open ticket of three lines of 2,50 on table 0.
struct Station
{
    TestContext context;
    BackOffice office;
    CloseTill till{office};
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    std::unique_ptr<_ClassicWorkspaceState> state;
    BackOfficeModel::Ticket *ticket = nullptr;
    QString talao;

    explicit Station(PosTerminal terminal = PosTerminal::restaurante, const QString &companyType = QStringLiteral("tk"))
    {
        till.till.config[0].second = companyType;
        till.install();
        ticket = &till.seat("0", 3);
        talao = ticket->talao;
    }

    // Opens the workspace (after the test changed the script).
    void open()
    {
        state = std::make_unique<_ClassicWorkspaceState>(sessionAt(office), PosTerminal::restaurante, host);
        syncAwait(state->initState());
        office.clearRequests();
        context.presenter.shown.clear();
    }

    void payWith(const ClassicPaymentRequest &request)
    {
        host->onPayment = [request](const ClassicPaymentInputs &) { return paid(request); };
    }

    void close(bool quick) { syncAwait(state->closing()._close(QString(), quick)); }

    QString status() const { return state->message().value_or(QString()); }
    int sent(const QString &action) const { return int(office.requestsFor(action).size()); }
    // The requests that change something on the server, in order (the reads left out).
    QStringList closeRequests() const
    {
        QStringList out;
        for (const QString &action : actions(office))
            if (action != u"POS.Get" && action != u"POS.Lines" && action != u"Pos.IVA")
                out << action;
        return out;
    }
};

} // namespace

class TstClassicTicketCloseFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestContext context;
        syncAwait(PosTranslationAssets::load()); // the program's own texts, as installed
    }

    // ---- The close's reply.

    void lostOrBlankCloseReply_data()
    {
        QTest::addColumn<QString>("reply");  // "cut": the connection closes before the reply's end
        QTest::addColumn<bool>("applied");   // whether the server issued the document all the same
        QTest::newRow("reply cut off, the document issued") << "cut" << true;
        QTest::newRow("reply cut off, nothing issued") << "cut" << false;
        QTest::newRow("blank reply, the document issued") << "" << true;
        QTest::newRow("blank reply, nothing issued") << "" << false;
        QTest::newRow("blanks only, nothing issued") << "  \r\n " << false;
    }
    void lostOrBlankCloseReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, applied);
        Station station;
        CloseTill *till = &station.till;
        station.office.answerWith("POS.Close", [till, reply, applied](const BackOfficeRequest &request) {
            if (applied)
                till->fullClose(request);
            if (reply == u"cut")
                return BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(4000);
            return BackOfficeReply::text(reply);
        });
        station.open();
        station.close(/*quick*/ true);

        // The ticket, read again, tells: closed, its document (read by the ticket's number) is shown with a line
        // saying its answer was lost; still open, the operator is told that nothing was issued.
        QCOMPARE(station.sent("POS.Close"), 1);
        QCOMPARE(station.ticket->payments.size(), 1);
        if (applied) {
            QVERIFY2(!station.state->message(), qPrintable(station.status()));
            QCOMPARE(station.host->previews.size(), 1);
            QCOMPARE(station.host->previews.first().documentNumber(),
                     std::optional<QString>(station.office.model.documents.first().numero));
            QCOMPARE(station.host->previewNotices.first(),
                     station.state->_text().literal(ClassicTicketClose::issuedAnswerLost));
            QCOMPARE(station.host->previews.first().items().size(), 3);
            QVERIFY(station.state->ticket().lines().isEmpty());
        } else {
            QCOMPARE(station.status(), ClassicTicketClose::lostStillOpen);
            QVERIFY(!station.status().contains(QStringLiteral("ente novamente")));
            QVERIFY(station.host->previews.isEmpty());
            QCOMPARE(station.state->ticket().lines().size(), 3);
        }
        station.host->previews.clear();

        // The next close, with the server answering again.
        station.office.answerWith("POS.Close",
                                  [till](const BackOfficeRequest &request) { return till->fullClose(request); });
        station.office.clearRequests();
        station.context.presenter.shown.clear();
        station.close(/*quick*/ true);

        QCOMPARE(station.office.model.documents.size(), 1);
        QCOMPARE(station.ticket->payments.size(), 1); // one set of tenders on the ticket, whatever happened
        QCOMPARE(station.ticket->payments.first().amount, QStringLiteral("7.50"));
        if (applied) {
            // The server closed the ticket: nothing is closed a second time.
            QCOMPARE(station.closeRequests(), QStringList());
            QCOMPARE(station.context.presenter.alerts(), QStringList{selectTicket});
            QVERIFY(station.host->previews.isEmpty());
        } else {
            QCOMPARE(station.closeRequests(), (QStringList{"POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
            QVERIFY2(!station.state->message(), qPrintable(station.status()));
            QCOMPARE(station.host->previews.size(), 1);
        }
    }

    // ---- The tax id on the ticket.

    void posVatFails_data()
    {
        QTest::addColumn<QString>("reply"); // "stall": never answers; "fault": a SOAP fault; "cut": cut off
        QTest::addColumn<QString>("shown");
        // A refusal holds the server's markup, which the operator is never shown.
        QTest::newRow("refused") << "<Status>NOK</Status>" << generic;
        QTest::newRow("refused with a fault") << "fault" << generic;
        QTest::newRow("blank") << "" << "Pos.Vat retornou erro: sem resposta";
        QTest::newRow("no reply") << "cut" << "Pos.Vat retornou erro: sem resposta";
        QTest::newRow("no reply within 15 s") << "stall" << "Pos.Vat retornou erro: sem resposta";
    }
    void posVatFails()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        Station station;
        if (reply == u"stall")
            station.office.answer("Pos.Vat", BackOfficeReply::stalled());
        else if (reply == u"fault")
            station.office.answer("Pos.Vat", BackOfficeReply::fault("Contribuinte inválido").withStatus(500));
        else if (reply == u"cut")
            station.office.answer("Pos.Vat", BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(4000));
        else if (reply.isEmpty())
            station.office.answer("Pos.Vat", BackOfficeReply::text(reply));
        else
            station.office.answer("Pos.Vat", BackOfficeReply::mobResult(reply));
        station.open();
        ClassicPaymentRequest request = paymentOf("TK", "7.50");
        request.taxId = validTaxId;
        station.payWith(request);
        const auto started = std::chrono::steady_clock::now();
        station.close(false);

        QCOMPARE(station.status(), shown);
        QCOMPARE(station.closeRequests(), QStringList{"Pos.Vat"});
        QCOMPARE(station.state->ticket().lines().size(), 3);
        if (reply == u"stall") {
            // The close's own limit ended it, not the transport's (Qt's coarse timers may end a wait of 15 s up to
            // 5 % early).
            const auto waited = std::chrono::steady_clock::now() - started;
            QVERIFY(waited > ClassicTicketClose::posVatLimit * 0.9 && waited < SharedFunctions::defaultTimeout);
        }
    }

    // ---- Customer rules, before anything is sent, and the customer the server did not take.

    void customerRefusals_data()
    {
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("entityCode");
        QTest::addColumn<QString>("vatWrites"); // what the server's Pos.Vat writes on the ticket: "both", "vat", "none"
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("invoice with an invalid tax id")
            << "FT" << "999999990" << "" << "both" << "O documento requer contribuinte válido." << QStringList();
        QTest::newRow("invoice-receipt without a customer")
            << "RC" << validTaxId << "" << "both" << "Fatura/Recibo requer cliente associado." << QStringList();
        QTest::newRow("credit note DB without a customer")
            << "DB" << validTaxId << "" << "both" << "Nota de crédito requer cliente associado." << QStringList();
        QTest::newRow("credit note NC without a customer")
            << "NC" << validTaxId << "" << "both" << "Fatura/Recibo requer cliente associado." << QStringList();
        QTest::newRow("the server did not put the customer on the ticket")
            << "TK" << validTaxId << "12" << "none"
            << "O servidor não confirmou a entidade no talão; o fecho foi impedido." << QStringList{"Pos.Vat"};
        QTest::newRow("the server did not put the tax id on the ticket")
            << "TK" << validTaxId << "" << "none"
            << "O servidor não confirmou o NIF no talão; o fecho foi impedido." << QStringList{"Pos.Vat"};
    }
    void customerRefusals()
    {
        QFETCH(QString, documentType);
        QFETCH(QString, taxId);
        QFETCH(QString, entityCode);
        QFETCH(QString, vatWrites);
        QFETCH(QString, shown);
        QFETCH(QStringList, requests);
        Station station;
        if (vatWrites == u"none")
            station.office.answer("Pos.Vat", CloseTill::ok());
        station.open();
        ClassicPaymentRequest request = paymentOf(documentType, "7.50");
        request.taxId = taxId;
        request.entityCode = entityCode; // the customer chosen on the payment screen, sent with the tax id
        station.payWith(request);
        station.close(false);

        QCOMPARE(station.status(), shown);
        QCOMPARE(station.closeRequests(), requests);
        QCOMPARE(station.state->ticket().lines().size(), 3);
        QVERIFY(station.host->previews.isEmpty());
    }

    // ---- The table preview.

    void tablePreviewOfAPartialCloseIsRefused()
    {
        Station station(PosTerminal::restaurante, QStringLiteral("vb"));
        station.open();
        station.payWith(paymentOf("VM", "2.50", {}, {partialLine(*station.ticket, "2")}));
        station.close(false);
        QCOMPARE(station.status(), QStringLiteral("A visualização de mesa requer o talão completo."));
        QCOMPARE(station.closeRequests(), QStringList());
        QVERIFY(station.context.secureStore.values.isEmpty());
    }

    void tablePreviewWhoseCopyIsNotConfirmed()
    {
        Station station(PosTerminal::restaurante, QStringLiteral("vb"));
        // The server issues the preview document but opens no copy of the ticket on the table.
        CloseTill *till = &station.till;
        BackOffice *office = &station.office;
        station.office.answerWith("POS.Close", [till, office](const BackOfficeRequest &request) {
            const qsizetype before = office->model.tickets.size();
            const BackOfficeReply reply = till->fullClose(request);
            while (office->model.tickets.size() > before)
                office->model.tickets.removeLast();
            return reply;
        });
        station.open();
        station.payWith(paymentOf("VM", "7.50"));
        station.close(false);

        QCOMPARE(station.status(), QStringLiteral("A visualização foi emitida, mas não foi possível confirmar a "
                                                  "cópia aberta na mesa. Consulte o histórico antes de repetir."));
        QCOMPARE(station.office.model.documents.size(), 1);
        QCOMPARE(station.office.model.documents.first().tipo, QStringLiteral("VB"));
        QVERIFY(station.host->previews.isEmpty());
        QCOMPARE(station.closeRequests(), QStringList{"POS.Close"});
    }

    // ---- The join of tables from the payment screen.

    void joinOfTables_data()
    {
        QTest::addColumn<QString>("server"); // "joins", "refuses", "moves": joins into a new ticket of the table
        QTest::addColumn<QString>("shown");  // on the payment screen; "" when the join went through
        QTest::newRow("joined") << "joins" << "";
        QTest::newRow("refused") << "refuses" << generic;
        QTest::newRow("the ticket changed with the join") << "moves" << generic;
    }
    void joinOfTables()
    {
        QFETCH(QString, server);
        QFETCH(QString, shown);
        Station station;
        BackOfficeModel::Ticket &other = station.till.seat("5", 2);
        const QString otherTalao = other.talao;
        BackOffice *office = &station.office;
        const QString talao = station.talao;
        station.office.answerWith("POS.JoinTables", [office, server, talao](const BackOfficeRequest &request) {
            if (server == u"refuses")
                return BackOfficeReply::mobResult(QStringLiteral("<Status>ERRO</Status>"));
            const QString destination = request.value("DestinationTicket").value_or(QString());
            BackOfficeModel::Ticket *into = office->model.ticket(destination);
            for (const QString &source : request.value("SourceTickets").value_or(QString()).split(u',')) {
                BackOfficeModel::Ticket *from = office->model.ticket(source);
                for (auto line : from->lines) {
                    line.numeroLinha = QString::number(into->lines.size() + 1);
                    into->lines.append(line);
                }
                from->closed = true;
            }
            if (server == u"moves") {
                BackOfficeModel::Ticket moved = *into;
                into->closed = true;
                moved.talao = QStringLiteral("8800");
                office->model.tickets.append(moved);
            }
            return BackOfficeReply::mobResult(
                QStringLiteral("<OK>Ok</OK><Talao_Destino>%1</Talao_Destino>").arg(destination));
        });
        station.open();

        // The operator joins table 5's ticket, then pays what the payment screen then shows.
        const auto failure = std::make_shared<QString>();
        const auto joinedTotal = std::make_shared<Money>();
        station.host->onPayment = [otherTalao, failure, joinedTotal,
                                   text = station.state->_text()](const ClassicPaymentInputs &inputs) {
            return joinThenPay(inputs, otherTalao, failure, joinedTotal, text);
        };
        station.close(false);

        QCOMPARE(*failure, shown);
        QCOMPARE(station.sent("POS.JoinTables"), 1);
        const BackOfficeRequest join = station.office.requestsFor("POS.JoinTables").first();
        QCOMPARE(join.value("DestinationTicket"), std::optional<QString>(talao));
        QCOMPARE(join.value("SourceTickets"), std::optional<QString>(otherTalao));
        if (server == u"joins") {
            QCOMPARE(*joinedTotal, Money::fromCents(1250));
            // The join is no change at another station: one payment screen, one close of all five lines.
            QCOMPARE(station.host->payments.size(), 1);
            QVERIFY(station.context.presenter.snacks().isEmpty());
            QCOMPARE(station.sent("POS.Close"), 1);
            QCOMPARE(station.office.requestsFor("POS.Payment.Add").first().value("Amount"),
                     std::optional<QString>("12.50"));
            QCOMPARE(station.host->previews.size(), 1);
            QCOMPARE(station.host->previews.first().items().size(), 5);
            return;
        }
        // The operator left the payment screen after the failure: nothing closed.
        QCOMPARE(station.sent("POS.Close"), 0);
        QCOMPARE(station.sent("POS.Payment.Add"), 0);
        QVERIFY(station.host->previews.isEmpty());
    }

    // ---- Amounts that do not read.

    void unreadableAmountIsNeverClosed_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("quick");
        QTest::newRow("line total beyond any amount, Quick") << "Valor_Linha_Total" << "1e308" << true;
        QTest::newRow("line total beyond any amount, Close") << "Valor_Linha_Total" << "1e308" << false;
        QTest::newRow("unit price that is no number") << "Valor" << "NaN" << true;
        QTest::newRow("quantity that overflows") << "Quantidade" << "1e999" << true;
        QTest::newRow("line total in letters") << "Valor_Linha_Total" << "dois" << true;
    }
    void unreadableAmountIsNeverClosed()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, quick);
        Station station;
        BackOfficeModel::Line &line = station.ticket->lines[1];
        if (field == u"Valor")
            line.valor = value;
        else if (field == u"Quantidade")
            line.quantidade = value;
        else
            line.extra.insert(field, value);
        station.open();
        station.payWith(paymentOf("TK", "7.50"));
        station.close(quick);

        QCOMPARE(station.status(),
                 QStringLiteral("A linha 2 do talão tem um valor ilegível (%1); o talão não pode ser fechado.")
                     .arg(value));
        QCOMPARE(station.closeRequests(), QStringList());
        QVERIFY(station.host->payments.isEmpty()); // refused before the payment screen
        QVERIFY(station.host->previews.isEmpty());
        QVERIFY(station.office.model.documents.isEmpty());
        QVERIFY(station.ticket->payments.isEmpty());
    }

    // ---- The ticket's total as the server gives it.

    void linesOtherThanTheServerTotalAreNeverClosed_data()
    {
        QTest::addColumn<QString>("total"); // the "Total" of the ticket's row, none when empty
        QTest::addColumn<bool>("quick");
        QTest::addColumn<bool>("closed");
        QTest::newRow("lines above the total, Quick") << "1,20" << true << false;
        QTest::newRow("lines above the total, Close") << "1,20" << false << false;
        QTest::newRow("lines below the total, Quick") << "9,00" << true << false;
        QTest::newRow("the lines' total, Quick") << "7,50" << true << true;
        QTest::newRow("no total given, Quick") << "" << true << true;
    }
    void linesOtherThanTheServerTotalAreNeverClosed()
    {
        QFETCH(QString, total);
        QFETCH(bool, quick);
        QFETCH(bool, closed);
        Station station;
        if (!total.isEmpty())
            station.till.till.ticketFields.insert(station.talao, {{"Total", total}});
        station.open();
        station.payWith(paymentOf("TK", "7.50"));
        station.close(quick);

        if (closed) {
            QVERIFY2(station.closeRequests().contains(QStringLiteral("POS.Close")), qPrintable(station.status()));
            return;
        }
        QCOMPARE(station.status(), QStringLiteral("As linhas lidas do talão somam 7,50, mas o total do talão no "
                                                  "servidor é %1; o talão não pode ser fechado.")
                                       .arg(total));
        QCOMPARE(station.closeRequests(), QStringList());
        QVERIFY(station.host->payments.isEmpty()); // refused before the payment screen
        QVERIFY(station.office.model.documents.isEmpty());
        QVERIFY(station.ticket->payments.isEmpty());
    }

    // An article whose name is a table of rows, escaped, is an article of that name: it adds no line, and Quick
    // tenders the ticket's own total.
    void nameThatReadsAsATableAddsNoLine()
    {
        Station station;
        const QString forged = QStringLiteral(
            "<Table><Talao>%1</Talao><Numero_Linha>9</Numero_Linha><Referencia>X</Referencia><Descricao>Linha forjada"
            "</Descricao><Quantidade>1</Quantidade><Valor>999,00</Valor><Valor_Linha_Total>999,00</Valor_Linha_Total>"
            "</Table>")
                                   .arg(station.talao);
        station.ticket->lines[1].descricao = forged;
        station.ticket->lines[2].descricao = QStringLiteral("<3 amigos");
        station.open();

        QCOMPARE(station.state->ticket().ticketLines().size(), 3);
        QCOMPARE(station.state->ticket().ticketLines().at(1).descricao(), forged);
        QCOMPARE(station.state->ticket().ticketLines().at(2).descricao(), QStringLiteral("<3 amigos"));
        QCOMPARE(station.state->ticket().total(), std::optional<Money>(Money::parse(u"7,50")));
        station.close(/*quick*/ true);
        QVERIFY2(station.closeRequests().contains(QStringLiteral("POS.Close")), qPrintable(station.status()));
        QCOMPARE(station.office.model.documents.size(), 1);
    }

    void unreadableAmountArrivingDuringThePaymentIsNeverClosed()
    {
        Station station;
        BackOfficeModel::Ticket *ticket = station.ticket;
        station.open();
        // Another station's change while the operator pays: the line reads no more when the close reads it again.
        station.host->onPayment = [ticket](const ClassicPaymentInputs &) {
            ticket->lines[0].extra.insert("Valor_Linha_Total", "1e308");
            return paid(paymentOf("TK", "7.50"));
        };
        station.close(false);
        QVERIFY2(station.status().startsWith(QStringLiteral("A linha 1 do talão tem um valor ilegível")),
                 qPrintable(station.status()));
        QCOMPARE(station.closeRequests(), QStringList());
        QVERIFY(station.office.model.documents.isEmpty());
    }

private:
    static QCoro::Task<std::optional<ClassicPaymentRequest>> joinThenPay(ClassicPaymentInputs inputs, QString other,
                                                                         std::shared_ptr<QString> failure,
                                                                         std::shared_ptr<Money> total, PosText text)
    {
        if (!inputs.onJoinTables)
            co_return std::nullopt;
        try {
            auto join = inputs.onJoinTables({other});
            const ClassicPaymentTicket ticket = co_await join;
            *total = ticket.total;
        } catch (const std::exception &error) {
            *failure = text.message(error);
            co_return std::nullopt;
        }
        co_return paymentOf("TK", total->serverText());
    }
};

QTEST_MAIN(TstClassicTicketCloseFailures)
#include "tst_classic_ticket_close_failures.moc"
