#include "entity_search_response.h"

#include "field_names.h"
#include "pos_error.h"
#include "xml_tree.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int deepestNestedText = 2; // texts are followed from levels 0, 1 and 2

constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

std::shared_ptr<pugi::xml_document> parseFragment(const QString &text)
{
    auto doc = std::make_shared<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    const auto result = doc->load_buffer(utf8.constData(), size_t(utf8.size()), parseOptions | pugi::parse_fragment,
                                         pugi::encoding_utf8);
    if (!result || XmlTree::tooDeep(*doc))
        return nullptr;
    bool hasElement = false;
    for (auto child = doc->first_child(); child; child = child.next_sibling())
        hasElement = hasElement || XmlTree::isElement(child);
    return hasElement ? doc : nullptr;
}

bool _isEntityRow(const pugi::xml_node &element)
{
    bool hasCode = false;
    bool hasIdentity = false;
    for (const auto &child : XmlTree::childElements(element)) {
        const QString name = XmlTree::localName(child).toLower();
        if (name == u"entidade" || name == u"entity")
            hasCode = true;
        if (name == u"nome" || name == u"name" || name == u"contribuinte" || name == u"vatnumber" || name == u"nif")
            hasIdentity = true;
    }
    return hasCode && hasIdentity;
}

void collectElements(const pugi::xml_node &node, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (!XmlTree::isElement(child))
            continue;
        out.push_back(child);
        collectElements(child, out);
    }
}

std::vector<pugi::xml_node> _directRows(const pugi::xml_node &root)
{
    auto rows = XmlTree::descendants(root, QStringLiteral("Table"));
    if (!rows.empty())
        return rows;
    for (const auto &element : XmlTree::descendants(root, QStringLiteral("Empresa")))
        if (_isEntityRow(element))
            rows.push_back(element);
    return rows;
}

bool carriesRows(const QString &trimmed)
{
    return trimmed.startsWith(u'<') && (trimmed.contains(u"<Table") || trimmed.contains(u"<Empresa"));
}

// Rows of one parsed text at one level of nesting; the documents of nested texts that gave them are kept.
std::vector<pugi::xml_node> _rowsFromDocument(const pugi::xml_node &root, int depth,
                                              std::vector<std::shared_ptr<pugi::xml_document>> &keep)
{
    auto rows = _directRows(root);
    if (!rows.empty() || depth > deepestNestedText)
        return rows;
    std::vector<pugi::xml_node> elements;
    collectElements(root, elements);
    for (const auto &element : elements) {
        if (XmlTree::hasElementChildren(element))
            continue;
        const QString text = XmlTree::innerText(element).trimmed();
        if (!carriesRows(text))
            continue;
        auto nested = parseFragment(text);
        if (!nested)
            continue;
        auto found = _rowsFromDocument(*nested, depth + 1, keep);
        if (!found.empty()) {
            keep.push_back(std::move(nested));
            return found;
        }
    }
    return {};
}

// A trimmed text read as a whole number of any length: its sign and its digits without leading zeros.
struct WholeNumber
{
    bool negative = false;
    QString digits;
};

std::optional<WholeNumber> readWholeNumber(const QString &text)
{
    QString t = text.trimmed();
    WholeNumber number;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        number.negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    qsizetype zeros = 0;
    while (zeros < t.size() - 1 && t[zeros] == u'0')
        ++zeros;
    number.digits = t.mid(zeros);
    if (number.digits == u"0")
        number.negative = false;
    return number;
}

// Whether a is greater than b.
bool greater(const WholeNumber &a, const WholeNumber &b)
{
    if (a.negative != b.negative)
        return b.negative;
    const bool magnitudeGreater = a.digits.size() != b.digits.size() ? a.digits.size() > b.digits.size()
                                                                     : a.digits > b.digits;
    const bool magnitudeEqual = a.digits == b.digits;
    if (magnitudeEqual)
        return false;
    return a.negative ? !magnitudeGreater : magnitudeGreater;
}

} // namespace

EntitySearchRows entitySearchRows(const QString &reply)
{
    EntitySearchRows out;
    auto doc = std::make_shared<pugi::xml_document>();
    const QByteArray utf8 = reply.toUtf8();
    const auto result = doc->load_buffer(utf8.constData(), size_t(utf8.size()), parseOptions, pugi::encoding_utf8);
    if (!result)
        throw FormatException(QString::fromUtf8(result.description()));
    if (XmlTree::tooDeep(*doc))
        throw FormatException(QStringLiteral("Resposta XML demasiado profunda"));
    out._rows = _rowsFromDocument(*doc, 0, out._documents);
    out._documents.push_back(std::move(doc));
    return out;
}

EntityFields entityRowFields(const pugi::xml_node &row)
{
    EntityFields fields;
    for (const auto &child : XmlTree::childElements(row))
        fields.append({XmlTree::localName(child), XmlTree::innerText(child).trimmed()});
    return fields;
}

QList<EntityFields> EntitySearchRows::fields() const
{
    QList<EntityFields> out;
    for (const auto &row : _rows)
        out.append(entityRowFields(row));
    return out;
}

QList<EntityFields> sortEntityRowsDescending(const QList<EntityFields> &rows)
{
    struct Keyed
    {
        std::optional<WholeNumber> key;
        const EntityFields *row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    for (const auto &row : rows) {
        const QString code = findField(row, {"Entidade", "Codigo", "Entity"}, {.skipBlank = false}).value_or(QString());
        keyed.push_back({readWholeNumber(code), &row});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.key && b.key)
            return greater(*a.key, *b.key);
        return a.key.has_value() && !b.key.has_value();
    });
    QList<EntityFields> out;
    for (const auto &k : keyed)
        out.append(*k.row);
    return out;
}
