// The program's --ca-file: the authorities of one PEM file trusted beside the system's, by every TLS client of the
// process, with certificate checks as always. Against a TLS server on loopback whose certificate the test authority
// signed, which this process does not trust until it is told to.

#include "network_link.h"
#include "sync_await.h"
#include "test_tls.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Answers every request "ok", over TLS with the test certificate.
class TlsHost : public QObject
{
public:
    TlsHost()
    {
        _server.setSslConfiguration(TestTls::instance().serverConfiguration());
        connect(&_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(_server.nextPendingConnection())) {
                socket->setParent(this);
                connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(_server.serverPort())); }

private:
    QSslServer _server;
};

HttpReply fetch(const QUrl &url)
{
    HttpRequestPlan plan;
    plan.url = url;
    plan.limit = std::chrono::seconds(10);
    return syncAwait(NetworkLink::newClient()->exchange(plan));
}

} // namespace

class TstNetworkTrust : public QObject
{
    Q_OBJECT
private slots:
    void authorityTrustedBesideTheSystems()
    {
        QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error()));
        TlsHost host;
        const QList<QSslCertificate> system = QSslConfiguration::defaultConfiguration().caCertificates();

        // Not trusted: the certificate check refuses the server.
        QCOMPARE(fetch(host.url()).end, HttpReply::End::broken);

        // A file that holds no certificate adds nothing, and the server is still refused.
        QTemporaryFile empty;
        QVERIFY(empty.open());
        empty.write("not a certificate\n");
        empty.close();
        QCOMPARE(NetworkLink::trustAuthorities(empty.fileName()), 0);
        QCOMPARE(NetworkLink::trustAuthorities(QStringLiteral("/nonexistent/ca.pem")), 0);
        QCOMPARE(fetch(host.url()).end, HttpReply::End::broken);

        // The test authority's file: one more authority, the system's kept; the server is answered.
        QCOMPARE(NetworkLink::trustAuthorities(TestTls::instance().caFile()), 1);
        const QList<QSslCertificate> now = QSslConfiguration::defaultConfiguration().caCertificates();
        QCOMPARE(now.size(), system.size() + 1);
        QVERIFY(now.contains(TestTls::instance().caCertificate()));
        for (const QSslCertificate &authority : system)
            QVERIFY(now.contains(authority));
        const HttpReply reply = fetch(host.url());
        QCOMPARE(reply.end, HttpReply::End::answered);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("ok"));
    }
};

QTEST_MAIN(TstNetworkTrust)
#include "tst_network_trust.moc"
