// The network module: the program's way to the network on Qt Network, loaded on first use (see network_link.h).
#include "network_link.h"
#include "qt_http_client.h"
#include "qt_printer_connection.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace {
// Extends the process's default TLS configuration, which new connections start from; connections
// already made are not affected.
int trustAuthorities(const QString &pemFile)
{
    const QList<QSslCertificate> added = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    if (added.isEmpty())
        return 0;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The setter replaces the whole list, so the present authorities are passed in again along
    // with the added ones.
    configuration.setCaCertificates(configuration.caCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return int(added.size());
}

// Has static storage, so the pointer given to the program stays valid while the module is loaded.
const VeltaroNetwork table{
    .newClient = []() -> HttpClient * { return new QtHttpClient; },
    .backOfficeExchange = &QtHttpClient::backOfficeExchange,
    .openAhead = &QtHttpClient::openAhead,
    .backOfficeRepliesHeld = &QtHttpClient::backOfficeRepliesHeld,
    .writeToPrinter = &QtPrinterConnection::write,
    .trustAuthorities = &trustAuthorities,
};
} // namespace

// C linkage keeps the exported name unmangled, so that it matches the text in
// veltaroNetworkSymbol.
extern "C" Q_DECL_EXPORT const VeltaroNetwork *veltaroNetwork()
{
    return &table;
}
