#pragma once

#include <QString>

#include <pugixml.hpp>

// Small steps of the sales readers on top of XmlTree.
namespace SalesXml {

// The element's local name and inner text, both trimmed.
QString trimmedLocalName(const pugi::xml_node &node);
QString trimmedInnerText(const pugi::xml_node &node);

// Whether a trimmed text looks like XML carried as text: it begins with "<" and contains ">".
bool looksLikeXml(const QString &trimmed);

} // namespace SalesXml
