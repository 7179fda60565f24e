/*
 * Plays the receiving end of a print connection on loopback, through Qt signals in LoopbackPrinter
 * and bare sockets in the other two classes. An accepted socket gets an entry in _connections,
 * which its readyRead and disconnected handlers fill. The reset limit and the keep-open setting
 * are read when a socket is accepted, so later changes leave existing connections alone, while the
 * status answer is looked up when a query arrives. A holding printer takes nothing until release()
 * resumes the same accept path.
 */
#include "loopback_printer.h"

#include "pos_network_printer.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Closes the connection with a reset: the system drops what was not read and tells the other side so.
void resetConnection(QTcpSocket *socket)
{
    // Lingering switched on with a time of zero makes the close send a reset. It has to be set
    // before abort(), which gives up the descriptor.
    const linger abrupt{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    socket->abort();
}

} // namespace

LoopbackPrinter::LoopbackPrinter(Admission admission)
{
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            socket->setParent(this);
            // After release() the plugs come through here like other clients. Their port tells
            // them apart, so they get no entry in _connections.
            if (_plugPorts.contains(socket->peerPort())) {
                socket->abort(); // the printer's own filling connection, not a print
                socket->deleteLater();
                continue;
            }
            // The handlers keep the index, not a reference, because a later append may move the
            // entries.
            const qsizetype index = _connections.size();
            _connections.append(Connection{});
            const qsizetype resetAfter = _resetAfter;
            if (resetAfter > 0)
                socket->setReadBufferSize(resetAfter); // reads no further than the bytes it takes
            if (_keepOpen)
                _heldOpen.append(::dup(int(socket->socketDescriptor())));
            auto scanned = std::make_shared<qsizetype>(0);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, index, resetAfter, scanned] {
                Connection &connection = _connections[index];
                if (resetAfter > 0) {
                    // With a limit of 100 and 60 bytes received, at most 40 more are read, so
                    // received never passes the limit. Status queries on such a connection are
                    // neither counted nor taken out.
                    connection.received += socket->read(resetAfter - connection.received.size());
                    if (connection.received.size() >= resetAfter) {
                        connection.closed = true;
                        resetConnection(socket);
                    }
                    return;
                }
                connection.received += socket->readAll();
                // The status queries after a ticket are the printer's own business, not print: they are answered at
                // once, on the connection itself, and kept out of what it received.
                const QByteArray query(PosNetworkPrinter::statusQuery, sizeof PosNetworkPrinter::statusQuery);
                // The search steps back by one query length, so a query split over two reads is
                // still found: with 100 bytes scanned and a query of 9, it starts at 91.
                const qsizetype at = connection.received.indexOf(query, std::max<qsizetype>(0, *scanned - query.size()));
                *scanned = connection.received.size();
                if (at < 0)
                    return;
                connection.received.remove(at, query.size());
                *scanned = connection.received.size();
                ++_statusQueries;
                if (!_status)
                    return;
                // The answer goes around the socket's write buffer, and MSG_NOSIGNAL turns a
                // client already gone into an error instead of a SIGPIPE.
                const char answers[] = {char(_status->printer), char(_status->offlineCause), char(_status->paper)};
                ::send(int(socket->socketDescriptor()), answers, sizeof answers, MSG_NOSIGNAL);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, index, resetAfter] {
                // Under a reset limit the leftover is not read, since it could push received past
                // the limit.
                if (resetAfter == 0)
                    _connections[index].received += socket->readAll();
                _connections[index].closed = true;
                emit connectionClosed(index);
            });
        }
    });
    if (admission == Admission::holding) {
        _server.setListenBacklogSize(1);
        _server.listen(QHostAddress::LocalHost, 0);
        // While paused, the server leaves completed connections in the system's queue, where the
        // plugs must stay to keep it full.
        _server.pauseAccepting();
        for (int i = 0; i < 2; ++i) {
            auto plug = std::make_unique<QTcpSocket>();
            plug->connectToHost(QHostAddress::LocalHost, _server.serverPort());
            plug->waitForConnected(5000); // the system completes it on its own: nothing is taken yet
            _plugPorts.append(plug->localPort());
            _plugs.push_back(std::move(plug));
        }
    } else {
        _server.listen(QHostAddress::LocalHost, 0);
    }
    // Kept because serverPort() gives 0 once the server is closed, and address() and waiting()
    // still use the port then.
    _port = _server.serverPort();
}

LoopbackPrinter::~LoopbackPrinter()
{
    for (const int fd : std::as_const(_heldOpen))
        ::close(fd);
}

void LoopbackPrinter::release()
{
    // Taking the plugs empties the queue, which makes room for the client's next attempt.
    _server.resumeAccepting();
}

void LoopbackPrinter::close()
{
    _server.close();
}

int LoopbackPrinter::waiting() const
{
    // Lines of "sl local_address rem_address st ...": addresses in hexadecimal "0100007F:1F90", state 02 is
    // SYN_SENT, a connection sent and not yet answered.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // Field 9 is the socket's inode, which names it among this process's descriptors ("socket:[inode]").
    QSet<QByteArray> ours;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // Sockets are listed only with QDir::System.
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t length = ::readlink(QFile::encodeName(descriptors.filePath(name)).constData(), target,
                                          sizeof target - 1);
        const QByteArray text(target, length > 0 ? length : 0);
        // For "socket:[12345]", 14 characters long, this keeps the 5 from position 8: 12345. A
        // failed readlink leaves an empty text, which does not match.
        if (text.startsWith("socket:[") && text.endsWith(']'))
            ours.insert(text.mid(8, text.size() - 9));
    }
    // The table writes a port as four upper-case digits, so 2748 becomes "0ABC".
    const QByteArray remote = "0100007F:" + QByteArray::number(_port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields[2] == remote && fields[3] == "02" && ours.contains(fields[9]))
            ++count;
    }
    return count;
}

RefusingLoopbackPort::RefusingLoopbackPort()
{
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname() reads back which. If a step
    // fails, _port stays 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    _port = ntohs(address.sin_port);
}

RefusingLoopbackPort::~RefusingLoopbackPort()
{
    if (_fd >= 0)
        ::close(_fd);
}

SilentLoopbackPrinter::SilentLoopbackPrinter()
{
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0)
        return;
    // Set before listening, so that the connections it completes inherit it and offer a small window.
    const int smallest = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Nothing calls accept(), so completed connections stay in the listen queue with their data
    // unread.
    if (::bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(_fd, 4) != 0
        || ::getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    _port = ntohs(address.sin_port);
}

SilentLoopbackPrinter::~SilentLoopbackPrinter()
{
    if (_fd >= 0)
        ::close(_fd);
}
