#include "pos_close_attempt_store.h"

#include "app_context.h"
#include "pos_error.h"
#include "pos_service.h"
#include "sales_logging.h"
#include "secure_store.h"
#include "shared_functions.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

QSet<QString> PosCloseAttemptStore::_running;

namespace {
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

// The key stays in the running set for as long as the send's frame lives.
class RunningKey
{
public:
    RunningKey(QSet<QString> &running, QString key) : _running(running), _key(std::move(key)) { _running.insert(_key); }
    ~RunningKey() { _running.remove(_key); }
    RunningKey(const RunningKey &) = delete;
    RunningKey &operator=(const RunningKey &) = delete;

private:
    QSet<QString> &_running;
    QString _key;
};

struct PendingClose
{
    QString fingerprint;
    QString comId;
    std::optional<QString> response;
    QMap<QString, QString> attempt;

    QString toJson() const
    {
        json out = json::object();
        out["fingerprint"] = toStd(fingerprint);
        out["comId"] = toStd(comId);
        if (response)
            out["response"] = toStd(*response);
        if (!attempt.isEmpty()) {
            json described = json::object();
            for (auto it = attempt.begin(); it != attempt.end(); ++it)
                described[toStd(it.key())] = toStd(it.value());
            out["attempt"] = described;
        }
        return QString::fromStdString(out.dump());
    }
};

// A stored record; a value that is not a JSON object raises a FormatException and stays stored.
PendingClose decodeRecord(const QString &text)
{
    const json value = json::parse(toStd(text), nullptr, /*allow_exceptions*/ false);
    if (value.is_discarded())
        throw FormatException(QStringLiteral("Registo de fecho pendente ilegível."));
    if (!value.is_object())
        throw FormatException(QStringLiteral("Registo de fecho pendente não é um objeto JSON."));
    PendingClose record;
    const auto textOf = [&value](const char *name) -> std::optional<QString> {
        const auto it = value.find(name);
        if (it == value.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    record.fingerprint = textOf("fingerprint").value_or(QString());
    record.comId = textOf("comId").value_or(QString());
    record.response = textOf("response");
    if (const auto it = value.find("attempt"); it != value.end() && it->is_object())
        for (auto field = it->begin(); field != it->end(); ++field)
            if (field->is_string())
                record.attempt.insert(QString::fromStdString(field.key()),
                                      QString::fromStdString(field->get<std::string>()));
    return record;
}
} // namespace

PosCloseAttemptStore::PosCloseAttemptStore() : _store(*AppContext::instance().secureStore) {}

PosCloseAttemptStore::PosCloseAttemptStore(SecureStore &store) : _store(store) {}

QString PosCloseAttemptStore::uncertainMessage()
{
    return QStringLiteral("Fecho pendente de confirmação. Consulte o histórico. Só é possível repetir o mesmo "
                          "pedido, com o mesmo ComID.");
}

namespace {
// The endpoint as the key names it: the address the request goes to, written one way for the ways of typing it
// that reach the same service. The host has no trailing dot ("loja.example.pt." is the same name; QUrl already
// writes it in lower case), https's own port is not written, and the path is in lower case: the service answers
// its path in any letter case (an ASP.NET service on IIS, whose file name the transport also takes in any case).
// Folding more than the server does could only make two services share a guard, so that one refuses a close
// until the other's is confirmed; never send a close twice. The usual spelling is written as before.
QString keyEndpoint(QUrl url)
{
    QString host = url.host();
    while (host.endsWith(u'.'))
        host.chop(1);
    url.setHost(host);
    if (url.port() == 443)
        url.setPort(-1);
    url.setPath(url.path().toLower());
    return url.toString(QUrl::FullyEncoded);
}

QString recordKey(const QString &endpoint, const GlobalData &session, const QString &ticketKey)
{
    return QString::fromLatin1(PosCloseAttemptStore::keyPrefix)
           + sha256Hex(endpoint + u'|' + session.empresa() + u'|' + ticketKey);
}
} // namespace

QCoro::Task<QString> PosCloseAttemptStore::_endpoint(GlobalData session)
{
    std::optional<QUrl> target = PosService::_apiOverride(session);
    if (!target)
        target = co_await SharedFunctions::_configuredApiUri();
    co_return target ? keyEndpoint(*target) : session.caminho();
}

QCoro::Task<PosCloseAttemptStore::Keys> PosCloseAttemptStore::_keys(GlobalData session, QString ticketKey)
{
    // The address the request really goes to, so that a retyped form of it ("/pos" or "/pos/", http or https,
    // "HOST:443", "/POS") finds the same record.
    std::optional<QUrl> target = PosService::_apiOverride(session);
    if (!target)
        target = co_await SharedFunctions::_configuredApiUri();
    if (!target) {
        const QString key = recordKey(session.caminho(), session, ticketKey);
        co_return Keys{key, key};
    }
    co_return Keys{recordKey(keyEndpoint(*target), session, ticketKey),
                   recordKey(target->toString(QUrl::FullyEncoded), session, ticketKey)};
}

QCoro::Task<QString> PosCloseAttemptStore::_key(GlobalData session, QString ticketKey)
{
    co_return (co_await _keys(std::move(session), std::move(ticketKey))).key;
}

QCoro::Task<std::optional<QString>> PosCloseAttemptStore::_read(Keys keys)
{
    std::optional<QString> stored = co_await _store.read(keys.key);
    if (stored || keys.earlier == keys.key)
        co_return stored;
    // A record written before the spellings were folded together moves to its key now.
    stored = co_await _store.read(keys.earlier);
    if (stored) {
        co_await _store.write(keys.key, *stored);
        co_await _store.remove(keys.earlier);
    }
    co_return stored;
}

QCoro::Task<QString> PosCloseAttemptStore::send(GlobalData session, QString ticketKey, QString requestContext,
                                                BuildBody buildBody, NewComId newComId, Post post,
                                                IsAccepted isAccepted, QMap<QString, QString> attempt)
{
    const Keys keys = co_await _keys(session, ticketKey);
    const QString key = keys.key;
    // Test and insertion with no wait between them: of two sends of one key, the second fails here.
    if (_running.contains(key)) {
        qCDebug(lcSales) << "close attempt refused: another close of the ticket is under way";
        throw PosCloseUncertainException(uncertainMessage());
    }
    const RunningKey running(_running, key);

    const QString fingerprint = sha256Hex(buildBody(QString(), QString()) + u'|' + requestContext);

    PendingClose record;
    if (const auto stored = co_await _read(keys)) {
        record = decodeRecord(*stored);
        if (record.fingerprint != fingerprint || record.comId.isEmpty()) {
            qCDebug(lcSales) << "close attempt refused: the pending close of the ticket is another request";
            throw PosCloseAttemptMismatch(uncertainMessage());
        }
    } else {
        record.fingerprint = fingerprint;
        record.comId = newComId();
        record.attempt = attempt;
        co_await _store.write(key, record.toJson());
    }

    const QString request = buildBody(record.comId, session.sessao());
    if (record.response) {
        qCDebug(lcSales) << "close attempt: the accepted reply of the same request is given back";
        co_return *record.response;
    }

    const std::optional<QString> reply = co_await post(request);
    if (!reply || reply->trimmed().isEmpty()) {
        qCDebug(lcSales) << "close attempt: no reply; the request stays pending";
        throw PosCloseUncertainException(uncertainMessage());
    }
    if (isAccepted(*reply, record.comId)) {
        record.response = *reply;
        co_await _store.write(key, record.toJson());
    }
    co_return *reply;
}

QCoro::Task<std::optional<PosCloseAttemptStore::Pending>> PosCloseAttemptStore::pending(GlobalData session,
                                                                                     QString ticketKey)
{
    const std::optional<QString> stored = co_await _read(co_await _keys(session, ticketKey));
    if (!stored)
        co_return std::nullopt;
    PendingClose record = decodeRecord(*stored);
    co_return Pending{record.comId, record.response, record.attempt};
}

QCoro::Task<void> PosCloseAttemptStore::confirm(GlobalData session, QString ticketKey)
{
    const Keys keys = co_await _keys(session, ticketKey);
    co_await _store.remove(keys.key);
    if (keys.earlier != keys.key)
        co_await _store.remove(keys.earlier);
}
