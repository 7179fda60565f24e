/*
 * Checks a printer address by reading it as a URL, then hands host, port and bytes to NetworkLink;
 * a text that comes back is the failure, an empty one means success.
 */
#include "pos_network_printer.h"

#include "network_link.h"
#include "pos_error.h"

#include <QUrl>

namespace {

const QString invalidAddress = QStringLiteral("Endereço da impressora inválido. Use IP ou IP:porta.");

} // namespace

std::optional<PosNetworkPrinter::Address> PosNetworkPrinter::parseAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The added scheme lets QUrl split the text: "printer:9101" gives a host and a port, while
    // "printer/x" has a path and is refused below.
    const QUrl url(QStringLiteral("tcp://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // QUrl gives -1 when no port is named, so "printer" ends with 9100.
    const int port = url.port();
    if (port == 0 || port > 65535)
        return std::nullopt;
    // "host:" reads as no port at all; it names none, so it is refused too.
    if (port < 0 && trimmed.endsWith(QLatin1Char(':')))
        return std::nullopt;
    return Address{url.host(), port < 0 ? defaultPort : quint16(port)};
}

QCoro::Task<void> PosNetworkPrinter::write(QString address, QByteArray bytes, PosNetworkPrinterLimits limits)
{
    const auto target = parseAddress(address);
    if (!target)
        throw FormatException(invalidAddress);
    const QString failure = co_await NetworkLink::writeToPrinter(target->host, target->port, std::move(bytes), limits);
    if (!failure.isEmpty())
        throw PosException(failure);
}
