/*
 * Builds and sends the envelopes that the jobs share. A caller obtains a ComId, wraps its job with
 * mobEnvelope or sxEnvelope, which both end in jobEnvelope, and posts Mob envelopes through _send
 * to the endpoint the session names. Escaping is split between the layers: the session token is
 * escaped here, while a Mob job's texts and each ComId must arrive ready to be written. The one
 * piece of state that changes is the request counter behind newComId, shared by all sessions.
 */
#include "pos_service.h"

#include "pos_xml_text.h"

#include "app_context.h"
#include "build_constants.h"
#include "clock.h"
#include "pos_error.h"
#include "shared_functions.h"

#include <QDateTime>
#include <QStringList>

namespace {
constexpr auto soapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr auto schemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr auto schemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr int comIdTokenLength = 12;
constexpr int requestCounterModulo = 1000;
constexpr int maxMesa = 999999;

// Runs from 0 to 999 and is changed without a lock, so newComId has to be called from one thread.
int requestCounter = 0;

// Compares ranges because QChar's own letter and digit tests also accept characters outside ASCII.
bool isAsciiLetterOrDigit(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
}
} // namespace

QString PosService::serviceNamespace()
{
    return QString::fromLatin1(BuildConstants::serviceNamespace);
}

QString PosService::mobAction()
{
    return serviceNamespace() + QStringLiteral("Mob");
}

namespace {
// The request of one job of the service's `operation`: the session token, then one `xml` element with `attributes`
// holding `children`, each written on a line of its own.
QString jobEnvelope(const QString &operation, const GlobalData &session, const QString &attributes,
                    const QStringList &children, PosService::EnvelopeForm form)
{
    QString out;
    if (form == PosService::EnvelopeForm::full)
        out += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<soap:Envelope xmlns:xsi=\"%1\" xmlns:xsd=\"%2\" xmlns:soap=\"%3\">\n")
                   .arg(QLatin1String(schemaInstanceNamespace), QLatin1String(schemaNamespace),
                        QLatin1String(soapEnvelopeNamespace));
    else
        out += QStringLiteral("<soap:Envelope xmlns:soap=\"%1\">\n").arg(QLatin1String(soapEnvelopeNamespace));
    out += QStringLiteral("  <soap:Body>\n    <%1 xmlns=\"%2\">\n").arg(operation, PosService::serviceNamespace());
    out += QStringLiteral("      <Session>%1</Session>\n").arg(PosService::_xml(session.sessao()));
    out += QStringLiteral("      <job>\n        <xml %1>\n").arg(attributes);
    // Children are joined on, not passed through arg(), so a "%1" inside an operator's text stays
    // as typed and is not taken for a placeholder.
    for (const QString &child : children)
        out += QStringLiteral("          ") + child + u'\n';
    out += QStringLiteral("        </xml>\n      </job>\n    </%1>\n  </soap:Body>\n</soap:Envelope>").arg(operation);
    return out;
}
} // namespace

QString PosService::mobEnvelope(const GlobalData &session, const QString &comId, const MobJob &job, EnvelopeForm form)
{
    QStringList children{QStringLiteral("<Action>%1</Action>").arg(job.action)};
    if (job.version)
        children.append(QStringLiteral("<Version>%1</Version>").arg(*job.version));
    // Absent and empty differ: an empty string still writes an empty Query element, and only
    // nullopt leaves it out.
    if (job.query)
        children.append(QStringLiteral("<Query>%1</Query>").arg(*job.query));
    if (!job.elements.isEmpty())
        children.append(job.elements);
    // The ComId enters the attribute as it stands, so a caller with its own must escape it; those
    // from newComId hold only ASCII letters and digits.
    return jobEnvelope(QStringLiteral("Mob"), session, QStringLiteral("ComId=\"%1\"").arg(comId), children, form);
}

QString PosService::sxAction()
{
    return serviceNamespace() + QStringLiteral("SX");
}

QString PosService::sxEnvelope(const GlobalData &session, const QString &comId, const QString &jobCode,
                               const QString &query, const QString &extra)
{
    // Unlike mobEnvelope, this escapes the job code and the query itself, so callers pass them
    // raw; escaping them beforehand would do it twice. Only `extra` must come escaped.
    QStringList children{QStringLiteral("<Action>%1</Action>").arg(_xml(jobCode)), QStringLiteral("<Version>1.0</Version>"),
                         QStringLiteral("<Query>%1</Query>").arg(_xml(query.trimmed())), QStringLiteral("<Page>0</Page>")};
    if (!extra.isEmpty())
        children.append(extra);
    // The empty xmlns takes `xml` and its children out of the default namespace declared on the
    // operation element.
    return jobEnvelope(QStringLiteral("SX"), session, QStringLiteral("xmlns=\"\" ComId=\"%1\"").arg(comId), children,
                       EnvelopeForm::full);
}

QCoro::Task<std::optional<QString>> PosService::_send(GlobalData session, QString envelope,
                                                     std::optional<std::chrono::milliseconds> timeout)
{
    // The SOAP action is fixed to that of Mob, so an SX envelope must not be sent this way.
    // Session and envelope are taken by value because the coroutine still needs them after it
    // suspends.
    co_return co_await SharedFunctions::soapPost(mobAction(), std::move(envelope), _apiOverride(session),
                                                 /*returnBodyOnError*/ true, timeout);
}

QString PosService::newComId(const GlobalData &session)
{
    requestCounter = (requestCounter + 1) % requestCounterModulo;

    // One reading of the clock gives both the time and its microseconds.
    const qint64 us = AppContext::instance().clock->sinceEpoch().count();
    // The remainder is kept in 0 to 999999 even before 1970: for -1 it is 999999, which makes
    // wholeSeconds exactly -1.
    const qint64 microOfSecond = ((us % 1000000) + 1000000) % 1000000;
    const qint64 wholeSeconds = (us - microOfSecond) / 1000000;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(wholeSeconds, Qt::LocalTime);

    QString token;
    for (const QChar ch : session.sessao())
        if (isAsciiLetterOrDigit(ch))
            token += ch;
    // Cut after filtering, so that dashes or braces in the token do not use up any of the 12
    // places.
    token = token.right(comIdTokenLength);
    if (token.isEmpty())
        token = QStringLiteral("0");

    // The fixed widths always add 23 characters after the token: 14 for the time, 6 and 3 for the
    // zero-padded numbers, as in "004205" and "007". The counter tells apart two ids that fall in
    // the same microsecond.
    return token + local.toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral("%1").arg(microOfSecond, 6, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(requestCounter, 3, 10, QLatin1Char('0'));
}

QString PosService::_xml(const QString &text)
{
    return PosXmlText::escapeMarkup(text);
}

QString PosService::_element(const QString &name, const QString &value)
{
    return PosXmlText::element(name, value, PosXmlText::Escaping::markup);
}

QString PosService::_formatMesa(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The limit of six characters comes before toInt, so the number cannot overflow. " 0042 "
    // gives "42" and "000" gives "0"; an empty text, "-5" and "1000000" become -1 and raise.
    bool digits = !trimmed.isEmpty() && trimmed.size() <= 6;
    for (const QChar ch : trimmed)
        digits = digits && ch >= u'0' && ch <= u'9';
    const int number = digits ? trimmed.toInt() : -1;
    if (number < 0 || number > maxMesa)
        throw FormatException(QStringLiteral("Mesa/comanda inválida. Use um número entre 0 e 999999."));
    return QString::number(number);
}

std::optional<QUrl> PosService::_apiOverride(const GlobalData &session)
{
    // A blank override counts as none, so the configured endpoint is used.
    const auto &apiOverride = session.apiOverride();
    if (!apiOverride || apiOverride->trimmed().isEmpty())
        return std::nullopt;
    return SharedFunctions::normalizeApiUri(*apiOverride);
}

QString PosService::_endpointKey(const GlobalData &session)
{
    // With the token in the key, a new session starts without the facts learned under the old one.
    // The endpoint enters in its normalized form, not as it was typed.
    const auto endpoint = _apiOverride(session);
    return (endpoint ? endpoint->toString() : QStringLiteral("default")) + u'|' + session.sessao();
}
