#pragma once

#include "http_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslServer>

#include <chrono>
#include <functional>
#include <optional>

class QSslSocket;

// The TLS listener on loopback that the scripted back office, the image host and the VAT register stand-in share:
// the test certificate (trusted by the process from the start), connections accepted as they come, each socket's
// bytes gathered until one whole HTTP request has arrived, which goes to `onRequest` with its socket to be answered.
// Closing (or destroying) it stops listening and drops every connection still open.
class LoopbackTlsServer final : public QObject
{
    Q_OBJECT
public:
    using OnRequest = std::function<void(QSslSocket *socket, HttpRequest request)>;

    // `name` says which server a warning is about.
    LoopbackTlsServer(const char *name, OnRequest onRequest);
    ~LoopbackTlsServer() override;

    bool isListening() const { return _server.isListening(); }
    quint16 port() const { return _server.serverPort(); }
    // The client port of every connection accepted so far (its TLS handshake done), in order.
    const QList<quint16> &acceptedPorts() const { return _acceptedPorts; }
    // The client port of every connection still open, in the order they were accepted.
    QList<quint16> openPorts() const;
    // Ends the sending side of every open connection that has not brought a request (as a server does with a
    // connection left idle past its keep-alive time). Each stays open until the client closes its own side, so
    // openPorts() shows when the client has seen the close. Gives how many were closed.
    int closeIdle();
    // How a server ends a connection left idle.
    enum class IdleEnd {
        fin,         // closes the connection without closing TLS first (TCP FIN)
        reset,       // resets it (TCP RST)
        closeNotify, // closes TLS (close_notify), then the connection
        forgotten,   // a middlebox on the way forgets the flow: nothing more comes from the server, and nothing the
                     // client sends reaches it (the connection looks open and never answers)
    };
    // From now on, each connection that has brought no request `after` its handshake is ended `how`, as a server
    // does whose idle time is `after`.
    void endIdleAfter(IdleEnd how, std::chrono::milliseconds after);
    // Ends `how`, now, every open connection that has brought no request. Gives how many.
    int endIdle(IdleEnd how);
    // How many connections were ended as idle so far (by endIdleAfter's time or by endIdle).
    int idleEnded() const { return _idleEnded; }
    // How many connections accepted under endIdleAfter have had their idle time run out, ended or not (each once).
    int idleTimesOver() const { return _idleTimesOver; }
    // Why it is not listening: the certificate's failure or the listener's.
    QString errorString() const;
    void close();

private:
    void _accept();
    void _read(QSslSocket *socket);

    OnRequest _onRequest;
    QString _tlsError;
    QSslServer _server;
    QList<QPointer<QSslSocket>> _sockets;
    QHash<QSslSocket *, QByteArray> _buffers;
    QList<quint16> _acceptedPorts;
    QSet<QSslSocket *> _served; // the sockets that brought a request
    QSet<QSslSocket *> _forgotten; // the sockets whose flow is forgotten (IdleEnd::forgotten)
    std::optional<std::pair<IdleEnd, std::chrono::milliseconds>> _idleEnd;
    int _idleEnded = 0;
    int _idleTimesOver = 0;
    bool _isIdle(QSslSocket *socket) const;
    void _end(QSslSocket *socket, IdleEnd how);
};
