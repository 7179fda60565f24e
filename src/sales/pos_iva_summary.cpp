#include "pos_iva_summary.h"

#include "pos_soap_rows.h"

namespace {

// The tax summary's rows: every element with child elements, each child a field of its trimmed inner text (the first
// that is not blank), in the reply and in XML carried as text in its leaves (a text that begins with "<" and holds
// ">"), two levels down; carried text that does not read is passed over, the rows read before it kept.
const PosRowRules &taxSummaryRows()
{
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.rowElements = PosRowRules::RowElements::anyWithElements;
        r.fieldValues = PosRowRules::FieldValues::firstNotBlank;
        r.xmlParts = PosRowRules::XmlParts::ordinary;
        r.carriers = PosRowRules::Carriers::markupLeaf;
        r.levels = 3;
        r.deeper = PosRowRules::Deeper::givesNothing;
        r.faultsFail = false;
        r.allTopElements = true;
        r.escapedDocuments = false;
        r.blankIsNothing = true;
        r.failures = PosRowRules::Failures::parser;
        return r;
    }();
    return rules;
}

} // namespace

bool PosIvaSummary::hasAnyValue() const
{
    for (const QString *field : {&_imposto, &_incidencia, &_taxa, &_lei, &_valor})
        if (!field->trimmed().isEmpty())
            return true;
    return false;
}

QString PosIvaSummary::toString() const
{
    return QStringLiteral("PosIvaSummary(imposto=%1, incidencia=%2, taxa=%3, lei=%4, valor=%5)")
        .arg(_imposto, _incidencia, _taxa, _lei, _valor);
}

QList<PosIvaSummary> PosIvaParser::parse(const QString &reply)
{
    QList<PosIvaSummary> rows;
    _collectRows(reply, rows);
    QList<PosIvaSummary> kept;
    for (const PosIvaSummary &row : rows)
        if (row.hasAnyValue())
            kept.append(row);
    return kept;
}

void PosIvaParser::_collectRows(const QString &text, QList<PosIvaSummary> &rows)
{
    for (const PosSoapRow &row : readPosSoapRows(text, taxSummaryRows())) {
        PosReplyFields fields;
        for (const auto &[name, value] : row.entries())
            fields.set(name, value);
        if (std::optional<PosIvaSummary> summary = _fromFields(fields))
            rows.append(std::move(*summary));
    }
}

std::optional<QString> PosIvaParser::_first(const PosReplyFields &fields, const QStringList &aliases)
{
    return findAlias(fields, aliases);
}

std::optional<PosIvaSummary> PosIvaParser::_fromFields(const PosReplyFields &fields)
{
    static const QStringList impostoNames = {QStringLiteral("Impostos"), QStringLiteral("Imposto")};
    static const QStringList incidenciaNames = {QStringLiteral("Incidencia")};
    static const QStringList taxaNames = {QStringLiteral("Taxa")};
    static const QStringList leiNames = {QStringLiteral("Lei")};
    static const QStringList valorNames = {QStringLiteral("Valor")};
    const auto imposto = _first(fields, impostoNames);
    const auto incidencia = _first(fields, incidenciaNames);
    const auto taxa = _first(fields, taxaNames);
    const auto lei = _first(fields, leiNames);
    const auto valor = _first(fields, valorNames);
    if (!imposto && !incidencia && !taxa && !valor)
        return std::nullopt;
    return PosIvaSummary(imposto.value_or(QString()), incidencia.value_or(QString()), taxa.value_or(QString()),
                         lei.value_or(QString()), valor.value_or(QString()));
}
