#include "pos_iva_summary.h"

#include "pos_soap_rows.h"

#include <algorithm>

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

// The names of the summary's fields, as written and in their loose form.
struct SummaryNames
{
    QStringList imposto = {QStringLiteral("Impostos"), QStringLiteral("Imposto")};
    QStringList incidencia = {QStringLiteral("Incidencia")};
    QStringList taxa = {QStringLiteral("Taxa")};
    QStringList lei = {QStringLiteral("Lei")};
    QStringList valor = {QStringLiteral("Valor")};
    FieldNameSet looseImposto{imposto, FieldPick::Match::Loose};
    FieldNameSet looseIncidencia{incidencia, FieldPick::Match::Loose};
    FieldNameSet looseTaxa{taxa, FieldPick::Match::Loose};
    FieldNameSet looseLei{lei, FieldPick::Match::Loose};
    FieldNameSet looseValor{valor, FieldPick::Match::Loose};
};

const SummaryNames &summaryNames()
{
    static const SummaryNames names;
    return names;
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
    rows.removeIf([](const PosIvaSummary &row) { return !row.hasAnyValue(); });
    return rows;
}

void PosIvaParser::_collectRows(const QString &text, QList<PosIvaSummary> &rows)
{
    for (const PosSoapRow &row : readPosSoapRows(text, taxSummaryRows()))
        if (std::optional<PosIvaSummary> summary = _fromRow(row))
            rows.append(std::move(*summary));
}

std::optional<QString> PosIvaParser::_first(const PosSoapRow &row, const QStringList &aliases,
                                            const FieldNameSet &loose)
{
    for (const QString &alias : aliases)
        if (const qsizetype at = row.placeOf(alias); at >= 0)
            if (QString text = row.valueAt(at).trimmed(); !text.isEmpty())
                return text;
    for (const auto &[name, text] : row.entries())
        if (loose.matchesAny(name))
            if (QString trimmed = text.trimmed(); !trimmed.isEmpty())
                return trimmed;
    return std::nullopt;
}

std::optional<PosIvaSummary> PosIvaParser::_fromRow(const PosSoapRow &row)
{
    const SummaryNames &names = summaryNames();
    const auto imposto = _first(row, names.imposto, names.looseImposto);
    const auto incidencia = _first(row, names.incidencia, names.looseIncidencia);
    const auto taxa = _first(row, names.taxa, names.looseTaxa);
    const auto lei = _first(row, names.lei, names.looseLei);
    const auto valor = _first(row, names.valor, names.looseValor);
    if (!imposto && !incidencia && !taxa && !valor)
        return std::nullopt;
    return PosIvaSummary(imposto.value_or(QString()), incidencia.value_or(QString()), taxa.value_or(QString()),
                         lei.value_or(QString()), valor.value_or(QString()));
}
