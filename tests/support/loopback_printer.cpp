#include "loopback_printer.h"

LoopbackPrinter::LoopbackPrinter()
{
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            const qsizetype index = _connections.size();
            _connections.append(Connection{});
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, index] { _connections[index].received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket, index] {
                _connections[index].received += socket->readAll();
                _connections[index].closed = true;
            });
        }
    });
    _server.listen(QHostAddress::LocalHost, 0);
}
