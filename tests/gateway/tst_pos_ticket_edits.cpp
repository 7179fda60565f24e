/*
 * Drives the PosService calls that edit, copy and join tickets or insert a line, plus the
 * configuration and product reads, against a BackOffice that gives scripted replies and records
 * what was sent. A test registers its answer first, opens a session at that office, waits for the
 * call through syncAwait, then checks the outcome and the recorded request. The outcome is either
 * the returned value or the exception with its exact message. Arguments refused by the service
 * leave no request behind, while a refusal caused by the reply leaves one.
 */
#include "back_office.h"
#include "pos_error.h"
#include "pos_job_fixture.h"
#include "pos_service.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using namespace PosJobFixture;
using Elements = QList<QPair<QString, QString>>;

namespace {
const QString copy = QStringLiteral("POS.Copy");
const QString discount = QStringLiteral("POS.Discount");
// Id the caller gives with an edit. The confirmation has to repeat it: the row that answers OTHER9
// is refused although its status and ticket are good.
const QString ownComId = QStringLiteral("OWN123");

// Rethrows the stored exception so that its message can be read after the catch block that caught
// it has ended. An error that is not a PosError passes on to the caller.
QString refusalMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PosError &e) {
        return e.message();
    }
    return {};
}
} // namespace

// Registers the struct with Qt's meta-type system, through which addColumn and QFETCH carry the
// pricing column of insertLine. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PosLinePricing)

class TstPosTicketEdits : public QObject
{
    Q_OBJECT
private slots:
    // The rows mostly change one field of a good reply. A confirmation needs the Status OK in
    // capitals, the caller's ComId and a fitting Talao. For ticket 0 the copy opens a new ticket,
    // so the reply must name a number other than zero, such as 57; for ticket 15 it must name 15
    // again, so 16 is refused.
    void editTicketConfirmation_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("reply"); // the job result, carried escaped in MobResult
        QTest::addColumn<QString>("refusal"); // empty: confirmed

        const QString copyRefused =
            QString::fromUtf8("Não foi possível confirmar POS.Copy. Atualize o talão antes de repetir.");
        QTest::newRow("copy into a new ticket") << copy << "0"
                                                << "<r><Status>OK</Status><ComId>OWN123</ComId><Talao>57</Talao></r>"
                                                << "";
        QTest::newRow("copy into a new ticket, ticket zero")
            << copy << "0" << "<r><Status>OK</Status><ComId>OWN123</ComId><Talao>0</Talao></r>" << copyRefused;
        QTest::newRow("copy into a new ticket, no ticket")
            << copy << "0" << "<r><Status>OK</Status><ComId>OWN123</ComId></r>" << copyRefused;
        QTest::newRow("copy into a new ticket, not a number")
            << copy << "0" << "<r><Status>OK</Status><ComId>OWN123</ComId><Talao>5x</Talao></r>" << copyRefused;
        QTest::newRow("confirmation of another request")
            << copy << "0" << "<r><Status>OK</Status><ComId>OTHER9</ComId><Talao>57</Talao></r>" << copyRefused;
        QTest::newRow("status in lower case")
            << copy << "0" << "<r><Status>ok</Status><ComId>OWN123</ComId><Talao>57</Talao></r>" << copyRefused;
        QTest::newRow("copy into an open ticket") << copy << "15"
                                                  << "<r><Status>OK</Status><ComId>OWN123</ComId><Talao>15</Talao></r>"
                                                  << "";
        QTest::newRow("discount of the ticket") << discount << "15"
                                                << "<r><Status>OK</Status><ComId>OWN123</ComId><Talao>15</Talao></r>"
                                                << "";
        QTest::newRow("discount confirmed for another ticket")
            << discount << "15" << "<r><Status>OK</Status><ComId>OWN123</ComId><Talao>16</Talao></r>"
            << QString::fromUtf8("Não foi possível confirmar POS.Discount. Atualize o talão antes de repetir.");
        // The server's own Error text is given in place of the general message, even though this
        // reply has no ComId or Talao to check.
        QTest::newRow("server error text") << discount << "15" << "<r><Status>NOK</Status><Error>Talao fechado</Error></r>"
                                           << "Talao fechado";
    }
    // Runs one row, whichever outcome it expects: the try block handles a confirmation and the
    // catch block a refusal.
    void editTicketConfirmation()
    {
        QFETCH(QString, action);
        QFETCH(QString, ticket);
        QFETCH(QString, reply);
        QFETCH(QString, refusal);
        TestContext context;
        BackOffice office;
        office.answer(action, BackOfficeReply::mobResult(reply));

        try {
            const auto fields = syncAwait(PosService::editTicket(action, ownComId, sessionAt(office), "4", ticket));
            // Reached only when editTicket returned, so a row that expects a refusal has to fail
            // here.
            QVERIFY2(refusal.isEmpty(), "confirmed");
            QCOMPARE(fields.value("ComId"), ownComId);
        } catch (const FormatException &e) {
            // A row that expects a confirmation has an empty refusal, so an exception fails this
            // comparison and the log shows its message.
            QCOMPARE(e.message(), refusal);
        }
        // One request whatever the outcome: an edit without confirmation is not sent again,
        // because the server may already have carried it out.
        QCOMPARE(office.requests().size(), 1);
    }

    // Two failures without a usable result are told apart: a fault passes its own text to the
    // caller, while a blank reply with status 500 gives the general "could not confirm" message.
    void editTicketFaultAndSilence()
    {
        TestContext context;
        BackOffice office;
        // The two answers are used up in the order they are queued, so the first call below meets
        // the fault and the second the blank reply.
        office.answerOnce("POS.Copy", BackOfficeReply::fault("Documento inexistente"));
        office.answerOnce("POS.Copy", BackOfficeReply::text("").withStatus(500));
        const auto session = sessionAt(office);

        // Kept outside the try block so that the message can be compared after the handler has
        // ended.
        std::exception_ptr fault;
        try {
            syncAwait(PosService::editTicket(copy, ownComId, session, "4", "0"));
        } catch (const FormatException &) {
            fault = std::current_exception();
        }
        QCOMPARE(refusalMessage(fault), QString("Documento inexistente"));

        std::exception_ptr silence;
        try {
            syncAwait(PosService::editTicket(copy, ownComId, session, "4", "0"));
        } catch (const FormatException &) {
            silence = std::current_exception();
        }
        QCOMPARE(refusalMessage(silence),
                 QString::fromUtf8("Não foi possível confirmar POS.Copy. Atualize o talão antes de repetir."));
    }

    // Checks how a percentage discount is written into the request. The ticket travels as the
    // query and the table as an element of its own.
    void discountRequest()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Discount",
                      BackOfficeReply::mobResult("<r><Status>OK</Status><ComId>OWN123</ComId><Talao>15</Talao></r>"));

        // Table "007" is sent as "7". The percentage 10 goes out with five decimals as "10.00000",
        // and the amount, which is not given here, as "0.00".
        syncAwait(PosService::editTicket(discount, ownComId, sessionAt(office), "007", "15",
                                      {.documentType = {}, .series = {}, .number = {}, .percent = 10}));
        const auto &request = office.requests().first();
        QVERIFY(!isFullForm(request));
        QCOMPARE(request.comId, ownComId);
        QCOMPARE(request.version, std::optional<QString>("1.0"));
        QCOMPARE(request.query, std::optional<QString>("15"));
        // Document fields that are not set are still sent, as empty elements, and the order counts
        // in the comparison. The extra parentheses keep the commas inside the braces from
        // splitting the macro's arguments.
        QCOMPARE(ownElements(request), (Elements{{"Table", "7"}, {"Doc_Type", ""}, {"Serie", ""}, {"Number", ""},
                                                 {"Discount", "10.00000"}, {"Amount", "0.00"}}));
    }

    // The counterpart of discountRequest: the document is filled in and the discount is an amount,
    // so 2.5 becomes "2.50" and the percentage falls back to "0.00000".
    void copyRequestCarriesTheDocument()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Copy",
                      BackOfficeReply::mobResult("<r><Status>OK</Status><ComId>OWN123</ComId><Talao>9</Talao></r>"));
        syncAwait(PosService::editTicket(copy, ownComId, sessionAt(office), "2", "0",
                                         {.documentType = "FT", .series = "A&B", .number = "31", .discountAmount = 2.5}));
        QCOMPARE(ownElements(office.requests().first()),
                 (Elements{{"Table", "2"}, {"Doc_Type", "FT"}, {"Serie", "A&B"}, {"Number", "31"},
                           {"Discount", "0.00000"}, {"Amount", "2.50"}}));
        // The element list above holds the decoded text, so the raw body is searched as well:
        // "A&B" must be escaped, and only once.
        QVERIFY(office.requests().first().body.contains("<Serie>A&amp;B</Serie>"));
    }

    // An action the service does not accept is an ArgumentError and a malformed table number a
    // FormatException. Both are raised before anything is sent.
    void editTicketRefusedBeforeSending()
    {
        TestContext context;
        BackOffice office;
        const auto session = sessionAt(office);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, syncAwait(PosService::editTicket("POS.Close", ownComId, session, "4", "1")));
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosService::editTicket(copy, ownComId, session, "4a", "1")));
        QVERIFY(office.requests().isEmpty());
    }

    // Each row breaks one rule for joining: the destination may not be among its sources, there
    // must be at least one source, and tickets are written in digits. The last destination ends in
    // the letter O, not a zero.
    void joinTablesRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("sources");
        QTest::newRow("destination among the sources") << "10" << QStringList{"11", "10"};
        QTest::newRow("no sources") << "10" << QStringList{};
        QTest::newRow("source with a letter") << "10" << QStringList{"11", "12a"};
        QTest::newRow("destination with a letter") << "1O" << QStringList{"11"};
    }
    void joinTablesRefusedBeforeSending()
    {
        QFETCH(QString, destination);
        QFETCH(QStringList, sources);
        TestContext context;
        BackOffice office;
        try {
            syncAwait(PosService::joinTables(ownComId, sessionAt(office), destination, sources));
            QFAIL("accepted");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.message(), QString("Invalid tickets"));
        }
        // The office has no answer registered, and none is needed, because the refusal comes
        // before the request.
        QVERIFY(office.requests().isEmpty());
    }

    // Joining has a confirmation format of its own: the OK element must hold "Ok" in that exact
    // case, and Talao_Destino must repeat the destination, here 10. An Error text takes the place
    // of the general message.
    void joinTablesConfirmation_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("refusal"); // empty: confirmed
        QTest::newRow("confirmed") << "<r><OK>Ok</OK><Talao_Destino>10</Talao_Destino></r>" << "";
        QTest::newRow("OK in capitals") << "<r><OK>OK</OK><Talao_Destino>10</Talao_Destino></r>"
                                        << "POS.JoinTables: no confirmation";
        QTest::newRow("another destination") << "<r><OK>Ok</OK><Talao_Destino>11</Talao_Destino></r>"
                                             << "POS.JoinTables: no confirmation";
        QTest::newRow("server error") << "<r><Error>Mesa ocupada</Error></r>" << "Mesa ocupada";
    }
    void joinTablesConfirmation()
    {
        QFETCH(QString, reply);
        QFETCH(QString, refusal);
        TestContext context;
        BackOffice office;
        office.answer("POS.JoinTables", BackOfficeReply::mobResult(reply));
        try {
            syncAwait(PosService::joinTables(ownComId, sessionAt(office), "10", {"11", "12"}));
            QVERIFY2(refusal.isEmpty(), "confirmed");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), refusal);
        }
        // Checked for refused rows too, since the request has the same form whatever the server
        // replies.
        const auto &request = office.requests().first();
        QVERIFY(!isFullForm(request));
        QCOMPARE(request.comId, ownComId);
        // No Query element at all, which differs from the empty one that insertLine expects.
        QCOMPARE(request.query, std::nullopt);
        // jobElements also lists Action and Version, which ownElements leaves out. The two sources
        // are joined with a comma into one element.
        QCOMPARE(jobElements(request), (Elements{{"Action", "POS.JoinTables"}, {"Version", "1.0"},
                                                 {"DestinationTicket", "10"}, {"SourceTickets", "11,12"}}));
    }

    // The expected lists show how arguments are tidied: spaces at the ends are cut, table "0012"
    // becomes "12", and a blank position becomes "00" while " 02 " keeps its zero as "02".
    void insertLine_data()
    {
        QTest::addColumn<bool>("options");
        QTest::addColumn<PosLinePricing>("pricing");
        QTest::addColumn<QString>("position");
        QTest::addColumn<Elements>("expected");
        // With options false the pricing value of the row is not passed; the zeros for Price and
        // Discount come from the call without that argument.
        QTest::newRow("defaults, blank position")
            << false << PosLinePricing() << "  "
            << Elements{{"Command", "I"}, {"Reference", "REF 1"}, {"Quantity", "3"}, {"Price", "0"},
                        {"Discount", "0"}, {"Table", "12"}, {"Position", "00"}};
        QTest::newRow("price and discount each in its element")
            << true << PosLinePricing{.price = " 2.50 ", .discount = " 10 "} << " 02 "
            << Elements{{"Command", "I"}, {"Reference", "REF 1"}, {"Quantity", "3"}, {"Price", "2.50"},
                        {"Discount", "10"}, {"Table", "12"}, {"Position", "02"}};
        // Blank pricing that is passed differs from pricing left out: the elements are sent empty
        // here, but as "0" in the first row.
        QTest::newRow("blank options sent empty")
            << true << PosLinePricing{.price = " ", .discount = " "} << " 02 "
            << Elements{{"Command", "I"}, {"Reference", "REF 1"}, {"Quantity", "3"}, {"Price", ""},
                        {"Discount", ""}, {"Table", "12"}, {"Position", "02"}};
    }
    void insertLine()
    {
        QFETCH(bool, options);
        QFETCH(PosLinePricing, pricing);
        QFETCH(QString, position);
        // The Elements alias is needed here, because the comma in the full template type would
        // split the macro's arguments.
        QFETCH(Elements, expected);
        TestContext context;
        BackOffice office;
        office.answer("POS.Insert", BackOfficeReply::mobResult("<r/>"));
        const auto session = sessionAt(office);
        // Both branches pass the same padded command and reference, so only the pricing argument
        // separates the two calls. The space inside "REF 1" has to survive the trimming.
        const auto reply =
            options ? syncAwait(PosService::insertPOS(" I ", session, "0012", position, 3, " REF 1 ", "2.0", pricing))
                    : syncAwait(PosService::insertPOS(" I ", session, "0012", position, 3, " REF 1 ", "2.0"));
        QVERIFY(reply.has_value());
        const auto &request = office.requests().first();
        QVERIFY(isFullForm(request));
        QCOMPARE(request.version, std::optional<QString>("2.0"));
        // The Query element is present but empty, hence an optional that holds "" and not nullopt.
        QCOMPARE(request.query, std::optional<QString>(""));
        QCOMPARE(ownElements(request), expected);
    }

    // Two reads that use the full envelope, compared with all their job elements, Action and
    // Version included.
    void configAndProductSearch()
    {
        TestContext context;
        BackOffice office;
        // The single answer under "Mob" serves both POS.Config and POS.ReadProduct.
        office.answer("Mob", BackOfficeReply::mobResult("<r/>"));
        const auto session = sessionAt(office);
        syncAwait(PosService::getPosConfig(session));
        syncAwait(PosService::searchProdutos(session, "  ", "  cafe & cha "));

        // The requests are recorded in call order, so index 0 is the configuration and index 1 the
        // search.
        const auto config = office.requests().at(0);
        QCOMPARE(jobElements(config), (Elements{{"Action", "POS.Config"}, {"Version", "1.0"}, {"Query", ""}}));
        const auto search = office.requests().at(1);
        // The search text is trimmed but keeps its ampersand once decoded. With the blank second
        // argument the request carries Entity "0" and an empty Reference.
        QCOMPARE(jobElements(search), (Elements{{"Action", "POS.ReadProduct"}, {"Version", "2.0"},
                                                {"Query", "cafe & cha"}, {"Entity", "0"}, {"Reference", ""}}));
        QVERIFY(isFullForm(config) && isFullForm(search));
    }
};

QTEST_MAIN(TstPosTicketEdits)
#include "tst_pos_ticket_edits.moc"
