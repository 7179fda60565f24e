#include "pos_service.h"

#include "pos_xml_text.h"

#include "app_context.h"
#include "build_constants.h"
#include "clock.h"
#include "pos_error.h"
#include "shared_functions.h"

#include <QDateTime>

namespace {
constexpr auto soapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr auto schemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr auto schemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr int comIdTokenLength = 12;
constexpr int requestCounterModulo = 1000;
constexpr int maxMesa = 999999;

int requestCounter = 0;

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

QString PosService::mobEnvelope(const GlobalData &session, const QString &comId, const MobJob &job, EnvelopeForm form)
{
    QString out;
    if (form == EnvelopeForm::full)
        out += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<soap:Envelope xmlns:xsi=\"%1\" xmlns:xsd=\"%2\" xmlns:soap=\"%3\">\n")
                   .arg(QLatin1String(schemaInstanceNamespace), QLatin1String(schemaNamespace),
                        QLatin1String(soapEnvelopeNamespace));
    else
        out += QStringLiteral("<soap:Envelope xmlns:soap=\"%1\">\n").arg(QLatin1String(soapEnvelopeNamespace));
    out += QStringLiteral("  <soap:Body>\n    <Mob xmlns=\"%1\">\n").arg(serviceNamespace());
    out += QStringLiteral("      <Session>%1</Session>\n").arg(_xml(session.sessao()));
    out += QStringLiteral("      <job>\n        <xml ComId=\"%1\">\n").arg(comId);
    out += QStringLiteral("          <Action>%1</Action>\n").arg(job.action);
    if (job.version)
        out += QStringLiteral("          <Version>%1</Version>\n").arg(*job.version);
    if (job.query)
        out += QStringLiteral("          <Query>%1</Query>\n").arg(*job.query);
    if (!job.elements.isEmpty())
        out += QStringLiteral("          ") + job.elements + u'\n';
    out += QStringLiteral("        </xml>\n      </job>\n    </Mob>\n  </soap:Body>\n</soap:Envelope>");
    return out;
}

QCoro::Task<std::optional<QString>> PosService::_send(GlobalData session, QString envelope,
                                                     std::optional<std::chrono::milliseconds> timeout)
{
    co_return co_await SharedFunctions::soapPost(mobAction(), std::move(envelope), _apiOverride(session),
                                                 /*returnBodyOnError*/ true, timeout);
}

QString PosService::newComId(const GlobalData &session)
{
    requestCounter = (requestCounter + 1) % requestCounterModulo;

    // One reading of the clock gives both the time and its microseconds.
    const qint64 us = AppContext::instance().clock->sinceEpoch().count();
    const qint64 microOfSecond = ((us % 1000000) + 1000000) % 1000000;
    const qint64 wholeSeconds = (us - microOfSecond) / 1000000;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(wholeSeconds, Qt::LocalTime);

    QString token;
    for (const QChar ch : session.sessao())
        if (isAsciiLetterOrDigit(ch))
            token += ch;
    token = token.right(comIdTokenLength);
    if (token.isEmpty())
        token = QStringLiteral("0");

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
    const auto &apiOverride = session.apiOverride();
    if (!apiOverride || apiOverride->trimmed().isEmpty())
        return std::nullopt;
    return SharedFunctions::normalizeApiUri(*apiOverride);
}

QString PosService::_endpointKey(const GlobalData &session)
{
    const auto endpoint = _apiOverride(session);
    return (endpoint ? endpoint->toString() : QStringLiteral("default")) + u'|' + session.sessao();
}
