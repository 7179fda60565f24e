/*
 * Mails an issued document in one pass: it checks the id and the SMTP port, fetches the mail data
 * from the back office, parses it into a payload, and builds the connection settings and the
 * message from that payload alone plus the caller's PDF, file name and recipient. The helpers are
 * static and work only on their arguments, so settings and texts can be built without sending. Any
 * failure along the way ends the delivery by exception.
 */
#include "pos_email_delivery_service.h"

#include "app_context.h"
#include "pos_document_reference.h"
#include "pos_error.h"
#include "pos_service.h"
#include "sales_logging.h"

const QString PosEmailDeliveryService::providerWebAddress = QStringLiteral(VELTARO_PROVIDER_WEB_ADDRESS);
const QString PosEmailDeliveryService::providerMessagingHandle = QStringLiteral(VELTARO_PROVIDER_MESSAGING_HANDLE);
const QString PosEmailDeliveryService::defaultIssuer = QStringLiteral("a empresa emissora");

namespace {

QString issuerOf(const PosDocumentEmailPayload &payload)
{
    // A name made only of spaces counts as missing, so the sentence in the body still names an
    // issuer.
    const QString company = payload.companyName().trimmed();
    return company.isEmpty() ? PosEmailDeliveryService::defaultIssuer : company;
}

// Every line ends with a line feed.
QString linesOf(const QStringList &lines)
{
    // An empty entry yields a blank line, which is how the plain body separates its paragraphs.
    QString text;
    for (const auto &line : lines)
        text += line + u'\n';
    return text;
}

} // namespace

QCoro::Task<void> PosEmailDeliveryService::sendInvoice(GlobalData session, QString internalId, QString language,
                                                       QByteArray pdf, QString pdfFileName, QString recipient)
{
    // From here on the normalised id is used, so "007" is requested and logged as "7".
    const auto id = PosDocumentReference::normalizeInternalId(internalId);
    if (!id)
        throw PosException(QStringLiteral("Falta o ID interno do documento."));
    // Tested before the request, so the company's SMTP password is not fetched when there is no
    // client to send with.
    SmtpClient *smtp = AppContext::instance().smtpClient;
    if (!smtp)
        throw StateError(QStringLiteral("O envio de email não está disponível neste posto."));

    const auto reply = co_await PosService::getDocumentEmailPayload(session, *id, language);
    if (!reply || reply->trimmed().isEmpty())
        throw PosException(QStringLiteral("O servidor não devolveu os dados para envio."));
    // Throws when the reply carries a server error or lacks a required setting, so the settings
    // and message below are built from a payload whose host, user, password, sender and XML are
    // not empty.
    const auto payload = PosDocumentEmailPayload::fromSoapResponse(*reply);

    qCDebug(lcSales) << "E-mail delivery of document" << *id << "with" << pdf.size() << "bytes of PDF";
    co_await smtp->send(_smtpSettings(payload), _message(payload, pdf, pdfFileName, recipient));
}

SmtpSettings PosEmailDeliveryService::_smtpSettings(const PosDocumentEmailPayload &payload)
{
    // Both conditions are needed: smtpSecure with "ssl" in any letter case selects implicit TLS,
    // while "SSL" without smtpSecure, or smtpSecure with another text, selects STARTTLS.
    const bool implicitTls = payload.smtpSecure() && payload.smtpSecurity().toUpper() == u"SSL";
    return {.host = payload.smtpHost(),
            .port = payload.smtpPort(),
            .security = implicitTls ? SmtpSecurity::implicitTls : SmtpSecurity::startTls,
            .user = payload.smtpUser(),
            .password = payload.smtpPassword()};
}

SmtpMessage PosEmailDeliveryService::_message(const PosDocumentEmailPayload &payload, const QByteArray &pdf,
                                              const QString &pdfFileName, const QString &recipient)
{
    return {.from = {payload.fromEmail(), payload.companyName().trimmed()},
            .to = {recipient.trimmed()},
            .subject = payload.subject(),
            .plainText = _plainBody(payload),
            .htmlText = _htmlBody(payload),
            .attachments = {{pdfFileName, "application/pdf", pdf},
                            {payload.xmlFileName(), "application/xml", payload.documentXml().toUtf8()}}};
}

QString PosEmailDeliveryService::_plainBody(const PosDocumentEmailPayload &payload)
{
    return linesOf({
        QStringLiteral("Segue em anexo o documento ") + payload.documentLabel() + QStringLiteral(" emitido por ")
            + issuerOf(payload) + u'.',
        QString(),
        QStringLiteral("Este envio é efetuado por conta da empresa emissora."),
        QString(),
        QStringLiteral("power by ") + providerWebAddress,
        QStringLiteral("whats: ") + providerMessagingHandle,
    });
}

QString PosEmailDeliveryService::_htmlBody(const PosDocumentEmailPayload &payload)
{
    // The label and the issuer come from the payload and are escaped; the provider values go in as
    // they are, so the build must supply text that is already valid HTML.
    return linesOf({
        QStringLiteral("<p>Segue em anexo o documento ") + _escapeHtml(payload.documentLabel())
            + QStringLiteral(" emitido por ") + _escapeHtml(issuerOf(payload)) + QStringLiteral(".</p>"),
        QStringLiteral("<p>Este envio é efetuado por conta da empresa emissora.</p>"),
        QStringLiteral("<p>"),
        QStringLiteral("power by ") + providerWebAddress + QStringLiteral("<br>"),
        QStringLiteral("whats: ") + providerMessagingHandle,
        QStringLiteral("</p>"),
    });
}

QString PosEmailDeliveryService::_escapeHtml(const QString &text)
{
    QString out = text;
    // The ampersand has to go first: done after the others, it would also change the ampersands
    // they insert, and "<" would end up as "&amp;lt;" instead of "&lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'\'', QStringLiteral("&#39;"));
    return out;
}
