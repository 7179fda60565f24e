#include "vendor_records.h"

#include "entity_search_response.h"
#include "field_names.h"
#include "pos_reply_refusal.h"
#include "xml_tree.h"

namespace {
// Rows held as escaped XML inside a reply are followed this many levels deep.
constexpr int maxNesting = 3;

QList<VendorRow> rowsOf(const std::vector<pugi::xml_node> &elements)
{
    QList<VendorRow> out;
    for (const auto &element : elements)
        out.append(entityRowFields(element));
    return out;
}

QList<VendorRow> rowsFromDocument(const pugi::xml_document &document, int depth)
{
    const auto tables = XmlTree::descendants(document, QStringLiteral("Table"));
    if (!tables.empty())
        return rowsOf(tables);
    std::vector<pugi::xml_node> companies;
    for (const auto &element : XmlTree::descendants(document, QStringLiteral("Empresa")))
        if (XmlTree::hasElementChildren(element))
            companies.push_back(element);
    if (!companies.empty())
        return rowsOf(companies);
    if (depth >= maxNesting)
        return {};
    for (const auto &element : XmlTree::elementsInOrder(document)) {
        if (XmlTree::hasElementChildren(element))
            continue;
        const QString text = XmlTree::innerText(element).trimmed();
        if (!text.startsWith(u'<') || !(text.contains(u"<Table") || text.contains(u"<Empresa")))
            continue;
        const auto inner = XmlTree::parse(text);
        if (!inner)
            continue;
        auto rows = rowsFromDocument(*inner, depth + 1);
        if (!rows.isEmpty())
            return rows;
    }
    return {};
}
// The first element named one of `names` in the document, else in the XML that its leaf elements carry as
// text (job results come escaped inside the SOAP reply), as deep as rows are followed.
QString firstValueIn(const pugi::xml_document &document, const QStringList &names, int depth)
{
    const auto elements = XmlTree::elementsInOrder(document);
    for (const auto &element : elements) {
        const QString local = XmlTree::localName(element);
        for (const auto &candidate : names)
            if (local.compare(candidate, Qt::CaseInsensitive) == 0)
                return XmlTree::innerText(element).trimmed();
    }
    if (depth >= maxNesting)
        return {};
    for (const auto &element : elements) {
        if (XmlTree::hasElementChildren(element))
            continue;
        const QString text = XmlTree::innerText(element).trimmed();
        if (!text.startsWith(u'<'))
            continue;
        if (const auto inner = XmlTree::parse(text)) {
            const QString value = firstValueIn(*inner, names, depth + 1);
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}
} // namespace

namespace VendorReplies {
QList<VendorRow> _rows(const QString &reply)
{
    const auto document = XmlTree::parseOrThrow(reply);
    return rowsFromDocument(*document, 0);
}

QString _first(const VendorRow &row, const QStringList &names)
{
    return firstField(row, names, vendorFieldPick);
}

bool _isFault(const QString &reply)
{
    return PosReplyRefusal::of(PosReplyRefusal::Rule::sellerJob, reply).has_value();
}

std::optional<QString> _refusal(const QString &reply)
{
    const auto refusal = PosReplyRefusal::of(PosReplyRefusal::Rule::writeStatus, reply);
    return refusal ? std::optional<QString>(refusal->reason) : std::nullopt;
}

QString _firstResponseValue(const QString &reply, const QStringList &names)
{
    const auto document = XmlTree::parse(reply);
    return document ? firstValueIn(*document, names, 0) : QString();
}
} // namespace VendorReplies

_VendorAddress _VendorAddress::fromRow(const VendorRow &row)
{
    using VendorReplies::_first;
    return {_first(row, {"Codigo_Morada", "AddressCode", "Codigo"}), _first(row, {"Address", "Morada", "Descricao"})};
}
