// The program's mail transport, set up from the devices module on the first message: it trusts the authorities of
// the program's --ca-file beside the system's, and without one refuses a server whose certificate an unknown
// authority signed.

#include "platform_devices.h"
#include "pos_error.h"
#include "smtp_test_server.h"
#include "sync_await.h"
#include "test_tls.h"

#include <QTest>

class TstDeferredSmtpClient : public QObject
{
    Q_OBJECT
private slots:
    // Both rows need the test authority and its certificate. When this check fails, Qt Test runs
    // no row and reports the reason given here.
    void initTestCase() { QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error())); }

    void trustsTheGivenAuthority_data()
    {
        QTest::addColumn<bool>("withCaFile");
        QTest::newRow("the test authority given") << true;
        QTest::newRow("none given") << false;
    }
    // Sends one message to a loopback server over STARTTLS. The rows differ only in the path given
    // to the client, so the outcome depends on nothing but the trusted authorities.
    void trustsTheGivenAuthority()
    {
        QFETCH(bool, withCaFile);
        SmtpTestServer server;
        QVERIFY2(server.isListening(), qPrintable(server.errorString()));
        // The empty path is the case of a program started without --ca-file.
        DeferredSmtpClient client(withCaFile ? TestTls::instance().caFile() : QString());
        const SmtpSettings settings{.host = QStringLiteral("127.0.0.1"),
                                    .port = server.port(),
                                    .security = SmtpSecurity::startTls,
                                    .user = server.options().user,
                                    .password = server.options().password};
        const SmtpMessage message{.from = {QStringLiteral("loja@empresa.pt"), QStringLiteral("Loja")},
                                  .to = {QStringLiteral("cliente@exemplo.pt")},
                                  .subject = QStringLiteral("FS A/1"),
                                  .plainText = QStringLiteral("Segue em anexo.\n"),
                                  .htmlText = QStringLiteral("<p>Segue em anexo.</p>\n"),
                                  .attachments = {}};
        // Stays empty when the send succeeds, so one comparison serves both outcomes. An exception
        // that is no PosException is not caught here and fails the test.
        QString failure;
        try {
            syncAwait(client.send(settings, message));
        } catch (const PosException &error) {
            failure = error.message();
        }
        if (withCaFile) {
            // Compared first so that a failed send shows its message. QCOMPARE leaves the function
            // on a mismatch, so first() below is reached only with one message in the list.
            QCOMPARE(failure, QString());
            QCOMPARE(server.messages().size(), 1);
            QVERIFY(server.messages().first().encrypted);
        } else {
            QCOMPARE(failure, QStringLiteral("O certificado do servidor SMTP não é válido; o email não foi enviado."));
            // The refusal has to come before the message is handed over, so the server must have
            // recorded nothing.
            QVERIFY(server.messages().isEmpty());
        }
    }
};

QTEST_MAIN(TstDeferredSmtpClient)
#include "tst_deferred_smtp_client.moc"
