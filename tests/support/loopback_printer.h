#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// A network receipt printer on 127.0.0.1 for tests: it accepts connections and keeps what each one sent and
// whether it was closed. It runs on the test's own event loop.
class LoopbackPrinter : public QObject
{
    Q_OBJECT
public:
    struct Connection
    {
        QByteArray received;
        bool closed = false;
    };

    LoopbackPrinter();

    quint16 port() const { return _server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QList<Connection> &connections() const { return _connections; }

private:
    QTcpServer _server;
    QList<Connection> _connections;
};
