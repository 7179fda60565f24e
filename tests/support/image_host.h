#pragma once

// A web host for product images in tests: a real HTTPS server on 127.0.0.1 (a certificate of TestTls, which the
// test process trusts) that answers GET requests from a script and records the paths asked for.
//
//   ImageHost host;
//   host.serve("/a.png", ImageHostReply::image(pngBytes));
//   ... load host.url("/a.png") ...
//   QCOMPARE(host.requestCount("/a.png"), 1);
//
// A path without a script gets 404.

#include "loopback_tls_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QSslSocket;

struct ImageHostReply
{
    int status = 200;
    QByteArray contentType = "image/png"; // empty: no Content-Type header
    QByteArray body;
    // The Content-Length sent; none sends the body's length. With `closeToEnd` no length is sent at all.
    std::optional<qint64> announcedLength = {};
    bool closeToEnd = false;          // the body ends when the connection closes
    bool stallAfterBody = false;      // headers and body go out, then the connection stays open, silent
    std::chrono::milliseconds delay{0};
    QByteArray location = {}; // sent as the Location header when not empty (a redirect)

    static ImageHostReply image(QByteArray bytes, QByteArray contentType = "image/png");
};

class ImageHost : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ImageHostReply(const QByteArray &path)>;

    explicit ImageHost(QObject *parent = nullptr);
    ~ImageHost() override;

    bool isListening() const;
    QUrl url(const QString &path) const;

    void serve(const QByteArray &path, ImageHostReply reply);
    // Answers every path that has no reply of its own.
    void serveAll(Handler handler);

    // The request paths, in arrival order.
    const QList<QByteArray> &requests() const { return _requests; }
    int requestCount(const QByteArray &path) const { return int(_requests.count(path)); }

signals:
    void requestArrived();

private:
    void _read(QSslSocket *socket, HttpRequest http);
    void _send(QPointer<QSslSocket> socket, ImageHostReply reply);

    LoopbackTlsServer _server;
    QHash<QByteArray, ImageHostReply> _replies;
    Handler _fallback;
    QList<QByteArray> _requests;
};
