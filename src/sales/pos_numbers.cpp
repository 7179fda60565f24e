#include "pos_numbers.h"

#include "pos_number_rules.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <cstdio>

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

double _parseMoney(const QString &text)
{
    // Normalised on the stack: amounts are read for every line of a ticket.
    QVarLengthArray<QChar, 64> s;
    bool hasPoint = false;
    bool hasComma = false;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        hasPoint = hasPoint || c == QLatin1Char('.');
        hasComma = hasComma || c == QLatin1Char(',');
        s.append(c);
    }
    if (s.isEmpty())
        return 0.0;
    if (hasPoint && hasComma) {
        qsizetype kept = 0;
        for (const QChar c : s)
            if (c != QLatin1Char('.'))
                s[kept++] = c == QLatin1Char(',') ? QLatin1Char('.') : c;
        s.resize(kept);
    } else if (hasComma) {
        for (QChar &c : s)
            if (c == QLatin1Char(','))
                c = QLatin1Char('.');
    }
    return readDecimalView(QStringView(s.constData(), s.size())).value_or(0.0);
}

namespace {

// value * 10^decimals rounded to a whole number, an exact half away from zero. The product is rounded once by
// the multiplication; fma gives its exact remainder, which decides the cases where the rounded product lands on
// a half.
double scaledRound(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    const double product = value * factor;
    const double rounded = std::round(product);
    if (std::fabs(product - std::trunc(product)) != 0.5)
        return rounded;
    const double remainder = std::fma(value, factor, -product);
    if (remainder > 0)
        return std::floor(product) + 1;
    if (remainder < 0)
        return std::floor(product);
    return rounded;
}

} // namespace

QString formatFixed(double value, int decimals)
{
    const double units = std::isfinite(value) ? scaledRound(value, decimals) : 0.0;
    if (units == 0 || !std::isfinite(units))
        return decimals > 0 ? QStringLiteral("0,") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    // Whole numbers up to 2^53 are exact in a double and in 64 bits; larger ones are written by the C library.
    constexpr double exactLimit = 9007199254740992.0;
    QString digits;
    if (std::fabs(units) < exactLimit) {
        digits = QString::number(qint64(std::fabs(units)));
    } else {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(units));
        digits = QString::fromLatin1(buffer);
    }
    if (decimals > 0) {
        if (digits.size() <= decimals)
            digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
        digits.insert(digits.size() - decimals, QLatin1Char(','));
    }
    return units < 0 ? QLatin1Char('-') + digits : digits;
}

QString _formatMoney(double value)
{
    return formatFixed(value, 2);
}

} // namespace PosNumbers
