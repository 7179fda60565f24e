#include "loopback_tls_server.h"

#include "test_tls.h"

#include <QSslSocket>

#include <sys/socket.h>

LoopbackTlsServer::LoopbackTlsServer(const char *name, OnRequest onRequest) : _onRequest(std::move(onRequest))
{
    const TestTls &tls = TestTls::instance();
    if (!tls.isValid()) {
        _tlsError = tls.error();
        qWarning("%s: %s", name, qPrintable(_tlsError));
        return;
    }
    TestTls::trustInProcess();
    _server.setSslConfiguration(tls.serverConfiguration());
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackTlsServer::_accept);
    if (!_server.listen(QHostAddress::LocalHost, 0))
        qWarning("%s: %s", name, qPrintable(_server.errorString()));
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    close();
}

QString LoopbackTlsServer::errorString() const
{
    return _tlsError.isEmpty() ? _server.errorString() : _tlsError;
}

QList<quint16> LoopbackTlsServer::openPorts() const
{
    QList<quint16> ports;
    for (const auto &socket : _sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ports.append(socket->peerPort());
    return ports;
}

int LoopbackTlsServer::closeIdle()
{
    int closed = 0;
    for (const auto &socket : std::as_const(_sockets)) {
        if (!socket || _served.contains(socket.data()) || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        ++closed;
    }
    return closed;
}

void LoopbackTlsServer::close()
{
    _server.close();
    const QList<QPointer<QSslSocket>> open = std::exchange(_sockets, {});
    _buffers.clear();
    _served.clear();
    for (const auto &socket : open) {
        if (!socket)
            continue;
        socket->disconnect(this);
        socket->abort();
        delete socket.data();
    }
}

void LoopbackTlsServer::_accept()
{
    while (_server.hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server.nextPendingConnection());
        if (!socket)
            continue;
        _sockets.append(socket);
        _acceptedPorts.append(socket->peerPort());
        connect(socket, &QIODevice::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _served.remove(socket);
            _sockets.removeAll(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            _read(socket);
    }
}

void LoopbackTlsServer::_read(QSslSocket *socket)
{
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    auto http = takeHttpRequest(buffer);
    if (!http)
        return;
    _served.insert(socket);
    _onRequest(socket, std::move(*http));
}
