/*
 * Creates a certificate authority and a server certificate signed by it with the openssl program,
 * once per process. The first call of instance() runs the steps in a temporary folder and reads
 * the PEM files back into Qt objects; a failure ends the work and leaves its text in `_error`.
 * Clients get the authority from its file or through trustInProcess(), and a server takes its
 * certificate and key from serverConfiguration().
 */
#include "test_tls.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
QTemporaryDir &folder()
{
    // First used inside the TestTls constructor, so it is complete before that object and
    // destroyed after it; the files stay readable until the process ends.
    static QTemporaryDir dir;
    return dir;
}

// Runs openssl with the arguments in `dir`; an empty text when it succeeded, else what went wrong.
QString openssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // openssl reports its errors on standard error; merged, they end up in the message built
    // below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(10000))
        return QStringLiteral("openssl could not be started: ") + process.errorString();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()));
    return {};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

const TestTls &TestTls::instance()
{
    // Built on first use and then kept, a failure included: later calls do not try again.
    static const TestTls tls;
    return tls;
}

TestTls::TestTls()
{
    if (!folder().isValid()) {
        _error = QStringLiteral("no temporary folder for the test certificates");
        return;
    }
    _folder = folder().path();
    _caFile = _folder + QStringLiteral("/ca.pem");
    _serverCertificateFile = _folder + QStringLiteral("/server.pem");
    _serverKeyFile = _folder + QStringLiteral("/server.key");

    QFile extensions(_folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        _error = QStringLiteral("cannot write the certificate extensions");
        return;
    }
    extensions.write("basicConstraints=critical,CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // The text has to be on disk before openssl reads the file in the last step.
    extensions.close();

    // -nodes leaves the keys unencrypted, so openssl does not ask for a passphrase and Qt can read
    // the key without one.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the self-signed authority, then the server's key and request, then the
    // signing, which needs the files of both. The bare file names resolve against the folder
    // openssl runs in.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                        QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Veltaro Test CA"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + ecKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                        QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                    QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
                    QStringLiteral("server.ext")},
    };
    for (const auto &step : steps) {
        _error = openssl(_folder, step);
        if (!_error.isEmpty())
            return;
    }

    _ca = QSslCertificate(readFile(_caFile), QSsl::Pem);
    _serverCertificate = QSslCertificate(readFile(_serverCertificateFile), QSsl::Pem);
    // The algorithm has to match the kind of key made above; read as another kind, the key would
    // be null.
    _serverKey = QSslKey(readFile(_serverKeyFile), QSsl::Ec, QSsl::Pem);
    if (_ca.isNull() || _serverCertificate.isNull() || _serverKey.isNull())
        _error = QStringLiteral("the test certificates could not be read back");
}

void TestTls::trustInProcess()
{
    const TestTls &tls = instance();
    if (!tls.isValid())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = configuration.caCertificates();
    // Makes repeated calls harmless: the authority is added once.
    if (authorities.contains(tls._ca))
        return;
    // Added to the existing authorities, not put in their place. Sockets created from now on take
    // the new default; those that exist keep theirs.
    authorities.append(tls._ca);
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QSslConfiguration TestTls::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // A server that asks no client for a certificate needs no authorities. Qt builds the TLS context of each
    // accepted connection anew, and loading the process's whole trust store into it cost every connection more
    // than half a millisecond that a real server, built once, does not spend.
    configuration.setCaCertificates({});
    configuration.setLocalCertificate(_serverCertificate);
    configuration.setPrivateKey(_serverKey);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}
