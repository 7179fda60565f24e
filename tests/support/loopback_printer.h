#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <vector>

// A network receipt printer on 127.0.0.1 for tests: it accepts connections and keeps what each one sent and
// whether it was closed. It runs on the test's own event loop.
//
// A holding printer keeps a print waiting in its connect until release(): it takes no connection, and two of its
// own fill the system's queue of connections waiting to be taken (a queue of one, which the system lets grow to
// two), so the system leaves a client's connection attempts unanswered and the client tries again after a second
// or so. release() lets the next attempt through; close() stops listening, so the next attempt is refused.
// `waiting()` counts the attempts of this process held (Linux: read from /proc/net/tcp and /proc/self/fd), so
// that another program's attempt at the same port is not taken for one of ours.
//
// The status queries that follow a ticket (PosNetworkPrinter::statusQuery) are counted and kept out of what a
// connection received; a printer answers them with the bytes given to answerStatus(). A printer may also keep its
// side of a connection open after the client has closed its own (keepConnectionsOpen()), as some printers do.
class LoopbackPrinter : public QObject
{
    Q_OBJECT
public:
    enum class Admission { open, holding };

    struct Connection
    {
        QByteArray received;
        bool closed = false;
    };

    explicit LoopbackPrinter(Admission admission = Admission::open);
    ~LoopbackPrinter() override;

    quint16 port() const { return _port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QList<Connection> &connections() const { return _connections; }

    void release();
    void close();
    int waiting() const;
    // From now on, once a connection has brought that many bytes the printer resets it (a close that drops what
    // it has not read); 0, as at the start, never resets.
    void resetAfter(qsizetype bytes) { _resetAfter = bytes; }

    // The bytes of the printer's status (DLE EOT 1), of the cause of its being offline (DLE EOT 2) and of its
    // paper (DLE EOT 4), each sent as the answer to its query; a printer without them answers nothing.
    struct Status
    {
        quint8 printer = 0x12;
        quint8 offlineCause = 0x12;
        quint8 paper = 0x12;
    };
    void answerStatus(Status status) { _status = status; }
    // The status queries read so far, over every connection.
    int statusQueries() const { return _statusQueries; }
    // From now on the printer's side of a connection stays open after the client closes its own, until the
    // printer goes.
    void keepConnectionsOpen() { _keepOpen = true; }

signals:
    // The connection of that index (in connections()) was closed by the client, with all it had sent.
    void connectionClosed(qsizetype index);

private:
    QTcpServer _server;
    quint16 _port = 0;
    QList<Connection> _connections;
    std::vector<std::unique_ptr<QTcpSocket>> _plugs; // the connections that fill the queue while holding
    QList<quint16> _plugPorts;
    qsizetype _resetAfter = 0;
    std::optional<Status> _status;
    int _statusQueries = 0;
    bool _keepOpen = false;
    QList<int> _heldOpen; // descriptors that keep the printer's side of connections open
};

// A port of 127.0.0.1 that refuses every connection, held for as long as the object lives so that no other
// program can start listening on it meanwhile: it is bound, and never listens.
class RefusingLoopbackPort
{
public:
    RefusingLoopbackPort();
    ~RefusingLoopbackPort();
    RefusingLoopbackPort(const RefusingLoopbackPort &) = delete;
    RefusingLoopbackPort &operator=(const RefusingLoopbackPort &) = delete;

    quint16 port() const { return _port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

private:
    int _fd = -1;
    quint16 _port = 0;
};

// A printer on 127.0.0.1 whose connections the system completes but which never reads a byte: its receive buffer
// is the smallest the system allows, so most of what it is sent stays unacknowledged.
class SilentLoopbackPrinter
{
public:
    SilentLoopbackPrinter();
    ~SilentLoopbackPrinter();
    SilentLoopbackPrinter(const SilentLoopbackPrinter &) = delete;
    SilentLoopbackPrinter &operator=(const SilentLoopbackPrinter &) = delete;

    quint16 port() const { return _port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

private:
    int _fd = -1;
    quint16 _port = 0;
};
