/*
 * Checks how a card is registered or read through POS.Command: what is sent, when it is sent again
 * and which confirmation is accepted. parseResponse is fed reply strings directly, while register_
 * and read run against a BackOffice server whose recorded requests are then compared. A
 * confirmation has to repeat the request's ComId, operation and card, so confirmation() builds one
 * from given values and echo() builds one from the request itself. Refusals arrive as
 * FormatException and are told apart by their full message.
 */
#include "back_office.h"
#include "pos_command_service.h"
#include "pos_error.h"
#include "pos_job_fixture.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using namespace PosJobFixture;
using namespace std::chrono_literals;
using Elements = QList<QPair<QString, QString>>;

namespace {
// One message covers a wrong id, operation or card, a status other than exactly OK and a missing
// contract.
const QString mismatch = QString::fromUtf8("A confirmação da comanda não corresponde ao pedido.");
// Expected when the reply holds no confirmation or more than one.
const QString unsupported = QString::fromUtf8("O servidor não suporta o registo da comanda.");

// Values go in unescaped, so pass plain text only. An empty talao leaves the Talao element out
// altogether, and the blanks around Ana let the tests see that the name is trimmed.
QString confirmation(const QString &comId, const QString &operation, const QString &table,
                     const QString &talao = QStringLiteral("31"), const QString &status = QStringLiteral("OK"))
{
    QString xml = QStringLiteral("<PosCommand><Command_Contract>1</Command_Contract><Status>%1</Status>"
                                 "<ComId>%2</ComId><Operation>%3</Operation><Table>%4</Table>")
                      .arg(status, comId, operation, table);
    if (!talao.isEmpty())
        xml += QStringLiteral("<Talao>%1</Talao>").arg(talao);
    return xml + QStringLiteral("<Name> Ana </Name><Phone>912</Phone></PosCommand>");
}

QString escaped(const QString &xml)
{
    return BackOffice::escape(xml);
}

// A server that confirms each request as it came, echoing its ComId, operation, card and name.
BackOfficeReply echo(const BackOfficeRequest &request)
{
    // The tests don't know the ComId before the request arrives, so the reply is built from it.
    // Name and phone come out of the request decoded and need escaping again, or A&B would break
    // the XML. The fixed ticket 40 is there because Register is refused without one.
    return BackOfficeReply::mobResult(
        QStringLiteral("<PosCommand><Command_Contract>1</Command_Contract><Status>OK</Status><ComId>%1</ComId>"
                       "<Operation>%2</Operation><Table>%3</Table><Talao>40</Talao><Name>%4</Name>"
                       "<Phone>%5</Phone></PosCommand>")
            .arg(request.comId, request.query.value_or(QString()), request.value("Table").value_or(QString()),
                 BackOffice::escape(request.value("Name").value_or(QString())),
                 BackOffice::escape(request.value("Phone").value_or(QString()))));
}
} // namespace

class TstPosCommandService : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SharedFunctions::setDefaultLimit(SharedFunctions::defaultTimeout); }

    // Every row is parsed against ComId C1 and card 7, so a row has to carry those two values to
    // match.
    void parseResponse_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        const QString ok = confirmation("C1", "Register", "7");
        QTest::newRow("direct") << ok << "Register" << "";
        QTest::newRow("escaped in a result")
            << "<soap:Envelope><soap:Body><MobResponse><MobResult>" + escaped(ok)
                   + "</MobResult></MobResponse></soap:Body></soap:Envelope>"
            << "Register" << "";
        QTest::newRow("escaped twice in a result") << "<r><MobResult>" + escaped(escaped(ok)) + "</MobResult></r>"
                                                   << "Register" << "";
        // The cut after 40 characters falls inside the closing tag of Command_Contract, so neither
        // part is XML alone: the parts must be joined before they are parsed.
        QTest::newRow("split over XML_ parts")
            << "<r><XML_1>" + escaped(ok.left(40)) + "</XML_1><XML_2>" + escaped(ok.mid(40)) + "</XML_2></r>"
            << "Register" << "";
        // Only Register needs a ticket; a Read confirmation is accepted without one.
        QTest::newRow("read without ticket") << confirmation("C1", "Read", "7", "") << "Read" << "";
        QTest::newRow("register without ticket")
            << confirmation("C1", "Register", "7", "") << "Register"
            << QString::fromUtf8("O servidor não confirmou o talão da comanda.");
        QTest::newRow("two confirmations") << "<r>" + ok + ok + "</r>" << "Register" << unsupported;
        QTest::newRow("no confirmation") << "<r><Status>OK</Status></r>" << "Register" << unsupported;
        // The empty element is counted as well: with the good one that makes two, and exactly one
        // is allowed.
        QTest::newRow("an empty confirmation counts too") << "<r><PosCommand/>" + ok + "</r>" << "Register" << unsupported;
        QTest::newRow("a repeated field keeps its first text")
            << QString(ok).replace("<Status>OK</Status>", "<Status>OK</Status><Status>NOK</Status>") << "Register" << "";
        QTest::newRow("a confirmation holding XML_ text stays one")
            << QString(ok).replace("</PosCommand>", "<XML_N>" + escaped("<e/>") + "</XML_N></PosCommand>") << "Register"
            << "";
        // XML_ text is parsed even inside a complete confirmation, so a stray x there refuses the
        // whole reply.
        QTest::newRow("XML_ text that is no document")
            << QString(ok).replace("</PosCommand>", "<XML_N>x</XML_N></PosCommand>") << "Register"
            << QString::fromUtf8("Resposta XML inválida: No document element found");
        // Cards are compared as text: 07 is not 7, although register_ itself turns 007 into 7
        // before sending.
        QTest::newRow("card with leading zeros") << confirmation("C1", "Register", "07") << "Register" << mismatch;
        QTest::newRow("another card") << confirmation("C1", "Register", "8") << "Register" << mismatch;
        QTest::newRow("another request") << confirmation("C2", "Register", "7") << "Register" << mismatch;
        QTest::newRow("another operation") << confirmation("C1", "Read", "7") << "Register" << mismatch;
        QTest::newRow("status in lower case") << confirmation("C1", "Register", "7", "31", "ok") << "Register"
                                              << mismatch;
        QTest::newRow("without contract") << QString(ok).replace("<Command_Contract>1</Command_Contract>", "")
                                          << "Register" << mismatch;
        QTest::newRow("fault") << "<soap:Envelope><soap:Body><soap:Fault><faultstring>x</faultstring></soap:Fault>"
                                  "</soap:Body></soap:Envelope>"
                               << "Register" << QString::fromUtf8("O servidor recusou o registo da comanda.");
        // A reply of blanks alone counts as no reply, not as one lacking a confirmation.
        QTest::newRow("blank") << "  " << "Register" << QString::fromUtf8("Sem resposta ao registo da comanda.");
        // Each turn wraps the reply in one more escaped layer. Two layers are still read, as in
        // the row escaped twice; seven are refused as invalid instead of being followed to the
        // confirmation inside.
        QString deep = ok;
        for (int i = 0; i < 7; ++i)
            deep = "<r><x>" + escaped(deep) + "</x></r>";
        QTest::newRow("nested too deep") << deep << "Register" << QString::fromUtf8("Resposta POS.Command inválida.");
    }
    void parseResponse()
    {
        QFETCH(QString, reply);
        QFETCH(QString, operation);
        QFETCH(QString, refusal);
        // If a refusal was expected, parsing without an exception fails as "accepted". If none
        // was, a thrown message is compared with the empty text, so the failure shows its cause.
        try {
            const auto registration = PosCommandService::parseResponse(reply, "C1", "7", operation);
            QVERIFY2(refusal.isEmpty(), "accepted");
            QCOMPARE(registration, PosCommandRegistration("Ana", "912"));
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), refusal);
        }
    }

    // One registration there and back: 007 is sent as 7, A&B without its blanks, and the echoed
    // reply returns the same name and phone.
    void registerSendsOneCompactJob()
    {
        TestContext context;
        BackOffice office;
        office.answerWith("POS.Command", echo);
        const auto session = sessionAt(office);

        const auto registration = syncAwait(PosCommandService::register_(session, " 007 ", " A&B ", "O'Neil <1>"));
        QCOMPARE(registration, PosCommandRegistration("A&B", "O'Neil <1>"));
        QCOMPARE(office.requests().size(), 1);
        const auto &request = office.requests().first();
        QVERIFY(!isFullForm(request));
        QCOMPARE(request.session, session.sessao());
        QCOMPARE(jobElements(request), (Elements{{"Action", "POS.Command"}, {"Version", "1.0"}, {"Query", "Register"},
                                                 {"Table", "7"}, {"Name", "A&B"}, {"Phone", "O'Neil <1>"},
                                                 {"RequestId", request.comId}}));
        QVERIFY(request.body.contains("<Name>A&amp;B</Name>"));
        // Only the ampersand and the opening bracket are escaped; the apostrophe and the closing
        // bracket go out as they are.
        QVERIFY(request.body.contains("<Phone>O'Neil &lt;1></Phone>"));
        QVERIFY(!request.body.contains("> <"));
    }

    void timedOutFirstAttemptIsRepeatedOnce()
    {
        TestContext context;
        BackOffice office;
        // Long enough for a handshake on a loaded machine, short enough for the stalled first attempt.
        SharedFunctions::setDefaultLimit(1500ms);
        // The stalled reply serves the first attempt only; after 1500 ms the job gives up on it
        // and the second attempt gets echo.
        office.answerOnce("POS.Command", BackOfficeReply::stalled());
        office.answerWith("POS.Command", echo);

        const auto registration = syncAwait(PosCommandService::register_(sessionAt(office), "12", "Ana", "912"));
        QCOMPARE(registration.name(), QString("Ana"));
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        // The second attempt is the same request under the same id, not a new registration.
        QCOMPARE(requests.at(1).body, requests.at(0).body);
        QCOMPARE(requests.at(1).comId, requests.at(0).comId);
        QCOMPARE(requests.at(1).value("RequestId"), std::optional<QString>(requests.at(0).comId));
    }

    void noReplyTwiceIsRefused_data()
    {
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("blank error status") << false;
        QTest::newRow("reply cut off mid-body") << true; // 500 bytes declared, 28 sent, then the connection closes
    }
    void noReplyTwiceIsRefused()
    {
        QFETCH(bool, cutOff);
        TestContext context;
        BackOffice office;
        // Both attempts get this answer. The cut off text must be dropped as no reply; parsed, it
        // would give an XML error instead of the message expected below.
        office.answer("POS.Command", cutOff ? BackOfficeReply::text("<soap:Envelope><soap:Body><M").cutOff(500)
                                            : BackOfficeReply::text("").withStatus(503));
        try {
            syncAwait(PosCommandService::read(sessionAt(office), "12"));
            QFAIL("accepted");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), QString::fromUtf8("Sem resposta ao registo da comanda."));
        }
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).rawBody, requests.at(0).rawBody);
        QCOMPARE(requests.at(1).value("RequestId"), std::optional<QString>(requests.at(0).comId));
    }

    void confirmationOfAnotherCardIsRefused()
    {
        TestContext context;
        BackOffice office;
        office.answerWith("POS.Command", [](const BackOfficeRequest &request) {
            return BackOfficeReply::mobResult(confirmation(request.comId, "Register", "13"));
        });
        try {
            syncAwait(PosCommandService::register_(sessionAt(office), "12", "Ana", "912"));
            QFAIL("accepted");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), mismatch);
        }
        // A reply that confirms the wrong card is still a reply, so it is refused at once and the
        // request is not repeated.
        QCOMPARE(office.requests().size(), 1);
    }

    void readWithoutTicketIsAccepted()
    {
        TestContext context;
        BackOffice office;
        // The same kind of ticketless reply goes to both calls: read accepts it, register_ throws.
        office.answerWith("POS.Command", [](const BackOfficeRequest &request) {
            return BackOfficeReply::mobResult(confirmation(request.comId, request.query.value_or(""), "12", ""));
        });
        const auto session = sessionAt(office);
        QCOMPARE(syncAwait(PosCommandService::read(session, "12")), PosCommandRegistration("Ana", "912"));
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosCommandService::register_(session, "12", "Ana", "912")));
        QCOMPARE(office.requests().at(0).query, std::optional<QString>("Read"));
        QCOMPARE(office.requests().at(0).value("Name"), std::optional<QString>(""));
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("refusal"); // empty: sent
        const QString tooLong = QString::fromUtf8("Nome e telefone permitem até 50 caracteres.");
        const QString badCard = QString::fromUtf8("Mesa/comanda deve ter até 6 dígitos numéricos.");
        QTest::newRow("name of 51 characters") << "12" << QString(51, u'a') << "" << tooLong;
        QTest::newRow("phone of 51 characters") << "12" << "" << QString(51, u'9') << tooLong;
        // Length counts after trimming: 54 characters come in, 50 remain, and the request is sent.
        QTest::newRow("name of 50 characters with blanks around") << "12" << "  " + QString(50, u'a') + "  " << ""
                                                                  << "";
        QTest::newRow("card of seven digits") << "1234567" << "" << "" << badCard;
        QTest::newRow("card with a letter") << "12a" << "" << "" << badCard;
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, table);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, refusal);
        TestContext context;
        BackOffice office;
        // Needed by the accepted row, whose job has to complete; the refused rows must not reach
        // the server.
        office.answerWith("POS.Command", echo);
        try {
            syncAwait(PosCommandService::register_(sessionAt(office), table, name, phone));
            QVERIFY2(refusal.isEmpty(), "sent");
            QCOMPARE(office.requests().size(), 1);
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), refusal);
            QVERIFY(office.requests().isEmpty());
        }
    }
};

QTEST_MAIN(TstPosCommandService)
#include "tst_pos_command_service.moc"
