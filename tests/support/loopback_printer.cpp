#include "loopback_printer.h"

#include <QFile>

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
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, index] { _connections[index].received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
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
