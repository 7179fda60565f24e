#include "loopback_printer.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Closes the connection with a reset: the system drops what was not read and tells the other side so.
void resetConnection(QTcpSocket *socket)
{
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
            if (_plugPorts.contains(socket->peerPort())) {
                socket->abort(); // the printer's own filling connection, not a print
                socket->deleteLater();
                continue;
            }
            const qsizetype index = _connections.size();
            _connections.append(Connection{});
            const qsizetype resetAfter = _resetAfter;
            if (resetAfter > 0)
                socket->setReadBufferSize(resetAfter); // reads no further than the bytes it takes
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, index, resetAfter] {
                Connection &connection = _connections[index];
                if (resetAfter > 0) {
                    connection.received += socket->read(resetAfter - connection.received.size());
                    if (connection.received.size() >= resetAfter) {
                        connection.closed = true;
                        resetConnection(socket);
                    }
                    return;
                }
                connection.received += socket->readAll();
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, index, resetAfter] {
                if (resetAfter == 0)
                    _connections[index].received += socket->readAll();
                _connections[index].closed = true;
            });
        }
    });
    if (admission == Admission::holding) {
        _server.setListenBacklogSize(1);
        _server.listen(QHostAddress::LocalHost, 0);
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
    _port = _server.serverPort();
}

LoopbackPrinter::~LoopbackPrinter() = default;

void LoopbackPrinter::release()
{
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
    const QByteArray remote = "0100007F:" + QByteArray::number(_port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2] == remote && fields[3] == "02")
            ++count;
    }
    return count;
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
