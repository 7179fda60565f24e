#pragma once

#include "http_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>

#include <functional>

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
};
