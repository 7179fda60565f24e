#pragma once

#include <QString>

// Standard XML text escaping, for the jobs that write every value as a text node: "&" as "&amp;", "<" as "&lt;",
// the sequence "]]>" as "]]&gt;" and the control characters U+0001-U+0008, U+000B, U+000C, U+000E-U+001F,
// U+007F-U+0084 and U+0086-U+009F as hexadecimal character references ("&#x1F;"). Quotes and a lone ">" are
// written as they are.
namespace PosXmlText {

QString escapeText(const QString &text);
// The same, with the double quote also written as "&quot;" (for an attribute between double quotes).
QString escapeAttribute(const QString &text);
// Every markup character written as its entity: "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" (the form of the
// point-of-sale jobs' values, PosService::_xml); control characters as in escapeText (a GS1 code's group
// separator as "&#x1D;", which raw no XML parser accepts).
QString escapeMarkup(const QString &text);

// How element() writes its value.
enum class Escaping {
    none,   // as it is: a checked number or a text the program wrote itself
    text,   // escapeText
    markup, // escapeMarkup
};

// <name>value</name>, the value written as `escaping` says. The one writer of a request's elements.
QString element(const QString &name, const QString &value, Escaping escaping = Escaping::text);

} // namespace PosXmlText
