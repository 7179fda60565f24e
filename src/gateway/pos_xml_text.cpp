#include "pos_xml_text.h"

namespace PosXmlText {

namespace {
bool isEscapedControl(char16_t c)
{
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F)
           || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F);
}

QString escape(const QString &text, bool quote)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>' && i >= 2 && text.at(i - 1) == u']' && text.at(i - 2) == u']')
            out += QStringLiteral("&gt;");
        else if (quote && c == u'"')
            out += QStringLiteral("&quot;");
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
    return escape(text, false);
}

QString escapeAttribute(const QString &text)
{
    return escape(text, true);
}

} // namespace PosXmlText
