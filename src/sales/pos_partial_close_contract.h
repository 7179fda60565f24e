#pragma once

#include "linha_pos.h"
#include "pos_invoice_payment_part.h"
#include "pos_job_records.h"
#include "pos_reply_fields.h"

#include <QList>
#include <QString>
#include <QStringList>

// The accepted acknowledgement of a partial close: the ticket the server issued and the reply as received.
class PosPartialCloseAck
{
public:
    PosPartialCloseAck(QString talaoEmitido, QString rawResponse)
        : _talaoEmitido(std::move(talaoEmitido)), _rawResponse(std::move(rawResponse))
    {
    }

    const QString &talaoEmitido() const { return _talaoEmitido; }
    const QString &rawResponse() const { return _rawResponse; }

    bool operator==(const PosPartialCloseAck &) const = default;

private:
    QString _talaoEmitido;
    QString _rawResponse;
};

// The two texts of a partial close: the POS.PartialClose request and the reading of its acknowledgement.
class PosPartialCloseContract
{
public:
    // The whole request (full envelope, every value escaped) for one ComId. `close` gives the document type,
    // series, payment code, amount, customer and, for a credit or debit note, the origin and reason; `table` is
    // the table number as the caller checked it. Without tenders, one tender of the close's payment code and
    // amount is written. Fails before anything is built: ArgumentError for no lines or an incomplete line,
    // FormatException "CREDIT_NOTE_REFERENCE_REQUIRED" for a note without a complete VB or RC origin.
    static QString buildSoapEnvelope(const QString &sessionToken, const QString &comId, const QString &ticket,
                                     const QString &table, const PosCloseRequest &close,
                                     const QList<PosPartialCloseLine> &lines,
                                     const QList<PosInvoicePaymentPart> &tenders);

    // A line the request can carry: its Numero_Linha and Numero_Linha_Documento, and a finite quantity above 0.
    static bool acceptsLine(const PosPartialCloseLine &line);

    // The acknowledgement of the request with this ComId: status OK, the same ComId, an issued and a remaining
    // ticket. Anything else raises a FormatException naming what is wrong.
    static PosPartialCloseAck parseAck(const QString &reply, const QString &comId);

    // Credit and debit notes: "NC" and "DB", trimmed and in upper case.
    static bool _isCreditNote(const QString &documentType);
    // The trimmed text of the first field, in the table's order, whose name matches one of `names` (compared
    // with _normalize) and whose text is not blank; "" when none.
    static QString _first(const PosReplyFields &fields, const QStringList &names);
    static QString _normalize(const QString &name);
};
