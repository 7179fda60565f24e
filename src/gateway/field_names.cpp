#include "field_names.h"

#include <algorithm>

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

namespace {

// Whether normalizeFieldName(name) is `loose`, without making it: the name's ASCII letters and digits, in lower case,
// against the loose form's characters.
bool looselyNamed(QStringView name, QStringView loose)
{
    qsizetype at = 0;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        else if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z')))
            continue;
        if (at == loose.size() || loose[at].unicode() != u)
            return false;
        ++at;
    }
    return at == loose.size();
}

} // namespace

FieldNameSet::FieldNameSet(const QStringList &names, FieldPick::Match match)
    : _match(match)
{
    _names.reserve(names.size());
    for (const QString &name : names)
        _names.append(match == FieldPick::Match::Loose ? normalizeFieldName(name) : name);
}

bool FieldNameSet::matches(qsizetype i, const QString &fieldName) const
{
    switch (_match) {
    case FieldPick::Match::Exact:
        return fieldName == _names.at(i);
    case FieldPick::Match::IgnoringCase:
        return fieldName.compare(_names.at(i), Qt::CaseInsensitive) == 0;
    case FieldPick::Match::Loose:
        return looselyNamed(fieldName, _names.at(i));
    }
    return false;
}

bool FieldNameSet::matchesAny(const QString &fieldName) const
{
    if (_match == FieldPick::Match::Loose)
        return std::any_of(_names.begin(), _names.end(),
                           [&fieldName](const QString &loose) { return looselyNamed(fieldName, loose); });
    return _names.contains(fieldName, _match == FieldPick::Match::Exact ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

std::optional<QString> findAlias(const PosReplyFields &table, const QStringList &aliases)
{
    if (QString exact = firstField(table, aliases); !exact.isEmpty())
        return exact;
    const auto loose = findField(table, aliases,
                                 {.order = FieldPick::Order::Row, .match = FieldPick::Match::Loose, .skipBlank = false});
    if (loose)
        return loose->trimmed();
    return std::nullopt;
}
