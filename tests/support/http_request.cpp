/*
 * Parses a request from the bytes gathered so far, leaving the buffer unchanged until the request
 * is whole, so the caller can append more and try again.
 */
#include "http_request.h"

std::optional<HttpRequest> takeHttpRequest(QByteArray &buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    HttpRequest request;
    // Splitting at the line feed leaves a carriage return, which trimming removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // With the blank line found at 40 and a length of 10, 54 bytes are needed.
    if (buffer.size() < headerEnd + 4 + length)
        return std::nullopt; // the body is still on its way
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    return request;
}
