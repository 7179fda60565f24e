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

    // Closes `lines` of `ticket` on `table` as the document that `close` describes, paid with `tenders` (none:
    // one tender of the close's payment code and amount). `requestContext` enters the fingerprint of the attempt
    // beside the request (the workspace's snapshot of the ticket that was paid). Gives the acknowledgement, or none
    // without a reply. Raises before anything is sent: FormatException "TAX_ID_REQUIRED" when the document type may
    // not be issued with the tax id, the table number's FormatException, and the request's own refusals
    // (PosPartialCloseContract::buildSoapEnvelope); PosCloseUncertainException from the store; the
    // acknowledgement's FormatException for a reply that does not confirm this request. `attempt` describes the
    // attempt in the store's record (PosCloseAttemptStore::send).
    static QCoro::Task<std::optional<PosPartialCloseAck>>
    partialClosePOS(GlobalData session, QString ticket, QString table, PosCloseRequest close,
                    QList<PosPartialCloseLine> lines, QList<PosInvoicePaymentPart> tenders, QString requestContext,
                    QMap<QString, QString> attempt = {});
};
