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

// Reads whatever the printer sent without waiting, into `into` when given (else it is dropped), and tells whether
// it has closed its side or reset the connection.
Peer readPeer(int fd, QByteArray *into = nullptr)
{
    char buffer[512];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (into)
                into->append(buffer, got);
            continue;
        }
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

// The failure the status answers tell of: paper out, cover open or offline; none when the printer will print, or
// when the answers are not status bytes (a printer that answers something else is not judged by them).
std::optional<QString> statusFailure(const QByteArray &answers)
{
    if (answers.size() != PosNetworkPrinter::statusAnswerBytes)
        return std::nullopt;
    // Every status byte has bits 1 and 4 set and bits 0 and 7 clear.
    for (const char answer : answers)
        if ((quint8(answer) & 0x93) != 0x12)
            return std::nullopt;
    const quint8 printer = quint8(answers.at(0));
    const quint8 offlineCause = quint8(answers.at(1));
    const quint8 paper = quint8(answers.at(2));
    if ((paper & 0x60) != 0 || (offlineCause & 0x20) != 0) // the roll's end sensor, or printing stopped by it
        return PosNetworkPrinter::paperOutText.toString();
    if ((offlineCause & 0x04) != 0)
        return PosNetworkPrinter::coverOpenText.toString();
    if ((printer & 0x08) != 0)
        return PosNetworkPrinter::offlineText.toString();
    return std::nullopt;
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
    while (unacknowledged(connection.get()) > 0) {
        if (readPeer(connection.get()) == Peer::reset)
            failWith(PosNetworkPrinter::resetText);
        if (deliveryLeft().count() <= 0)
            failWith(PosNetworkPrinter::unacknowledgedText);
        co_await QCoro::sleepFor(PosNetworkPrinter::acknowledgementPoll);
    }

    // The printer's system has taken the ticket. The printer is then asked its status, and our side closes
    // behind the question: the answers still come back. What it sent before is no answer to it. A reset means it
    // dropped what it had not read yet; a printer that closes its side, or lets the limit pass, answers nothing
    // and is taken to print.
    QByteArray answers;
    Peer peer = readPeer(connection.get());
    if (peer == Peer::open) {
        const QByteArray query(PosNetworkPrinter::statusQuery, sizeof PosNetworkPrinter::statusQuery);
        if (::send(connection.get(), query.constData(), size_t(query.size()), MSG_NOSIGNAL | MSG_DONTWAIT)
            != query.size())
            peer = Peer::reset;
        ::shutdown(connection.get(), SHUT_WR);
        QElapsedTimer asking;
        asking.start();
        for (;;) {
            peer = readPeer(connection.get(), &answers);
            if (peer != Peer::open || answers.size() >= PosNetworkPrinter::statusAnswerBytes)
                break;
            if (std::chrono::milliseconds(asking.elapsed()) >= limits.status) {
                qCDebug(lcPlatform) << "printer" << host << port << "did not answer its status";
                break;
            }
            co_await QCoro::sleepFor(PosNetworkPrinter::acknowledgementPoll);
        }
    } else {
        ::shutdown(connection.get(), SHUT_WR);
    }
    if (peer == Peer::reset)
        failWith(PosNetworkPrinter::resetText);
    if (const auto failure = statusFailure(answers.left(PosNetworkPrinter::statusAnswerBytes)))
        failWith(*failure);
    // Nothing left unread, so that our close is an ordinary one; the printer closes its side when it will.
    readPeer(connection.get());
    qCDebug(lcPlatform) << "printer" << host << port << "received" << bytes.size() << "bytes";
}
