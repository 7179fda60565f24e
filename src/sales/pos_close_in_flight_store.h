#pragma once

#include "global_data.h"
#include "secure_record_store.h"
#include "pos_invoice_payment_part.h"

#include <QCoroTask>
#include <QList>
#include <QString>


// The full closes (POS.Close) sent whose document the operator has not had yet. A close is written here before its
// request leaves and forgotten once its document has been shown and the preview left, or the ticket is known to be
// still open, so that a close whose reply was lost, or that a stop of the program cut short (its preview shown
// among them), is settled at the next start by reading the ticket: closed on the server, its document is shown;
// still open, nothing was issued. One record per endpoint and company in the secure store, holding every such close.
class PosCloseInFlightStore
{
public:
    // What the close asked for: the ticket and what the document of the close is built from.
    struct Close
    {
        QString ticket;
        QString table;
        QString sentAt; // local time, yyyy-MM-ddTHH:mm:ss
        QString documentType;
        QString taxId;
        QString amount;
        QString paymentCode;
        QString subtotal;
        QString tax;
        QString total;
        bool tablePreview = false;
        QList<PosInvoicePaymentPart> paymentParts;
        // The document was in hand and shown; the record stays until the operator is done with it.
        bool shown = false;

        bool operator==(const Close &) const = default;
    };

    // The record key prefix in the secure store; the key goes on with a SHA-256 digest in lower-case hexadecimal
    // of the endpoint and the company.
    static constexpr auto keyPrefix = "pos.close.inflight.";

    // Over the application's secure store, or over `store`.
    PosCloseInFlightStore();
    explicit PosCloseInFlightStore(SecureStore &store);

    // Records `close` (in place of an earlier one of the same ticket). Failures of the secure store reach the
    // caller: the close must not be sent then.
    QCoro::Task<void> begin(GlobalData session, Close close);
    // Forgets the close of `ticket`.
    QCoro::Task<void> end(GlobalData session, QString ticket);
    // The closes in flight, in the order they were sent. A stored value that is not a record raises
    // FormatException; a store that cannot be read raises its failure.
    QCoro::Task<QList<Close>> closes(GlobalData session);
    // Forgets every close in flight (a record that cannot be read).
    QCoro::Task<void> clear(GlobalData session);

    static QCoro::Task<QString> _key(GlobalData session);

private:
    QCoro::Task<void> _write(QString key, QList<Close> closes);

    // Each record within the platform's largest secret, in pieces where it is longer.
    SecureRecordStore _store;
};
