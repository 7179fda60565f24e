/*
 * Pins down what PosService sends: the id of each job, the table number, the XML escaping, the two
 * envelope forms and the endpoint chosen. The string helpers are called directly, with no server.
 * Where a request matters, the test creates a TestContext, registers answers with a BackOffice,
 * points the session or the settings at it and sends the envelope through syncAwait, then inspects
 * the recorded request. Answers and endpoint have to be in place before the send.
 */
#include "back_office.h"
#include "build_constants.h"
#include "pos_error.h"
#include "pos_service.h"
#include "sync_await.h"
#include "test_context.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Leaving out apiOverride gives a session on the default endpoint, which endpointOverride sees as
// a key starting with "default|".
GlobalData sessionWith(const QString &token, std::optional<QString> apiOverride = std::nullopt)
{
    return GlobalData({.empresa = "1", .sessao = token, .apiOverride = std::move(apiOverride)});
}
// Cut from the right because the token part at the front varies from 1 to 12 characters, while the
// counter fills the last three places.
QString counterOf(const QString &comId)
{
    return comId.right(3);
}
} // namespace

class TstPosService : public QObject
{
    Q_OBJECT
private slots:
    // The token part keeps the ASCII letters and digits of the session token, at most the last 12
    // of them, and is "0" when none are left.
    void comIdParts_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tokenPart");
        QTest::newRow("punctuation only") << "-_-.!{}" << "0";
        QTest::newRow("no token") << "" << "0";
        // a to z and A to N make 40 letters; leaving out the first 28 gives C to N.
        QTest::newRow("40 letters give their last 12") << "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN" << "CDEFGHIJKLMN";
        QTest::newRow("separators dropped") << "ab-cd_ef.12" << "abcdef12";
        QTest::newRow("letters outside ASCII dropped") << "çãoX1é" << "oX1";
    }
    void comIdParts()
    {
        QFETCH(QString, token);
        QFETCH(QString, tokenPart);
        TestContext context;
        // The microseconds are passed apart from the QDateTime, which holds nothing finer than
        // milliseconds.
        context.clock.setLocal(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 890123);
        const QString comId = PosService::newComId(sessionWith(token));
        // The counter is cut off because its value can depend on ids made earlier. What remains is
        // the token part, the local time as yyyyMMddHHmmss and six digits of microseconds.
        QCOMPARE(comId.chopped(3), tokenPart + "20260304050607" + "890123");
        // The shortest id is 1 + 14 + 6 + 3 = 24 characters, with "0" as token part; the longest
        // is 12 + 14 + 6 + 3 = 35.
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{24,35}$").match(comId).hasMatch());
    }

    void comIdMicrosecondsArePadded()
    {
        TestContext context;
        context.clock.setLocal(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 9)), 42);
        // 42 becomes 000042 and second 9 becomes 09. The fixed widths keep each part at a known
        // distance from the right end of the id.
        QCOMPARE(PosService::newComId(sessionWith("T")).chopped(3), QString("T" "20261231235909" "000042"));
    }

    void counterWrapsAtOneThousand()
    {
        TestContext context;
        const GlobalData session = sessionWith("tok");
        // Two jobs in the same microsecond still differ by the counter.
        const QString first = PosService::newComId(session);
        const QString second = PosService::newComId(session);
        QVERIFY(first != second);
        // The start value is not assumed, just the step: 998 is followed by 999, and 999 by 0.
        QCOMPARE(counterOf(second).toInt(), (counterOf(first).toInt() + 1) % 1000);

        QString comId = second;
        // Steps on to the edge from wherever the counter stands, up to 999 calls when second ended
        // in 000. A counter that wrapped before 999 would keep this loop from ending.
        while (counterOf(comId) != u"999")
            comId = PosService::newComId(session);
        QCOMPARE(counterOf(PosService::newComId(session)), QString("000"));
        QCOMPARE(counterOf(PosService::newComId(session)), QString("001"));
    }

    // Accepted is a run of up to six ASCII digits, with blanks around it allowed. Leading zeros
    // go, but a number of zeros alone keeps one.
    void formatMesa_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number"); // empty: refused
        QTest::newRow("leading zeros") << "007" << "7";
        QTest::newRow("all zeros") << "000000" << "0";
        QTest::newRow("blanks around") << " 42 " << "42";
        QTest::newRow("largest") << "999999" << "999999";
        QTest::newRow("seven digits") << "1234567" << "";
        QTest::newRow("negative") << "-1" << "";
        QTest::newRow("decimal point") << "1.0" << "";
        QTest::newRow("empty") << "" << "";
        // QString::toInt would accept the plus sign, so a conversion alone is not enough to refuse
        // this text.
        QTest::newRow("plus sign") << "+5" << "";
        // QChar::isDigit is true for these digits, so the check has to be limited to 0 to 9.
        QTest::newRow("digits outside ASCII") << "١٢" << "";
    }
    void formatMesa()
    {
        QFETCH(QString, text);
        QFETCH(QString, number);
        // An empty expected number marks a refusal. It cannot be mistaken for a result, since even
        // all zeros give "0".
        if (!number.isEmpty()) {
            QCOMPARE(PosService::_formatMesa(text), number);
            return;
        }
        try {
            PosService::_formatMesa(text);
            // QFAIL records the failure and leaves the test without raising a FormatException, so
            // the handler below does not swallow it.
            QFAIL("accepted");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), QString("Mesa/comanda inválida. Use um número entre 0 e 999999."));
        }
    }

    void xmlEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // The input is taken as plain text even if it looks escaped, so the reader gets back what
        // was passed in. Replacing & after < would break this: < would become &lt; and then
        // &amp;lt;.
        QTest::newRow("an entity is escaped again") << "&lt;" << "&amp;lt;";
        QTest::newRow("every special character") << "a&b<c>d\"e'f" << "a&amp;b&lt;c&gt;d&quot;e&apos;f";
        QTest::newRow("plain") << "Café 12" << "Café 12";
        // The separator is built from a QChar because in a literal \x1D followed by 10 would be
        // read as one longer hex escape.
        QTest::newRow("GS1 group separator") << QString("01056" + QString(QChar(0x1D)) + "10L") << "01056&#x1D;10L";
        // XML does not allow ]]> in plain character data; escaping > takes care of it.
        QTest::newRow("the end of a CDATA section") << "a]]>b" << "a]]&gt;b";
    }
    void xmlEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(PosService::_xml(text), escaped);
    }

    void envelopeForms()
    {
        const GlobalData session = sessionWith("tok");
        const PosService::MobJob job{"POS.Get", QString("1.0"), QString(), {}};
        const QString full = PosService::mobEnvelope(session, "C1", job, PosService::EnvelopeForm::full);
        QVERIFY(full.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        // The \s+ lets the declarations be parted by line breaks as well as spaces, so the layout
        // of the full form is left free.
        const QRegularExpression fullStart(
            "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\\s+"
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\\s+xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">");
        QVERIFY(fullStart.match(full).hasMatch());

        // The compact form leaves out the XML declaration and the xsi and xsd namespaces, but Mob
        // still has to carry the service namespace.
        const QString compact = PosService::mobEnvelope(session, "C1", job, PosService::EnvelopeForm::compact);
        QVERIFY(compact.startsWith("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"));
        QVERIFY(!compact.contains("xmlns:xsi") && !compact.contains("<?xml"));
        QVERIFY(compact.contains(QStringLiteral("<Mob xmlns=\"%1\">").arg(BuildConstants::serviceNamespace)));
    }

    void jobAsTheServerReadsIt_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("full") << int(PosService::EnvelopeForm::full);
        QTest::newRow("compact") << int(PosService::EnvelopeForm::compact);
    }
    void jobAsTheServerReadsIt()
    {
        QFETCH(int, form);
        TestContext context;
        BackOffice office;
        office.answer("POS.Lines", BackOfficeReply::fault("rejected"));
        office.answer("Pos.Report", BackOfficeReply::mobResult("<ok/>"));
        // The token holds &, <, > and a quote, so it arrives whole only if the envelope escapes
        // it. The id made from it keeps just tk1 as its token part.
        const GlobalData session = sessionWith("t&k<1>\"", office.url("/pos").toString());

        const QString comId = PosService::newComId(session);
        // Mesa goes out as 7. Obs has its &lt; escaped once more, so that the server reads the
        // text as given, and Nota, being all blanks, goes out empty.
        const QString elements = PosService::_element("Mesa", PosService::_formatMesa("007")) +
                                 PosService::_element("Obs", "&lt; <b> 'x'") + PosService::_element("Nota", "   ");
        const auto reply = syncAwait(PosService::_send(
            session, PosService::mobEnvelope(session, comId, {"POS.Lines", QString("1.0"), QString(), elements},
                                             PosService::EnvelopeForm(form))));
        QVERIFY(reply && reply->contains("rejected")); // an error status still gives its text to the jobs

        QCOMPARE(office.requests().size(), 1);
        const auto &request = office.requests().first();
        // The override is a base address: /service.asmx is added to its path.
        QCOMPARE(request.target, QByteArray("/pos/service.asmx"));
        QCOMPARE(request.soapAction(), PosService::mobAction());
        QVERIFY(request.wellFormed);
        QCOMPARE(request.operation, QString("Mob"));
        QCOMPARE(request.session, QString("t&k<1>\""));
        QCOMPARE(request.comId, comId);
        QCOMPARE(request.action, QString("POS.Lines"));
        QCOMPARE(request.version, std::optional<QString>("1.0"));
        // An empty Query is still an element in the request; std::nullopt, as in the second job
        // below, leaves the element out.
        QCOMPARE(request.query, std::optional<QString>(""));
        QCOMPARE(request.value("Mesa"), std::optional<QString>("7"));
        QCOMPARE(request.value("Obs"), std::optional<QString>("&lt; <b> 'x'"));
        QCOMPARE(request.value("Nota"), std::optional<QString>(""));
        // A parsed value cannot tell <Nota></Nota> from <Nota/>, so the raw body is searched for
        // the pair of tags.
        QVERIFY(request.body.contains("<Nota></Nota>"));

        // A lookup job without Version and Query.
        syncAwait(PosService::_send(session, PosService::mobEnvelope(session, PosService::newComId(session),
                                                                     {"Pos.Report", std::nullopt, std::nullopt, {}},
                                                                     PosService::EnvelopeForm(form))));
        QCOMPARE(office.requests().size(), 2);
        QVERIFY(!office.requests().at(1).version.has_value());
        QVERIFY(!office.requests().at(1).query.has_value());
    }

    void endpointOverride_data()
    {
        QTest::addColumn<QString>("apiOverride"); // "<none>": none
        QTest::addColumn<QString>("key");
        QTest::newRow("no override") << "<none>" << "default|tok";
        QTest::newRow("blank override") << "   " << "default|tok";
        QTest::newRow("override over http") << "http://demo.host/pos" << "https://demo.host/pos/service.asmx|tok";
        QTest::newRow("override that fails the checks") << "ftp://demo.host/pos" << "default|tok";
    }
    void endpointOverride()
    {
        QFETCH(QString, apiOverride);
        QFETCH(QString, key);
        // The marker is turned into std::nullopt here because the column holds a plain QString,
        // and a blank override is a case of its own.
        const GlobalData session =
            sessionWith("tok", apiOverride == u"<none>" ? std::nullopt : std::optional<QString>(apiOverride));
        // The key joins endpoint and token with a bar. An accepted override appears as its full
        // https address, even when given as http; a blank or refused one gives the same key as no
        // override.
        QCOMPARE(PosService::_endpointKey(session), key);
    }

    void failingOverrideGoesToTheConfiguredEndpoint()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::mobResult("<ok/>"));
        // The server address is read from the settings, so it has to be stored before the send.
        context.settings.values.insert("app_config",
                                       QStringLiteral("{\"server\":\"%1\"}").arg(office.endpoint("/configured")));
        const GlobalData session = sessionWith("tok", QString("ftp://elsewhere/pos"));
        QVERIFY(syncAwait(PosService::_send(
                              session, PosService::mobEnvelope(session, PosService::newComId(session),
                                                               {"POS.Tables", QString("1.0"), QString(), {}})))
                    .has_value());
        QCOMPARE(office.requests().size(), 1);
        // The path /configured proves which address was used: the refused override would have led
        // to /pos.
        QCOMPARE(office.requests().first().target, QByteArray("/configured/service.asmx"));
    }
};

// The test runs inside a Qt application object, which the network calls behind syncAwait need. The
// moc file follows the class because a Q_OBJECT class declared in a .cpp has its meta-object code
// included there.
QTEST_MAIN(TstPosService)
#include "tst_pos_service.moc"
