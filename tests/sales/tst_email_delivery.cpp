/*
 * Checks the sending of an invoice by e-mail, from the request to the back office up to the
 * finished message. Most tests run the delivery service against a local back office that returns a
 * prepared payload, and an SMTP fake that records what it was asked to send. The last test uses
 * the curl client with a local mail server, so that encryption, login, encoding and logging are
 * exercised too. The prepared answer must be in place before the send is awaited, and the recorded
 * requests and deliveries are examined afterwards.
 */
#include "back_office.h"
#include "fake_smtp_client.h"
#include "log_capture.h"
#include "mime_message.h"
#include "pos_email_delivery_service.h"
#include "pos_error.h"
#include "smtp_test_server.h"
#include "sync_await.h"
#include "test_context.h"
#include "test_tls.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

namespace {

using Fields = QList<QPair<QString, QString>>;

// The override points the session at this office's own address, so the office must outlive each
// call made with the session. The session language is pt, which matters where a test asks for
// another one.
GlobalData sessionAt(const BackOffice &office)
{
    return GlobalData({.empresa = "1", .sessao = "tok", .codigoLingua = "pt", .apiOverride = office.url("/pos").toString()});
}

// The base payload is complete and valid, so a case can change one field and know that the outcome
// comes from that change.
Fields payloadFields()
{
    return {{"SmtpHost", "smtp.loja.pt"},      {"SmtpPort", "587"},          {"SmtpUser", "envios"},
            {"SmtpPassword", "s3gredo"},        {"FromEmail", "faturas@loja.pt"}, {"SmtpSecure", "0"},
            {"SmtpSecurity", "TLS"},            {"DocumentXml", "<AuditFile>Ação</AuditFile>"},
            {"DocumentType", "FT"},             {"DocumentSeries", "A"},      {"DocumentNumber", "15"},
            {"DocumentLabel", "FT A/15"},       {"CompanyName", "Loja Central"}};
}

// The list is taken by value, so the caller's fields stay as they were and calls can be nested. A
// name that is not in the list changes nothing: no field is added, so a misspelled name would
// leave the base payload in use.
Fields with(Fields fields, const QString &name, const QString &value)
{
    for (auto &field : fields)
        if (field.first == name)
            field.second = value;
    return fields;
}

// The back office answers the e-mail data job with a row of these fields, carried as escaped text.
void answerPayload(BackOffice &office, const Fields &fields)
{
    office.answer("ReadDocumentEmailPayload", BackOfficeReply::mobResult(BackOffice::rowsXml({fields})));
}

// Contact details come from the service's constants, so changing them there does not break the
// tests, while the line layout and the final line break are still fixed here.
QString footerPlain()
{
    return "power by " + PosEmailDeliveryService::providerWebAddress + "\nwhats: "
         + PosEmailDeliveryService::providerMessagingHandle + "\n";
}

QString footerHtml()
{
    return "<p>\npower by " + PosEmailDeliveryService::providerWebAddress + "<br>\nwhats: "
         + PosEmailDeliveryService::providerMessagingHandle + "\n</p>\n";
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a reply as table data. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(BackOfficeReply)

class TstEmailDelivery : public QObject
{
    Q_OBJECT
private slots:
    void sendsTheDocumentWithItsAttachments();
    void chosenSecurity_data();
    void chosenSecurity();
    void bodiesNameTheDocumentAndIssuer_data();
    void bodiesNameTheDocumentAndIssuer();
    void documentWithoutInternalIdSendsNothing_data();
    void documentWithoutInternalIdSendsNothing();
    void failuresReachTheCaller_data();
    void failuresReachTheCaller();
    void unreachableServerGivesNoData();
    void deliversThroughTheMailServer();
};

void TstEmailDelivery::sendsTheDocumentWithItsAttachments()
{
    TestContext context;
    BackOffice office;
    // The service is never handed this object; creating it is enough for the deliveries to be
    // recorded here.
    FakeSmtpClient smtp;
    answerPayload(office, payloadFields());
    const QByteArray pdf("%PDF-1.4 documento");

    // Id and recipient carry blanks and the id leading zeros, and the language differs from the
    // session's, so the checks below can tell whether each was treated properly.
    syncAwait(PosEmailDeliveryService::sendInvoice(sessionAt(office), " 000123 ", "en", pdf, "FT_A_15.pdf",
                                                   " cliente@exemplo.pt "));

    QCOMPARE(office.requests().size(), 1);
    const auto &request = office.requests().first();
    QCOMPARE(request.action, QStringLiteral("ReadDocumentEmailPayload"));
    // " 000123 " must go out as "123", both as the query and as the Document value.
    QCOMPARE(request.query, std::optional<QString>("123"));
    QCOMPARE(request.value("Document"), std::optional<QString>("123"));
    // The language passed to the call wins over the pt of the session.
    QCOMPARE(request.value("Codigo_Lingua"), std::optional<QString>("en"));

    QCOMPARE(smtp.deliveries.size(), 1);
    const auto &[settings, message] = smtp.deliveries.first();
    QCOMPARE(settings.host, QStringLiteral("smtp.loja.pt"));
    QCOMPARE(settings.port, 587);
    QCOMPARE(settings.user, QStringLiteral("envios"));
    QCOMPARE(settings.password, QStringLiteral("s3gredo"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The address below has one value and does without them.
    QCOMPARE(message.from, (SmtpAddress{"faturas@loja.pt", "Loja Central"}));
    QCOMPARE(message.to, SmtpAddress{"cliente@exemplo.pt"});
    QCOMPARE(message.subject, QStringLiteral("FT A/15 - Loja Central"));
    QCOMPARE(message.plainText, "Segue em anexo o documento FT A/15 emitido por Loja Central.\n\n"
                                "Este envio é efetuado por conta da empresa emissora.\n\n"
                                    + footerPlain());
    QCOMPARE(message.htmlText, "<p>Segue em anexo o documento FT A/15 emitido por Loja Central.</p>\n"
                               "<p>Este envio é efetuado por conta da empresa emissora.</p>\n"
                                   + footerHtml());
    QCOMPARE(message.attachments.size(), 2);
    // The PDF keeps the name and the bytes given by the caller, and it comes before the XML.
    QCOMPARE(message.attachments.at(0), (SmtpAttachment{"FT_A_15.pdf", "application/pdf", pdf}));
    // The XML's name is derived from the label "FT A/15", and its text must be encoded as UTF-8,
    // which the accented letters would reveal.
    QCOMPARE(message.attachments.at(1),
             (SmtpAttachment{"FT_A_15.xml", "application/xml", QStringLiteral("<AuditFile>Ação</AuditFile>").toUtf8()}));
}

void TstEmailDelivery::chosenSecurity_data()
{
    QTest::addColumn<QString>("secure");
    QTest::addColumn<QString>("security");
    QTest::addColumn<bool>("implicitTls");
    QTest::newRow("secure, ssl in lower case") << "1" << "ssl" << true;
    QTest::newRow("secure Sim, SSL") << "Sim" << "SSL" << true;
    // Secure delivery uses implicit TLS just when the kind is SSL, in any case of letters; TLS or
    // no kind at all gives STARTTLS.
    QTest::newRow("secure, TLS") << "1" << "TLS" << false;
    QTest::newRow("secure, no kind") << "1" << "" << false;
    // With the secure flag off the kind SSL has no effect, and the result is still STARTTLS rather
    // than a plain connection. The port is 587 in all these cases, so it does not make the choice.
    QTest::newRow("not secure, SSL") << "0" << "SSL" << false;
}

void TstEmailDelivery::chosenSecurity()
{
    QFETCH(QString, secure);
    QFETCH(QString, security);
    QFETCH(bool, implicitTls);
    TestContext context;
    BackOffice office;
    FakeSmtpClient smtp;
    // The inner call replaces the flag and the outer one the kind; the other fields stay as in the
    // base payload.
    answerPayload(office, with(with(payloadFields(), "SmtpSecure", secure), "SmtpSecurity", security));

    syncAwait(PosEmailDeliveryService::sendInvoice(sessionAt(office), "9", "pt", "pdf", "a.pdf", "c@x.pt"));

    QCOMPARE(smtp.deliveries.size(), 1);
    QCOMPARE(smtp.deliveries.first().settings.security,
             implicitTls ? SmtpSecurity::implicitTls : SmtpSecurity::startTls);
}

void TstEmailDelivery::bodiesNameTheDocumentAndIssuer_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("plainLine");
    QTest::addColumn<QString>("htmlLine");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("senderName");
    // Company and label are escaped in the HTML body alone. The plain text, the subject and the
    // sender's name must keep the raw characters, or the reader would see entities.
    QTest::newRow("company with & and <")
        << "Sousa & <Filhos>" << "FT A/15" << "Segue em anexo o documento FT A/15 emitido por Sousa & <Filhos>."
        << "<p>Segue em anexo o documento FT A/15 emitido por Sousa &amp; &lt;Filhos&gt;.</p>"
        << "FT A/15 - Sousa & <Filhos>" << "Sousa & <Filhos>";
    QTest::newRow("quotes in the label")
        << "Loja" << "Fatura \"A\" d'Ouro" << "Segue em anexo o documento Fatura \"A\" d'Ouro emitido por Loja."
        << "<p>Segue em anexo o documento Fatura &quot;A&quot; d&#39;Ouro emitido por Loja.</p>"
        << "Fatura \"A\" d'Ouro - Loja" << "Loja";
    // A blank company is replaced by a general phrase in both bodies, while the subject drops the
    // company together with its dash and the sender's name stays empty.
    QTest::newRow("blank company")
        << "   " << "FT A/15" << "Segue em anexo o documento FT A/15 emitido por a empresa emissora."
        << "<p>Segue em anexo o documento FT A/15 emitido por a empresa emissora.</p>" << "FT A/15" << "";
    // The subject falls back to type, series and number, joined by blanks as "FT A 15".
    QTest::newRow("no label")
        << "Loja" << "" << "Segue em anexo o documento  emitido por Loja."
        << "<p>Segue em anexo o documento  emitido por Loja.</p>" << "FT A 15 - Loja" << "Loja";
}

void TstEmailDelivery::bodiesNameTheDocumentAndIssuer()
{
    QFETCH(QString, company);
    QFETCH(QString, label);
    QFETCH(QString, plainLine);
    QFETCH(QString, htmlLine);
    QFETCH(QString, subject);
    QFETCH(QString, senderName);
    TestContext context;
    BackOffice office;
    FakeSmtpClient smtp;
    answerPayload(office, with(with(payloadFields(), "CompanyName", company), "DocumentLabel", label));

    syncAwait(PosEmailDeliveryService::sendInvoice(sessionAt(office), "9", "pt", "pdf", "a.pdf", "c@x.pt"));

    QCOMPARE(smtp.deliveries.size(), 1);
    const SmtpMessage &message = smtp.deliveries.first().message;
    // Takes just the text before the first line break, so the rest of the body and the footer do
    // not have to be repeated in the table.
    QCOMPARE(message.plainText.section(u'\n', 0, 0), plainLine);
    QCOMPARE(message.htmlText.section(u'\n', 0, 0), htmlLine);
    QCOMPARE(message.subject, subject);
    QCOMPARE(message.from.displayName, senderName);
}

void TstEmailDelivery::documentWithoutInternalIdSendsNothing_data()
{
    QTest::addColumn<QString>("internalId");
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("letters") << "12a";
    // The printed number of a document is not its internal id, even though it holds digits.
    QTest::newRow("document number") << "FT A/15";
}

void TstEmailDelivery::documentWithoutInternalIdSendsNothing()
{
    QFETCH(QString, internalId);
    TestContext context;
    BackOffice office;
    FakeSmtpClient smtp;
    // The office would answer properly, so the failure can come from nothing but the id.
    answerPayload(office, payloadFields());

    QCOMPARE(failureOf(PosEmailDeliveryService::sendInvoice(sessionAt(office), internalId, "pt", "pdf", "a.pdf", "c@x.pt")),
             QStringLiteral("Falta o ID interno do documento."));
    // The id has to be checked before any traffic: no request reaches the office and the mail
    // client is not called.
    QVERIFY(office.requests().isEmpty());
    QCOMPARE(smtp.calls, 0);
}

void TstEmailDelivery::failuresReachTheCaller_data()
{
    QTest::addColumn<BackOfficeReply>("reply");
    QTest::addColumn<QString>("smtpFailure");
    QTest::addColumn<QString>("message");
    // Tells at which stage the send fails: 0 means before the mail client was called, 1 means that
    // the client itself refused.
    QTest::addColumn<int>("smtpCalls");
    const auto payload = [](const Fields &fields) { return BackOfficeReply::mobResult(BackOffice::rowsXml({fields})); };
    // A blank reply is caught before it is read as a payload; a reply that has text but no payload
    // row gives a different message.
    QTest::newRow("blank reply") << BackOfficeReply::text("  ") << "" << "O servidor não devolveu os dados para envio." << 0;
    QTest::newRow("server's own error")
        << BackOfficeReply::text("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                 "<MobResponse><MobResult><Erro>Documento anulado</Erro></MobResult></MobResponse>"
                                 "</soap:Body></soap:Envelope>")
        << ""
        << "Documento anulado" << 0;
    QTest::newRow("missing password") << payload(with(payloadFields(), "SmtpPassword", "")) << ""
                                      << "Falta a senha SMTP." << 0;
    // The message of the client's exception must reach the caller unchanged.
    QTest::newRow("SMTP refusal") << payload(payloadFields()) << "O servidor SMTP recusou o utilizador ou a senha."
                                  << "O servidor SMTP recusou o utilizador ou a senha." << 1;
    // 70000 is above the highest port, 65535, but it is a readable number, so the payload is
    // accepted and the refusal comes from the client.
    QTest::newRow("port out of range") << payload(with(payloadFields(), "SmtpPort", "70000")) << ""
                                        << "A porta SMTP não é válida." << 1;
    // A line break in the sender's name could start a new header line in the message, here a Bcc,
    // so the client has to refuse the name before anything is delivered.
    QTest::newRow("sender with a line break") << payload(with(payloadFields(), "CompanyName", "Loja\r\nBcc: x@y.pt"))
                                              << "" << "O nome do remetente tem quebras de linha ou caracteres de controlo."
                                              << 1;
}

void TstEmailDelivery::failuresReachTheCaller()
{
    QFETCH(BackOfficeReply, reply);
    QFETCH(QString, smtpFailure);
    QFETCH(QString, message);
    QFETCH(int, smtpCalls);
    TestContext context;
    BackOffice office;
    FakeSmtpClient smtp;
    office.answer("ReadDocumentEmailPayload", reply);
    // An empty text means that the fake raises no prepared failure; it can still refuse bad
    // settings or a bad sender, as the last two rows expect.
    if (!smtpFailure.isEmpty())
        smtp.failure = std::make_exception_ptr(PosException(smtpFailure));

    QCOMPARE(failureOf(PosEmailDeliveryService::sendInvoice(sessionAt(office), "9", "pt", "pdf", "a.pdf", "c@x.pt")),
             message);
    // One request in every case shows that a failure does not make the service ask the office
    // again.
    QCOMPARE(office.requests().size(), 1);
    QCOMPARE(smtp.calls, smtpCalls);
    // A call that was refused counts in calls but must leave no delivery behind.
    QVERIFY(smtp.deliveries.isEmpty());
}

void TstEmailDelivery::unreachableServerGivesNoData()
{
    TestContext context;
    FakeSmtpClient smtp;
    // Listening first makes the system hand out a free port; closing it again leaves a number at
    // which a connection is refused at once, without waiting for a timeout.
    QTcpServer closed; // a port on which nothing listens any more
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const GlobalData session({.empresa = "1", .sessao = "tok", .codigoLingua = "pt",
                              .apiOverride = QStringLiteral("https://127.0.0.1:%1/pos").arg(port)});

    // A failed connection gives the same message as a blank reply, so the caller sees no network
    // detail.
    QCOMPARE(failureOf(PosEmailDeliveryService::sendInvoice(session, "9", "pt", "pdf", "a.pdf", "c@x.pt")),
             QStringLiteral("O servidor não devolveu os dados para envio."));
    QCOMPARE(smtp.calls, 0);
}

void TstEmailDelivery::deliversThroughTheMailServer()
{
    TestContext context;
    BackOffice office;
    // User and password match the base payload, so the login succeeds with the fields as they are.
    SmtpTestServer server({.user = "envios", .password = "s3gredo"});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    // Gives the client the tests' own CA file to check the server's certificate against.
    CurlSmtpClient client({.caFile = TestTls::instance().caFile()});
    AppContext::instance().smtpClient = &client; // TestContext puts the previous one back
    // Just the address and the port change, because the server's port is not known until it
    // listens. The secure flag stays at 0, which selects STARTTLS.
    answerPayload(office, with(with(payloadFields(), "SmtpHost", "127.0.0.1"), "SmtpPort", QString::number(server.port())));
    // The zero bytes would cut the attachment short if any step treated it as a C string. The
    // total is 9 + 5000 + 5 = 5014 bytes, enough to spread the encoded form over many lines.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(5000, '\0') + "%%EOF";

    QStringList log;
    {
        LogCapture capture; // with debug output of every category on
        syncAwait(PosEmailDeliveryService::sendInvoice(sessionAt(office), "123", "pt", pdf, "FT_A_15.pdf",
                                                       "cliente@exemplo.pt"));
        // The lines are copied while the capture is still alive, so they can be examined after the
        // block has ended it.
        log = LogCapture::lines();
    }
    // This must hold for the next check to mean anything: an empty log would not contain the
    // password either.
    QVERIFY(log.join(u'\n').contains(QStringLiteral("veltaro.sales")));
    QVERIFY2(!log.join(u'\n').contains(QStringLiteral("s3gredo")), qPrintable(log.join(u'\n')));

    QCOMPARE(server.messages().size(), 1);
    const auto received = server.messages().first();
    // The payload says that delivery is not secure, so this confirms that such mail is encrypted
    // all the same.
    QVERIFY(received.encrypted);
    QCOMPARE(received.authenticatedUser, QStringLiteral("envios"));
    QCOMPARE(received.mailFrom, QByteArray("faturas@loja.pt"));
    QCOMPARE(received.recipients, QList<QByteArray>{"cliente@exemplo.pt"});
    const MimePart mail = parseMime(received.data);
    QCOMPARE(mail.text("Subject"), QStringLiteral("FT A/15 - Loja Central"));
    QCOMPARE(mail.text("From"), QStringLiteral("\"Loja Central\" <faturas@loja.pt>"));
    // The parts are the message text, the PDF and the XML, in that order. The first is itself made
    // of two, with the plain version at index 0, as the checks below rely on.
    QCOMPARE(mail.parts.size(), 3);
    QCOMPARE(mail.parts.at(0).parts.size(), 2);
    QVERIFY(QString::fromUtf8(mail.parts.at(0).parts.at(0).body).startsWith("Segue em anexo o documento FT A/15"));
    QCOMPARE(mail.parts.at(1).fileName(), QStringLiteral("FT_A_15.pdf"));
    // Compares the decoded attachment byte for byte, zero bytes included.
    QCOMPARE(mail.parts.at(1).body, pdf);
    QCOMPARE(mail.parts.at(2).fileName(), QStringLiteral("FT_A_15.xml"));
    QCOMPARE(mail.parts.at(2).mediaType(), QByteArray("application/xml"));
    QCOMPARE(QString::fromUtf8(mail.parts.at(2).body), QStringLiteral("<AuditFile>Ação</AuditFile>"));
}

// Creates the application object before the tests run; Qt's event loop, which the local servers
// depend on, needs it.
QTEST_MAIN(TstEmailDelivery)
#include "tst_email_delivery.moc"
