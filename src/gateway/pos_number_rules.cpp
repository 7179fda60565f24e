/*
 * Checks number texts by their characters and keeps table numbers and ids as strings, so a long id
 * cannot overflow. A bad table number throws, while a bad id or whole number gives none.
 */
#include "pos_number_rules.h"

#include "pos_error.h"

#include <cmath>

namespace PosNumberRules {

namespace {
// True for an empty text, so each caller rejects that first.
bool allAsciiDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString withoutLeadingZeros(const QString &digits)
{
    qsizetype first = 0;
    // Stops before the last digit, so "000" gives "0", which normalizeInternalId relies on to
    // refuse zero.
    while (first < digits.size() - 1 && digits.at(first) == u'0')
        ++first;
    return digits.mid(first);
}
} // namespace

QString normalizeTable(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The length counts leading zeros: "0000007" is refused.
    if (trimmed.isEmpty() || trimmed.size() > 6 || !allAsciiDigits(trimmed))
        throw FormatException(QStringLiteral("Mesa/comanda deve ter até 6 dígitos numéricos."));
    return withoutLeadingZeros(trimmed);
}

std::optional<QString> normalizeInternalId(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || !allAsciiDigits(trimmed))
        return std::nullopt;
    const QString digits = withoutLeadingZeros(trimmed);
    if (digits == u"0")
        return std::nullopt;
    return digits;
}

bool isReadableAmount(double value)
{
    return std::isfinite(value) && std::fabs(value) <= largestAmount;
}

std::optional<qint64> readWholeNumber(QStringView text)
{
    QStringView digits(text);
    // Drops one sign only, so "+-5" fails the digit test.
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty() || !allAsciiDigits(digits))
        return std::nullopt;
    if (digits.size() <= 18) { // cannot overflow: read here, as every ticket line's numbers are
        qint64 value = 0;
        for (const QChar c : digits)
            value = value * 10 + (c.unicode() - u'0');
        return text.startsWith(u'-') ? -value : value;
    }
    bool ok = false;
    // From 19 digits on the value may not fit, so Qt checks the range, sign included.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace PosNumberRules
