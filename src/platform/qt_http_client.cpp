#include "qt_http_client.h"

#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// True when the reply's error only reports its HTTP status (a whole reply with status 400 or above), false for
// a failure of the exchange itself (refused, reset, cut off mid-body, TLS, ...).
bool reportsOnlyTheStatus(QNetworkReply::NetworkError error, int status)
{
    if (status < 400)
        return false;
    switch (error) {
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default:
        return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
               || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    }
}

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// A reply whose exchange has ended: nothing more reaches the caller, and an exchange still under way stops.
struct DropReply
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

// Marks the replies of our own exchanges, which the exchange deletes; any other reply of a client is one Qt makes
// for a connection opened ahead, and goes once it has finished.
constexpr char ownReply[] = "veltaroRequest";

std::shared_ptr<QNetworkAccessManager> makeClient()
{
    std::shared_ptr<QNetworkAccessManager> client(new QNetworkAccessManager, DeleteLater());
    QObject::connect(client.get(), &QNetworkAccessManager::finished, client.get(), [](QNetworkReply *reply) {
        if (!reply->property(ownReply).toBool())
            reply->deleteLater();
    });
    return client;
}

// A request body that goes out once. Qt sends a request again on a new connection, behind the caller's back, when
// the server closes the connection after the request went out and before any byte of the reply, provided it can
// rewind the body; for a request that changes something on the server that is a doubled tender, line or document.
// This body cannot be rewound once any of it has been handed over, so such a request ends in a failure that the
// caller sees (and handles: it reads again, or the close is uncertain). Before that, nothing of the request can
// have reached the server whole (it cannot be read without its body), and Qt may still start it on a new connection.
class OnceBody final : public QIODevice
{
public:
    explicit OnceBody(QByteArray bytes) : _bytes(std::move(bytes)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return _bytes.size() - _taken + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return _taken == _bytes.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return _taken == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(_bytes.size()) - _taken);
        if (count <= 0)
            return _taken == _bytes.size() ? -1 : 0;
        std::memcpy(data, _bytes.constData() + _taken, size_t(count));
        _taken += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray _bytes;
    qint64 _taken = 0;
};

QCoro::Task<HttpReply> exchangeOn(std::shared_ptr<QNetworkAccessManager> client, HttpRequestPlan plan)
{
    QNetworkRequest request(plan.url);
    for (const auto &[name, value] : std::as_const(plan.headers))
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Plain HTTP/1.1 to the address itself: no redirect is followed.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The reply goes with the exchange, whatever the outcome, and the body with the reply.
    std::unique_ptr<QNetworkReply, DropReply> owned;
    if (plan.method == HttpRequestPlan::Method::post) {
        // The body is handed over as a device that cannot be rewound (OnceBody), taken as it is (not copied into a
        // buffer of Qt's, which could be), so the request goes out once.
        request.setHeader(QNetworkRequest::ContentLengthHeader, plan.body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *once = new OnceBody(std::move(plan.body));
        owned.reset(client->post(request, once));
        once->setParent(owned.get());
    } else {
        owned.reset(client->get(request));
    }
    QNetworkReply *reply = owned.get();
    reply->setProperty(ownReply, true);
    // Qt starts a request with a body from the event loop; started here, the connection is opening while the
    // caller goes on (a tap rebuilds its screen right after posting).
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    // Qt's transfer timeout restarts with every byte; this limit is for the whole exchange.
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    limit.start(plan.limit);
    // Neither an announced nor an endless body past the cap is buffered: the exchange stops when it shows, on the
    // headers or on the bytes that came in (Qt's downloadProgress comes at most every 100 ms, too late for this).
    bool tooLong = false;
    const qint64 cap = plan.replyLimit;
    QByteArray taken;    // what came in, when the reply is taken as it comes
    qint64 received = 0; // what the receiver was given
    // Stops the exchange once what came reaches past the cap, and says so. A stop resumes the exchange, which may
    // end before this returns: nothing of the exchange is touched after it.
    const auto stopPastTheCap = [reply, cap, &tooLong, &taken, &received]() -> bool {
        if (tooLong)
            return true;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced <= cap && taken.size() + received + reply->bytesAvailable() <= cap)
            return false;
        tooLong = true;
        taken.clear();
        reply->abort();
        return true;
    };
    // What has come goes to the receiver in pieces of a small buffer, so no copy of the whole body is made.
    HttpBodyReceiver *const receiver = plan.receiver;
    const auto handOver = [reply, receiver, &received] {
        std::array<char, 16 * 1024> piece;
        qint64 count = 0;
        while ((count = reply->read(piece.data(), qint64(piece.size()))) > 0) {
            if (received == 0) {
                const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
                receiver->begin(reply->rawHeader("Content-Type"), announced.isValid() ? announced.toLongLong() : -1);
            }
            receiver->take(QByteArrayView(piece.data(), count));
            received += count;
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, stopPastTheCap);
    if (plan.readBuffer > 0)
        reply->setReadBufferSize(plan.readBuffer);
    if (receiver) {
        // The check comes first: no byte past the cap reaches the receiver.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [stopPastTheCap, handOver] {
            if (!stopPastTheCap())
                handOver();
        });
    } else if (plan.readBuffer > 0) {
        // The check comes last (see stopPastTheCap).
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &tooLong, &taken, stopPastTheCap] {
            if (!tooLong)
                taken += reply->readAll();
            stopPastTheCap();
        });
    } else {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, stopPastTheCap);
    }
    co_await qCoro(reply).waitForFinished();
    limit.stop();

    HttpReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.keepAlive = reply->rawHeader("Keep-Alive");
    const QNetworkReply::NetworkError error = reply->error();
    if (tooLong) {
        answer.end = HttpReply::End::tooLong;
    } else if (timedOut) {
        answer.end = HttpReply::End::timedOut;
    } else if (error != QNetworkReply::NoError && !reportsOnlyTheStatus(error, answer.status)) {
        answer.end = HttpReply::End::broken;
        answer.failure = reply->errorString();
    } else if (taken.size() + received + reply->bytesAvailable() > cap) {
        answer.end = HttpReply::End::tooLong;
    } else {
        if (receiver)
            handOver();
        else
            taken += reply->readAll();
        answer.end = HttpReply::End::answered;
        answer.body = std::move(taken);
    }
    co_return answer;
}

// The back office's client, what it was made under, and the end of the life of its connection opened ahead.
struct BackOfficeSlot
{
    std::shared_ptr<QNetworkAccessManager> client;
    QSslConfiguration madeUnder;
    QPointer<QTimer> aheadExpiry;
};

BackOfficeSlot &backOfficeSlot()
{
    static BackOfficeSlot slot;
    return slot;
}

// Making a client per request cost each request a network thread and a TLS context of its own (the trust store
// loaded into it) before its connection even opened, so the back office's requests share one.
std::shared_ptr<QNetworkAccessManager> backOfficeClient()
{
    BackOfficeSlot &slot = backOfficeSlot();
    const QSslConfiguration settings = QSslConfiguration::defaultConfiguration();
    if (!slot.client || settings != slot.madeUnder) {
        slot.client = makeClient();
        QNetworkAccessManager *client = slot.client.get();
        slot.madeUnder = settings;
        auto *expiry = new QTimer(client);
        expiry->setSingleShot(true);
        QObject::connect(expiry, &QTimer::timeout, client, [client] {
            // Its connections go with it once the requests still under way on it have ended.
            BackOfficeSlot &current = backOfficeSlot();
            if (current.client.get() == client)
                current.client.reset();
        });
        slot.aheadExpiry = expiry;
    }
    return slot.client;
}

} // namespace

QtHttpClient::QtHttpClient() : _client(makeClient()) {}

QtHttpClient::~QtHttpClient() = default;

QCoro::Task<HttpReply> QtHttpClient::exchange(HttpRequestPlan plan)
{
    return exchangeOn(_client, std::move(plan));
}

QCoro::Task<HttpReply> QtHttpClient::backOfficeExchange(HttpRequestPlan plan)
{
    return exchangeOn(backOfficeClient(), std::move(plan));
}

// Qt holds one connection opened ahead per server at most. It is kept only for `life`, which the caller keeps well
// inside the time the server said it leaves an idle connection open: a request that Qt writes on a connection whose
// close is on its way cannot be told from one the server read before closing, so it fails (see OnceBody). When the
// life is over, the client is let go with its connection, and the next request opens a new one on a new client.
void QtHttpClient::openAhead(const QUrl &target, std::chrono::milliseconds life)
{
    const std::shared_ptr<QNetworkAccessManager> client = backOfficeClient();
    client->connectToHostEncrypted(target.host(), quint16(target.port(443)));
    if (QTimer *expiry = backOfficeSlot().aheadExpiry)
        expiry->start(life);
}

int QtHttpClient::backOfficeRepliesHeld()
{
    const std::shared_ptr<QNetworkAccessManager> &client = backOfficeSlot().client;
    return client ? int(client->findChildren<QNetworkReply *>().size()) : 0;
}
