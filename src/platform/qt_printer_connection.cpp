#include "qt_printer_connection.h"

#include "platform_logging.h"
#include "pos_error.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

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

// A descriptor of our own on the printer's connection, closed when the print ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

// What the connection says after the bytes have gone to the system.
enum class Peer { open, closed, reset };

// Reads whatever the printer sent (status bytes are of no use here) without waiting, and tells whether it has
// closed its side or reset the connection.
Peer readPeer(int fd)
{
    char buffer[512];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got == 0)
            return Peer::closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        return Peer::reset;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        return Peer::reset;
    return Peer::open;
}

// Bytes the printer has not acknowledged yet: those still in the system's send queue; none when it cannot tell.
int unacknowledged(int fd)
{
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

[[noreturn]] void failWith(QStringView text)
{
    throw PosException(text.toString());
}

} // namespace

QCoro::Task<QString> QtPrinterConnection::write(QString host, quint16 port, QByteArray bytes,
                                               PosNetworkPrinterLimits limits)
{
    try {
        co_await deliver(std::move(host), port, std::move(bytes), limits);
    } catch (const PosError &failure) {
        co_return failure.message();
    }
    co_return QString();
}

QCoro::Task<void> QtPrinterConnection::deliver(QString host, quint16 port, QByteArray bytes,
                                               PosNetworkPrinterLimits limits)
{
    std::unique_ptr<QTcpSocket, SocketCloser> socket(new QTcpSocket);
    // Connected, or refused at once: the state settles either way, so a refusal is not held for the whole limit.
    socket->connectToHost(host, port);
    QElapsedTimer connecting;
    connecting.start();
    while (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::UnconnectedState) {
        const auto left = limits.connect - std::chrono::milliseconds(connecting.elapsed());
        if (left.count() <= 0 || !co_await qCoro(socket.get(), &QAbstractSocket::stateChanged, left))
            throw PosException(QStringLiteral("Tempo esgotado ao ligar à impressora %1:%2.")
                                   .arg(host)
                                   .arg(port));
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        fail(*socket, QStringLiteral("ligação falhou"));

    if (socket->write(bytes) != bytes.size())
        fail(*socket, QStringLiteral("envio falhou"));
    QElapsedTimer delivering;
    delivering.start();
    const auto deliveryLeft = [&] { return limits.delivery - std::chrono::milliseconds(delivering.elapsed()); };
    while (socket->bytesToWrite() > 0) {
        const auto left = deliveryLeft();
        if (left.count() <= 0)
            failWith(PosNetworkPrinter::unacknowledgedText);
        const auto written = co_await qCoro(socket.get()).waitForBytesWritten(left);
        if (!written) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                failWith(PosNetworkPrinter::resetText);
            failWith(PosNetworkPrinter::unacknowledgedText);
        }
    }

    // Every byte is with the system now, which is not to say with the printer. The rest is watched on a
    // descriptor of our own, the socket's being closed, so that nothing else reads the connection: a reset would
    // otherwise be taken for an ordinary close.
    if (socket->state() != QAbstractSocket::ConnectedState)
        failWith(PosNetworkPrinter::resetText); // closed or reset while the bytes went out
    const Descriptor connection(::dup(int(socket->socketDescriptor())));
    if (connection.get() < 0)
        fail(*socket, QStringLiteral("envio falhou"));
    socket->abort();

    // The printer has every byte when the send queue is empty, that is, when it has acknowledged them all.
    Peer peer = Peer::open;
    while (unacknowledged(connection.get()) > 0) {
        peer = readPeer(connection.get());
        if (peer == Peer::reset)
            failWith(PosNetworkPrinter::resetText);
        if (deliveryLeft().count() <= 0)
            failWith(PosNetworkPrinter::unacknowledgedText);
        co_await QCoro::sleepFor(PosNetworkPrinter::acknowledgementPoll);
    }

    // Then our side closes, and the printer's close is awaited: a reset instead of it means the printer dropped
    // what it had taken. A printer that keeps its side open past the limit has acknowledged everything all the same.
    ::shutdown(connection.get(), SHUT_WR);
    QElapsedTimer closing;
    closing.start();
    for (;;) {
        peer = readPeer(connection.get());
        if (peer == Peer::reset)
            failWith(PosNetworkPrinter::resetText);
        if (peer == Peer::closed)
            break;
        if (std::chrono::milliseconds(closing.elapsed()) >= limits.close) {
            qCDebug(lcPlatform) << "printer" << host << port << "kept the connection open";
            break;
        }
        co_await QCoro::sleepFor(PosNetworkPrinter::acknowledgementPoll);
    }
    qCDebug(lcPlatform) << "printer" << host << port << "received" << bytes.size() << "bytes";
}
