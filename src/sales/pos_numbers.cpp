#include "pos_numbers.h"

#include "pos_number_rules.h"

#include <QVarLengthArray>

#include <charconv>

namespace PosNumbers {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the text is a plain decimal: optional sign, digits with an optional "." (at least one digit), optional
// exponent with its own optional sign and at least one digit.
bool isPlainDecimal(QStringView text)
{
    qsizetype at = 0;
    const qsizetype size = text.size();
    if (at < size && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')))
        ++at;
    qsizetype digits = 0;
    while (at < size && isDigit(text[at]))
        ++at, ++digits;
    if (at < size && text[at] == QLatin1Char('.')) {
        ++at;
        while (at < size && isDigit(text[at]))
            ++at, ++digits;
    }
    if (digits == 0)
        return false;
    if (at < size && (text[at] == QLatin1Char('e') || text[at] == QLatin1Char('E'))) {
        ++at;
        if (at < size && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')))
            ++at;
        qsizetype exponent = 0;
        while (at < size && isDigit(text[at]))
            ++at, ++exponent;
        if (exponent == 0)
            return false;
    }
    return at == size;
}

// readDecimal on a view, without a copy on the heap for the usual short amounts.
std::optional<double> readDecimalView(QStringView text)
{
    if (!isPlainDecimal(text))
        return std::nullopt;
    // The text is plain ASCII now: read it without Qt's locale-aware conversion.
    QVarLengthArray<char, 64> ascii(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        ascii[i] = char(text[i].unicode());
    const char *first = ascii.constData();
    const char *last = first + ascii.size();
    const char *begin = first + (ascii.size() > 0 && ascii[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, last, value);
    if (error == std::errc() && end == last && PosNumberRules::isReadableAmount(value))
        return value;
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok || !PosNumberRules::isReadableAmount(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readDecimal(const QString &text)
{
    return readDecimalView(text);
}

} // namespace PosNumbers
