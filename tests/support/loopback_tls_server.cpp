/*
 * Accepts TLS connections on loopback, gathers each socket's bytes until takeHttpRequest() yields
 * a request, and hands that to the callback. The state of a socket is kept in sets and a hash
 * keyed by its raw pointer, which the disconnected handler clears before the socket is deleted.
 * Connections that have brought nothing can be ended by hand or by a timer started when they are
 * accepted. close() drops everything without running those handlers.
 */
#include "loopback_tls_server.h"

#include "test_tls.h"

#include <QSslSocket>
#include <QTimer>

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
    // QSslServer queues a connection as pending only after its handshake, so _accept() gets
    // sockets that are already encrypted.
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
        // Unlike _isIdle(), this does not spare a socket with part of a request in its buffer. The
        // shutdown goes around Qt, so the socket still counts as connected, and a second call
        // counts it again.
        if (!socket || _served.contains(socket.data()) || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        ++closed;
    }
    return closed;
}

bool LoopbackTlsServer::_isIdle(QSslSocket *socket) const
{
    return !_served.contains(socket) && !_forgotten.contains(socket) && _buffers.value(socket).isEmpty()
           && socket->state() == QAbstractSocket::ConnectedState;
}

void LoopbackTlsServer::_end(QSslSocket *socket, IdleEnd how)
{
    ++_idleEnded;
    switch (how) {
    case IdleEnd::fin:
        socket->abort(); // closed at once, without a TLS close
        break;
    case IdleEnd::reset: {
        const struct linger now = {1, 0}; // no lingering: the close sends a reset
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
        break;
    }
    case IdleEnd::closeNotify:
        // Marked first, so that _read() drops late bytes and _isIdle() does not pick the socket
        // again while it is closing.
        _forgotten.insert(socket); // nothing that comes after the close is read
        socket->disconnectFromHost();
        socket->flush();
        break;
    case IdleEnd::forgotten:
        _forgotten.insert(socket);
        break;
    }
}

void LoopbackTlsServer::endIdleAfter(IdleEnd how, std::chrono::milliseconds after)
{
    _idleEnd = std::pair(how, after);
}

int LoopbackTlsServer::endIdle(IdleEnd how)
{
    int ended = 0;
    // Iterates over a copy, because abort() in _end() can run the disconnected handler, which
    // removes the socket from _sockets.
    for (const auto &socket : QList<QPointer<QSslSocket>>(_sockets)) {
        if (socket && _isIdle(socket)) {
            _end(socket, how);
            ++ended;
        }
    }
    return ended;
}

void LoopbackTlsServer::close()
{
    _server.close();
    const QList<QPointer<QSslSocket>> open = std::exchange(_sockets, {});
    _buffers.clear();
    _served.clear();
    _forgotten.clear();
    for (const auto &socket : open) {
        if (!socket)
            continue;
        // Without this, abort() would run the disconnected handler, which schedules a second
        // deletion of the socket.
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
            _forgotten.remove(socket);
            _sockets.removeAll(socket);
            socket->deleteLater();
        });
        if (_idleEnd) {
            const auto [how, after] = *_idleEnd;
            QTimer::singleShot(after, this, [this, guarded = QPointer<QSslSocket>(socket), how] {
                // Counted even if the connection is gone or has brought a request by now. The
                // QPointer turns null when the socket is deleted, so the timer never touches a
                // dead one.
                ++_idleTimesOver;
                if (guarded && _isIdle(guarded))
                    _end(guarded, how);
            });
        }
        // Bytes that came before readyRead was connected may bring no further signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0)
            _read(socket);
    }
}

void LoopbackTlsServer::_read(QSslSocket *socket)
{
    if (_forgotten.contains(socket)) {
        socket->readAll(); // lost on the way
        return;
    }
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    auto http = takeHttpRequest(buffer);
    if (!http)
        return;
    // Marked before the callback, so the socket is no longer idle while it is being answered. The
    // callback may close the connection, so neither the socket nor the buffer is used after it.
    _served.insert(socket);
    _onRequest(socket, std::move(*http));
}
