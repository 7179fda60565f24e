/*
 * Tests both directions of PosPartialCloseContract: buildSoapEnvelope, which turns a close, its
 * lines and its tenders into a request, and parseAck, which reads the reply to it. The requests
 * are read back with the fixture's helpers, so names, values and element order are compared
 * instead of one long string. Refused input is told apart by exception type as well as by message.
 * One ComId serves both directions, since an acknowledgement is accepted only when it repeats the
 * id of the request.
 */
#include "partial_close_fixture.h"
#include "pos_error.h"
#include "pos_partial_close_contract.h"
#include "pos_service.h"

#include <QTest>

#include <limits>

using namespace PartialCloseFixture;
using PosJobFixture::jobElementNames;
using PosJobFixture::jobElements;
using Lines = QList<PosPartialCloseLine>;
using Tenders = QList<PosInvoicePaymentPart>;

// Lets addColumn and QFETCH carry these types in the refusals table. The macro has to stand
// outside any namespace, hence its place before the unnamed one.
Q_DECLARE_METATYPE(PosCloseRequest)
Q_DECLARE_METATYPE(Lines)

namespace {
// Contains &, < and >, so every envelope built here is well formed only if the token is escaped.
const QString token = QStringLiteral("tok&en<1>");
const QString comId = QStringLiteral("ken120260101120000000000001");

// Wraps a bare body in the request type that jobElements and jobElementNames take.
BackOfficeRequest requestOf(const QString &body)
{
    BackOfficeRequest request;
    request.body = body;
    return request;
}

// By default a close has two lines and one tender of 12,50. Passing {} as tenders means none at
// all, which is a case of its own in withoutTendersTheClosePaysItAll.
QString build(const PosCloseRequest &close, const Lines &lines = twoLines(),
              const Tenders &tenders = {{QStringLiteral("MB"), QStringLiteral("Multibanco"), Money::parse(u"12,50")}})
{
    // The fixed 15 comes back as both Query and Talao, and the 7 as Table.
    return PosPartialCloseContract::buildSoapEnvelope(token, comId, QStringLiteral("15"), QStringLiteral("7"), close,
                                                      lines, tenders);
}
} // namespace

class TstPosPartialCloseContract : public QObject
{
    Q_OBJECT
private slots:
    void invoiceRequest()
    {
        auto close = invoiceReceipt();
        // An origin filled in on a type that is not a note stays out of the request.
        close.originType = QStringLiteral("VB");
        close.originSeries = QStringLiteral("B");
        close.originNumber = QStringLiteral("77");
        close.reason = QStringLiteral("Devolução");
        const QString body = build(close);
        const auto request = requestOf(body);

        QVERIFY(body.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>")));
        QVERIFY(body.contains(QStringLiteral("xmlns:xsi=")) && body.contains(QStringLiteral("xmlns:xsd=")));
        QVERIFY(body.contains(QStringLiteral("<xml ComId=\"%1\">").arg(comId)));
        // The list is compared in order, so a moved element fails as surely as a missing one. None
        // of the four values set above may add a name between Email and Linhas.
        QCOMPARE(jobElementNames(request),
                 (QStringList{"Action", "Version", "Query", "Table", "Talao", "Doc_Type", "Serie", "Payment_Type",
                              "Amount", "Contribuinte", "Nome", "Telefone", "Email", "Linhas", "Pagamentos"}));
        const auto elements = jobElements(request);
        // Takes positions 0 to 12 and leaves out Linhas and Pagamentos, whose contents are checked
        // as groups further down.
        QCOMPARE(elements.mid(0, 13),
                 (Elements{{"Action", "POS.PartialClose"}, {"Version", "1.0"}, {"Query", "15"}, {"Table", "7"},
                           {"Talao", "15"}, {"Doc_Type", "FR"}, {"Serie", "A"}, {"Payment_Type", "N"},
                           {"Amount", "12,50"}, {"Contribuinte", "123456789"}, {"Nome", "Ana"}, {"Telefone", ""},
                           {"Email", "ana@example.pt"}}));
        // An empty value keeps its element, written as an opening and a closing tag.
        QVERIFY(body.contains(QStringLiteral("<Telefone></Telefone>")));
        // Line numbers are passed on, not counted anew: the second line keeps its 3.
        QCOMPARE(groups(body, "Linha"),
                 (QList<Elements>{{{"Numero_Linha", "1"}, {"Numero_Linha_Documento", "11"}, {"Reference", "CAFE"},
                                   {"Quantity", "2.000"}},
                                  {{"Numero_Linha", "3"}, {"Numero_Linha_Documento", "13"}, {"Reference", "BOLO"},
                                   {"Quantity", "0.500"}}}));
        // The tender's amount goes out with a decimal point; the close's own amount as given.
        QCOMPARE(groups(body, "Pagamento"), (QList<Elements>{{{"Payment_Type", "MB"}, {"Amount", "12.50"}}}));
    }

    void creditNoteRequest()
    {
        const QString body = build(creditNote());
        const auto request = requestOf(body);
        // A note has the invoice's elements plus four about the origin, placed after Email and
        // before the lines.
        QCOMPARE(jobElementNames(request),
                 (QStringList{"Action", "Version", "Query", "Table", "Talao", "Doc_Type", "Serie", "Payment_Type",
                              "Amount", "Contribuinte", "Nome", "Telefone", "Email", "Original_Doc_Type", "Serial",
                              "Number", "Raison", "Linhas", "Pagamentos"}));
        const auto elements = jobElements(request);
        // The type is sent just as given, blanks and lower case included, although it was
        // recognised as a note. Trimming and case folding serve only that decision.
        QCOMPARE(elements.at(5), (QPair<QString, QString>("Doc_Type", " nc ")));
        QCOMPARE(elements.mid(13, 4), (Elements{{"Original_Doc_Type", "RC"}, {"Serial", "B"}, {"Number", "77"},
                                                {"Raison", "Devolução"}}));
    }

    void quantityHasThreeDecimals_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2.0 << "2.000";
        QTest::newRow("half") << 1.5 << "1.500";
        // The fourth decimal is rounded, 1234.5678 to 1234.568, with a decimal point and no
        // thousands separator.
        QTest::newRow("rounded") << 1234.5678 << "1234.568";
        QTest::newRow("small") << 0.25 << "0.250";
    }
    void quantityHasThreeDecimals()
    {
        QFETCH(double, quantity);
        QFETCH(QString, text);
        const QString body = build(invoiceReceipt(), {line("1", "11", "CAFE", quantity)});
        // Quantity is the fourth element of a line, after its two numbers and the reference.
        QCOMPARE(groups(body, "Linha").first().at(3), (QPair<QString, QString>("Quantity", text)));
    }

    void withoutTendersTheClosePaysItAll()
    {
        auto close = invoiceReceipt();
        close.paymentType = QStringLiteral("V");
        const QString body = build(close, twoLines(), {});
        // With no tender given, one is made from the close's own payment type and amount. The
        // close's 12,50 becomes 12.50 here, as for any other tender.
        QCOMPARE(groups(body, "Pagamento"), (QList<Elements>{{{"Payment_Type", "V"}, {"Amount", "12.50"}}}));
    }

    void tendersInTheirOrder()
    {
        // The three amounts use a comma, a point, and a thousands point with a comma, and all go
        // out with a point and two decimals: 1.234,50 becomes 1234.50. The second tender has no
        // description, which does not stop the build.
        const QString body = build(invoiceReceipt(), twoLines(),
                                   {{"N", "Numerário", Money::parse(u"10,00")},
                                    {"MB", "", Money::parse(u"2.50")},
                                    {"V", "Vale", Money::parse(u"1.234,50")}});
        QCOMPARE(groups(body, "Pagamento"),
                 (QList<Elements>{{{"Payment_Type", "N"}, {"Amount", "10.00"}},
                                  {{"Payment_Type", "MB"}, {"Amount", "2.50"}},
                                  {{"Payment_Type", "V"}, {"Amount", "1234.50"}}}));
    }

    void valuesAreEscaped()
    {
        auto close = invoiceReceipt();
        // Holds all five characters that XML escapes.
        close.customerName = QStringLiteral("Ana & Filhos <Lda> \"O'Neil\"");
        const Lines lines{line(" 1 ", "11", "A&B&lt;", 1)};
        const QString body = build(close, lines);
        QVERIFY(body.contains(
            QStringLiteral("<Nome>Ana &amp; Filhos &lt;Lda&gt; &quot;O&apos;Neil&quot;</Nome>")));
        QVERIFY(body.contains(QStringLiteral("<Session>tok&amp;en&lt;1&gt;</Session>")));
        // An entity already in a value is sent with its ampersand escaped again; line values go out untrimmed.
        QVERIFY(body.contains(QStringLiteral("<Reference>A&amp;B&amp;lt;</Reference>")));
        QVERIFY(body.contains(QStringLiteral("<Numero_Linha> 1 </Numero_Linha>")));
        // Position 10 is Nome. Reading it back must give the original name, which shows that it
        // was escaped once and not twice.
        QCOMPARE(jobElements(requestOf(body)).at(10).second, close.customerName);
    }

    // The argument column picks the exception: true for ArgumentError, raised for faulty lines,
    // false for FormatException, raised for an incomplete or unsuitable origin of a note.
    void refusals_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<PosCloseRequest>("close");
        QTest::addColumn<bool>("argument");
        QTest::addColumn<QString>("message");

        const QString noLines = QStringLiteral("POS.PartialClose exige pelo menos uma linha.");
        const QString incomplete =
            QStringLiteral("Cada linha parcial exige Numero_Linha, Numero_Linha_Documento e quantidade positiva.");
        const QString reference = QStringLiteral("CREDIT_NOTE_REFERENCE_REQUIRED");

        QTest::newRow("no lines") << Lines{} << invoiceReceipt() << true << noLines;
        QTest::newRow("quantity 0") << Lines{line("1", "11", "CAFE", 0)} << invoiceReceipt() << true << incomplete;
        QTest::newRow("negative quantity") << Lines{line("1", "11", "CAFE", -1)} << invoiceReceipt() << true
                                           << incomplete;
        // Infinity is greater than zero, so a check for a positive quantity alone would let it
        // through.
        QTest::newRow("infinite quantity")
            << Lines{line("1", "11", "CAFE", std::numeric_limits<double>::infinity())} << invoiceReceipt() << true
            << incomplete;
        // Comparisons with NaN are false, so a test such as quantity <= 0 would not catch it.
        QTest::newRow("quantity not a number")
            << Lines{line("1", "11", "CAFE", std::numeric_limits<double>::quiet_NaN())} << invoiceReceipt() << true
            << incomplete;
        // Blanks count as missing here, though a filled line number is sent with its blanks kept.
        QTest::newRow("blank document line") << Lines{line("1", "  ", "CAFE", 1)} << invoiceReceipt() << true
                                             << incomplete;
        QTest::newRow("blank line number") << Lines{line("", "11", "CAFE", 1)} << invoiceReceipt() << true
                                           << incomplete;
        // A complete first line does not cover for a later one; one bad line refuses the whole
        // request.
        QTest::newRow("second line incomplete")
            << Lines{line("1", "11", "CAFE", 1), line("2", "", "BOLO", 1)} << invoiceReceipt() << true << incomplete;

        // The fixture's note has origin type RC, which is accepted; changing only that to FT is
        // enough for the refusal.
        auto invoiceOrigin = creditNote();
        invoiceOrigin.originType = QStringLiteral("FT");
        QTest::newRow("credit note of an invoice") << twoLines() << invoiceOrigin << false << reference;
        auto blankReason = creditNote();
        blankReason.reason = QStringLiteral("  ");
        QTest::newRow("credit note without a reason") << twoLines() << blankReason << false << reference;
        auto noNumber = creditNote();
        // In lower case on purpose: db must count as a note, or the missing number would go
        // unnoticed.
        noNumber.documentType = QStringLiteral("db");
        noNumber.originNumber = QString();
        QTest::newRow("debit note without the origin number") << twoLines() << noNumber << false << reference;
        auto noSeries = creditNote();
        noSeries.originSeries = QStringLiteral(" ");
        QTest::newRow("credit note without the origin series") << twoLines() << noSeries << false << reference;
        // This input breaks two rules at once, no lines and an FT origin. The message about lines
        // must win, which fixes the order of the checks.
        QTest::newRow("lines are checked first") << Lines{} << invoiceOrigin << true << noLines;
    }
    void refusals()
    {
        QFETCH(Lines, lines);
        QFETCH(PosCloseRequest, close);
        QFETCH(bool, argument);
        QFETCH(QString, message);
        try {
            build(close, lines);
            // Reached only when build throws nothing, so a request that should have been refused
            // fails the test.
            QFAIL("built");
        } catch (const ArgumentError &error) {
            QVERIFY(argument);
            QCOMPARE(error.message(), message);
        } catch (const FormatException &error) {
            QVERIFY(!argument);
            QCOMPARE(error.message(), message);
        }
    }

    void incompleteLineNamesItsDocumentLine()
    {
        try {
            // Lines two and three are both incomplete, and the first of them is reported. The
            // error carries that line's document number, 21, even though its quantity of 0 is what
            // is wrong.
            build(invoiceReceipt(), {line("1", "11", "CAFE", 1), line("2", "21", "BOLO", 0), line("3", "", "SUMO", 0)});
            QFAIL("built");
        } catch (const ArgumentError &error) {
            QCOMPARE(error.name(), QString("Numero_Linha_Documento"));
            QCOMPARE(error.invalidValue(), QString("21"));
            // toString puts a fixed prefix before the text that message returns alone.
            QCOMPARE(error.toString(), "Invalid argument(s): " + error.message());
        }
    }

    // NC and DB are recognised after trimming and without regard to case. ND is not one of them,
    // so a close of that type needs no origin.
    void creditNoteTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("note");
        QTest::newRow("NC") << "NC" << true;
        QTest::newRow("db with blanks") << " db " << true;
        QTest::newRow("FR") << "FR" << false;
        QTest::newRow("ND") << "ND" << false;
        QTest::newRow("empty") << "" << false;
    }
    void creditNoteTypes()
    {
        QFETCH(QString, type);
        QFETCH(bool, note);
        QCOMPARE(PosPartialCloseContract::_isCreditNote(type), note);
    }

    // An accepted row states the issued ticket and leaves the message empty; a refused row does
    // the reverse. Each refused row from ERRO on has one fault and is otherwise complete, so its
    // message can come only from that fault.
    void acknowledgement_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("issued"); // empty: refused
        QTest::addColumn<QString>("message");

        const QString request = comId;
        QTest::newRow("accepted") << soapReply(acceptedResult(request)) << "41" << "";
        // Case is ignored both in the field's name and in its value.
        QTest::newRow("status in lower case")
            << soapReply(ackResult({{"status", "ok"}, {"ComId", request}, {"Talao_Emitido", "41"},
                                    {"Talao_Restante", "15"}}))
            << "41" << "";
        // Each field has more than one accepted name: CommandId stands for ComId, NovoTalao for
        // Talao_Emitido, and TalaoRestante lacks the underscore.
        QTest::newRow("CommandId and NovoTalao")
            << soapReply(ackResult({{"Status", "OK"}, {"CommandId", request}, {"NovoTalao", "42"},
                                    {"TalaoRestante", "15"}}))
            << "42" << "";
        // Names are matched without regard to case or separators, so novo-talao equals Novo_Talao.
        QTest::newRow("issued ticket in lower case with a hyphen")
            << soapReply(ackResult({{"Status", "OK"}, {"ComId", request}, {"novo-talao", "43"},
                                    {"Talao_Restante", "15"}}))
            << "43" << "";
        // Both names mean the issued ticket, and neither has priority: the order in the reply
        // decides, so 44 is taken and 45 ignored.
        QTest::newRow("the field met first decides")
            << soapReply(ackResult({{"Status", "OK"}, {"ComId", request}, {"Novo_Talao", "44"},
                                    {"Talao_Emitido", "45"}, {"Talao_Restante", "15"}}))
            << "44" << "";
        // No envelope and no nested text: the fields sit right under the root, whose name does not
        // matter.
        QTest::newRow("acknowledgement given directly")
            << QString("<r><Status>OK</Status><ComId>%1</ComId><Talao_Emitido>46</Talao_Emitido>"
                       "<Talao_Restante>15</Talao_Restante></r>")
                   .arg(request)
            << "46" << "";

        QTest::newRow("empty") << "  \n " << "" << "POS.PartialClose sem resposta.";
        QTest::newRow("not XML") << "<r><Status>OK</r>" << "" << "Resposta POS.PartialClose inválida.";
        // The message quotes the status received, unlike the next case, where there is none to
        // quote.
        QTest::newRow("refused")
            << soapReply(ackResult({{"Status", "ERRO"}, {"ComId", request}, {"Talao_Emitido", "41"},
                                    {"Talao_Restante", "15"}}))
            << "" << "POS.PartialClose retornou ERRO.";
        QTest::newRow("no status")
            << soapReply(ackResult({{"ComId", request}, {"Talao_Emitido", "41"}, {"Talao_Restante", "15"}})) << ""
            << "POS.PartialClose sem Status=OK.";
        // The id must match in full; one that merely starts with the expected id is refused.
        QTest::newRow("another ComId") << soapReply(acceptedResult(request + "9")) << ""
                                       << "ComId da resposta POS.PartialClose não corresponde ao pedido.";
        // A missing id gives the same message as a different one.
        QTest::newRow("no ComId")
            << soapReply(ackResult({{"Status", "OK"}, {"Talao_Emitido", "41"}, {"Talao_Restante", "15"}})) << ""
            << "ComId da resposta POS.PartialClose não corresponde ao pedido.";
        QTest::newRow("no issued ticket")
            << soapReply(ackResult({{"Status", "OK"}, {"ComId", request}, {"Talao_Restante", "15"}})) << ""
            << "Resposta POS.PartialClose sem Talao_Emitido.";
        // A blank value is treated as a missing field, so both tickets must have content before
        // the reply is accepted.
        QTest::newRow("blank remaining ticket")
            << soapReply(ackResult({{"Status", "OK"}, {"ComId", request}, {"Talao_Emitido", "41"},
                                    {"Talao_Restante", "  "}}))
            << "" << "Resposta POS.PartialClose sem Talao_Restante.";
    }
    void acknowledgement()
    {
        QFETCH(QString, reply);
        QFETCH(QString, issued);
        QFETCH(QString, message);
        try {
            const auto ack = PosPartialCloseContract::parseAck(reply, comId);
            // Fails when a reply that should be refused was accepted; the matching check in the
            // catch block covers the opposite case and prints the error's text.
            QVERIFY2(!issued.isEmpty(), "accepted");
            QCOMPARE(ack.talaoEmitido(), issued);
            QCOMPARE(ack.rawResponse(), reply);
        } catch (const FormatException &error) {
            QVERIFY2(issued.isEmpty(), qPrintable(error.message()));
            QCOMPARE(error.message(), message);
        }
    }

    void acknowledgementKeepsTheReplyAsReceived()
    {
        // Blanks around the reply must neither stop it from being read nor be trimmed from
        // rawResponse.
        const QString reply = QStringLiteral("\n  ") + soapReply(acceptedResult(comId)) + QStringLiteral("  \n");
        QCOMPARE(PosPartialCloseContract::parseAck(reply, comId).rawResponse(), reply);
    }
};

QTEST_MAIN(TstPosPartialCloseContract)
#include "tst_pos_partial_close_contract.moc"
