#pragma once

#include "pos_reply_fields.h"
#include "pos_soap_rows.h"
#include "xml_tree.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Server element names compared loosely: every character outside ASCII A-Z, a-z and 0-9 removed, the rest in lower
// case ("UE.Empresa.Cabecalho" and "ue_empresa_cabecalho" are one name; "Cabeçalho" becomes "cabealho").
QString normalizeFieldName(const QString &name);

// How a row answers a list of names that one value goes by (the server writes "Contribuinte", "VatNumber" or
// "NIF" for the same thing, depending on the job).
struct FieldPick
{
    // Which field wins when the row holds several of the names: the first name asked that the row answers, or the
    // row's first field that bears any of them.
    enum class Order { Names, Row };
    // How a field's name is compared with a name asked: as written, ignoring case, or loosely (normalizeFieldName).
    enum class Match { Exact, IgnoringCase, Loose };

    Order order = Order::Names;
    Match match = Match::Exact;
    // A field whose trimmed text is empty counts as absent.
    bool skipBlank = true;
};

// The names asked, prepared once for their match rule.
class FieldNameSet
{
public:
    FieldNameSet(const QStringList &names, FieldPick::Match match);
    qsizetype size() const { return _names.size(); }
    // Whether a field of that name answers the i-th name asked.
    bool matches(qsizetype i, const QString &fieldName) const;
    // Whether a field of that name answers any name asked.
    bool matchesAny(const QString &fieldName) const;

private:
    QStringList _names;
    FieldPick::Match _match;
};

// The rows the reader takes: a list of (name, text) pairs (EntityFields), a PosReplyFields, a PosSoapRow, a QHash or QMap of name to text, or an XML element, whose element children are its fields (local name, inner
// text).
namespace FieldRows {
template <typename A, typename B>
const QString &name(const std::pair<A, B> &field) { return field.first; }
template <typename A, typename B>
const QString &text(const std::pair<A, B> &field) { return field.second; }
inline const QString &name(const PosSoapRow::Entry &field) { return field.first; }
inline const QString &text(const PosSoapRow::Entry &field) { return field.second; }
inline QString name(const pugi::xml_node &field) { return XmlTree::localName(field); }
inline QString text(const pugi::xml_node &field) { return XmlTree::innerText(field); }

template <typename Row>
const Row &fields(const Row &row) { return row; }
inline const QList<PosReplyFields::Entry> &fields(const PosReplyFields &row) { return row.entries(); }
inline const QList<PosSoapRow::Entry> &fields(const PosSoapRow &row) { return row.entries(); }
inline auto fields(const QHash<QString, QString> &row) { return row.asKeyValueRange(); }
inline auto fields(const QMap<QString, QString> &row) { return row.asKeyValueRange(); }
inline std::vector<pugi::xml_node> fields(const pugi::xml_node &row) { return XmlTree::childElements(row); }
} // namespace FieldRows

// The text, as written, of the field that answers `names` under `pick`; none when no field does.
template <typename Row>
std::optional<QString> findField(const Row &row, const QStringList &names, FieldPick pick = {})
{
    const FieldNameSet wanted(names, pick.match);
    auto &&fields = FieldRows::fields(row);
    const auto answers = [&](const auto &field) -> std::optional<QString> {
        QString text = FieldRows::text(field);
        if (pick.skipBlank && text.trimmed().isEmpty())
            return std::nullopt;
        return text;
    };
    if (pick.order == FieldPick::Order::Names) {
        for (qsizetype i = 0; i < wanted.size(); ++i)
            for (const auto &field : fields)
                if (wanted.matches(i, FieldRows::name(field)))
                    if (auto text = answers(field))
                        return text;
        return std::nullopt;
    }
    for (const auto &field : fields)
        if (wanted.matchesAny(FieldRows::name(field)))
            if (auto text = answers(field))
                return text;
    return std::nullopt;
}

// The trimmed text of the field that answers `names` under `pick`; "" when no field does.
template <typename Row>
QString firstField(const Row &row, const QStringList &names, FieldPick pick = {})
{
    return findField(row, names, pick).value_or(QString()).trimmed();
}

// The fiscal readers' rule for an alias list: the first alias, in the list's order, that the table holds as
// written with a non-blank text; else the table's first field, in its order, whose name matches an alias loosely,
// even a blank one. Trimmed; none when neither is found.
std::optional<QString> findAlias(const PosReplyFields &table, const QStringList &aliases);
