#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// Certificates for test servers on loopback (the scripted back-office, and any other TLS peer a test stands
// up: a mail server, a tax-id register...). On first use a certificate authority and a server certificate
// for 127.0.0.1 and localhost are made with the openssl tool in a temporary folder that lives as long as the
// test process; nothing is kept or committed. Clients keep verifying certificates: the test process trusts the
// authority by adding it to QSslConfiguration's default CA certificates (trustInProcess).
//
//   const TestTls &tls = TestTls::instance();
//   QVERIFY2(tls.isValid(), qPrintable(tls.error()));
//   TestTls::trustInProcess();
//   sslServer.setSslConfiguration(tls.serverConfiguration());
class TestTls
{
public:
    static const TestTls &instance();
    // Adds the test authority to the CA certificates every client of this process verifies against.
    static void trustInProcess();

    bool isValid() const { return _error.isEmpty(); }
    QString error() const { return _error; }

    QSslCertificate caCertificate() const { return _ca; }
    QSslCertificate serverCertificate() const { return _serverCertificate; }
    QSslKey serverKey() const { return _serverKey; }
    // The PEM files, for tools that read certificates from disk.
    QString caFile() const { return _caFile; }
    QString serverCertificateFile() const { return _serverCertificateFile; }
    QString serverKeyFile() const { return _serverKeyFile; }

    // The configuration of a TLS server on loopback: the server certificate and key, TLS 1.2 or later, no
    // authorities (it asks for no client certificate).
    QSslConfiguration serverConfiguration() const;

private:
    TestTls();

    QString _error;
    QString _folder;
    QString _caFile;
    QString _serverCertificateFile;
    QString _serverKeyFile;
    QSslCertificate _ca;
    QSslCertificate _serverCertificate;
    QSslKey _serverKey;
};
