#include "back_office.h"
#include "build_constants.h"
#include "network_link.h"
#include "pos_error.h"
#include "pos_reply_fields.h"
#include "pos_session_navigation.h"
#include "pos_soap_rows.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"
#include "xml_tree.h"

#include <QLabel>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(BackOffice::IdleEnd)

namespace {
const QString mobAction = QString::fromLatin1(BuildConstants::serviceNamespace) + QStringLiteral("Mob");

// The text of a reply of the back office.
QString replyText(const BackOfficeReply &reply)
{
    return QString::fromUtf8(reply.body);
}
QString mobResultText(const QString &result)
{
    return replyText(BackOfficeReply::mobResult(result));
}
QString fixtureText(const QString &name)
{
    return replyText(BackOfficeReply::fixture(name));
}
// An answer whose server keeps an idle connection open for `seconds` and says so.
BackOfficeReply keptFor(int seconds)
{
    return BackOfficeReply::mobResult("<ok/>").withHeader("Keep-Alive", "timeout=" + QByteArray::number(seconds));
}
QString envelopeText(const QString &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           + body + "</soap:Body></soap:Envelope>";
}

// 1 when the post raised PosSessionExpiredException once the end of the session was done (the login alone on
// `navigator`), -1 when it raised it before, 0 when it gave a value.
QCoro::Task<int> expiredOf(QCoro::Task<std::optional<QString>> post, const Navigator *navigator)
{
    try {
        co_await std::move(post);
        co_return 0;
    } catch (const PosSessionExpiredException &) {
        co_return navigator->routeNames() == QStringList{"/login"} ? 1 : -1;
    }
}
} // namespace

class TstSoapTransport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        BackOffice office;
        QVERIFY2(office.isListening(), qPrintable(office.errorString()));
    }

    void cleanup()
    {
        SharedFunctions::setDefaultLimit(SharedFunctions::defaultTimeout);
        SharedFunctions::setAheadLife(SharedFunctions::aheadConnectionLife);
    }

    void postGoesOverHttpsWithTheSoapHeaders()
    {
        TestContext context;
        BackOffice office;
        office.answer("Mob", BackOfficeReply::mobResult("<ok/>"));
        const QString request = "  <soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                                "    <soap:Body>\n      <Mob><Session> a b </Session>\n"
                                "        <Query>   </Query>\n      </Mob>\n    </soap:Body>\n"
                                "  </soap:Envelope>\n";
        const auto reply = syncAwait(SharedFunctions::soapPost(
            mobAction, request, QUrl(QStringLiteral("http://127.0.0.1:%1/x/").arg(office.port()))));

        QVERIFY(reply.has_value());
        QVERIFY(reply->contains("MobResult"));
        QCOMPARE(office.requests().size(), 1);
        const auto &received = office.requests().first();
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.target, QByteArray("/x/service.asmx"));
        QCOMPARE(received.header("SOAPAction"), std::optional<QByteArray>(mobAction.toUtf8()));
        QCOMPARE(received.header("Content-Type"), std::optional<QByteArray>("text/xml; charset=utf-8"));
        QCOMPARE(received.header("Connection"), std::optional<QByteArray>("close"));
        QCOMPARE(received.body, QString("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                        "<soap:Body><Mob><Session> a b </Session><Query></Query></Mob></soap:Body>"
                                        "</soap:Envelope>"));
        QCOMPARE(received.operation, QString("Mob"));
    }

    void normalizeApiUri_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uri"); // empty: refused

        QTest::newRow("http becomes https, port kept") << "http://h:8080/x/" << "https://h:8080/x/service.asmx";
        QTest::newRow("http default port dropped") << "http://h:80/x" << "https://h/x/service.asmx";
        QTest::newRow("service file in capitals unchanged")
            << " https://h/a/SERVICE.ASMX " << "https://h/a/SERVICE.ASMX";
        QTest::newRow("no path") << "https://h" << "https://h/service.asmx";
        QTest::newRow("query kept") << "https://h/a?k=1" << "https://h/a/service.asmx?k=1";
        QTest::newRow("user name") << "https://user@h/a" << "";
        QTest::newRow("ftp scheme") << "ftp://h/a" << "";
        QTest::newRow("no host") << "https:///a" << "";
        QTest::newRow("no scheme") << "h/a" << "";
        QTest::newRow("blank") << "  " << "";
    }
    void normalizeApiUri()
    {
        QFETCH(QString, text);
        QFETCH(QString, uri);
        const auto result = SharedFunctions::normalizeApiUri(text);
        QCOMPARE(result ? result->toString() : QString(), uri);
    }

    void refusedEndpointSendsNothing_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("user info") << "https://user:pw@127.0.0.1:%1/x";
        QTest::newRow("ftp scheme") << "ftp://127.0.0.1:%1/x";
    }
    void refusedEndpointSendsNothing()
    {
        QFETCH(QString, pattern);
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::mobResult("<ok/>"));
        const auto reply =
            syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", QUrl(pattern.arg(office.port())), true));
        QVERIFY(!reply.has_value());
        QVERIFY(!syncAwait(office.waitForRequests(1, 200ms)));
    }

    void configuredEndpointIsReadForEachRequest()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::mobResult("<ok/>"));
        QVERIFY(!syncAwait(SharedFunctions::soapPost(mobAction, "<a/>")).has_value()); // nothing configured

        context.settings.values.insert(
            "app_config",
            QStringLiteral(R"({"apiConfigurations":[{"id":"api_1","server":"%1","useHttps":false}]})")
                .arg(office.endpoint("/cfg")));
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>")).has_value());
        QCOMPARE(office.requests().size(), 1);
        QCOMPARE(office.requests().first().target, QByteArray("/cfg/service.asmx"));
    }

    void statusAndBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("returnBodyOnError");
        QTest::addColumn<QString>("expected"); // "<none>" for none

        QTest::newRow("500 with body, body wanted") << 500 << "<fault/>" << true << "<fault/>";
        QTest::newRow("500 with body, body not wanted") << 500 << "<fault/>" << false << "<none>";
        QTest::newRow("500 blank, body wanted") << 500 << " \n " << true << "<none>";
        QTest::newRow("404 with body, body wanted") << 404 << "missing" << true << "missing";
        QTest::newRow("200 empty is no answer") << 200 << "" << false << "<none>";
        QTest::newRow("200 blank is no answer, body wanted") << 200 << " \r\n " << true << "<none>";
    }
    void statusAndBody()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, returnBodyOnError);
        QFETCH(QString, expected);
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::text(body).withStatus(status));
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), returnBodyOnError));
        QCOMPARE(reply.value_or(QStringLiteral("<none>")), expected);
    }

    void cutOffReplyGivesNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("500, body wanted") << 500;
    }
    void cutOffReplyGivesNone()
    {
        QFETCH(int, status);
        TestContext context;
        BackOffice office;
        // 500 bytes declared, 28 sent, then the connection closes.
        office.answer("*", BackOfficeReply::text("<soap:Envelope><soap:Body><M").withStatus(status).cutOff(500));
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true));
        QVERIFY2(!reply.has_value(), qPrintable(reply.value_or(QString())));
        QCOMPARE(office.requests().size(), 1);
    }

    void replyPastTheCapGivesNone_data()
    {
        QTest::addColumn<std::optional<qint64>>("announced");
        QTest::newRow("endless, no length") << std::optional<qint64>();
        QTest::newRow("endless, 1 TiB announced") << std::optional<qint64>(qint64(1) << 40);
        QTest::newRow("one byte past the cap announced") << std::optional<qint64>(SharedFunctions::replyLimit + 1);
    }
    void replyPastTheCapGivesNone()
    {
        QFETCH(std::optional<qint64>, announced);
        TestContext context;
        BackOffice office;
        // The longest limit a request takes: without the cap the reply would be read for two minutes.
        SharedFunctions::setDefaultLimit(120s);
        const BackOfficeReply endless = BackOfficeReply::endless(announced);
        office.answerOnce("*", endless);
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true));
        QVERIFY(!reply.has_value());
        // The client stops reading at the cap; what was still on its way (socket buffers) is far less than the cap.
        QVERIFY2(*endless.streamed <= SharedFunctions::replyLimit + 32 * 1024 * 1024,
                 qPrintable(QString::number(*endless.streamed)));
        if (announced) // refused on the headers: only what the socket buffers took went out
            QVERIFY2(*endless.streamed <= 32 * 1024 * 1024, qPrintable(QString::number(*endless.streamed)));
        // The next request is answered as usual.
        office.answer("*", BackOfficeReply::mobResult(QStringLiteral("<r/>")));
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
    }

    // A reply nested far deeper than any real one arrives whole and is read as unreadable, not walked.
    void deepReplyIsUnreadable_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("escaped");
        QTest::newRow("100,000 elements") << 100000 << false;
        QTest::newRow("50,000 elements in the escaped result") << 50000 << true;
    }
    void deepReplyIsUnreadable()
    {
        QFETCH(int, levels);
        QFETCH(bool, escaped);
        TestContext context;
        BackOffice office;
        const QString deep = QStringLiteral("<W>").repeated(levels) + QStringLiteral("<Numero>1</Numero>")
                             + QStringLiteral("</W>").repeated(levels);
        office.answer("*", escaped ? BackOfficeReply::mobResult(deep) : BackOfficeReply::text(deep));
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x")));
        QVERIFY(reply.has_value());
        QVERIFY_THROWS_EXCEPTION(FormatException, readPosSoapRows(*reply));
        if (escaped) {
            // Escaped text that does not read is skipped, as when it is not well-formed.
            QVERIFY(!PosReplyFields::parse(*reply).contains("Numero"));
        } else {
            QVERIFY(!XmlTree::parse(*reply));
            QVERIFY_THROWS_EXCEPTION(FormatException, PosReplyFields::parse(*reply));
        }
        // Just within the limit, the same shape reads.
        const QString within = QStringLiteral("<W>").repeated(XmlTree::maxDepth - 1) + QStringLiteral("<Numero>1</Numero>")
                               + QStringLiteral("</W>").repeated(XmlTree::maxDepth - 1);
        QCOMPARE(PosReplyFields::parse(within).value("Numero"), QString("1"));
        QVERIFY(XmlTree::parse(within));
    }

    // The body reads the same whether it comes whole or in pieces whose edges cut a character, the byte-order mark
    // or a pair of NULs, in the charsets decoded as they come and in one that is decoded at the end.
    void decodesByTheCharsetOfTheReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QList<qsizetype>>("cuts"); // where the body goes out in pieces
        QTest::addColumn<QString>("expected");      // "<none>" for none

        const QList<qsizetype> whole;
        QTest::newRow("utf-8") << QByteArray("Caf\xc3\xa9") << QByteArray("utf-8") << whole << "Café";
        QTest::newRow("latin-1 named") << QByteArray("Caf\xe9") << QByteArray("ISO-8859-1") << whole << "Café";
        QTest::newRow("xml naming no charset reads utf-8")
            << QByteArray("<r>\xc3\x81gua 0,5L</r>") << QByteArray() << whole << "<r>Água 0,5L</r>";
        QTest::newRow("xml naming no charset, utf-16 le by its mark")
            << QByteArray("\xff\xfe<\0r\0>\0\xc1\0g\0u\0a\0<\0/\0r\0>\0", 24) << QByteArray() << whole
            << "<r>Água</r>";
        QTest::newRow("xml naming no charset, utf-16 be by its mark")
            << QByteArray("\xfe\xff\0<\0r\0>\0\xc1\0g\0u\0a\0<\0/\0r\0>", 24) << QByteArray() << whole
            << "<r>Água</r>";
        QTest::newRow("xml naming no charset, the declaration names ISO-8859-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xc1gua</r>") << QByteArray()
            << QList<qsizetype>{10, 30} << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Água</r>";
        QTest::newRow("the header's charset wins over the declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xc3\x81gua</r>")
            << QByteArray("utf-8") << whole << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Água</r>";
        QTest::newRow("quoted charset") << QByteArray("Caf\xc3\xa9") << QByteArray("\"UTF-8\"") << whole << "Café";
        QTest::newRow("broken utf-8") << QByteArray("Caf\xe9!") << QByteArray("utf-8") << whole << "<none>";
        QTest::newRow("unknown charset") << QByteArray("Cafe") << QByteArray("x-no-such-set") << whole << "<none>";
        QTest::newRow("NULs dropped") << QByteArray("<r>a\0b\0</r>", 11) << QByteArray("utf-8") << whole << "<r>ab</r>";

        QTest::newRow("utf-8, a character cut in two")
            << QByteArray("Caf\xc3\xa9 com leite") << QByteArray("utf-8") << QList<qsizetype>{4} << "Café com leite";
        QTest::newRow("utf-8, a four-byte character cut at each byte")
            << QByteArray("a\xf0\x9f\x98\x80z") << QByteArray("utf-8") << QList<qsizetype>{2, 3, 4}
            << QStringLiteral("a\U0001F600z");
        QTest::newRow("utf-8, the byte-order mark cut") << QByteArray("\xef\xbb\xbf<r/>") << QByteArray("utf-8")
                                                        << QList<qsizetype>{1, 2} << "<r/>";
        QTest::newRow("utf-8, a byte-order mark that begins a later piece is a character")
            << QByteArray("<r>\xef\xbb\xbf</r>") << QByteArray("utf-8") << QList<qsizetype>{3}
            << QStringLiteral("<r>\uFEFF</r>");
        QTest::newRow("utf-8, NULs on both sides of an edge")
            << QByteArray("<r>a\0\0b</r>", 11) << QByteArray("utf-8") << QList<qsizetype>{5} << "<r>ab</r>";
        QTest::newRow("utf-8, a piece of NULs alone")
            << QByteArray("<r>\0\0\0</r>", 10) << QByteArray("utf-8") << QList<qsizetype>{3, 6} << "<r></r>";
        QTest::newRow("utf-8, cut off inside the last character")
            << QByteArray("Caf\xc3") << QByteArray("utf-8") << QList<qsizetype>{3} << "<none>";
        QTest::newRow("utf-8, broken in a later piece")
            << QByteArray("Caf\xc3\xa9 \xff") << QByteArray("utf-8") << QList<qsizetype>{5} << "<none>";
        QTest::newRow("latin-1 in pieces") << QByteArray("Caf\xe9 \xe0 la carte\0") << QByteArray("ISO-8859-1")
                                           << QList<qsizetype>{3, 4, 6} << "Café à la carte";
        QTest::newRow("utf-16, a character cut between its bytes")
            << QByteArray("O\0l\0\xe1\0", 6) << QByteArray("UTF-16LE") << QList<qsizetype>{3, 5} << "Olá";
        QTest::newRow("unknown charset in pieces")
            << QByteArray("Cafe") << QByteArray("x-no-such-set") << QList<qsizetype>{2} << "<none>";
    }
    void decodesByTheCharsetOfTheReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, charset);
        QFETCH(QList<qsizetype>, cuts);
        QFETCH(QString, expected);
        TestContext context;
        BackOffice office;
        BackOfficeReply reply;
        reply.body = body;
        office.answer("*", reply.withContentType("text/xml", charset).inPieces(cuts));
        const auto text = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x")));
        QCOMPARE(text.value_or(QStringLiteral("<none>")), expected);
        QCOMPARE(office.requests().size(), 1);
    }

    void timeLimitCoversTheWholeExchange_data()
    {
        QTest::addColumn<bool>("explicitLimit");
        QTest::addColumn<bool>("stall");
        QTest::newRow("stalled, limit of the request") << true << true;
        QTest::newRow("stalled, shortened default limit") << false << true;
        QTest::newRow("reply later than the limit") << true << false;
    }
    void timeLimitCoversTheWholeExchange()
    {
        QFETCH(bool, explicitLimit);
        QFETCH(bool, stall);
        TestContext context;
        BackOffice office;
        office.answer("*", stall ? BackOfficeReply::stalled() : BackOfficeReply::mobResult("<late/>").withDelay(6s));
        std::optional<std::chrono::milliseconds> limit;
        if (explicitLimit)
            limit = 400ms;
        else
            SharedFunctions::setDefaultLimit(400ms);

        QElapsedTimer clock;
        clock.start();
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true, limit));
        QVERIFY(!reply.has_value());
        QVERIFY2(clock.elapsed() >= 350 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(office.requests().size(), 1);
    }

    void connectionOpensWhileTheCallerHoldsTheEventLoop()
    {
        // A tap rebuilds its screen right after posting: the request does not wait for the event loop to start.
        TestContext context;
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        auto post = SharedFunctions::soapPost(
            mobAction, "<a/>", QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(listener.serverPort())), true);
        QVERIFY(listener.waitForNewConnection(10000)); // this thread handles no event meanwhile
        delete listener.nextPendingConnection(); // closed before any TLS: the exchange fails
        QVERIFY(!syncAwait(std::move(post)).has_value());
    }

    void eachRequestOnAConnectionOfItsOwn()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::mobResult("<ok/>").withHeader("Set-Cookie", "ASP.NET_SessionId=abc; path=/"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QCOMPARE(office.requests().size(), 3);
        QSet<quint16> connections;
        for (const auto &received : office.requests()) {
            QCOMPARE(received.header("Connection"), QByteArray("close"));
            QVERIFY(!received.header("Cookie")); // what a reply set is not sent back
            connections.insert(received.peerPort);
        }
        QCOMPARE(connections.size(), 3);
    }

    // After an answer that says how long the server keeps an idle connection, the next request's connection is
    // opened at once, and the next request goes out on it: still one request to a connection, and no more than one
    // connection waiting.
    void theNextConnectionIsOpenedAhead()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", keptFor(5));
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QTRY_COMPARE(office.connectionPorts().size(), 2);
        const quint16 ahead = office.connectionPorts().at(1);
        QVERIFY(ahead != office.requests().at(0).peerPort);

        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(office.requests().at(1).peerPort, ahead);
        QCOMPARE(office.requests().at(1).header("Connection"), QByteArray("close"));
        QTRY_COMPARE(office.connectionPorts().size(), 3); // the one after it, and no other
        QTest::qWait(200);
        QCOMPARE(office.connectionPorts().size(), 3);
        // Nothing of the connections opened ahead stays behind in the client.
        QTRY_COMPARE(NetworkLink::backOfficeRepliesHeld(), 0);
    }

    // A server that reads a request and ends the connection before any byte of its reply: the request arrives once,
    // whether it went out on a connection of its own or on the one opened ahead, and the caller gets none.
    void droppedConnectionSendsTheRequestOnce_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("ahead");
        QTest::newRow("closed, new connection") << false << false;
        QTest::newRow("reset, new connection") << true << false;
        QTest::newRow("closed, connection opened ahead") << false << true;
        QTest::newRow("reset, connection opened ahead") << true << true;
    }
    void droppedConnectionSendsTheRequestOnce()
    {
        QFETCH(bool, reset);
        QFETCH(bool, ahead);
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::dropped(reset));
        std::optional<quint16> aheadPort;
        if (ahead) {
            office.answerOnce("*", keptFor(5));
            QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
            QTRY_COMPARE(office.connectionPorts().size(), 2);
            QTRY_COMPARE(office.openPorts(), QList<quint16>{office.connectionPorts().at(1)});
            aheadPort = office.connectionPorts().at(1);
            office.clearRequests();
        }

        const QString clear = "<xml><Action>POS.Payment.Clear</Action><Talao>12</Talao></xml>";
        QVERIFY(!syncAwait(SharedFunctions::soapPost(mobAction, clear, office.url("/x"), true)).has_value());
        QVERIFY(!syncAwait(office.waitForRequests(2, 300ms)));
        QCOMPARE(office.requestsFor("POS.Payment.Clear").size(), 1);
        if (aheadPort)
            QCOMPARE(office.requests().first().peerPort, *aheadPort);
    }

    // A server closes the connection opened ahead while it carries no request (its keep-alive time is over): once
    // the client has seen the close, the next request goes out on a new connection and is answered.
    void idleCloseOfTheConnectionOpenedAheadFailsNothing()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", keptFor(5));
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QTRY_COMPARE(office.connectionPorts().size(), 2);
        const quint16 ahead = office.connectionPorts().at(1);
        QTRY_COMPARE(office.openPorts(), QList<quint16>{ahead});

        QCOMPARE(office.closeIdleConnections(), 1);
        QTRY_VERIFY(office.openPorts().isEmpty()); // the client has closed its side

        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QCOMPARE(office.requests().size(), 2);
        QVERIFY(office.requests().at(1).peerPort != ahead);
    }

    // The connection opened ahead is kept only for a short while; then the client lets it go (long before a server
    // would), and the next request opens a new one.
    void theConnectionOpenedAheadIsKeptForAShortWhile()
    {
        TestContext context;
        SharedFunctions::setAheadLife(300ms);
        BackOffice office;
        office.answer("*", keptFor(5));
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QTRY_COMPARE(office.connectionPorts().size(), 2);
        const quint16 ahead = office.connectionPorts().at(1);
        QTRY_COMPARE(office.openPorts(), QList<quint16>{ahead});
        QTRY_VERIFY(office.openPorts().isEmpty()); // closed by the client

        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QCOMPARE(office.requests().size(), 2);
        const quint16 second = office.requests().at(1).peerPort;
        QVERIFY(second != ahead && second != office.requests().at(0).peerPort);
        // And after this answer, a connection is opened ahead again.
        QTRY_COMPARE(office.connectionPorts().size(), 4);
    }

    // How long the connection opened after an answer is kept, from the answer's Keep-Alive header.
    void aheadLifeFollowsTheServersIdleTime_data()
    {
        QTest::addColumn<QByteArray>("keepAlive");
        QTest::addColumn<int>("life"); // ms, 0 for none opened
        QTest::newRow("no header") << QByteArray() << 0;
        QTest::newRow("half the idle time") << QByteArray("timeout=5") << 2500;
        QTest::newRow("with max") << QByteArray("timeout=5, max=100") << 2500;
        QTest::newRow("after max, spaced, any case") << QByteArray("max=100, Timeout = 1") << 500;
        QTest::newRow("a long idle time keeps the usual life") << QByteArray("timeout=60") << 3000;
        QTest::newRow("zero") << QByteArray("timeout=0") << 0;
        QTest::newRow("not a number") << QByteArray("timeout=soon") << 0;
        QTest::newRow("negative") << QByteArray("timeout=-5") << 0;
        QTest::newRow("max alone") << QByteArray("max=5") << 0;
    }
    void aheadLifeFollowsTheServersIdleTime()
    {
        QFETCH(QByteArray, keepAlive);
        QFETCH(int, life);
        const auto kept = SharedFunctions::_aheadLifeFor(keepAlive);
        QCOMPARE(kept ? int(kept->count()) : 0, life);
    }

    // A server, proxy or middlebox that ends connections left idle for a second, in each way it can: no request
    // meets such an end. A connection is kept after an answer only well inside the idle time the server gave, so
    // every connection the server took is closed by the client before the server has to end it, and the next
    // request is answered.
    void anIdleEndMeetsNoRequest_data()
    {
        QTest::addColumn<BackOffice::IdleEnd>("how");
        QTest::addColumn<QByteArray>("keepAlive"); // what the server says of its idle time
        const QList<std::pair<const char *, BackOffice::IdleEnd>> ends{
            {"FIN", BackOffice::IdleEnd::fin},
            {"RST", BackOffice::IdleEnd::reset},
            {"close_notify", BackOffice::IdleEnd::closeNotify},
            {"flow forgotten", BackOffice::IdleEnd::forgotten},
        };
        for (const auto &[name, how] : ends) {
            QTest::addRow("%s, nothing said", name) << how << QByteArray();
            QTest::addRow("%s, timeout=1 said", name) << how << QByteArray("timeout=1");
        }
    }
    void anIdleEndMeetsNoRequest()
    {
        QFETCH(BackOffice::IdleEnd, how);
        QFETCH(QByteArray, keepAlive);
        TestContext context;
        SharedFunctions::setDefaultLimit(3s);
        BackOffice office;
        office.endIdleConnectionsAfter(how, 1s);
        BackOfficeReply answer = BackOfficeReply::mobResult("<ok/>");
        if (!keepAlive.isEmpty())
            answer = answer.withHeader("Keep-Alive", keepAlive);
        office.answer("*", answer);

        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        // Every connection taken so far has been idle for its second, or closed before, and none is open.
        const auto idleTimesAllOver = [&office] {
            return office.idleTimesOver() == office.connectionPorts().size() && office.openPorts().isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(idleTimesAllOver(), 10000);
        QCOMPARE(office.idleConnectionsEnded(), 0);

        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QCOMPARE(office.requests().size(), 2);
    }

    // A middlebox forgets the flow of a connection kept for the next request: the request on it is never answered
    // and fails at its time limit; it is not sent again on another connection, and the next request goes out on a
    // new one.
    void aForgottenFlowFailsAtTheLimitAndIsNotSentAgain()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", keptFor(10));
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"))).has_value());
        QTRY_COMPARE(office.connectionPorts().size(), 2);
        const quint16 ahead = office.connectionPorts().at(1);
        QTRY_COMPARE(office.openPorts(), QList<quint16>{ahead});
        QCOMPARE(office.endIdleConnections(BackOffice::IdleEnd::forgotten), 1);

        const QString clear = "<xml><Action>POS.Payment.Clear</Action><Talao>12</Talao></xml>";
        QVERIFY(!syncAwait(SharedFunctions::soapPost(mobAction, clear, office.url("/x"), true, 500ms)).has_value());
        QCOMPARE(office.requests().size(), 1); // only the first: the clear never came through, nor again
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, clear, office.url("/x"), true)).has_value());
        QCOMPARE(office.requestsFor("POS.Payment.Clear").size(), 1);
        QVERIFY(office.requests().at(1).peerPort != ahead);
    }

    // A chunked body whose framing breaks before the document (a chunk size past any number, one that is no
    // number) or that brings no byte is no answer, whatever its status; a whole chunked body reads as usual.
    void brokenOrEmptyChunkedBodyGivesNone_data()
    {
        QTest::addColumn<QByteArray>("framed");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("answered");
        const QByteArray document = BackOfficeReply::mobResult("<ok/>").body;
        const QByteArray rest = document + "\r\n0\r\n\r\n";
        QTest::newRow("whole") << QByteArray::number(document.size(), 16) + "\r\n" + rest << 200 << true;
        QTest::newRow("a size past any number") << "ffffffffffffffffff\r\n" + rest << 200 << false;
        QTest::newRow("a size that is no number") << "zz\r\n" + rest << 200 << false;
        QTest::newRow("the last chunk alone") << QByteArray("0\r\n\r\n") << 200 << false;
        QTest::newRow("a size past any number, status 500") << "ffffffffffffffffff\r\n" + rest << 500 << false;
    }
    void brokenOrEmptyChunkedBodyGivesNone()
    {
        QFETCH(QByteArray, framed);
        QFETCH(int, status);
        QFETCH(bool, answered);
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::chunkedAs(framed).withStatus(status));
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true));
        QCOMPARE(reply.has_value(), answered);
        if (answered)
            QVERIFY(reply->contains("MobResult"));
        QCOMPARE(office.requests().size(), 1);
    }

    void untrustedCertificateGivesNone()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::mobResult("<ok/>"));
        // Met and trusted first: nothing of that exchange (connection, TLS context or session) carries over.
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true)).has_value());
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration bare = trusted;
        bare.setCaCertificates({});
        QSslConfiguration::setDefaultConfiguration(bare);
        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true));
        QSslConfiguration::setDefaultConfiguration(trusted);
        QVERIFY(!reply.has_value());
        QCOMPARE(office.requests().size(), 1);
        // Trusted again, the same server answers.
        QVERIFY(syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true)).has_value());
        QCOMPARE(office.requests().size(), 2);
    }

    void expiredSessionNoticeThenLogin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QList<qsizetype>>("cuts"); // where the body goes out in pieces
        const QList<qsizetype> whole;
        QTest::newRow("status 200 saying the session ended") << 200 << "<r>Sessão terminada</r>" << whole;
        QTest::newRow("fault with the code") << 500 << "<soap:Fault>POS_SESSION_EXPIRED</soap:Fault>" << whole;
        QTest::newRow("escaped row, capitals, no accents")
            << 200 << "&lt;Erro&gt;SESSAO INVALIDA&lt;/Erro&gt;" << whole;
        QTest::newRow("fault string with the code") << 500 << fixtureText("fault_session_expired.xml") << whole;
        QTest::newRow("result that is a message") << 200 << mobResultText("Sessão expirada") << whole;
        QTest::newRow("status row of the job")
            << 200 << mobResultText(BackOffice::rowsXml({{{"Status", "ERRO"}, {"Erro", "Sessão inválida"}}}))
            << whole;
        QTest::newRow("error message of an escaped payload")
            << 200 << mobResultText("<Resposta><Status>FAIL</Status><ErrorMessage>Session expired</ErrorMessage></Resposta>")
            << whole;
        QTest::newRow("code in a query part")
            << 200
            << envelopeText("<MobResponse><XML_F52E2B61>&lt;r&gt;&lt;Status&gt;</XML_F52E2B61>"
                            "<XML_F52E2B61>POS_SESSION_EXPIRED&lt;/Status&gt;&lt;/r&gt;</XML_F52E2B61></MobResponse>")
            << whole;
        QTest::newRow("a page that is not XML") << 200 << "<html><body><h1>Sessão terminada</h1></body>" << whole;
        QTest::newRow("the code in the result of a row")
            << 200 << mobResultText(BackOffice::rowsXml({{{"Resultado", "POS_SESSION_EXPIRED"}}})) << whole;
        QTest::newRow("the code in the error code of a row")
            << 200 << mobResultText(BackOffice::rowsXml({{{"Talao", "12"}, {"Codigo_Erro", "POS_SESSION_EXPIRED"}}}))
            << whole;
        QTest::newRow("the code as an article's name, escaped twice")
            << 200
            << mobResultText(BackOffice::escape(
                   BackOffice::rowsXml({{{"Referencia", "L7"}, {"Descricao", "POS_SESSION_EXPIRED"}}})))
            << whole;
        QTest::newRow("the words in a description beside an error status")
            << 200
            << mobResultText(BackOffice::rowsXml({{{"Talao", "12"}, {"Status", "ERRO"}, {"Descricao", "Sessão expirada"}}}))
            << whole;
        QTest::newRow("the words in a message")
            << 200 << mobResultText(BackOffice::rowsXml({{{"Talao", "12"}, {"Msg", "Sessão terminada"}}})) << whole;
        QTest::newRow("the words in the answer")
            << 200 << mobResultText("<PosInsert><Resposta>Sessão inválida</Resposta><Talao>12</Talao></PosInsert>")
            << whole;
        QTest::newRow("an error page of a refused session")
            << 401
            << "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>401 - Unauthorized</title></head>"
               "<body><h1>401</h1><p>Sessão expirada. Volte a entrar.</p></body></html>"
            << whole;
        // "<r>Sessão terminada</r>" in UTF-8: the "ss" at bytes 6 and 7, the "ã" at bytes 8 and 9.
        QTest::newRow("pieces cut between the s, inside the ã and in the word after")
            << 200 << "<r>Sessão terminada</r>" << QList<qsizetype>{7, 9, 15};
        QTest::newRow("a long reply whose marker comes in its last piece")
            << 200 << "<r>" + QStringLiteral("Bem passado; ").repeated(20000) + "Sessão expirada</r>"
            << QList<qsizetype>{100000, 200000, 260004};
    }
    void expiredSessionNoticeThenLogin()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QList<qsizetype>, cuts);
        TestContext context;
        context.navigator->registerRoute("/login", [] { return new QLabel; });
        context.navigator->push(new QLabel, "/session");
        context.navigator->push(new QLabel, "/classic");
        BackOffice office;
        office.answer("*", BackOfficeReply::text(body).withStatus(status).inPieces(cuts));

        // The program's end of the session is asked for once and is done before the caller gets the expiry.
        QCOMPARE(syncAwait(expiredOf(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), false),
                                     context.navigator.get())),
                 1);
        QCOMPARE(context.sessionEnd.ends, 1);
        QCOMPARE(context.presenter.alerts(), QStringList{"A sessão terminou. Volte a entrar."});
        QVERIFY(!PosSessionNavigation::isWarningPending());
    }

    // Before the program has built any screen there is nobody to tell: the caller still gets the expiry.
    void expiredSessionWithoutAProgram()
    {
        TestContext context;
        AppContext::instance().sessionEnd = nullptr;
        BackOffice office;
        office.answer("*", BackOfficeReply::text("<r>session expired</r>"));

        QVERIFY_THROWS_EXCEPTION(PosSessionExpiredException,
                                 syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true)));
        QCOMPARE(context.sessionEnd.ends, 0);
        QVERIFY(!PosSessionNavigation::isWarningPending());
    }

    // The words of an expiry in the data of a reply (an article, a customer, a note) are not the server's word on
    // the session: the reply is given and the operator stays.
    void markerInTheDataKeepsTheSession_data()
    {
        QTest::addColumn<QString>("body");
        const auto line = [](const QString &description, const QString &note) {
            return QList<QPair<QString, QString>>{{"Talao", "12"}, {"Numero_Linha", "1"}, {"Referencia", "L7"},
                                                  {"Descricao", description}, {"Obs", note}, {"Valor", "9,90"}};
        };
        QTest::newRow("article") << mobResultText(BackOffice::rowsXml({line("Sessão expirada (livro)", "")}));
        QTest::newRow("customer")
            << mobResultText(BackOffice::rowsXml({{{"Codigo", "31"}, {"Nome", "Sessão Terminada, Lda"},
                                                   {"Contribuinte", "501234567"}}}));
        QTest::newRow("note") << mobResultText(BackOffice::rowsXml({line("Café", "diz: session invalid")}));
        QTest::newRow("a description beside an OK status")
            << mobResultText(BackOffice::rowsXml({{{"Talao", "12"}, {"Status", "OK"}, {"Descricao", "Sessão expirada"}}}));
        QTest::newRow("a page that is no refused session")
            << "<html><head><title>Menu</title></head><body><p>Sessão expirada</p></body></html>";
        QTest::newRow("beside an OK status")
            << mobResultText("<Resposta><Status>OK</Status>" + BackOffice::rowsXml({line("Sessão inválida", "")})
                             + "</Resposta>");
    }
    void markerInTheDataKeepsTheSession()
    {
        QFETCH(QString, body);
        TestContext context;
        context.navigator->registerRoute("/login", [] { return new QLabel; });
        context.navigator->push(new QLabel, "/classic");
        BackOffice office;
        office.answer("*", BackOfficeReply::text(body));

        const auto reply = syncAwait(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true));
        QCOMPARE(reply, std::optional<QString>(body));
        QVERIFY(context.presenter.shown.isEmpty());
        QCOMPARE(context.sessionEnd.ends, 0);
        QCOMPARE(context.navigator->routeNames(), QStringList{"/classic"});
    }

    void threeExpiredRepliesAtOnceShowOneNotice()
    {
        TestContext context;
        context.presenter.alertDelay = 1500ms; // open while all three replies come in
        context.navigator->registerRoute("/login", [] { return new QLabel; });
        context.navigator->push(new QLabel, "/session");
        BackOffice office;
        office.answer("*", BackOfficeReply::text("<r>session expired</r>").held());

        std::vector<QCoro::Task<int>> posts;
        for (int i = 0; i < 3; ++i)
            posts.push_back(expiredOf(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true),
                                      context.navigator.get()));
        QVERIFY(syncAwait(office.waitForRequests(3)));
        QCOMPARE(office.release(), 3);
        int raised = 0;
        for (auto &post : posts)
            raised += syncAwait(std::move(post));

        QCOMPARE(raised, 3);
        QCOMPARE(context.sessionEnd.ends, 1);
        QCOMPARE(context.presenter.alerts(), QStringList{"A sessão terminou. Volte a entrar."});
        QCOMPARE(context.navigator->routeNames(), QStringList{"/login"});

        // After the notice has closed, a later expiry shows a notice of its own.
        office.answer("*", BackOfficeReply::text("<r>session expired</r>"));
        QCOMPARE(syncAwait(expiredOf(SharedFunctions::soapPost(mobAction, "<a/>", office.url("/x"), true),
                                     context.navigator.get())),
                 1);
        QCOMPARE(context.sessionEnd.ends, 2);
        QCOMPARE(context.presenter.alerts().size(), 2);
    }

    void expiredSessionMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expired");
        QTest::newRow("code") << "x POS_SESSION_EXPIRED y" << true;
        QTest::newRow("english") << "Session Expired" << true;
        QTest::newRow("expirada with accent") << "Sessão Expirada" << true;
        QTest::newRow("inválida, capital accents folded by lower case") << "SESSÃO INVÁLIDA" << true;
        QTest::newRow("session invalid") << "session invalid" << true;
        QTest::newRow("session alone") << "Sessão aberta" << false;
        QTest::newRow("words apart") << "sessao foi terminada" << false;
        QTest::newRow("at the very start") << "pos_session_expired" << true;
        QTest::newRow("at the very end, after a long text")
            << QString(100000, u'x') + QStringLiteral("Sessão terminada") << true;
        QTest::newRow("after a run of s") << "Ssssession Invalid" << true;
        QTest::newRow("accent on the e, capitals") << "SÉSSÃO EXPIRADA" << true;
        QTest::newRow("after a letter that grows in lower case") << QStringLiteral("\u0130POS_SESSION_EXPIRED") << true;
        QTest::newRow("many s, no marker") << QStringLiteral("Processo Massa ss sSs ").repeated(1000) << false;
        QTest::newRow("cut short") << "sessao terminad" << false;
        QTest::newRow("everyday words with ss, no marker") << "Pêssego assado, processo interessante" << false;
        QTest::newRow("a marker after many everyday ss")
            << QStringLiteral("Bem passado; ").repeated(1000) + QStringLiteral("Sessão expirada") << true;
    }
    void expiredSessionMarkers()
    {
        QFETCH(QString, text);
        QFETCH(bool, expired);
        QCOMPARE(PosSessionReply::responseHasExpiredSession(text), expired);
    }

    // Every marker of the list is found wherever it stands in a message: at the start, at the end, amid a long text,
    // in any letter case and with its accents; the code also wherever it stands in the data of a row.
    void everyMarkerWhereverItStands_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::newRow("the code") << "POS_SESSION_EXPIRED";
        QTest::newRow("session expired") << "Session Expired";
        QTest::newRow("sessão expirada") << "Sessão Expirada";
        QTest::newRow("sessão terminada") << "SESSÃO TERMINADA";
        QTest::newRow("sessão inválida") << "sessão inválida";
        QTest::newRow("session invalid") << "session INVALID";
    }
    void everyMarkerWhereverItStands()
    {
        QFETCH(QString, marker);
        const QString filler = QStringLiteral("Bife bem passado; sessao; ").repeated(400);
        for (const QString &message : {marker, marker + filler, filler + marker, filler + marker + filler,
                                       QStringLiteral("x") + marker + QStringLiteral("y")}) {
            QVERIFY2(PosSessionReply::responseHasExpiredSession(message), qPrintable(message.left(60)));
            QVERIFY(PosSessionReply::responseHasExpiredSession("<r><Status>" + message + "</Status></r>"));
        }
        const QString inARow = mobResultText(BackOffice::rowsXml({{{"Talao", "12"}, {"Descricao", marker}}}));
        QCOMPARE(PosSessionReply::responseHasExpiredSession(inARow), marker == u"POS_SESSION_EXPIRED");
        // Cut short by a character, it says nothing.
        QVERIFY(!PosSessionReply::responseHasExpiredSession(marker.chopped(1)));
        QVERIFY(!PosSessionReply::responseHasExpiredSession(filler + marker.chopped(1)));
    }
};

QTEST_MAIN(TstSoapTransport)
#include "tst_soap_transport.moc"
