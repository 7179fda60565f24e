/*
 * Sends mail with CurlSmtpClient to an SmtpTestServer on the local machine and checks both sides:
 * what the server received and which error the caller gets. A test starts a server with the
 * behaviour it needs, takes matching settings from settingsFor() and waits for send() through
 * syncAwait(). Delivered messages are parsed back with parseMime() and compared with the values
 * sent. Failed sends are also checked at the server, which must have no message and, where values
 * are refused beforehand, no connection. LoopWatch measures whether the event loop kept running
 * during a send.
 */
#include "log_capture.h"
#include "mime_message.h"
#include "pos_error.h"
#include "smtp_client.h"
#include "smtp_test_server.h"
#include "sync_await.h"
#include "test_tls.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The server must be listening already, as its port is read here. The security mode follows the
// server's options, so the two sides agree, and the default password is the one the server accepts
// unless its options name another.
SmtpSettings settingsFor(const SmtpTestServer &server, const QString &password = QStringLiteral("s3gredo-SMTP"))
{
    return {.host = QStringLiteral("127.0.0.1"),
            .port = server.port(),
            .security = server.options().implicitTls ? SmtpSecurity::implicitTls : SmtpSecurity::startTls,
            .user = QStringLiteral("mailer"),
            .password = password};
}

// Trusts the authority that signed the test server's certificate; without its file the client
// refuses the server, as refusesUntrustedCertificate() shows. The limit applies to a step, not to
// the whole session.
CurlSmtpClient trustingClient(std::chrono::milliseconds limit = CurlSmtpClient::defaultStepLimit)
{
    return CurlSmtpClient({.caFile = TestTls::instance().caFile(), .stepLimit = limit});
}

QByteArray pdfBytes()
{
    QByteArray bytes("%PDF-1.4\n");
    // 3000 bytes are 11 full rounds of the 256 values and 184 more, so an attachment altered by a
    // change of line ends or cut at a NUL would not compare equal.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i % 256); // every byte value, NUL and line ends included
    return bytes + "\n%%EOF\n";
}

// The plain text has lines that begin with a dot because a line with a lone dot ends the message
// in SMTP; they must arrive unchanged. The recipient has no display name, and the XML is stored as
// UTF-8 bytes.
SmtpMessage sampleMessage()
{
    return {.from = {QStringLiteral("loja@empresa.pt"), QStringLiteral("Loja Central")},
            .to = {QStringLiteral("cliente@exemplo.pt")},
            .subject = QStringLiteral("FT A/15 - Loja Central"),
            .plainText = QStringLiteral("Linha um.\n\n.Linha com ponto no início\n..\nfim\n"),
            .htmlText = QStringLiteral("<p>Linha um.</p>\n<p>Olá &amp; adeus</p>\n"),
            .attachments = {{QStringLiteral("FT_A_15.pdf"), "application/pdf", pdfBytes()},
                            {QStringLiteral("FT_A_15.xml"), "application/xml",
                             QStringLiteral("<?xml version=\"1.0\"?><Doc>Ação</Doc>").toUtf8()}}};
}

// Only these commands may travel before the session is encrypted.
bool onlyGreetingInTheClear(const QList<SmtpTestCommand> &commands)
{
    for (const auto &command : commands) {
        const QByteArray verb = command.line.split(' ').first().toUpper();
        // QUIT is allowed because a client that gives up on encryption may still take its leave.
        // An AUTH or MAIL in the clear makes the result false, and an empty list passes.
        if (!command.encrypted && verb != "EHLO" && verb != "STARTTLS" && verb != "QUIT")
            return false;
    }
    return true;
}

// The longest wait between two ticks of a 20 ms timer on the event loop, from start() to stop().
class LoopWatch : public QObject
{
public:
    // Each call adds a connection to the timer, so a run needs a watch of its own.
    void start()
    {
        _clock.start();
        _last = 0;
        _longest = 0;
        connect(&_ticker, &QTimer::timeout, this, [this] { _tick(); });
        _ticker.start(20);
    }
    qint64 stop()
    {
        // Counts the stretch since the last tick as well. If the loop ticks at 40 ms and is then
        // blocked until stop() at 340 ms, the timer has reported nothing, but this call finds the
        // 300 ms.
        _tick();
        _ticker.stop();
        return _longest;
    }

private:
    void _tick()
    {
        // With ticks at 20, 40 and 190 ms the gaps are 20, 20 and 150, and the longest becomes
        // 150.
        const qint64 now = _clock.elapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }
    QTimer _ticker;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// Mail travels with CRLF line ends while the sample texts use a bare LF, so received text bodies
// are converted before they are compared.
QByteArray crlfToLf(QByteArray text)
{
    return text.replace("\r\n", "\n");
}

} // namespace

Q_DECLARE_METATYPE(SmtpSettings)
Q_DECLARE_METATYPE(SmtpMessage)

class TstCurlSmtpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deliversOverStartTls_data();
    void deliversOverStartTls();
    void deliversOverImplicitTls();
    void messageCarriesBodiesAndAttachmentsInOrder();
    void encodesNonAsciiHeaders();
    void refusesWithoutEncryption_data();
    void refusesWithoutEncryption();
    void refusesUntrustedCertificate_data();
    void refusesUntrustedCertificate();
    void reportsServerRefusals_data();
    void reportsServerRefusals();
    void timesOut_data();
    void timesOut();
    void slowAnswerToTheMessageLeavesTheLoopFree();
    void refusesUnsendableValues_data();
    void refusesUnsendableValues();
    void passwordNeverReachesTheLog();
    void headerText_data();
    void headerText();
};

// A failure here stops the whole test class, so that a missing certificate is reported once and
// not as a failed delivery in test after test.
void TstCurlSmtpClient::initTestCase()
{
    const TestTls &tls = TestTls::instance();
    QVERIFY2(tls.isValid(), qPrintable(tls.error()));
}

void TstCurlSmtpClient::deliversOverStartTls_data()
{
    QTest::addColumn<QByteArray>("mechanism");
    QTest::newRow("AUTH PLAIN") << QByteArray("PLAIN");
    QTest::newRow("AUTH LOGIN") << QByteArray("LOGIN");
}

void TstCurlSmtpClient::deliversOverStartTls()
{
    QFETCH(QByteArray, mechanism);
    // The server offers a single mechanism, so the client cannot fall back on another one and each
    // row covers its own.
    SmtpTestServer server({.authMechanisms = {mechanism}});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();

    syncAwait(client.send(settingsFor(server), sampleMessage()));

    const auto messages = server.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().encrypted);
    QCOMPARE(messages.first().authenticatedUser, QStringLiteral("mailer"));
    QCOMPARE(messages.first().mailFrom, QByteArray("loja@empresa.pt"));
    QCOMPARE(messages.first().recipients, QList<QByteArray>{"cliente@exemplo.pt"});

    const auto commands = server.commands();
    QVERIFY(onlyGreetingInTheClear(commands));
    QStringList verbs;
    for (const auto &command : commands)
        verbs << QString::fromLatin1(command.line.split(' ').first().toUpper());
    // The second EHLO is needed because what the server announced before encryption no longer
    // counts once TLS is up.
    QCOMPARE(verbs.mid(0, 3), (QStringList{"EHLO", "STARTTLS", "EHLO"}));
    QVERIFY(verbs.contains(QStringLiteral("AUTH")));
    QCOMPARE(verbs.last(), QStringLiteral("QUIT"));
}

void TstCurlSmtpClient::deliversOverImplicitTls()
{
    SmtpTestServer server({.implicitTls = true});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();

    syncAwait(client.send(settingsFor(server), sampleMessage()));

    QCOMPARE(server.messages().size(), 1);
    QVERIFY(server.messages().first().encrypted);
    // With implicit TLS the handshake comes before the first command, so even the greeting has to
    // be encrypted and there is nothing left to upgrade.
    for (const auto &command : server.commands()) {
        QVERIFY2(command.encrypted, command.line.constData());
        QVERIFY(!command.line.startsWith("STARTTLS"));
    }
}

// The expected tree is multipart/mixed with three parts: the bodies as multipart/alternative, then
// the PDF, then the XML.
void TstCurlSmtpClient::messageCarriesBodiesAndAttachmentsInOrder()
{
    SmtpTestServer server;
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();
    const SmtpMessage sent = sampleMessage();

    syncAwait(client.send(settingsFor(server), sent));

    QCOMPARE(server.messages().size(), 1);
    const MimePart mail = parseMime(server.messages().first().data);
    QCOMPARE(mail.text("From"), QStringLiteral("\"Loja Central\" <loja@empresa.pt>"));
    QCOMPARE(mail.text("To"), QStringLiteral("cliente@exemplo.pt"));
    QCOMPARE(mail.text("Subject"), sent.subject);
    // A header set both by the client and by the library beneath it would appear twice.
    QCOMPARE(mail.headerCount("Subject"), 1);
    QVERIFY(!mail.header("Date").isEmpty());
    // The part after the @ is the domain of the sender's address.
    QVERIFY(mail.header("Message-ID").endsWith("@empresa.pt>"));
    QCOMPARE(mail.mediaType(), QByteArray("multipart/mixed"));

    QCOMPARE(mail.parts.size(), 3);
    // Plain text comes before HTML because mail readers take the last alternative they can show.
    const MimePart &bodies = mail.parts.at(0);
    QCOMPARE(bodies.mediaType(), QByteArray("multipart/alternative"));
    QCOMPARE(bodies.parts.size(), 2);
    QCOMPARE(bodies.parts.at(0).mediaType(), QByteArray("text/plain"));
    QCOMPARE(bodies.parts.at(0).parameter("Content-Type", "charset").toLower(), QByteArray("utf-8"));
    QCOMPARE(QString::fromUtf8(crlfToLf(bodies.parts.at(0).body)), sent.plainText);
    QCOMPARE(bodies.parts.at(1).mediaType(), QByteArray("text/html"));
    QCOMPARE(QString::fromUtf8(crlfToLf(bodies.parts.at(1).body)), sent.htmlText);

    for (int i = 0; i < 2; ++i) {
        // Part 0 holds the bodies, so attachment 0 is part 1 and attachment 1 is part 2.
        const MimePart &part = mail.parts.at(i + 1);
        const SmtpAttachment &attachment = sent.attachments.at(i);
        QCOMPARE(part.mediaType(), attachment.contentType);
        QCOMPARE(part.fileName(), attachment.fileName);
        QVERIFY(part.header("Content-Disposition").startsWith("attachment"));
        QCOMPARE(part.header("Content-Transfer-Encoding").toLower(), QByteArray("base64"));
        // Attachments are compared byte for byte, without the conversion of line ends that the
        // text bodies need.
        QCOMPARE(part.body, attachment.data);
    }
}

void TstCurlSmtpClient::encodesNonAsciiHeaders()
{
    SmtpTestServer server;
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();
    SmtpMessage message = sampleMessage();
    message.from.displayName = QStringLiteral("Pastelaria São João & Filhos");
    message.subject = QStringLiteral("Fatura FT A/15 - Pastelaria São João, Lda. — obrigado pela preferência 🍰");
    message.attachments[0].fileName = QStringLiteral("Fatura nº 15.pdf");

    syncAwait(client.send(settingsFor(server), message));

    QCOMPARE(server.messages().size(), 1);
    const MimePart mail = parseMime(server.messages().first().data);
    const QByteArray subject = mail.header("Subject");
    QVERIFY(subject.startsWith("=?UTF-8?B?"));
    // The headers end at the first empty line, so the search for CRLF CRLF leaves the bodies out
    // of this check.
    for (const auto byte : server.messages().first().data.left(server.messages().first().data.indexOf("\r\n\r\n")))
        QVERIFY2(uchar(byte) < 0x80, "a header byte outside ASCII");
    QCOMPARE(mail.text("Subject"), message.subject);
    // This name has no quotation marks, unlike "Loja Central" above: it travels as encoded words,
    // which may not stand inside a quoted string.
    QCOMPARE(mail.text("From"), QStringLiteral("Pastelaria São João & Filhos <loja@empresa.pt>"));
    QCOMPARE(mail.parts.at(1).fileName(), message.attachments[0].fileName);
}

void TstCurlSmtpClient::refusesWithoutEncryption_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("refused");
    // In this row the server's greeting does not mention STARTTLS; in the next it is offered, but
    // the command is answered with a refusal. Both must lead to the same message for the user.
    QTest::newRow("STARTTLS not offered") << false << false;
    QTest::newRow("STARTTLS answered 454") << true << true;
}

void TstCurlSmtpClient::refusesWithoutEncryption()
{
    QFETCH(bool, offered);
    QFETCH(bool, refused);
    SmtpTestServer server({.offerStartTls = offered, .refuseStartTls = refused});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();

    try {
        syncAwait(client.send(settingsFor(server), sampleMessage()));
        // QFAIL leaves the test if no exception came, so the checks after the block run only once
        // the send has been refused. An exception of another type is not caught here and fails the
        // test too.
        QFAIL("sent without encryption");
    } catch (const PosException &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("O servidor SMTP não aceitou uma ligação cifrada (STARTTLS); o email não foi enviado."));
    }
    QVERIFY(server.messages().isEmpty());
    // User and password must not have been sent either, as AUTH is not among the commands allowed
    // in the clear.
    QVERIFY(onlyGreetingInTheClear(server.commands()));
}

void TstCurlSmtpClient::refusesUntrustedCertificate_data()
{
    QTest::addColumn<bool>("implicitTls");
    QTest::newRow("STARTTLS") << false;
    QTest::newRow("implicit TLS") << true;
}

void TstCurlSmtpClient::refusesUntrustedCertificate()
{
    QFETCH(bool, implicitTls);
    SmtpTestServer server({.implicitTls = implicitTls});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    CurlSmtpClient client; // the system's authorities only: the test authority is unknown to it

    try {
        syncAwait(client.send(settingsFor(server), sampleMessage()));
        QFAIL("sent to a server whose certificate is not trusted");
    } catch (const PosException &error) {
        QCOMPARE(error.message(), QStringLiteral("O certificado do servidor SMTP não é válido; o email não foi enviado."));
    }
    // The client did connect, so the error comes from the certificate and not from a server out of
    // reach.
    QCOMPARE(server.connectionCount(), 1);
    QVERIFY(server.messages().isEmpty());
    for (const auto &command : server.commands())
        QVERIFY2(!command.encrypted, command.line.constData()); // nothing got through TLS
}

void TstCurlSmtpClient::reportsServerRefusals_data()
{
    QTest::addColumn<int>("refuseRecipient");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // A refuseRecipient of 0 lets the recipient pass, so the login is what fails. The next row has
    // the right password and gets as far as the recipient, whose reply code 550 must show up in
    // the message.
    QTest::newRow("wrong password") << 0 << "errado" << "O servidor SMTP recusou o utilizador ou a senha.";
    QTest::newRow("recipient refused") << 550 << "s3gredo-SMTP" << "O servidor SMTP recusou o destinatário (resposta 550).";
}

void TstCurlSmtpClient::reportsServerRefusals()
{
    QFETCH(int, refuseRecipient);
    QFETCH(QString, password);
    QFETCH(QString, message);
    SmtpTestServer server({.refuseRecipient = refuseRecipient});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();

    try {
        syncAwait(client.send(settingsFor(server, password), sampleMessage()));
        QFAIL("the refusal was not reported");
    } catch (const PosException &error) {
        QCOMPARE(error.message(), message);
    }
    QVERIFY(server.messages().isEmpty());
}

void TstCurlSmtpClient::timesOut_data()
{
    QTest::addColumn<bool>("stallGreeting");
    QTest::addColumn<bool>("stallAfterData");
    QTest::addColumn<int>("limitMs");
    QTest::newRow("greeting never comes") << true << false << 400;
    // Here the session runs up to the end of the message and just the last answer is withheld.
    // Without that answer the client cannot know whether the mail was accepted, so it must report
    // an error and not a delivery.
    QTest::newRow("end of message never answered") << false << true << 1000;
}

void TstCurlSmtpClient::timesOut()
{
    QFETCH(bool, stallGreeting);
    QFETCH(bool, stallAfterData);
    QFETCH(int, limitMs);
    SmtpTestServer server({.stallGreeting = stallGreeting, .stallAfterData = stallAfterData});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient(std::chrono::milliseconds(limitMs));

    // While the connection waits, the event loop goes on: a timer beside it keeps ticking.
    LoopWatch loop;
    loop.start();
    QElapsedTimer clock;
    clock.start();
    try {
        syncAwait(client.send(settingsFor(server), sampleMessage()));
        QFAIL("a silent server was taken for a delivery");
    } catch (const PosException &error) {
        QCOMPARE(error.message(), QStringLiteral("O servidor SMTP não respondeu a tempo."));
    }
    const qint64 longestPause = loop.stop();
    // With a limit of 400 ms the send must take at least 360 ms, which shows that the client
    // waited and did not fail for some other reason. The upper bound of 15400 ms is wide because
    // the limit counts for each step and the machine may be slow.
    QVERIFY2(clock.elapsed() >= limitMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < limitMs + 15000, qPrintable(QString::number(clock.elapsed())));
    // The timer is due every 20 ms, so a pause of 200 ms would mean about ten ticks missed in a
    // row, as when the send blocks the thread.
    QVERIFY2(longestPause < 200, qPrintable(QString::number(longestPause)));
}

void TstCurlSmtpClient::slowAnswerToTheMessageLeavesTheLoopFree()
{
    // The delay has to stay below the client's default step limit, or the send would end in a
    // timeout instead of a delivery.
    SmtpTestServer server({.dataReplyDelay = 5s});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();

    LoopWatch loop;
    loop.start();
    QElapsedTimer clock;
    clock.start();
    syncAwait(client.send(settingsFor(server), sampleMessage()));
    const qint64 longestPause = loop.stop();

    // Shows that send() returned after the delayed answer and not as soon as the data was written;
    // the half second below the 5 s is tolerance.
    QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(longestPause < 200, qPrintable(QString::number(longestPause)));
    QCOMPARE(server.messages().size(), 1);
    // The session ends with QUIT once the message is accepted.
    QCOMPARE(server.commands().last().line.toUpper(), QByteArray("QUIT"));
}

void TstCurlSmtpClient::refusesUnsendableValues_data()
{
    QTest::addColumn<SmtpSettings>("settings");
    QTest::addColumn<SmtpMessage>("message");
    QTest::addColumn<QString>("error");
    // Port 1 is a marker that refusesUnsendableValues() replaces with the port of its server.
    const SmtpSettings good{.host = "127.0.0.1", .port = 1, .user = "u", .password = "p"};
    const SmtpMessage base = sampleMessage();
    // Copies the sample and applies one change, so each row has a single value that can cause the
    // refusal.
    const auto with = [&](auto change) {
        SmtpMessage message = base;
        change(message);
        return message;
    };
    // Sent as it is, the line feed would end the subject and the rest would become a Bcc header of
    // its own.
    QTest::newRow("line feed in the subject")
        << good << with([](SmtpMessage &m) { m.subject = "Fatura\nBcc: outro@x.pt"; })
        << "O assunto do email tem quebras de linha ou caracteres de controlo.";
    QTest::newRow("carriage return in the sender's name")
        << good << with([](SmtpMessage &m) { m.from.displayName = "Loja\rX"; })
        << "O nome do remetente tem quebras de linha ou caracteres de controlo.";
    // This address closes its own angle bracket and goes on with a second RCPT command, which
    // would add another recipient.
    QTest::newRow("command smuggled in the recipient")
        << good << with([](SmtpMessage &m) { m.to.address = "a@x.pt>\r\nRCPT TO:<b@y.pt"; })
        << "O email do destinatário não é válido.";
    QTest::newRow("recipient with blanks") << good << with([](SmtpMessage &m) { m.to.address = " a@x.pt"; })
                                           << "O email do destinatário não é válido.";
    QTest::newRow("sender that is no address") << good << with([](SmtpMessage &m) { m.from.address = "loja"; })
                                               << "O email do remetente não é válido.";
    QTest::newRow("line feed in an attachment's name")
        << good << with([](SmtpMessage &m) { m.attachments[1].fileName = "a.xml\nContent-Type: text/html"; })
        << "O nome de um anexo tem quebras de linha ou caracteres de controlo.";
    QTest::newRow("attachment type with a parameter")
        << good << with([](SmtpMessage &m) { m.attachments[0].contentType = "application/pdf\r\nX: y"; })
        << "O tipo de um anexo do email não é válido.";
    SmtpSettings settings = good;
    // Valid ports run from 1 to 65535; these rows take the values just outside at either end.
    settings.port = 0;
    QTest::newRow("port 0") << settings << base << "A porta SMTP não é válida.";
    settings.port = 65536;
    QTest::newRow("port 65536") << settings << base << "A porta SMTP não é válida.";
    // Restores the valid port, so the host is the only bad value in the last two rows.
    settings = good;
    settings.host = "mail.x.pt/caminho";
    QTest::newRow("host with a path") << settings << base << "O servidor SMTP não é válido.";
    settings.host = "user@mail.x.pt";
    QTest::newRow("host with a user") << settings << base << "O servidor SMTP não é válido.";
}

void TstCurlSmtpClient::refusesUnsendableValues()
{
    QFETCH(SmtpSettings, settings);
    QFETCH(SmtpMessage, message);
    QFETCH(QString, error);
    SmtpTestServer server;
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    // With the real port in place, a client that tried to connect would be counted by the server.
    // Ports 0 and 65536 are themselves under test and stay as they are.
    if (settings.port == 1)
        settings.port = server.port();
    auto client = trustingClient();

    try {
        syncAwait(client.send(settings, message));
        QFAIL("sent");
    } catch (const ArgumentError &refusal) {
        QCOMPARE(refusal.message(), error);
    }
    QCOMPARE(server.connectionCount(), 0);
}

void TstCurlSmtpClient::passwordNeverReachesTheLog()
{
    const QString password = QStringLiteral("Pa55-muito-secreta");
    SmtpTestServer server({.password = password});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    auto client = trustingClient();
    // Declared outside the block so that the lines are still there after the capture has ended.
    QStringList captured;
    {
        LogCapture capture;
        syncAwait(client.send(settingsFor(server, password), sampleMessage()));
        try {
            // The wrong password begins with the right one, so a search for the right one also
            // finds it in the log of the failed login. The exception is swallowed because the log
            // is what counts here; authFailures() below confirms that the login failed.
            syncAwait(client.send(settingsFor(server, password + u'!'), sampleMessage()));
        } catch (const PosException &) {
        }
        captured = LogCapture::lines();
    }
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.authFailures(), QStringList{"mailer"});
    // Without this check an empty log would pass the search below without proving anything.
    QVERIFY2(captured.join(u'\n').contains(QStringLiteral("veltaro.platform")), "debug output was not captured");
    // Builds the response of AUTH PLAIN: an optional identity, the user and the password,
    // separated by NUL bytes and encoded in base64 as a whole.
    const auto plainResponse = [&](const QByteArray &authzid) {
        return QString::fromLatin1(
            QByteArray(authzid).append('\0').append("mailer").append('\0').append(password.toUtf8()).toBase64());
    };
    // Base64 text depends on where the password falls within its groups of three bytes, so each
    // form needs its own entry: the bare password as AUTH LOGIN sends it, and PLAIN without and
    // with an identity. The password has 18 bytes, a multiple of three, so its own form has no
    // padding and also begins that of the password with "!" added.
    const QStringList secrets{password, QString::fromLatin1(password.toUtf8().toBase64()), plainResponse({}),
                              plainResponse("mailer")};
    for (const auto &line : captured)
        for (const auto &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
}

void TstCurlSmtpClient::headerText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encoded");
    QTest::newRow("plain ASCII stays") << "FT A/15 - Loja Central" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("accents") << "Fatura de São João" << true;
    // Pure ASCII, but it must be encoded all the same; left as it is, a mail reader would decode
    // it and show another text.
    QTest::newRow("text that looks encoded") << "=?UTF-8?B?eA==?=" << true;
    // In UTF-8 this is 80 + 12 + 80 = 172 bytes. The frame of an encoded word takes 12 of its 75
    // characters, which leaves room for 60 of base64, or 45 bytes, so at least four words are
    // needed. As 45 is odd and ç takes two bytes, a cut by bytes alone would split a letter.
    QTest::newRow("long with emoji") << QString(40, u'ç') + "🍰🍰🍰" + QString(40, u'ã') << true;
}

void TstCurlSmtpClient::headerText()
{
    QFETCH(QString, text);
    QFETCH(bool, encoded);
    const QByteArray header = SmtpHeaderText::encodeText(text);
    QCOMPARE(header.startsWith("=?UTF-8?B?"), encoded);
    if (!encoded)
        QCOMPARE(header, text.toLatin1());
    for (const QByteArray &line : header.split('\n')) {
        // Trimming removes the CR and the blank that begins a folded line, so the length is that
        // of the word alone.
        const QByteArray word = line.trimmed();
        // 75 characters is the most that the mail standard allows for an encoded word.
        QVERIFY2(word.size() <= 75, word.constData());
        if (encoded) // every word decodes on its own: no character is split between two
            QVERIFY(!decodeHeaderText(word).contains(QChar::ReplacementCharacter));
    }
    // Taking out the line breaks leaves a blank between neighbouring encoded words, which decoding
    // must drop; otherwise the long text would come back with blanks inside it.
    QCOMPARE(decodeHeaderText(QByteArray(header).replace("\r\n", "")), text);
    // Does not depend on the row. Inside a quoted name both quotation marks and backslashes get a
    // backslash in front, or the name would end at the first inner mark.
    QCOMPARE(SmtpHeaderText::mailbox({"a@x.pt", "Loja \"A\" \\ B"}), QByteArray("\"Loja \\\"A\\\" \\\\ B\" <a@x.pt>"));
}

QTEST_GUILESS_MAIN(TstCurlSmtpClient)
#include "tst_curl_smtp_client.moc"
