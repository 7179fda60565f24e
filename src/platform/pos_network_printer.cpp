#include "pos_network_printer.h"

#include "platform_logging.h"
#include "pos_error.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QCoroIODevice>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace {

const QString invalidAddress = QStringLiteral("Endereço da impressora inválido. Use IP ou IP:porta.");

// The socket is destroyed when the write ends, whatever the outcome.
struct SocketCloser
{
    void operator()(QTcpSocket *socket) const
    {
        socket->abort();
        delete socket;
    }
};

[[noreturn]] void fail(const QTcpSocket &socket, const QString &step)
{
    throw PosException(QStringLiteral("Impressora de rede: %1 (%2).").arg(step, socket.errorString()));
}

} // namespace

std::optional<PosNetworkPrinter::Address> PosNetworkPrinter::parseAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(QStringLiteral("tcp://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const int port = url.port();
    if (port == 0 || port > 65535)
        return std::nullopt;
    // "host:" reads as no port at all; it names none, so it is refused too.
    if (port < 0 && trimmed.endsWith(QLatin1Char(':')))
        return std::nullopt;
    return Address{url.host(), port < 0 ? defaultPort : quint16(port)};
}

QCoro::Task<void> PosNetworkPrinter::write(QString address, QByteArray bytes)
{
    const auto target = parseAddress(address);
    if (!target)
        throw FormatException(invalidAddress);

    std::unique_ptr<QTcpSocket, SocketCloser> socket(new QTcpSocket);
    // Connected, or refused at once: the state settles either way, so a refusal is not held for the whole limit.
    socket->connectToHost(target->host, target->port);
    QElapsedTimer connecting;
    connecting.start();
    while (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::UnconnectedState) {
        const auto left = connectLimit - std::chrono::milliseconds(connecting.elapsed());
        if (left.count() <= 0 || !co_await qCoro(socket.get(), &QAbstractSocket::stateChanged, left))
            throw PosException(QStringLiteral("Tempo esgotado ao ligar à impressora %1:%2.")
                                   .arg(target->host)
                                   .arg(target->port));
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        fail(*socket, QStringLiteral("ligação falhou"));

    if (socket->write(bytes) != bytes.size())
        fail(*socket, QStringLiteral("envio falhou"));
    QElapsedTimer flushing;
    flushing.start();
    while (socket->bytesToWrite() > 0) {
        const auto left = flushLimit - std::chrono::milliseconds(flushing.elapsed());
        if (left.count() <= 0)
            throw PosException(QStringLiteral("Tempo esgotado ao enviar para a impressora."));
        const auto written = co_await qCoro(socket.get()).waitForBytesWritten(left);
        if (!written)
            fail(*socket, QStringLiteral("envio falhou"));
    }

    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        const bool closed = co_await qCoro(socket.get()).waitForDisconnected(closeLimit);
        if (!closed)
            throw PosException(QStringLiteral("Tempo esgotado ao fechar a ligação à impressora."));
    }
    qCDebug(lcPlatform) << "printer" << target->host << target->port << "received" << bytes.size() << "bytes";
}
