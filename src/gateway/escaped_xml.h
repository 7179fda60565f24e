#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

// Replies of the point-of-sale jobs carry XML inside XML: as the escaped text of a result element, or split over
// leaf elements whose names begin with "XML_". These are the steps the readers share to follow it.
namespace EscapedXml {

// The text, leading blanks removed, begins with "&lt;": an XML document escaped once more.
bool isEscapedXml(const QString &text);
// The trimmed text of a leaf begins with "<" or "&lt;": it holds a document of its own.
bool startsLikeXml(const QString &trimmed);
// Undoes one level of escaping (the text as the content of an element, read back as that element's text).
QString unescapeOnce(const QString &escaped);
// The parsed document; a text that is not well-formed XML fails with a FormatException.
std::unique_ptr<pugi::xml_document> parseOrFail(const QString &text);
// Every element of the document, in document order.
std::vector<pugi::xml_node> elements(const pugi::xml_document &doc);
// An element without child elements whose local name begins with "XML_".
bool isXmlLeaf(const pugi::xml_node &element);
// The inner texts of the "XML_" leaves among `all`, joined with nothing between them; none when there are none.
std::optional<QString> joinedXmlLeaves(const std::vector<pugi::xml_node> &all);


} // namespace EscapedXml
