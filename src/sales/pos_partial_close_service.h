#pragma once

#include "global_data.h"
#include "linha_pos.h"
#include "pos_invoice_payment_part.h"
#include "pos_job_records.h"
#include "pos_partial_close_contract.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

// The close of part of a ticket (POS.PartialClose): the chosen lines become a fiscal document and the rest of the
// ticket stays open on the table. The request goes through the close attempt store, so a repeated attempt sends
// the very same request with the same ComId.
class PosPartialCloseService
{
public:
    static constexpr std::chrono::seconds partialCloseTimeout{120};
    // The name, in the attempt's description of the close-attempt record, of the request as it was asked for.
    static inline const QString requestName = QStringLiteral("request");

    // A partial close as it was asked for: enough to send the identical request again.
    struct Request
    {
        QString ticket;
        QString table;
        PosCloseRequest close;
        QList<PosPartialCloseLine> lines;
        QList<PosInvoicePaymentPart> tenders;
        QString requestContext;
    };
    // The request as the attempt's record keeps it (JSON text), and back; none for a text that is not one.
    static QString encodeRequest(const Request &request);
    static std::optional<Request> decodeRequest(const QString &text);
    // Sends `request` as partialClosePOS does. Given the request kept in a pending attempt, the store sends it
    // with the attempt's ComId (or gives back its accepted reply): the identical request.
    static QCoro::Task<std::optional<PosPartialCloseAck>> send(GlobalData session, Request request,
                                                               QMap<QString, QString> attempt = {});

    // Closes `lines` of `ticket` on `table` as the document that `close` describes, paid with `tenders` (none:
    // one tender of the close's payment code and amount). `requestContext` enters the fingerprint of the attempt
    // beside the request (the workspace's snapshot of the ticket that was paid). Gives the acknowledgement, or none
    // without a reply. Raises before anything is sent: FormatException "TAX_ID_REQUIRED" when the document type may
    // not be issued with the tax id, the table number's FormatException, and the request's own refusals
    // (PosPartialCloseContract::buildSoapEnvelope); PosCloseUncertainException from the store; the
    // acknowledgement's FormatException for a reply that does not confirm this request. `attempt` describes the
    // attempt in the store's record (PosCloseAttemptStore::send); the request itself is added to it under
    // requestName, so that the attempt can be repeated as it was.
    static QCoro::Task<std::optional<PosPartialCloseAck>>
    partialClosePOS(GlobalData session, QString ticket, QString table, PosCloseRequest close,
                    QList<PosPartialCloseLine> lines, QList<PosInvoicePaymentPart> tenders, QString requestContext,
                    QMap<QString, QString> attempt = {});
};
