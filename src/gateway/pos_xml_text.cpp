/*
 * Writes text into XML, escaping it in one pass. The public escapers differ only in the form they
 * pass on, which decides how quotes and > are treated; element puts a value between tags after the
 * escaping asked for.
 */
#include "pos_xml_text.h"

namespace PosXmlText {

namespace {
// Tab, line feed, carriage return, NUL and 0x85 are left out, so they go through unchanged.
bool isEscapedControl(char16_t c)
{
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F)
           || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F);
}

enum Form { textNode, attribute, markup };

QString escape(const QString &text, Form form)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Outside markup a > is escaped only after "]]", since XML forbids "]]>" in character
        // data: the one in a]]>b is escaped, the one in a>b is not.
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>' && (form == markup || (i >= 2 && text.at(i - 1) == u']' && text.at(i - 2) == u']')))
            out += QStringLiteral("&gt;");
        else if (form != textNode && c == u'"')
            out += QStringLiteral("&quot;");
        else if (form == markup && c == u'\'')
            out += QStringLiteral("&apos;");
        else if (isEscapedControl(c))
            out += QStringLiteral("&#x") + QString::number(c, 16).toUpper() + u';';
        else
            out += QChar(c);
    }
    return out;
}
} // namespace

QString escapeText(const QString &text)
{
    return escape(text, textNode);
}

QString escapeAttribute(const QString &text)
{
    // Apostrophes stay as they are, so the value belongs between double quotes.
    return escape(text, attribute);
}

QString escapeMarkup(const QString &text)
{
    return escape(text, markup);
}

QString element(const QString &name, const QString &value, Escaping escaping)
{
    // The name is written unescaped, as is a value under Escaping::none, which must already be
    // well-formed.
    const QString written = escaping == Escaping::none   ? value
                            : escaping == Escaping::text ? escapeText(value)
                                                         : escapeMarkup(value);
    return u'<' + name + u'>' + written + QStringLiteral("</") + name + u'>';
}

} // namespace PosXmlText
