#include "pos_numbers.h"

#include "pos_number_rules.h"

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
bool isPlainDecimal(const QString &text)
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

} // namespace

std::optional<double> readDecimal(const QString &text)
{
    if (!isPlainDecimal(text))
        return std::nullopt;
    // The text is plain ASCII now: read it without Qt's locale-aware conversion.
    const QByteArray ascii = text.toLatin1();
    const char *begin = ascii.constData() + (ascii.startsWith('+') ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, ascii.constData() + ascii.size(), value);
    if (error == std::errc() && end == ascii.constData() + ascii.size() && PosNumberRules::isReadableAmount(value))
        return value;
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok || !PosNumberRules::isReadableAmount(value))
        return std::nullopt;
    return value;
}

double _parseMoney(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            s.append(c);
    if (s.isEmpty())
        return 0;
    const bool hasPoint = s.contains(QLatin1Char('.'));
    const bool hasComma = s.contains(QLatin1Char(','));
    if (hasPoint && hasComma) {
        s.remove(QLatin1Char('.'));
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (hasComma) {
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return readDecimal(s).value_or(0.0);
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

QString _formatQtd(double value)
{
    constexpr double wholeTolerance = 0.0000001;
    if (std::isfinite(value)) {
        const double nearest = std::round(value);
        if (std::fabs(value - nearest) <= wholeTolerance)
            return formatFixed(nearest, 0);
    }
    return formatFixed(value, 3);
}

QString _formatQuantity(double value)
{
    QString text = formatFixed(value, 3);
    while (text.endsWith(QLatin1Char('0')) && text.contains(QLatin1Char(',')))
        text.chop(1);
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

} // namespace PosNumbers
