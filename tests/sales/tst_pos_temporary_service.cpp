/*
 * Exercises PosTemporaryService from both ends: the POS.Entry job it writes and the confirmation
 * it accepts in return. The wire tests send through a BackOffice that records requests and
 * answers, stalls or breaks off, which shows what is refused before sending and when a second
 * attempt follows. The contract tests hand text straight to parseResponse, without a server, and
 * compare the failure message. A confirmation has to repeat the request's ComId, table and
 * operation, so the server side builds its answer from the request it has just received. Tests
 * that shorten the shared time limit rely on cleanup to restore it.
 */
#include "back_office.h"
#include "pos_error.h"
#include "pos_temporary_service.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"

#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The ampersand has to be replaced first, or the "&" of a fresh "&lt;" would be escaped again in
// the same pass. Calling it twice on "<" gives "&lt;" and then "&amp;lt;", which is how the rows
// build nested documents. The text is taken by value because replace changes it in place.
QString escaped(QString text)
{
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// Builds a confirmation that is valid by default, so a row changes only the part it is about. All
// the values go into one arg call, which fills the places together, so a "%1" inside a value would
// not be filled in again.
QString entry(const QString &comId, const QString &operation, const QString &table, const QString &lines,
              const QString &status = "OK")
{
    return QStringLiteral("<PosEntry><Entry_Contract>1</Entry_Contract><Status>%1</Status><ComId>%2</ComId>"
                          "<Entry_Operation>%3</Entry_Operation><Table>%4</Table><Lines>%5</Lines></PosEntry>")
        .arg(status, comId, operation, table, lines);
}

// Holds both fields the contract rows show to be required in a line, Numero_Linha_Documento and
// Referencia. The accented Descricao shows whether the text survives the trip through the server.
const QString line = QStringLiteral("<Line><Numero_Linha>1</Numero_Linha><Numero_Linha_Documento>11</Numero_Linha_Documento>"
                                    "<Referencia>A1</Referencia><Descricao>Água</Descricao></Line>");

// The confirmation of whatever the request asked for, with one line.
BackOfficeReply confirm(const BackOfficeRequest &request)
{
    // The ComId is known only once the request arrives, so this answer cannot be prepared in
    // advance. A missing query or table becomes empty text, which then fails the match with the
    // request.
    return BackOfficeReply::mobResult(
        entry(request.comId, request.query.value_or(""), request.value("Table").value_or(""), line));
}

// Turns the outcome of parseResponse into one comparable string, empty when the reply was
// accepted. The defaults C1, 7 and Insert are the values most rows put into their confirmation, so
// changing them here would turn accepted rows into mismatches.
QString failureOf(const QString &reply, const QString &comId = "C1", const QString &table = "7",
                  const QString &operation = "Insert")
{
    try {
        PosTemporaryService::parseResponse(reply, comId, table, operation);
        return {};
    } catch (const PosError &error) {
        return error.toString();
    }
}

} // namespace

class TstPosTemporaryService : public QObject
{
    Q_OBJECT

    static GlobalData session(const BackOffice &office)
    {
        // The company and user contain markup characters so that the wire test can see them
        // escaped.
        return GlobalData({.empresa = "E&1", .sessao = "tok", .utilizador = "ana <caixa>",
                           .apiOverride = office.url("/pos").toString()});
    }

private slots:
    // The limit is shared by all tests in the process. Restoring it here, not at the end of a
    // test, also covers a test that leaves early on a failed check.
    void cleanup() { SharedFunctions::setDefaultLimit(SharedFunctions::defaultTimeout); }

    // Traces each argument to its element: table " 007 " loses its blanks and leading zeros and
    // becomes 7, quantity 3 becomes 3.000, and the reference is trimmed. Position "00" keeps both
    // digits, so it is text and not a number.
    void insertOnTheWire()
    {
        TestContext context;
        BackOffice office;
        office.answerWith("POS.Entry", confirm);
        const auto result = syncAwait(
            PosTemporaryService::insertTemporary("I", session(office), " 007 ", "00", 3, "  A1 ",
                                                {.price = "2.50", .discount = "10"}));
        QCOMPARE(result.operation(), QString("Insert"));
        QCOMPARE(result.rows().size(), 1);
        QCOMPARE(result.rows().first().value("Descricao"), QString("Água"));

        const auto &request = office.requests().first();
        QCOMPARE(request.action, QString("POS.Entry"));
        QVERIFY2(!request.body.contains("<?xml") && !request.body.contains("xmlns:xsi"), qPrintable(request.body));
        // Compared as one string, so the order of the elements counts as well as their values.
        // RequestId repeats the ComId, and a ">" inside a value stays as it is while "&" and "<"
        // are escaped.
        const QString expected = "<xml ComId=\"" + request.comId + "\"><Action>POS.Entry</Action><Version>1.0</Version>"
                                 "<Query>Insert</Query><Empresa>E&amp;1</Empresa><User>ana &lt;caixa></User>"
                                 "<Table>7</Table><Command>I</Command><Reference>A1</Reference>"
                                 "<Quantity>3.000</Quantity><Price>2.50</Price><Discount>10</Discount>"
                                 "<Position>00</Position><RequestId>" + request.comId + "</RequestId></xml>";
        QVERIFY2(request.body.contains(expected), qPrintable(request.body));
    }

    void readCommitAndClearDefaults_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("Read") << "Read" << "I" << "" << "1.000";
        QTest::newRow("Commit") << "Commit" << "I" << "" << "1.000";
        QTest::newRow("clear the entry") << "Insert" << "R" << "" << "0.000";
    }

    void readCommitAndClearDefaults()
    {
        QFETCH(QString, operation);
        TestContext context;
        BackOffice office;
        office.answerWith("POS.Entry", confirm);
        if (operation == u"Read")
            syncAwait(PosTemporaryService::readTemporary(session(office), "12", "-1"));
        else if (operation == u"Commit")
            syncAwait(PosTemporaryService::commitTemporary(session(office), "12", "-1"));
        else
            syncAwait(PosTemporaryService::insertTemporary("R", session(office), "12", "-1", 0, ""));
        const auto &request = office.requests().first();
        QCOMPARE(request.query, std::optional<QString>(operation));
        // The "-" stands for an element that is absent, so an empty Reference, which is expected
        // here, can be told from a missing one. QTEST fetches the expected value from the named
        // column itself, which is why only the operation is fetched above.
        QTEST(request.value("Command").value_or("-"), "command");
        QTEST(request.value("Reference").value_or("-"), "reference");
        QTEST(request.value("Quantity").value_or("-"), "quantity");
        QCOMPARE(request.value("Price"), std::optional<QString>("0"));
        QCOMPARE(request.value("Discount"), std::optional<QString>("0"));
        QCOMPARE(request.value("Position"), std::optional<QString>("-1"));
    }

    // The table must have one to six digits, so seven digits, a letter and a blank are all
    // refused. Bad tables fail as a FormatException, bad quantities, commands and operations as an
    // invalid argument that names the parameter.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("failure");
        const QString badTable = "FormatException: Mesa/comanda deve ter até 6 dígitos numéricos.";
        QTest::newRow("seven digits") << "Insert" << "I" << "1234567" << 1 << badTable;
        QTest::newRow("a letter") << "Insert" << "I" << "7a" << 1 << badTable;
        QTest::newRow("empty table") << "Read" << "I" << " " << 1 << badTable;
        QTest::newRow("quantity 0") << "Insert" << "I" << "7" << 0 << "Invalid argument(s): quantity";
        QTest::newRow("quantity too large") << "Insert" << "E" << "7" << 1000000 << "Invalid argument(s): quantity";
        QTest::newRow("unknown command") << "Insert" << "X" << "7" << 1 << "Invalid argument(s): command";
        QTest::newRow("unknown operation") << "Delete" << "I" << "7" << 1 << "Invalid argument(s): operation";
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, operation);
        QFETCH(QString, command);
        QFETCH(QString, table);
        QFETCH(int, quantity);
        QFETCH(QString, failure);
        TestContext context;
        BackOffice office;
        office.answerWith("POS.Entry", confirm);
        // Calls _request directly because the read, commit and insert calls each imply their
        // operation, which leaves no way to pass "Delete" through them.
        PosTemporaryService::RequestOptions options;
        options.command = command;
        options.quantity = quantity;
        options.referencia = "A1";
        try {
            syncAwait(PosTemporaryService::_request(session(office), table, operation, "00", options));
            QFAIL("the request was not refused");
        } catch (const PosError &error) {
            QCOMPARE(error.toString(), failure);
        }
        // The office would have confirmed the entry, so an empty request list proves that the
        // check ran before anything was sent.
        QCOMPARE(office.requests().size(), 0);
    }

    // The stalled answer is used once, then the confirming one takes over. Both bodies have to be
    // identical to the byte, with the same ComId and RequestId, so the repeated commit is
    // recognisable as the same entry and not a second one.
    void timedOutAttemptIsRepeatedIdentically()
    {
        TestContext context;
        BackOffice office;
        SharedFunctions::setDefaultLimit(400ms);
        office.answerOnce("POS.Entry", BackOfficeReply::stalled());
        office.answerWith("POS.Entry", confirm);
        const auto result = syncAwait(PosTemporaryService::commitTemporary(session(office), "7", "00"));
        QCOMPARE(result.operation(), QString("Commit"));
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].rawBody, requests[0].rawBody);
        QCOMPARE(requests[1].value("RequestId"), std::optional<QString>(requests[0].comId));
    }

    // A complete reply ends the exchange even when it is useless: "<Outra/>" holds no PosEntry and
    // fails at once. Only silence or a broken reply leads to another attempt.
    void noSecondAttemptAfterAReply()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Entry", BackOfficeReply::mobResult("<Outra/>"));
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosTemporaryService::readTemporary(session(office), "7", "00")));
        QCOMPARE(office.requests().size(), 1);
    }

    void twoSilentAttemptsFail()
    {
        TestContext context;
        BackOffice office;
        // Every attempt here runs into the limit, so a short one keeps the test quick.
        SharedFunctions::setDefaultLimit(300ms);
        office.answer("POS.Entry", BackOfficeReply::stalled());
        try {
            syncAwait(PosTemporaryService::readTemporary(session(office), "7", "00"));
            QFAIL("no failure");
        } catch (const FormatException &error) {
            // message() is the bare text, while toString(), used by the contract rows, puts
            // "FormatException: " in front of it.
            QCOMPARE(error.message(), QString("Sem confirmação da entrada pelo servidor."));
        }
        QCOMPARE(office.requests().size(), 2);
    }

    // A reply that breaks off halfway is treated like silence: one identical repeat, then the same
    // failure message as for two stalled attempts.
    void cutOffRepliesAreRepeatedOnceThenFail()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Entry", BackOfficeReply::text("<soap:Envelope><soap:Body><M").cutOff(500));
        try {
            syncAwait(PosTemporaryService::readTemporary(session(office), "7", "00"));
            QFAIL("no failure");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), QString("Sem confirmação da entrada pelo servidor."));
        }
        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].rawBody, requests[0].rawBody);
        QCOMPARE(requests[1].value("RequestId"), std::optional<QString>(requests[0].comId));
    }

    // Each row gives a reply and the failure expected from it, empty when it is accepted. Values
    // are trimmed but otherwise compared as text, so " 7" matches table 7 while "07" does not, and
    // "ok" is not "OK".
    void replyContract_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("failure"); // "" when accepted
        const QString ok = entry("C1", "Insert", "7", line);
        QTest::newRow("confirmed, escaped in the result") << escaped(ok) << "";
        QTest::newRow("confirmed, escaped twice") << "<r>" + escaped(escaped(ok)) + "</r>" << "";
        QTest::newRow("empty lines") << entry("C1", "Insert", "7", "") << "";
        QTest::newRow("blank") << " " << "FormatException: Sem confirmação da entrada pelo servidor.";
        const QString notOne = "FormatException: O servidor não confirmou o contrato POS.Entry.";
        // An escaped document inside the reply is searched too, so a plain and an escaped
        // confirmation count as two.
        QTest::newRow("two PosEntry, one escaped") << "<r>" + ok + "<Res>" + escaped(ok) + "</Res></r>" << notOne;
        QTest::newRow("two PosEntry") << "<r>" + ok + ok + "</r>" << notOne;
        QTest::newRow("no PosEntry") << "<r><Status>OK</Status></r>" << notOne;
        const QString mismatch = "FormatException: A confirmação POS.Entry não corresponde ao pedido.";
        QTest::newRow("table 07 for table 7") << entry("C1", "Insert", "07", line) << mismatch;
        QTest::newRow("status ok in lower case") << entry("C1", "Insert", "7", line, "ok") << mismatch;
        QTest::newRow("another ComId") << entry("C2", "Insert", "7", line) << mismatch;
        QTest::newRow("another operation") << entry("C1", "Commit", "7", line) << mismatch;
        QTest::newRow("blanks around the values")
            << "<PosEntry><Entry_Contract> 1 </Entry_Contract><Status> OK</Status><ComId>C1 </ComId>"
               "<Entry_Operation>Insert</Entry_Operation><Table> 7</Table><Lines/></PosEntry>"
            << "";
        QTest::newRow("contract 0") << QString(ok).replace("<Entry_Contract>1", "<Entry_Contract>0") << mismatch;
        // The text is copied before the replacement because replace changes a string in place and
        // the later rows still need ok intact.
        QTest::newRow("no lines element") << QString(ok).replace(QRegularExpression("<Lines>.*</Lines>"), "")
                                          << "FormatException: Resposta POS.Entry sem lista de linhas.";
        // The first line is valid, yet one bad line is enough to reject the whole reply.
        QTest::newRow("a line without its document line number")
            << entry("C1", "Insert", "7", line + "<Line><Referencia>B</Referencia></Line>")
            << "FormatException: Resposta POS.Entry contém uma linha inválida.";
        QTest::newRow("fault") << "<r><soap:Fault xmlns:soap=\"s\"/></r>"
                               << "FormatException: O Soap_Mob devolveu um erro na entrada.";
        // The cut after 40 characters falls inside a closing tag: the first part ends in
        // "</Entry_Contr" and the second begins with "act>". Neither can be parsed alone, so the
        // XML_ texts have to be joined first, leaving out the Other element between them.
        QTest::newRow("split over XML_ leaves")
            << "<r><XML_1>" + escaped(ok.left(40)) + "</XML_1><Other>x</Other><XML_2>" + escaped(ok.mid(40)) + "</XML_2></r>"
            << "";
        QTest::newRow("namespace prefixes")
            << "<p:PosEntry xmlns:p=\"u\"><p:Entry_Contract>1</p:Entry_Contract><p:Status>OK</p:Status>"
               "<p:ComId>C1</p:ComId><p:Entry_Operation>Insert</p:Entry_Operation><p:Table>7</p:Table><p:Lines>"
               "<p:Line><p:Numero_Linha_Documento>1</p:Numero_Linha_Documento><p:Referencia>A</p:Referencia></p:Line>"
               "</p:Lines></p:PosEntry>"
            << "";
        QTest::newRow("an empty PosEntry beside the confirmation") << "<r><PosEntry/>" + ok + "</r>" << notOne;
        QTest::newRow("a repeated element of the confirmation: the first counts")
            << QString(ok).replace("<Lines>", "<Status>no</Status><Lines>") << "";
        QTest::newRow("a repeated element of the confirmation: not a later one")
            << QString(ok).replace("<Status>OK</Status>", "<Status>no</Status><Status>OK</Status>") << mismatch;
        // The second Lines holds a line without a document line number, which would make the reply
        // fail if it were read.
        QTest::newRow("only the first Lines holds the lines")
            << QString(ok).replace("</Lines>", "</Lines><Lines><Line><Referencia>B</Referencia></Line></Lines>") << "";
        // Fields of a line follow the opposite rule to those of the confirmation: the later text
        // wins. The reference A1 is therefore replaced by a blank, and a line without a reference
        // is invalid.
        QTest::newRow("a repeated field of a line takes its later text")
            << entry("C1", "Insert", "7", QString(line).replace("</Referencia>", "</Referencia><Referencia> </Referencia>"))
            << "FormatException: Resposta POS.Entry contém uma linha inválida.";
        // A fault outweighs a valid confirmation beside it, even when it sits in an escaped
        // document.
        QTest::newRow("a fault in a carried document")
            << "<r>" + ok + "<Res>" + escaped("<f><soap:Fault xmlns:soap=\"s\"/></f>") + "</Res></r>"
            << "FormatException: O Soap_Mob devolveu um erro na entrada.";
        // Each of the seven rounds escapes everything so far and wraps it again, so the
        // confirmation appears only after as many rounds of unescaping. The row escaped twice is
        // still accepted, while this depth is refused instead of being followed to the end.
        QString deep = ok;
        for (int i = 0; i < 7; ++i)
            deep = "<Res>" + escaped(deep) + "</Res>";
        QTest::newRow("nested too deep") << deep << "FormatException: Resposta POS.Entry demasiado aninhada.";
    }

    // Amounts are passed on as text, so the decimal comma of "1,50" is kept. The bare line has
    // only the two required fields: its quantity and both amounts become "0", and its missing
    // Numero_Linha is no error.
    void linesOfTheRows()
    {
        const QString full = "<Line><Numero_Linha>3</Numero_Linha><Numero_Linha_Documento>31</Numero_Linha_Documento>"
                             "<Referencia>A1</Referencia><Descricao>Água</Descricao><Quantidade>2</Quantidade>"
                             "<Valor>1,50</Valor><Valor_Linha_Total>3,00</Valor_Linha_Total>"
                             "<Percentagem_Imposto>23</Percentagem_Imposto><Flavours>fresca</Flavours>"
                             "<Lei>M07</Lei></Line>";
        const QString bare = "<Line><Numero_Linha_Documento>32</Numero_Linha_Documento><Referencia>B</Referencia></Line>";
        const auto result = PosTemporaryService::parseResponse(entry("C1", "Read", "7", full + bare), "C1", "7", "Read");
        const auto lines = result.lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], LinhaPos({.numeroLinha = "3", .numeroLinhaDocumento = "31", .referencia = "A1",
                                     .descricao = "Água", .quantidade = "2", .valor = "1,50",
                                     .valorLinhaTotal = "3,00", .percentagemImposto = "23", .flavours = "fresca",
                                     .lei = "M07"}));
        QCOMPARE(lines[1], LinhaPos({.numeroLinhaDocumento = "32", .referencia = "B", .quantidade = "0",
                                     .valor = "0", .valorLinhaTotal = "0"}));
    }

    void replyContract()
    {
        QFETCH(QString, reply);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(reply), failure);
    }
};

// QTEST_MAIN supplies main() and the application object, whose event loop the network calls need.
QTEST_MAIN(TstPosTemporaryService)
#include "tst_pos_temporary_service.moc"
