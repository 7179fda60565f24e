#pragma once

// Map tiles for tests: plain HTTP on 127.0.0.1 (the loopback address, which the web engine lets a secure page
// use), one small image for every tile asked for, and the paths and user agents of the requests.
//
//   TileHost tiles;
//   AddressMapSources::install(AddressMapSources{tiles.tileTemplate(), ...});
//   ... show a map ...
//   QCOMPARE(tiles.zooms(), QSet<int>{2});

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTcpServer>

class TileHost : public QObject
{
public:
    TileHost();

    // ".../{z}/{x}/{y}.png" under this host.
    QString tileTemplate() const;
    // The zoom levels of the tiles asked for.
    QSet<int> zooms() const;

    QStringList paths;
    QStringList userAgents;

private:
    QTcpServer _server;
    QByteArray _png;
};
