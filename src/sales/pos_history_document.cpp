/*
 * Turns the server's history reply into entries ready to show. fromReply fills named fields from a
 * reply row through first, which copes with the spellings listed in Names, then drops rows that
 * say too little and rows already seen. An entry also keeps its source row, because displayNumber
 * falls back on it for a unique id when the series or number is missing. displayCustomer builds on
 * customerDisplayName and adds the tax id as a fallback.
 */
#include "pos_history_document.h"

#include <QSet>
#include <QStringList>

namespace {
// The names the server gives the fields of a history entry.
namespace Names {
// Order is priority in these lists: first tries the exact names from left to right, so a row with
// both Talao and Documento gives its Talao.
const QStringList talao = {"Talao", "Documento", "Query"};
const QStringList tipoDocumento = {"Tipo_Documento", "TipoDocumento", "Doc_Type", "DocumentType"};
const QStringList serie = {"Serie", "Series", "Serial", "Serie_Documento", "SerieDocumento", "DocumentSerie",
                           "DocumentSeries"};
const QStringList numeroDocumento = {"Numero_Documento", "NumeroDocumento", "Number", "Numero", "Num_Documento",
                                     "Documento_Numero", "DocumentoNumero", "DocumentNumber", "InvoiceNumber",
                                     "InvoiceNo"};
const QStringList data = {"Data_Talao", "DataDocumento", "Data", "Date"};
const QStringList valorTotal = {"Valor_Total", "ValorTotal", "Total", "GrossTotal"};
const QStringList customerName = {"Nome", "xNome", "XNome", "X_Nome", "Nome_Cliente", "NomeCliente", "Cliente_Nome",
                                  "Nome_Entidade", "NomeEntidade", "Entidade_Nome", "Nome_Talao", "NomeTalao",
                                  "Cliente", "CustomerName"};
const QStringList customerVat = {"Contribuinte", "Contribuinte_Cliente", "Cliente_Contribuinte", "NIF_Cliente",
                                 "Nif_Cliente", "NIF", "Nif", "CustomerVat"};
const QStringList mesa = {"Mesa", "Table"};
} // namespace Names
} // namespace

QString customerDisplayName(const QString &name, const QString &taxId)
{
    const QString trimmed = name.trimmed();
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("consumidor final") || lower == QLatin1String("consumidor final."))
        return QStringLiteral("Consumidor final");
    // Checked against the lower-case form, so "NULL" and "Entidade 0" count as no name too.
    static const QSet<QString> placeholders = {"none", "null", "0", "entidade 0", "cliente 0"};
    if (!trimmed.isEmpty() && !placeholders.contains(lower))
        return trimmed;
    // Separators and a country prefix are ignored: "PT 999 999 990" still reads as 999999990.
    QString digits;
    for (const QChar c : taxId)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits == QLatin1String("999999990") ? QStringLiteral("Consumidor final") : QString();
}

// Exact names win; only when they give nothing does a second pass match loosely, taking the first
// fit in the row's own order.
QString PosHistoryDocument::_firstRaw() const
{
    static const QStringList aliases = {"uNike", "UNike", "UniqueId", "Documento"};
    if (QString exact = firstField(_f.raw, aliases); !exact.isEmpty())
        return exact;
    return firstField(_f.raw, aliases, {.order = FieldPick::Order::Row, .match = FieldPick::Match::Loose});
}

// Type "FT", series "A" and number "12" give "FT A/12"; type "FT" with ticket "45" alone gives "FT
// Talao 45", unless the raw row has a unique id.
QString PosHistoryDocument::displayNumber() const
{
    const QString type = _f.tipoDocumento.trimmed();
    const QString series = _f.serie.trimmed();
    const QString number = _f.numeroDocumento.trimmed();
    const QString ticket = _f.talao.trimmed();

    // An incomplete series and number pair is a weak title, so the unique id goes before whatever
    // parts there are.
    if (series.isEmpty() || number.isEmpty()) {
        const QString unique = _firstRaw();
        if (!unique.isEmpty())
            return unique;
    }
    if (!type.isEmpty() || !series.isEmpty() || !number.isEmpty()) {
        if (series.isEmpty() && number.isEmpty())
            return ticket.isEmpty() ? type : type + QStringLiteral(" Talao ") + ticket;
        // At least one of the two is set here, so the plain joining yields just that one, without
        // a stray slash.
        const QString reference = !series.isEmpty() && !number.isEmpty() ? series + QLatin1Char('/') + number
                                                                          : series + number;
        return type.isEmpty() ? reference : type + QLatin1Char(' ') + reference;
    }
    return ticket.isEmpty() ? QStringLiteral("Documento") : QStringLiteral("Talao ") + ticket;
}

QString PosHistoryDocument::displayCustomer() const
{
    const QString name = customerDisplayName(_f.customerName, _f.customerVat);
    if (!name.isEmpty())
        return name;
    const QString vat = _f.customerVat.trimmed();
    const QString lower = vat.toLower();
    // Reached only when the name gave nothing. A name "null" with tax id "123456789" shows the tax
    // id, while a placeholder tax id counts as no customer.
    if (vat.isEmpty() || lower == QLatin1String("none") || lower == QLatin1String("null") || vat == QLatin1String("0"))
        return QStringLiteral("Consumidor final");
    return vat;
}

QString PosHistoryDocument::first(const PosSoapRow &row, const QStringList &names)
{
    for (const QString &name : names) {
        const QString value = row.value(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    // The loose pass follows the order of the row, not of the names, and runs only after every
    // exact name was missing or blank.
    QSet<QString> wanted;
    for (const QString &name : names)
        wanted.insert(normalizeFieldName(name));
    for (const auto &[name, value] : row.entries())
        if (wanted.contains(normalizeFieldName(name)) && !value.trimmed().isEmpty())
            return value.trimmed();
    return {};
}

QList<PosHistoryDocument> PosHistoryDocument::fromReply(const QString &reply)
{
    QList<PosHistoryDocument> documents;
    QSet<QString> seen;
    for (const PosSoapRow &row : readPosSoapRows(reply)) {
        Fields fields{
            .talao = first(row, Names::talao),
            .tipoDocumento = first(row, Names::tipoDocumento),
            .serie = first(row, Names::serie),
            .numeroDocumento = first(row, Names::numeroDocumento),
            .data = first(row, Names::data),
            .valorTotal = first(row, Names::valorTotal),
            .customerName = first(row, Names::customerName),
            .customerVat = first(row, Names::customerVat),
            .mesa = first(row, Names::mesa),
            .raw = row,
        };
        // Series, date, customer and table alone do not make an entry: one of these four fields
        // must have a value.
        if (fields.talao.isEmpty() && fields.numeroDocumento.isEmpty() && fields.tipoDocumento.isEmpty()
            && fields.valorTotal.isEmpty())
            continue;
        // The total and the customer are not part of the key, so a later row that differs only in
        // those is dropped and the first one stays. The key must be built before the fields are
        // moved into the entry.
        const QString key = QStringList{fields.talao, fields.tipoDocumento, fields.serie, fields.numeroDocumento,
                                        fields.data}
                                .join(u'|');
        if (seen.contains(key))
            continue;
        seen.insert(key);
        documents.append(PosHistoryDocument(std::move(fields)));
    }
    return documents;
}
