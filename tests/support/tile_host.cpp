/*
 * Paints one PNG in the constructor and serves it over plain HTTP to every complete request,
 * whatever path it names. Each request's path and user agent are recorded before the reply, and
 * zooms() is worked out from those recorded paths. Requests are handled by socket signals, so a
 * test must keep the event loop running for tiles to arrive.
 */
#include "tile_host.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>

#include <memory>

TileHost::TileHost()
{
    // A light land colour with a grid, so that a picture shows where the tiles meet.
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(0xe4, 0xec, 0xdc));
    QPainter painter(&tile);
    painter.setPen(QColor(0xc8, 0xd4, 0xc0));
    for (int at = 0; at < 256; at += 64) {
        painter.drawLine(at, 0, at, 255);
        painter.drawLine(0, at, 255, at);
    }
    painter.end();
    QBuffer buffer(&_png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");

    // No port is given, so the system picks a free one; tileTemplate() reads it back.
    _server.listen(QHostAddress::LocalHost);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                // A request may come in pieces; nothing is recorded or answered until the blank
                // line ending its headers.
                if (!received->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> lines = received->split('\n');
                paths << QString::fromLatin1(lines.first().trimmed().split(' ').value(1));
                for (const QByteArray &line : lines)
                    if (line.toLower().startsWith("user-agent:"))
                        userAgents << QString::fromUtf8(line.mid(11).trimmed());
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(_png.size()) + "\r\n\r\n" + _png);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TileHost::tileTemplate() const
{
    return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(_server.serverPort());
}

// "/16/33678/9.png" starts with a slash, so section 0 is empty and section 1 gives 16.
QSet<int> TileHost::zooms() const
{
    QSet<int> out;
    for (const QString &path : paths)
        out << path.section(u'/', 1, 1).toInt();
    return out;
}
