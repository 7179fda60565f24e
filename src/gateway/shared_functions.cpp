#include "shared_functions.h"

#include "app_config.h"
#include "back_office_reach.h"
#include "gateway_logging.h"
#include "network_link.h"
#include "pos_error.h"
#include "pos_session_navigation.h"
#include "reply_body_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {
std::chrono::milliseconds &defaultLimitValue()
{
    static std::chrono::milliseconds limit = SharedFunctions::defaultTimeout;
    return limit;
}

std::chrono::milliseconds &aheadLifeValue()
{
    static std::chrono::milliseconds life = SharedFunctions::aheadConnectionLife;
    return life;
}

} // namespace

// The next request's connection is opened now, while the operator looks at the answer: a tap then goes out over a
// connection already made and checked, and still has that connection to itself (it says "Connection: close"). It
// is kept only for `life` (see NetworkLink::openAhead). A close that the network has seen before a request comes
// costs nothing: the request opens a new connection.
std::optional<std::chrono::milliseconds> SharedFunctions::_aheadLifeFor(const QByteArray &keepAlive)
{
    for (const QByteArray &parameter : keepAlive.split(',')) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "timeout")
            continue;
        bool number = false;
        const qint64 seconds = parameter.mid(equals + 1).trimmed().toLongLong(&number);
        if (!number || seconds <= 0)
            return std::nullopt;
        const auto half = std::chrono::milliseconds(std::min<qint64>(seconds, 3600) * 500);
        return std::min(half, aheadLife());
    }
    return std::nullopt;
}

std::chrono::milliseconds SharedFunctions::aheadLife()
{
    return aheadLifeValue();
}

void SharedFunctions::setAheadLife(std::chrono::milliseconds life)
{
    aheadLifeValue() = life;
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

    // One connection per request: "Connection: close" ends it with the reply, and nothing is carried over from
    // one request to the next (no cookie is kept or sent). The request's connection is the one opened ahead after
    // the last answer, when it is still there.
    HttpRequestPlan plan;
    plan.url = *target;
    plan.method = HttpRequestPlan::Method::post;
    plan.headers = {{"SOAPAction", soapAction.toUtf8()},
                    {"Content-Type", "text/xml; charset=utf-8"},
                    {"Connection", "close"}};
    plan.body = _compactXml(requestXml).toUtf8();
    plan.limit = timeout.value_or(defaultLimit());
    plan.replyLimit = replyLimit;
    // The body is decoded and looked through as it comes in, while the rest of it arrives. The network reads no
    // further ahead of that than its buffer: a server that streams faster than the body is decoded waits for it,
    // instead of the unread part piling up in the program (and past the cap, before the cap is seen).
    ReplyBodyText body;
    plan.receiver = &body;
    plan.readBuffer = replyReadAhead;
    const HttpReply reply = co_await NetworkLink::backOfficeExchange(std::move(plan));
    // A reply of any kind, even one too long to take, shows the way to the server is open.
    BackOfficeReach::instance().requestEnded(reply.end == HttpReply::End::answered
                                             || reply.end == HttpReply::End::tooLong);

    const int status = reply.status;
    if (reply.end == HttpReply::End::tooLong) {
        qCDebug(lcGateway) << "reply longer than" << replyLimit << "bytes dropped";
        co_return std::nullopt;
    }
    if (reply.end != HttpReply::End::answered) {
        qCDebug(lcGateway) << "request failed:"
                           << (reply.end == HttpReply::End::timedOut ? QStringLiteral("time limit") : reply.failure);
        co_return std::nullopt;
    }
    const std::optional<QString> text = body.finish(reply.contentType);
    if (!text) {
        qCDebug(lcGateway) << "reply does not decode, status" << status;
        co_return std::nullopt;
    }
    // Every operation answers with a document: a body that brings none (empty, or cut short by its framing before
    // its first byte) is no answer, whatever its status.
    if (text->trimmed().isEmpty()) {
        qCDebug(lcGateway) << "empty reply, status" << status;
        co_return std::nullopt;
    }
    if (body.saysSessionExpired()) {
        co_await PosSessionNavigation::warnAndReturnToLogin();
        throw PosSessionExpiredException(QStringLiteral("A sessão terminou. Volte a entrar."));
    }
    if (status == 200) {
        if (const auto life = _aheadLifeFor(reply.keepAlive))
            NetworkLink::openAhead(*target, *life);
        co_return *text;
    }
    if (returnBodyOnError)
        co_return *text;
    qCDebug(lcGateway) << "status" << status;
    co_return std::nullopt;
}
