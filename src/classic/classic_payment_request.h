#pragma once

#include "linha_pos.h"
#include "pos_invoice_payment_part.h"
#include "pos_money.h"

#include <QList>
#include <QString>

// What the payment screen gives the workspace's close: the document to issue, its customer, the amount paid with
// its tenders and, for a partial close, the lines it covers.
struct ClassicPaymentRequest
{
    QString paymentCode;      // "N" for the documents without payment, else the first tender's code, else the chosen one
    QString documentType;     // trimmed, upper case
    QString series;           // trimmed
    QString customerName;     // trimmed
    QString email;            // trimmed
    Money amount;             // the tenders' sum, else the amount typed or payable; 0 for the documents without payment
    QString taxId;            // trimmed
    QString entityCode;       // the chosen customer's code, "" when none
    QString originalDocType;  // credit notes: "VB" or "RC"
    QString originalSeries;   // credit notes: series of the credited document, trimmed
    QString originalNumber;   // credit notes: number of the credited document, trimmed
    QString creditNoteReason; // credit notes: the reason, trimmed
    QList<PosInvoicePaymentPart> paymentParts;
    QList<PosPartialCloseLine> partialLines; // empty for a close of the whole ticket
};
