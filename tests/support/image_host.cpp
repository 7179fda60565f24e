/*
 * Serves scripted replies over a local TLS server. The server hands over parsed requests; the host
 * records the target, picks a reply and sends it at once or after its delay. Targets are matched
 * as sent, so a query string is part of the path.
 */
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

ImageHost::ImageHost(QObject *parent)
    : QObject(parent), _server("image host", [this](QSslSocket *socket, HttpRequest http) {
          _read(socket, std::move(http));
      })
{
}

ImageHost::~ImageHost()
{
    // Closed while the replies and the request list that its callback uses still exist. As the
    // first member, the server is destroyed after them.
    _server.close();
}

bool ImageHost::isListening() const
{
    return _server.isListening();
}

QUrl ImageHost::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(_server.port()).arg(path));
}

void ImageHost::serve(const QByteArray &path, ImageHostReply reply)
{
    _replies.insert(path, std::move(reply));
}

void ImageHost::serveAll(Handler handler)
{
    _fallback = std::move(handler);
}

void ImageHost::_read(QSslSocket *socket, HttpRequest http)
{
    const QByteArray path = http.target;
    _requests.append(path);
    emit requestArrived();

    ImageHostReply reply;
    // A reply of its own wins over the fallback.
    if (_replies.contains(path))
        reply = _replies.value(path);
    else if (_fallback)
        reply = _fallback(path);
    else
        reply = ImageHostReply{404, "text/plain", "not found"};

    // The socket may be deleted during the delay, and the guarded pointer then turns null.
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
    // An announced length of 20 with a body of 10 bytes leaves the client short of 10.
    if (!reply.closeToEnd)
        head += "Content-Length: " + QByteArray::number(reply.announcedLength.value_or(reply.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(reply.body);
    // Qt sends the bytes still waiting before it closes the connection.
    if (!reply.stallAfterBody)
        socket->disconnectFromHost();
}
