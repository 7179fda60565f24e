/*
 * Keeps ASCII digits and letters, lowering capitals by their fixed distance; a name without either
 * gives an empty string.
 */
#include "field_names.h"

QString normalizeFieldName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z'))
            out.append(c);
        else if (u >= u'A' && u <= u'Z')
            out.append(QChar(u + (u'a' - u'A')));
    }
    return out;
}
