/*
 * Trims what XmlTree reads from a node and recognises XML carried as text.
 */
#include "sales_xml.h"

#include "xml_tree.h"

namespace SalesXml {

QString trimmedLocalName(const pugi::xml_node &node)
{
    return XmlTree::localName(node).trimmed();
}

QString trimmedInnerText(const pugi::xml_node &node)
{
    return XmlTree::innerText(node).trimmed();
}

// A cheap hint, not a parse: "<>" passes, and a leading blank makes it fail.
bool looksLikeXml(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('<')) && trimmed.contains(QLatin1Char('>'));
}

} // namespace SalesXml
