#include "shared_functions.h"

#include "app_config.h"
#include "gateway_logging.h"
#include "pos_error.h"
#include "pos_session_navigation.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {
std::chrono::milliseconds &defaultLimitValue()
{
    static std::chrono::milliseconds limit = SharedFunctions::defaultTimeout;
    return limit;
}

// The charset parameter of a Content-Type ("text/xml; charset=utf-8"), or none.
std::optional<QByteArray> charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// The body decoded by its charset (ISO-8859-1 when none is named), without NUL characters; none when it does not
// decode.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType).value_or(QByteArrayLiteral("ISO-8859-1"));
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    // XML has no NUL character; a raw one in a server text would end the reading of the whole reply there. It is
    // dropped, and the text around it kept.
    if (text.contains(QChar(u'\0')))
        text.remove(QChar(u'\0'));
    return text;
}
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
// A reply whose request frame has ended: nothing more reaches the frame, and an exchange still under way stops.
struct DropReply
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

// Marks the replies of our own requests, which their request frame deletes; any other reply of the client is one
// Qt makes for a connection opened ahead, and goes once it has finished.
constexpr char ownReply[] = "veltaroRequest";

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

std::chrono::milliseconds &aheadLifeValue()
{
    static std::chrono::milliseconds life = SharedFunctions::aheadConnectionLife;
    return life;
}

// The client requests go through, what it was made under, and the end of the life of its connection opened ahead.
struct ClientSlot
{
    std::shared_ptr<QNetworkAccessManager> client;
    QSslConfiguration madeUnder;
    QPointer<QTimer> aheadExpiry;
};

ClientSlot &clientSlot()
{
    static ClientSlot slot;
    return slot;
}

} // namespace

// The client that every request goes through. Making one per request cost each request a network thread and a
// TLS context of its own (the trust store loaded into it) before its connection even opened. It is made again
// when the TLS settings change, so a change of trust holds from the next request on, even towards a server met
// before, and when its connection opened ahead has outlived its short life (see _openAhead); requests still under
// way keep the client they started with.
std::shared_ptr<QNetworkAccessManager> SharedFunctions::_client()
{
    ClientSlot &slot = clientSlot();
    const QSslConfiguration settings = QSslConfiguration::defaultConfiguration();
    if (!slot.client || settings != slot.madeUnder) {
        slot.client = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, DeleteLater());
        QNetworkAccessManager *client = slot.client.get();
        QObject::connect(client, &QNetworkAccessManager::finished, client, [](QNetworkReply *reply) {
            if (!reply->property(ownReply).toBool())
                reply->deleteLater();
        });
        slot.madeUnder = settings;
        auto *expiry = new QTimer(client);
        expiry->setSingleShot(true);
        QObject::connect(expiry, &QTimer::timeout, client, [client] {
            // Its connections go with it once the requests still under way on it have ended.
            ClientSlot &current = clientSlot();
            if (current.client.get() == client)
                current.client.reset();
        });
        slot.aheadExpiry = expiry;
    }
    return slot.client;
}

// The next request's connection is opened now, while the operator looks at the answer: a tap then goes out over a
// connection already made and checked, and still has that connection to itself (it says "Connection: close"). Qt
// holds one such connection per server at most. It is kept only for aheadLife: a server closes a connection that
// carries no request after a while of its own (tens of seconds), and a request that Qt writes on a connection whose
// close is on its way cannot be told from one the server read before closing, so it fails (see OnceBody). A close
// that Qt has seen before a request comes costs nothing: the request opens a new connection. When the life is
// over, the client is let go with its connection, and the next request opens a new one on a new client.
void SharedFunctions::_openAhead(const QUrl &target)
{
    const std::shared_ptr<QNetworkAccessManager> client = _client();
    client->connectToHostEncrypted(target.host(), quint16(target.port(443)));
    if (QTimer *expiry = clientSlot().aheadExpiry)
        expiry->start(aheadLife());
}

std::chrono::milliseconds SharedFunctions::aheadLife()
{
    return aheadLifeValue();
}

void SharedFunctions::setAheadLife(std::chrono::milliseconds life)
{
    aheadLifeValue() = life;
}

namespace {

// Counts one request as leaving until its bytes have gone out, or until it ends whatever happened.
class Departure
{
public:
    Departure() { PosRequestDepartures::instance().started(); }
    ~Departure() { left(); }
    Departure(const Departure &) = delete;
    Departure &operator=(const Departure &) = delete;

    void left()
    {
        if (std::exchange(_leaving, false))
            PosRequestDepartures::instance().left();
    }

private:
    bool _leaving = true;
};
} // namespace

PosRequestDepartures &PosRequestDepartures::instance()
{
    static PosRequestDepartures departures;
    return departures;
}

void PosRequestDepartures::left()
{
    if (_leaving > 0 && --_leaving == 0)
        emit allLeft();
}

std::chrono::milliseconds SharedFunctions::defaultLimit()
{
    return defaultLimitValue();
}

void SharedFunctions::setDefaultLimit(std::chrono::milliseconds limit)
{
    defaultLimitValue() = limit;
}

std::optional<QUrl> SharedFunctions::normalizeApiUri(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (scheme == u"http" && url.port() == 80)
        url.setPort(-1); // the http default port does not carry over to https
    url.setScheme(QStringLiteral("https"));
    const QString path = url.path().trimmed();
    if (path.toLower().endsWith(QLatin1String(ApiConfiguration::servicePath)))
        return url;
    QString folder = path;
    if (folder.endsWith(u'/'))
        folder.chop(1);
    url.setPath(folder + QLatin1String(ApiConfiguration::servicePath));
    return url;
}

QCoro::Task<std::optional<QUrl>> SharedFunctions::_configuredApiUri()
{
    const auto config = co_await ConfigService().load();
    if (!config)
        co_return std::nullopt;
    const QString url = config->activeApi().apiUrl().trimmed();
    if (url.isEmpty())
        co_return std::nullopt;
    co_return normalizeApiUri(url);
}

QString SharedFunctions::_compactXml(const QString &text)
{
    static const QRegularExpression betweenTags(QStringLiteral(">\\s+<"));
    return text.trimmed().replace(betweenTags, QStringLiteral("><"));
}

QCoro::Task<std::optional<QString>> SharedFunctions::soapPost(QString soapAction, QString requestXml,
                                                              std::optional<QUrl> endpoint, bool returnBodyOnError,
                                                              std::optional<std::chrono::milliseconds> timeout)
{
    if (!endpoint)
        endpoint = co_await _configuredApiUri();
    if (!endpoint)
        co_return std::nullopt;
    const auto target = normalizeApiUri(endpoint->toString());
    if (!target) {
        qCDebug(lcGateway) << "endpoint refused";
        co_return std::nullopt;
    }
    const QByteArray body = _compactXml(requestXml).toUtf8();

    // One connection per request: "Connection: close" ends it with the reply, and nothing is carried over from
    // one request to the next (no cookie is kept or sent). The request's connection is the one opened ahead after
    // the last answer, when it is still there.
    const std::shared_ptr<QNetworkAccessManager> client = _client();
    QNetworkRequest request(*target);
    request.setRawHeader("SOAPAction", soapAction.toUtf8());
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Plain HTTP/1.1 to the service address itself: no redirect is followed.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // The body is handed over as a device that cannot be rewound (OnceBody), taken as it is (not copied into a
    // buffer of Qt's, which could be), so the request goes out once.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *once = new OnceBody(body);

    // The reply goes with the frame, whatever the outcome, and the body with the reply.
    const std::unique_ptr<QNetworkReply, DropReply> owned(client->post(request, once));
    QNetworkReply *reply = owned.get();
    once->setParent(reply);
    reply->setProperty(ownReply, true);
    // Qt starts a request with a body from the event loop; started here, the connection is opening while the
    // caller goes on (a tap rebuilds its screen right after posting).
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    Departure departure;
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&departure] { departure.left(); });
    // Qt's transfer timeout restarts with every byte; this limit is for the whole exchange.
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    limit.start(timeout.value_or(defaultLimit()));
    // Neither an announced nor an endless body past the cap is buffered: the exchange stops when it shows, on the
    // headers or on the bytes that came in (Qt's downloadProgress comes at most every 100 ms, too late for this).
    bool tooLong = false;
    const auto checkLength = [reply, &tooLong] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (tooLong || (announced <= replyLimit && reply->bytesAvailable() <= replyLimit))
            return;
        tooLong = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkLength);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, checkLength);
    co_await qCoro(reply).waitForFinished();
    limit.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (tooLong) {
        qCDebug(lcGateway) << "reply longer than" << replyLimit << "bytes dropped";
        co_return std::nullopt;
    }
    if (timedOut || (error != QNetworkReply::NoError && !reportsOnlyTheStatus(error, status))) {
        qCDebug(lcGateway) << "request failed:" << (timedOut ? QStringLiteral("time limit") : reply->errorString());
        co_return std::nullopt;
    }
    const auto text = decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (!text) {
        qCDebug(lcGateway) << "reply does not decode, status" << status;
        co_return std::nullopt;
    }
    if (PosSessionReply::responseHasExpiredSession(*text)) {
        co_await PosSessionNavigation::warnAndReturnToLogin();
        throw PosSessionExpiredException(QStringLiteral("A sessão terminou. Volte a entrar."));
    }
    if (status == 200) {
        _openAhead(*target);
        co_return *text;
    }
    if (returnBodyOnError && !text->trimmed().isEmpty())
        co_return *text;
    qCDebug(lcGateway) << "status" << status;
    co_return std::nullopt;
}
