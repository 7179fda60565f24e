#include "pos_iva_summary.h"

#include "sales_xml.h"
#include "xml_tree.h"

#include <vector>

namespace {
constexpr int maxNestedDepth = 2;
}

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
    _collectRows(reply, 0, rows);
    QList<PosIvaSummary> kept;
    for (const PosIvaSummary &row : rows)
        if (row.hasAnyValue())
            kept.append(row);
    return kept;
}

void PosIvaParser::_collectRows(const QString &text, int depth, QList<PosIvaSummary> &rows)
{
    if (depth > maxNestedDepth)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const auto doc = XmlTree::parseOrThrow(trimmed);

    std::vector<pugi::xml_node> stack;
    for (auto top = doc->last_child(); top; top = top.previous_sibling())
        if (XmlTree::isElement(top))
            stack.push_back(top);
    while (!stack.empty()) {
        const pugi::xml_node element = stack.back();
        stack.pop_back();

        const auto children = XmlTree::childElements(element);
        if (!children.empty()) {
            PosReplyFields fields;
            for (const auto &child : children) {
                const QString name = SalesXml::trimmedLocalName(child);
                const QString inner = SalesXml::trimmedInnerText(child);
                if (!name.isEmpty() && !inner.isEmpty() && !fields.contains(name))
                    fields.set(name, inner);
            }
            if (const auto row = _fromFields(fields))
                rows.append(*row);
        } else {
            const QString inner = SalesXml::trimmedInnerText(element);
            if (SalesXml::looksLikeXml(inner)) {
                try {
                    _collectRows(inner, depth + 1, rows);
                } catch (const std::exception &) {
                    // XML carried as text that does not read is skipped; the rows found before it stay.
                }
            }
        }

        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

std::optional<QString> PosIvaParser::_first(const PosReplyFields &fields, const QStringList &aliases)
{
    return findAlias(fields, aliases);
}

std::optional<PosIvaSummary> PosIvaParser::_fromFields(const PosReplyFields &fields)
{
    const auto imposto = _first(fields, {QStringLiteral("Impostos"), QStringLiteral("Imposto")});
    const auto incidencia = _first(fields, {QStringLiteral("Incidencia")});
    const auto taxa = _first(fields, {QStringLiteral("Taxa")});
    const auto lei = _first(fields, {QStringLiteral("Lei")});
    const auto valor = _first(fields, {QStringLiteral("Valor")});
    if (!imposto && !incidencia && !taxa && !valor)
        return std::nullopt;
    return PosIvaSummary(imposto.value_or(QString()), incidencia.value_or(QString()), taxa.value_or(QString()),
                         lei.value_or(QString()), valor.value_or(QString()));
}
