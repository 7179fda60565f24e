/*
 * Matches the server's field names against the names a caller asks for. FieldNameSet prepares the
 * asked names once, so that a row's fields are then compared without building a string for each;
 * findAlias compares the names as written on both sides instead. The loose comparisons here all
 * keep the same characters, and a change to that rule must be made in every one of them or
 * look-ups will disagree.
 */
#include "field_names.h"

#include "loose_name.h"

#include <algorithm>

QString normalizeFieldName(const QString &name)
{
    // Written in place: the loose form is never longer than the name.
    QString out(name.size(), Qt::Uninitialized);
    char16_t *const start = reinterpret_cast<char16_t *>(out.data());
    char16_t *w = start;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z'))
            *w++ = u;
        else if (u >= u'A' && u <= u'Z')
            *w++ = char16_t(u + (u'a' - u'A'));
    }
    // The string was allocated at the name's full length and left uninitialised, so the unwritten
    // tail must go: "Vat_No" fills 5 of its 6 places.
    out.truncate(qsizetype(w - start));
    return out;
}

void looseNameInto(QStringView name, LooseName &out)
{
    out.clear();
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z'))
            out.append(u);
        else if (u >= u'A' && u <= u'Z')
            out.append(char16_t(u + (u'a' - u'A')));
    }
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
        // Against "vatno", "VAT-No" passes, while "VatNo2" stops here at the "2" with all 5
        // characters used.
        if (at == loose.size() || loose[at].unicode() != u)
            return false;
        ++at;
    }
    // A name that ran out early, such as "Vat" against "vatno", is no match.
    return at == loose.size();
}

// Whether two names are one name loosely (their normalizeFieldName forms are equal), without making either form.
bool looselySame(QStringView a, QStringView b)
{
    const auto kept = [](char16_t u) -> char16_t { // the character's loose form, 0 for one dropped
        if (u >= u'A' && u <= u'Z')
            return char16_t(u + (u'a' - u'A'));
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') ? u : 0;
    };
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        char16_t x = 0;
        char16_t y = 0;
        while (i < a.size() && !(x = kept(a[i].unicode())))
            ++i;
        while (j < b.size() && !(y = kept(b[j].unicode())))
            ++j;
        // Each cursor now stands on a kept character or at the end, so trailing dropped ones do
        // not count: "NIF." and "nif" both end here and are the same.
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (x != y)
            return false;
        ++i;
        ++j;
    }
}

} // namespace

FieldNameSet::FieldNameSet(const QStringList &names, FieldPick::Match match)
    : _match(match)
{
    _names.reserve(names.size());
    // looselyNamed takes its second argument already in loose form, so the conversion must happen
    // here.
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
    // A table holds each name once: the exact look-up is the table's own.
    for (const QString &alias : aliases)
        if (const std::optional<QString> text = table.find(alias))
            if (QString exact = text->trimmed(); !exact.isEmpty())
                return exact;
    // The table's order decides here, not the aliases'. With aliases NIF and VatNumber, and a
    // table holding a blank NIF and then vat_number "12", the first pass finds nothing and this
    // one gives "".
    for (const auto &[name, text] : table.entries())
        for (const QString &alias : aliases)
            if (looselySame(name, alias))
                return text.trimmed();
    return std::nullopt;
}
