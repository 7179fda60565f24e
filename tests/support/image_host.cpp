#include "image_host.h"
#include "http_request.h"

#include "test_tls.h"

#include <QSslSocket>
#include <QTimer>

ImageHostReply ImageHostReply::image(QByteArray bytes, QByteArray contentType)
{
    ImageHostReply reply;
    reply.body = std::move(bytes);
    reply.contentType = std::move(contentType);
    return reply;
}

ImageHost::ImageHost(QObject *parent) : QObject(parent)
{
    const TestTls &tls = TestTls::instance();
    if (!tls.isValid()) {
        qWarning("image host: %s", qPrintable(tls.error()));
        return;
    }
    TestTls::trustInProcess();
    _server.setSslConfiguration(tls.serverConfiguration());
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, &ImageHost::_accept);
    if (!_server.listen(QHostAddress::LocalHost, 0))
        qWarning("image host: %s", qPrintable(_server.errorString()));
}

ImageHost::~ImageHost()
{
    _server.close();
    for (const auto &socket : std::as_const(_sockets)) {
        if (!socket)
            continue;
        socket->disconnect(this);
        socket->abort();
        delete socket.data();
    }
}

bool ImageHost::isListening() const
{
    return _server.isListening();
}

QUrl ImageHost::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
}

void ImageHost::serve(const QByteArray &path, ImageHostReply reply)
{
    _replies.insert(path, std::move(reply));
}

void ImageHost::serveAll(Handler handler)
{
    _fallback = std::move(handler);
}

void ImageHost::_accept()
{
    while (_server.hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server.nextPendingConnection());
        if (!socket)
            continue;
        _sockets.append(socket);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _sockets.removeAll(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            _read(socket);
    }
}

void ImageHost::_read(QSslSocket *socket)
{
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    const auto http = takeHttpRequest(buffer);
    if (!http)
        return;
    const QByteArray path = http->target;
    _requests.append(path);
    emit requestArrived();

    ImageHostReply reply;
    if (_replies.contains(path))
        reply = _replies.value(path);
    else if (_fallback)
        reply = _fallback(path);
    else
        reply = ImageHostReply{404, "text/plain", "not found"};

    QPointer<QSslSocket> guarded(socket);
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, this, [this, guarded, reply] { _send(guarded, reply); });
    else
        _send(guarded, reply);
}

void ImageHost::_send(QPointer<QSslSocket> socket, ImageHostReply reply)
{
    if (!socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    if (!reply.closeToEnd)
        head += "Content-Length: " + QByteArray::number(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(reply.body);
    if (!reply.stallAfterBody)
        socket->disconnectFromHost();
}
