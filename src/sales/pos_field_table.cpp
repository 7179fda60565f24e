/*
 * Pairs an ordered entry list with a hash from exact name to list position, so look-ups need no
 * scan and entries keep their order.
 */
#include "pos_field_table.h"

PosFieldTable::PosFieldTable(std::initializer_list<Entry> entries)
{
    // A repeated name keeps its first place but takes the last text: A=1, B=2, A=3 gives A=3, B=2.
    for (const Entry &entry : entries)
        set(entry.first, entry.second);
}

std::optional<QString> PosFieldTable::find(const QString &name) const
{
    const auto it = _index.constFind(name);
    if (it == _index.constEnd())
        return std::nullopt;
    return _entries[*it].second;
}

void PosFieldTable::set(const QString &name, const QString &text)
{
    const auto it = _index.constFind(name);
    if (it != _index.constEnd()) {
        _entries[*it].second = text;
        return;
    }
    // The size before the append is the new entry's position, so this must run first.
    _index.insert(name, _entries.size());
    _entries.append({name, text});
}

QString normalizeFieldName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // A name with no ASCII letter or digit ends up empty.
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z'))
            out.append(c);
        else if (u >= u'A' && u <= u'Z')
            out.append(QChar(u + (u'a' - u'A')));
    }
    return out;
}
