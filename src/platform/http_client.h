#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <limits>
#include <utility>

// Takes a reply's body as it comes in, for a caller that would rather work on it while the rest arrives than
// after the last byte (see HttpRequestPlan::receiver).
class HttpBodyReceiver
{
public:
    virtual ~HttpBodyReceiver() = default;
    // The reply's headers have come: its Content-Type and the length it announces (-1 when none). Called once,
    // before the first piece; never for a body that brings no byte.
    virtual void begin(const QByteArray &contentType, qint64 announcedLength) = 0;
    // The next piece of the body, in order; valid during the call only.
    virtual void take(QByteArrayView piece) = 0;
};

// One HTTP exchange as every client of the program makes it: HTTP/1.1 to the address itself (no redirect is
// followed, no cookie is kept or sent), a body that goes out once (it cannot be sent again behind the caller's back
// on a new connection), one time limit for the whole exchange and a cap on the reply's length.
struct HttpRequestPlan
{
    enum class Method { get, post };

    QUrl url;
    Method method = Method::get;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Covers connecting, sending and reading the whole reply.
    std::chrono::milliseconds limit{25000};
    // A reply announced or found longer stops the exchange (HttpReply::End::tooLong).
    qint64 replyLimit = std::numeric_limits<qint64>::max();
    // When set, the reply is taken as it comes in, and the network holds no more than this much of it at a time
    // (for a reply that may be large and is not wanted whole past its cap, such as a picture).
    qint64 readBuffer = 0;
    // When set, the body goes to it piece by piece as it comes in, and HttpReply::body stays empty. What it was
    // given is the reply's body only when the exchange ends as answered; no piece past the cap reaches it. The
    // caller keeps it until the exchange has ended.
    HttpBodyReceiver *receiver = nullptr;
};

struct HttpReply
{
    enum class End {
        answered, // the whole reply came, whatever its status
        broken,   // the exchange failed: refused, reset, cut off mid-body, TLS, ...
        timedOut,
        tooLong,
    };

    End end = End::broken;
    // The HTTP status; 0 when none came.
    int status = 0;
    QByteArray contentType;
    // The reply's Keep-Alive header ("timeout=5, max=100"), empty when none came.
    QByteArray keepAlive;
    // The reply's body when it was answered (unless a receiver took it).
    QByteArray body;
    // What broke the exchange, for the log.
    QString failure;
};

// A client of its own: its connections and its TLS context, made with the TLS settings of the moment.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpReply> exchange(HttpRequestPlan plan) = 0;
};
