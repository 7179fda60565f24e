#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

// Reading of server XML. Documents are parsed without namespace processing (server payloads carry prefixes
// that are never declared); names are compared by their local part, after the last ":".
namespace XmlTree {

// The deepest nesting of elements read, far above any real reply (about ten levels). The readers walk the tree
// by recursion; a deeper document is not well-formed for them, so no hostile reply can exhaust the stack.
constexpr int maxDepth = 256;
// Whether some element below `root` lies more than maxDepth levels down. Walks without recursion.
bool tooDeep(const pugi::xml_node &root);

// The parsed document, or null when the text is not well-formed XML or too deep.
std::unique_ptr<pugi::xml_document> parse(const QString &text);
// The parsed document; raises FormatException with the parser's description when the text is not well-formed,
// and "Resposta XML demasiado profunda" when it is too deep.
std::unique_ptr<pugi::xml_document> parseOrThrow(const QString &text);

QString name(const pugi::xml_node &node);      // the full element name as written ("soap:Body")
QString localName(const pugi::xml_node &node); // the part after the last ":" ("Body")
inline bool isElement(const pugi::xml_node &node) { return node.type() == pugi::node_element; }
bool hasLocalName(const pugi::xml_node &node, const QString &local);

// The concatenated text and CDATA content of the element and all its descendants.
QString innerText(const pugi::xml_node &node);
// The same as UTF-8, added to `out`.
void appendInnerUtf8(const pugi::xml_node &node, QByteArray &out);
// Whether the element has element children.
bool hasElementChildren(const pugi::xml_node &node);

// The first child / first descendant (depth first, document order) element with that local name.
pugi::xml_node firstChild(const pugi::xml_node &node, const QString &local);
pugi::xml_node firstDescendant(const pugi::xml_node &node, const QString &local);
// Every descendant element with that local name, in document order.
std::vector<pugi::xml_node> descendants(const pugi::xml_node &node, const QString &local);
// The element and every element below it, in document order.
std::vector<pugi::xml_node> elementsInOrder(const pugi::xml_node &node);
// Every element child, in document order.
std::vector<pugi::xml_node> childElements(const pugi::xml_node &node);
// The value of the attribute whose local name matches, or none.
std::optional<QString> attribute(const pugi::xml_node &node, const QString &local);

} // namespace XmlTree
