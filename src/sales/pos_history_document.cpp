#include "pos_history_document.h"

#include <QSet>
#include <QStringList>

QString customerDisplayName(const QString &name, const QString &taxId)
{
    const QString trimmed = name.trimmed();
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("consumidor final") || lower == QLatin1String("consumidor final."))
        return QStringLiteral("Consumidor final");
    static const QSet<QString> placeholders = {"none", "null", "0", "entidade 0", "cliente 0"};
    if (!trimmed.isEmpty() && !placeholders.contains(lower))
        return trimmed;
    QString digits;
    for (const QChar c : taxId)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits == QLatin1String("999999990") ? QStringLiteral("Consumidor final") : QString();
}

QString PosHistoryDocument::_firstRaw() const
{
    static const QStringList aliases = {"uNike", "UNike", "UniqueId", "Documento"};
    if (QString exact = firstField(_f.raw, aliases); !exact.isEmpty())
        return exact;
    return firstField(_f.raw, aliases, {.order = FieldPick::Order::Row, .match = FieldPick::Match::Loose});
}

QString PosHistoryDocument::displayNumber() const
{
    const QString type = _f.tipoDocumento.trimmed();
    const QString series = _f.serie.trimmed();
    const QString number = _f.numeroDocumento.trimmed();
    const QString ticket = _f.talao.trimmed();

    if (series.isEmpty() || number.isEmpty()) {
        const QString unique = _firstRaw();
        if (!unique.isEmpty())
            return unique;
    }
    if (!type.isEmpty() || !series.isEmpty() || !number.isEmpty()) {
        if (series.isEmpty() && number.isEmpty())
            return ticket.isEmpty() ? type : type + QStringLiteral(" Talao ") + ticket;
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
    if (vat.isEmpty() || lower == QLatin1String("none") || lower == QLatin1String("null") || vat == QLatin1String("0"))
        return QStringLiteral("Consumidor final");
    return vat;
}
