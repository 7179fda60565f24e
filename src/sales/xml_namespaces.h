#pragma once

#include <QString>

#include <optional>
#include <pugixml.hpp>

// Namespace-aware reading on top of pugixml, which keeps prefixes as part of the names. A prefix is resolved by
// the xmlns declarations in scope: on the element itself and then on its ancestors, the nearest one winning.
// For replies of outside services whose namespaces are declared and must be checked.
namespace XmlNamespaces {

inline constexpr char xmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

// The namespace URI of an element's name; "" when the name is in no namespace (no prefix and no default
// namespace in scope, or a default namespace undeclared with xmlns=""). None when its prefix is not declared.
std::optional<QString> namespaceOf(const pugi::xml_node &element);
// The part of the name after the prefix.
QString localName(const pugi::xml_node &element);
// Whether the element's expanded name is {ns}local.
bool is(const pugi::xml_node &element, const QString &ns, const QString &local);
// The first child element with the expanded name {ns}local, or a null node.
pugi::xml_node child(const pugi::xml_node &parent, const QString &ns, const QString &local);
// The value of the attribute {ns}local on the element (a prefixed attribute, resolved in the element's scope;
// attributes without a prefix are in no namespace), or none.
std::optional<QString> attribute(const pugi::xml_node &element, const QString &ns, const QString &local);

} // namespace XmlNamespaces
