#pragma once

#include <QString>
#include <QTextDocument>

// A tooltip reads a text that looks like markup as markup; a server's or an operator's text goes in escaped, so
// that it shows as written.
inline QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
