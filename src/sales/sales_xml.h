#pragma once

#include <QString>

#include <memory>
#include <pugixml.hpp>

// Reading of reply texts on top of XmlTree, for the readers that must report why a text is not XML.
namespace SalesXml {

// The parsed document (several top-level elements are accepted); a text that is not well-formed XML, or holds no
// element, raises a FormatException with the parser's description.
std::unique_ptr<pugi::xml_document> parseOrThrow(const QString &text);

// The element's local name and inner text, both trimmed.
QString trimmedLocalName(const pugi::xml_node &node);
QString trimmedInnerText(const pugi::xml_node &node);

// Whether a trimmed text looks like XML carried as text: it begins with "<" and contains ">".
bool looksLikeXml(const QString &trimmed);

} // namespace SalesXml
