#pragma once

#include "global_data.h"
#include "pos_document_email_payload.h"
#include "smtp_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// Sends one issued document by e-mail on behalf of the issuing company. The company's mail settings, the sender
// and the document's fiscal XML come from the back office for each delivery; the message carries a short
// Portuguese text, the same as HTML, the document's PDF and its XML, and goes out through the SMTP port of
// AppContext. Keeps no state; nothing is retried or stored.
class PosEmailDeliveryService
{
public:
    // The footer lines name the software's provider (values of the build).
    static const QString providerWebAddress;
    static const QString providerMessagingHandle;
    // The issuer named in the texts when the company has no name.
    static const QString defaultIssuer; // "a empresa emissora"

    // Completes once the mail server has accepted the message. `internalId` is the document's internal id as the
    // print-ready document holds it. Fails with "Falta o ID interno do documento." before any request when it is
    // not a positive whole number, with "O servidor não devolveu os dados para envio." when the server gave no
    // reply, and otherwise with the failures of the e-mail data, of the transport and of the SMTP port as they are.
    static QCoro::Task<void> sendInvoice(GlobalData session, QString internalId, QString language, QByteArray pdf,
                                         QString pdfFileName, QString recipient);

    // What goes to the SMTP port for a payload.
    static SmtpSettings _smtpSettings(const PosDocumentEmailPayload &payload);
    static SmtpMessage _message(const PosDocumentEmailPayload &payload, const QByteArray &pdf,
                                const QString &pdfFileName, const QString &recipient);
    static QString _plainBody(const PosDocumentEmailPayload &payload);
    static QString _htmlBody(const PosDocumentEmailPayload &payload);
    static QString _escapeHtml(const QString &text);
};
