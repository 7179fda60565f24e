#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

// One HTTP/1.1 request as the loopback test servers read it off their sockets.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;
};

// Takes one whole request (headers and a Content-Length body) out of `buffer`, which is then cleared; none while
// the request is still on its way.
std::optional<HttpRequest> takeHttpRequest(QByteArray &buffer);
