#pragma once

#include "field_names.h"
#include "pos_soap_rows.h"

#include <QList>
#include <QString>

// The display form of a customer name on documents and in the history: the name trimmed, "Consumidor final" for
// its own spellings; a placeholder name ("none", "null", "0", "entidade 0", "cliente 0") or no name gives
// "Consumidor final" when the tax id's digits are the final consumer's 999999990, else nothing.
QString customerDisplayName(const QString &name, const QString &taxId);

// One entry of the document history, with the reply row it was read from.
class PosHistoryDocument
{
public:
    struct Fields
    {
        QString talao = {};
        QString tipoDocumento = {};
        QString serie = {};
        QString numeroDocumento = {};
        QString data = {};
        QString valorTotal = {};
        QString customerName = {};
        QString customerVat = {};
        QString mesa = {};
        PosSoapRow raw = {};
    };

    explicit PosHistoryDocument(Fields fields) : _f(std::move(fields)) {}

    const QString &talao() const { return _f.talao; }
    const QString &tipoDocumento() const { return _f.tipoDocumento; }
    const QString &serie() const { return _f.serie; }
    const QString &numeroDocumento() const { return _f.numeroDocumento; }
    const QString &data() const { return _f.data; }
    const QString &valorTotal() const { return _f.valorTotal; }
    const QString &customerName() const { return _f.customerName; }
    const QString &customerVat() const { return _f.customerVat; }
    const QString &mesa() const { return _f.mesa; }
    const PosSoapRow &raw() const { return _f.raw; }

    // The title of the entry: the document's type, series and number, its unique id, or its ticket.
    QString displayNumber() const;
    // The customer line of the entry: the customer's name, its tax id, or "Consumidor final".
    QString displayCustomer() const;

    // The entries of the history's list reply, in the server's order: rows without ticket, number, type and total
    // are dropped, and a row with the ticket, type, series, number and date of an earlier one is left out.
    static QList<PosHistoryDocument> fromReply(const QString &reply);
    // The trimmed value of the first name the row has with a value; else of the first element whose name matches
    // one of them by its letters and digits alone, in any case; else "".
    static QString first(const PosSoapRow &row, const QStringList &names);

private:
    QString _firstRaw() const;
    static QString _normalize(const QString &name) { return normalizeFieldName(name); }

    Fields _f;
};

// One entry of the reports menu.
struct PosReportDefinition
{
    QString id;    // the report code sent to the server
    QString title; // the title shown

    bool operator==(const PosReportDefinition &) const = default;
};

// One row of a report: column name to text.
struct PosReportRow
{
    PosSoapRow values;

    bool operator==(const PosReportRow &) const = default;
};
