#pragma once

// The scripted back-office: a real HTTPS server on 127.0.0.1 (an ephemeral port, a certificate of TestTls
// that the test process trusts) speaking the SOAP of the point-of-sale service. It records every request and
// answers each from a script.
//
// Scripting. A request is matched by key, most specific first: its `Action` ("POS.Get"), then its SOAP
// operation ("Mob", "Access", "SX"), then "*". For the first key that has something scripted:
//   answerOnce(key, reply)   queued replies, consumed one per request, in order;
//   answer(key, reply)       the standing reply of the key;
//   answerWith(key, fn)      a reply computed from the request (and, typically, from `model`).
// A request that matches nothing gets status 500 with a SOAP fault naming it.
//
//   BackOffice office;                                       // listening, and trusted by this process
//   office.answer("POS.Get", BackOfficeReply::mobResult(BackOffice::rowsXml({{{"Talao", "12"}}})));
//   office.answerOnce("Mob", BackOfficeReply::fault("boom").withStatus(500));
//   office.answer("Access", BackOfficeReply::fixture("access_ok.xml"));
//   office.answer("POS.Close", BackOfficeReply::mobResult("<r/>").held());    // until office.release()
//   office.answer("POS.Get", BackOfficeReply::stalled());                     // never answers
//   office.answer("POS.Get", BackOfficeReply::dropped());                     // reads it, closes, no reply
//   office.answer("POS.Get", BackOfficeReply::text("<partial").cutOff(500));  // closes mid-body
//   office.answer("POS.Get", BackOfficeReply::endless());                     // sends until the client goes
//   ... run the client against office.url("/pos/") or office.endpoint("/pos") ...
//   QCOMPARE(office.requests().first().action, QString("POS.Get"));
//   QCOMPARE(office.requests().first().value("Mesa"), std::optional<QString>("7"));
//
// The model holds a small back-office state (tables, tickets with lines and payments, issued documents) for
// handlers installed with answerWith, so that end-to-end tests read as a day at the till. It is plain data:
// add the fields and handlers a test needs.

#include "loopback_tls_server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

// One request as it arrived.
struct BackOfficeRequest
{
    QByteArray method;
    QByteArray target;                    // the request path with its query ("/x/service.asmx")
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray rawBody;
    QString body;                         // the body read as UTF-8
    std::chrono::steady_clock::time_point arrivedAt;
    quint16 peerPort = 0;                 // the client's port: one per connection

    // Read from the SOAP body (empty when the body is not well-formed XML).
    bool wellFormed = false;
    QString operation;                    // local name of the first element of soap:Body ("Mob", "Access")
    QString session;                      // text of Session
    QString comId;                        // ComId attribute of the job's xml element
    QString action;                       // text of Action
    std::optional<QString> version;       // text of Version, none when it was left out
    std::optional<QString> query;         // text of Query, none when it was left out

    // The value of a header (name compared ignoring case), or none.
    std::optional<QByteArray> header(const QByteArray &name) const;
    // The text of the first / every element with that local name, anywhere in the body.
    std::optional<QString> value(const QString &localName) const;
    QStringList values(const QString &localName) const;
    // The SOAPAction header without quotes.
    QString soapAction() const;
};

// One scripted answer.
struct BackOfficeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/xml";
    QByteArray charset = "utf-8"; // empty: the Content-Type names no charset
    std::chrono::milliseconds delay{0};
    bool stall = false; // the request is read and never answered (the connection stays open)
    bool hold = false;  // the answer waits until BackOffice::release()
    // The request is read and the connection ends without a byte of reply: closed (TLS close and TCP close) or,
    // with `reset`, reset as by a server that went down.
    bool drop = false;
    bool reset = false;
    // The Content-Length sent; none sends the body's length. A larger value cuts the reply off: the body that is
    // there goes out and the connection closes before the rest.
    std::optional<qint64> announcedLength;
    // Set by endless(): after the body, filler goes out for as long as the client reads; the count of bytes
    // written so far is kept here.
    std::shared_ptr<qint64> streamed;
    QList<QPair<QByteArray, QByteArray>> headers; // sent after the usual ones
    // The body is sent as it stands with "Transfer-Encoding: chunked" and no Content-Length: it holds its own
    // chunk framing (see chunkedAs()).
    bool chunked = false;
    // The offsets at which the body is cut into pieces that go out apart, pieceGap after one another, so that the
    // client takes each one by itself; none sends it whole.
    QList<qsizetype> cuts;
    static constexpr std::chrono::milliseconds pieceGap{25};

    // A text encoded in `charset` (UTF-8, ISO-8859-1 and the other encodings Qt knows).
    static BackOfficeReply text(const QString &text, const QByteArray &charset = "utf-8");
    // A SOAP reply to Mob whose MobResult carries `result` as escaped text (the usual shape of job results).
    static BackOfficeReply mobResult(const QString &result);
    // A SOAP reply of `operation` whose `<operation>Result` element carries `result` as escaped text.
    static BackOfficeReply soapResult(const QString &operation, const QString &result);
    // A SOAP fault, status 500.
    static BackOfficeReply fault(const QString &faultString, const QString &faultCode = QStringLiteral("soap:Server"));
    // A file of tests/support/fixtures (or an absolute path), sent as it is.
    static BackOfficeReply fixture(const QString &name);
    static BackOfficeReply stalled();
    // The request is read and the connection closed (`reset`: reset) before any byte of the reply.
    static BackOfficeReply dropped(bool reset = false);
    // A reply that never ends: the start of a Mob reply, then text without end, with no Content-Length (the
    // body runs until the connection closes) or with `announced` as its Content-Length.
    static BackOfficeReply endless(std::optional<qint64> announced = std::nullopt);
    // A chunked reply whose body, chunk sizes and framing included, is `framed` as it stands ("5\r\nhello\r\n0\r\n\r\n").
    static BackOfficeReply chunkedAs(const QByteArray &framed);

    BackOfficeReply withStatus(int value) const;
    BackOfficeReply withDelay(std::chrono::milliseconds value) const;
    BackOfficeReply withContentType(const QByteArray &type, const QByteArray &charsetName) const;
    BackOfficeReply held() const;
    BackOfficeReply withHeader(const QByteArray &name, const QByteArray &value) const;
    // Declares `length` bytes, sends the body (shorter) and closes: a reply cut off mid-body.
    BackOfficeReply cutOff(qint64 length) const;
    // Sends the body in pieces cut at `offsets` (see cuts).
    BackOfficeReply inPieces(QList<qsizetype> offsets) const;
};

// The in-memory back-office state for model-driven handlers.
struct BackOfficeModel
{
    struct Line
    {
        QString numeroLinha;
        QString referencia;
        QString descricao;
        QString quantidade;
        QString valor;
        QMap<QString, QString> extra; // any further element of the line
    };
    struct Payment
    {
        QString type;
        QString method;
        QString amount;
    };
    struct Ticket
    {
        QString talao;
        QString mesa;
        QList<Line> lines;
        QList<Payment> payments;
        bool closed = false;
    };
    struct Document
    {
        QString tipo;
        QString serie;
        QString numero;
        QString talao;
        QMap<QString, QString> fields; // fiscal fields as the server writes them
    };

    QStringList tables;       // the table numbers of the room
    QList<Ticket> tickets;
    QList<Document> documents;

    Ticket *openTicketOf(const QString &mesa);
    Ticket *ticket(const QString &talao);
    // A new open ticket on the table, numbered after the highest so far.
    Ticket &openTicket(const QString &mesa);
};

// Signals once when enough requests have arrived or its time is up (see BackOffice::waitForRequests).
class BackOfficeWaiter : public QObject
{
    Q_OBJECT
public:
    int count = 0;
    bool fired = false;
    void fire()
    {
        if (fired)
            return;
        fired = true;
        emit done();
    }
signals:
    void done();
};

class BackOffice : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<BackOfficeReply(const BackOfficeRequest &)>;

    // Starts listening; the test certificate authority is trusted by the process from then on.
    explicit BackOffice(QObject *parent = nullptr);
    ~BackOffice() override;

    bool isListening() const;
    QString errorString() const;
    quint16 port() const;
    // The client port of every connection accepted so far, in order (requests carry theirs as peerPort).
    const QList<quint16> &connectionPorts() const { return _server.acceptedPorts(); }
    // The client port of every connection still open.
    QList<quint16> openPorts() const { return _server.openPorts(); }
    // Closes every open connection that has brought no request, as after a keep-alive time (see
    // LoopbackTlsServer::closeIdle). Gives how many were closed.
    int closeIdleConnections() { return _server.closeIdle(); }
    // Idle connections ended as a server, proxy or middlebox does (see LoopbackTlsServer::IdleEnd): each one that
    // has brought no request `after` its handshake, from now on; or every one now.
    using IdleEnd = LoopbackTlsServer::IdleEnd;
    void endIdleConnectionsAfter(IdleEnd how, std::chrono::milliseconds after) { _server.endIdleAfter(how, after); }
    int endIdleConnections(IdleEnd how) { return _server.endIdle(how); }
    int idleConnectionsEnded() const { return _server.idleEnded(); }
    int idleTimesOver() const { return _server.idleTimesOver(); }
    // "https://127.0.0.1:PORT" followed by `path`.
    QUrl url(const QString &path = QStringLiteral("/")) const;
    // "127.0.0.1:PORT" followed by `path`: the server text of an endpoint in the terminal configuration.
    QString endpoint(const QString &path = {}) const;

    void answer(const QString &key, BackOfficeReply reply);
    void answerOnce(const QString &key, BackOfficeReply reply);
    void answerWith(const QString &key, Handler handler);
    // Forgets the script of every key (the recorded requests stay).
    void clearScript();

    // Sends every held reply now. Gives how many were sent.
    int release();
    int heldCount() const { return int(_held.size()); }

    const QList<BackOfficeRequest> &requests() const { return _requests; }
    // The requests whose Action (or, for other operations, operation) is `key`.
    QList<BackOfficeRequest> requestsFor(const QString &key) const;
    void clearRequests() { _requests.clear(); }
    // When the last reply so far had wholly gone to its connection: its last byte encrypted and handed to the
    // socket (replyWritten signals it). Streamed and unanswered requests leave it as it is.
    std::chrono::steady_clock::time_point lastReplyWrittenAt() const { return _lastReplyWrittenAt; }
    // Waits until at least `count` requests have arrived; false when `limit` passed first.
    QCoro::Task<bool> waitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(10));

    BackOfficeModel model;
    // Headers sent with every reply, after its own ("Keep-Alive", "timeout=5" for a server that says how long it
    // keeps an idle connection).
    QList<QPair<QByteArray, QByteArray>> replyHeaders;

    // What becomes of a request as it arrives, decided by `onArrival` before the script sees it.
    enum class Arrival {
        answer,            // the script answers it as usual
        unanswered,        // the script never sees it and nothing is sent: a server that died reading it
        appliedUnanswered, // the script makes its answer (and changes the model) and nothing is sent: a server
                           // that applied the request and lost its reply
    };
    // Consulted for every request, recorded before; the test can act on an exact moment here (stop a client
    // process that sent the request, say). None: every request is answered.
    std::function<Arrival(const BackOfficeRequest &)> onArrival;

    // <NewDataSet><Table><key>value</key>...</Table>...</NewDataSet>, values escaped.
    static QString rowsXml(const QList<QList<QPair<QString, QString>>> &rows, const QString &rowName = QStringLiteral("Table"));
    static QString escape(const QString &text);

signals:
    void requestArrived();
    void replyWritten();

private:
    struct Held
    {
        QPointer<QSslSocket> socket;
        BackOfficeReply reply;
    };

    void _read(QSslSocket *socket, HttpRequest http);
    void _respond(QSslSocket *socket, const BackOfficeRequest &request);
    BackOfficeReply _replyFor(const BackOfficeRequest &request);
    void _send(QSslSocket *socket, const BackOfficeReply &reply);
    void _noteWhenWritten(QSslSocket *socket);
    void _sendInPieces(QSslSocket *socket, const QByteArray &head, const QByteArray &body, QList<qsizetype> cuts);

    LoopbackTlsServer _server;
    QList<BackOfficeRequest> _requests;
    QHash<QString, QList<BackOfficeReply>> _once;
    QHash<QString, BackOfficeReply> _standing;
    QHash<QString, Handler> _handlers;
    QList<Held> _held;
    QList<std::shared_ptr<BackOfficeWaiter>> _waiters;
    std::chrono::steady_clock::time_point _lastReplyWrittenAt;
};
