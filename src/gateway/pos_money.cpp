/*
 * Reads, writes and calculates money and quantities as whole millionths in 64 bits, so decimal
 * amounts stay exact where a double would drift. Text goes first through a quick reading of the
 * common shape and, failing that, through a general one that also takes blanks, thousands points
 * and exponents. Arithmetic widens to 128 bits, rounds halves away from zero and clips to the
 * 64-bit range. Readers return none for unreadable text; the parse methods turn that into zero.
 */
#include "pos_money.h"

#include "pos_number_rules.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PosDecimal {

namespace {

using Wide = __int128;

constexpr qint64 largest = qint64(PosNumberRules::largestAmount) * one; // 10^18
constexpr qint64 top = std::numeric_limits<qint64>::max();
constexpr qint64 bottom = std::numeric_limits<qint64>::min();

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Clips instead of wrapping, since signed overflow is undefined in C++.
qint64 saturated(Wide value)
{
    if (value > Wide(top))
        return top;
    if (value < Wide(bottom))
        return bottom;
    return qint64(value);
}

// n / d rounded to the nearest whole number, an exact half away from zero; d is not 0.
Wide roundedQuotient(Wide n, Wide d)
{
    // The sign moves to n, so that only n decides the direction of rounding.
    if (d < 0)
        n = -n, d = -d;
    const Wide q = n / d;
    const Wide r = n % d;
    const Wide twice = r < 0 ? -2 * r : 2 * r;
    // The sign comes from n because q may be 0: for -7 / 10, q is 0 and twice is 14, which gives
    // -1.
    if (twice >= d)
        return n < 0 ? q - 1 : q + 1;
    return q;
}

using Ascii = QVarLengthArray<char, 64>;

// A plain decimal in ASCII (optional sign, digits with an optional "." and at least one digit, optional exponent
// with its own optional sign and at least one digit) in millionths; none for any other text or one beyond the
// largest amount.
std::optional<qint64> plainMillionths(const Ascii &s)
{
    qsizetype at = 0;
    const qsizetype size = s.size();
    bool negative = false;
    if (at < size && (s[at] == '+' || s[at] == '-'))
        negative = s[at++] == '-';
    Ascii digits; // the mantissa's digits without the point and without leading zeros
    qsizetype fraction = 0;
    qsizetype mantissa = 0;
    // Leading zeros are left out of digits but counted in mantissa, so "0" is a number while "."
    // is not.
    for (; at < size && isDigit(s[at]); ++at, ++mantissa)
        if (!digits.isEmpty() || s[at] != '0')
            digits.append(s[at]);
    if (at < size && s[at] == '.') {
        // fraction counts skipped zeros too, as they move the point: "0.05" keeps the digit 5 with
        // fraction 2, so shift is 4 and the result 50000.
        for (++at; at < size && isDigit(s[at]); ++at, ++mantissa, ++fraction)
            if (!digits.isEmpty() || s[at] != '0')
                digits.append(s[at]);
    }
    if (mantissa == 0)
        return std::nullopt;
    qint64 exponent = 0;
    if (at < size && (s[at] == 'e' || s[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < size && (s[at] == '+' || s[at] == '-'))
            negativeExponent = s[at++] == '-';
        qsizetype exponentDigits = 0;
        // The cap keeps a long exponent from overflowing.
        for (; at < size && isDigit(s[at]); ++at, ++exponentDigits)
            exponent = std::min<qint64>(exponent * 10 + (s[at] - '0'), 1'000'000);
        if (exponentDigits == 0)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (at != size)
        return std::nullopt;
    if (digits.isEmpty())
        return 0;

    // value = digits * 10^shift millionths
    const qint64 shift = exponent - fraction + decimals;
    const qint64 count = digits.size();
    Wide whole = 0;
    bool roundUp = false;
    bool droppedSomething = false;
    const qint64 kept = shift >= 0 ? count : count + shift;
    // This also bounds the two loops below, so whole cannot overflow its 128 bits.
    if (kept + std::max<qint64>(shift, 0) > 19)
        return std::nullopt; // 20 digits of millionths are beyond the largest amount
    for (qint64 i = 0; i < std::max<qint64>(kept, 0); ++i)
        whole = whole * 10 + (digits[i] - '0');
    for (qint64 i = 0; i < shift; ++i)
        whole *= 10;
    // "1.2345678" has shift -1, so 7 of its 8 digits are kept; the dropped 8 rounds 1234567 up to
    // 1234568. With kept below 0 the value is under a tenth of a millionth and becomes 0.
    if (kept < count) {
        const qint64 firstDropped = std::max<qint64>(kept, 0);
        if (kept >= 0)
            roundUp = digits[firstDropped] >= '5';
        for (qint64 i = firstDropped; i < count; ++i)
            droppedSomething = droppedSomething || digits[i] != '0';
    }
    // Tested before rounding: a whole below largest can at most reach it by rounding up, and at
    // largest any dropped non-zero digit is already too much.
    if (whole > largest || (whole == largest && droppedSomething))
        return std::nullopt;
    if (roundUp)
        ++whole;
    return qint64(negative ? -whole : whole);
}

// The shape the server writes nearly every amount in ("12", "-3,25", "1234.50"): an optional sign, at most twelve
// digits, and an optional decimal comma or point followed by at most six digits; nothing else, no blanks. Such a
// text reads exactly and within the largest amount, without the copy the general reading makes. None for a text of
// any other shape, which the general reading takes.
std::optional<qint64> plainShapeMillionths(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype at = 0;
    bool negative = false;
    if (at < size && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    const auto digitAt = [&text](qsizetype i) { return text[i].unicode() >= u'0' && text[i].unicode() <= u'9'; };
    qint64 units = 0;
    int unitDigits = 0;
    for (; at < size && digitAt(at); ++at) {
        // Giving up here is no refusal: readMillionths goes on to the general reading. Twelve
        // digits keep units * one within 64 bits.
        if (++unitDigits > 12)
            return std::nullopt;
        units = units * 10 + (text[at].unicode() - u'0');
    }
    qint64 fraction = 0;
    int fractionDigits = 0;
    if (at < size && (text[at] == u',' || text[at] == u'.')) {
        for (++at; at < size && digitAt(at); ++at) {
            if (++fractionDigits > decimals)
                return std::nullopt;
            fraction = fraction * 10 + (text[at].unicode() - u'0');
        }
    }
    if (at != size || unitDigits + fractionDigits == 0)
        return std::nullopt;
    // Pads to six places: "3,25" has fraction 25, which becomes 250000.
    for (int i = fractionDigits; i < decimals; ++i)
        fraction *= 10;
    const qint64 value = units * one + fraction;
    return negative ? -value : value;
}

} // namespace

std::optional<qint64> readMillionths(QStringView text)
{
    if (const std::optional<qint64> plain = plainShapeMillionths(text))
        return plain;
    Ascii s;
    bool hasPoint = false;
    bool hasComma = false;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7f)
            return std::nullopt;
        hasPoint = hasPoint || c == u'.';
        hasComma = hasComma || c == u',';
        s.append(char(c.unicode()));
    }
    // Blank text counts as zero here, whereas readPlainMillionths gives none for it.
    if (s.isEmpty())
        return 0;
    // With a comma present, points are thousands marks: "1.234,50" becomes "1234.50". Without one
    // the point is decimal, so "1.234" is just over one.
    if (hasComma) {
        qsizetype kept = 0;
        for (const char c : s)
            if (c != '.')
                s[kept++] = c == ',' ? '.' : c;
        s.resize(kept);
    }
    return plainMillionths(s);
}

std::optional<qint64> readPlainMillionths(QStringView text)
{
    Ascii s;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7f)
            return std::nullopt;
        // Points stay, so "1.234,50" becomes "1.234.50" and is refused by plainMillionths.
        s.append(c == u',' ? '.' : char(c.unicode()));
    }
    if (s.isEmpty())
        return std::nullopt;
    return plainMillionths(s);
}

QString writeMillionths(qint64 millionths, int places, QChar point)
{
    places = std::clamp(places, 0, decimals);
    // unit is the worth of the last place shown: 10000 for two places, so 12345678 rounds to 1235
    // units, "12.35" with a point.
    Wide unit = 1;
    for (int i = places; i < decimals; ++i)
        unit *= 10;
    const Wide units = roundedQuotient(millionths, unit);
    // Handled apart so that a small negative value loses its sign: -4000 at two places gives
    // "0.00".
    if (units == 0)
        return places > 0 ? QStringLiteral("0") + point + QString(places, u'0') : QStringLiteral("0");
    const Wide magnitude = units < 0 ? -units : units;
    QString digits = QString::number(quint64(magnitude));
    if (places > 0) {
        // Makes room for a digit before the point: 5 units at two places become "005", then
        // "0.05".
        if (digits.size() <= places)
            digits = QString(places + 1 - digits.size(), u'0') + digits;
        digits.insert(digits.size() - places, point);
    }
    return units < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace PosDecimal

namespace {

qint64 millionthsOfDouble(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Rounding removes binary noise, so 0.1 + 0.2 gives 300000. The limits below stay inside the
    // 64-bit range because converting a double beyond it is undefined.
    const double scaled = std::round(value * double(PosDecimal::one));
    if (scaled >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (scaled <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(scaled);
}

} // namespace

using PosDecimal::Wide;

Money Money::fromDouble(double value)
{
    return Money(millionthsOfDouble(value));
}

Money Money::parse(QStringView text)
{
    return Money(PosDecimal::readMillionths(text).value_or(0));
}

std::optional<Money> Money::read(QStringView text)
{
    if (const auto value = PosDecimal::readMillionths(text))
        return Money(*value);
    return std::nullopt;
}

std::optional<Money> Money::given(QStringView text)
{
    // Only blank text gives none; unreadable text gives zero. read does the reverse.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return parse(text);
}

Money Money::parsePlain(QStringView text)
{
    return Money(PosDecimal::readPlainMillionths(text).value_or(0));
}

qint64 Money::cents() const
{
    return qint64(PosDecimal::roundedQuotient(_millionths, PosDecimal::one / 100));
}

Money Money::operator+(Money other) const
{
    return Money(PosDecimal::saturated(Wide(_millionths) + other._millionths));
}

Money Money::operator-(Money other) const
{
    return Money(PosDecimal::saturated(Wide(_millionths) - other._millionths));
}

Money Money::operator-() const
{
    return Money(PosDecimal::saturated(-Wide(_millionths)));
}

Money Money::operator*(Quantity quantity) const
{
    // The product counts millionths of millionths, so one factor is divided out: 2.50 * 1.5 is
    // 3.75 * 10^12, then 3750000.
    const Wide product = Wide(_millionths) * quantity.millionths();
    return Money(PosDecimal::saturated(PosDecimal::roundedQuotient(product, PosDecimal::one)));
}

Money Money::share(Quantity part, Quantity whole) const
{
    // Without a positive whole there is nothing to divide by, and the full amount is returned.
    if (!whole.isPositive())
        return *this;
    // Multiplying first keeps precision. Each share is rounded by itself: a third of 10 is
    // 3.333333, and three of them make 9.999999.
    const Wide product = Wide(_millionths) * part.millionths();
    return Money(PosDecimal::saturated(PosDecimal::roundedQuotient(product, whole.millionths())));
}

Quantity Quantity::fromDouble(double value)
{
    return Quantity(millionthsOfDouble(value));
}

Quantity Quantity::parse(QStringView text)
{
    return Quantity(PosDecimal::readMillionths(text).value_or(0));
}

std::optional<Quantity> Quantity::read(QStringView text)
{
    if (const auto value = PosDecimal::readMillionths(text))
        return Quantity(*value);
    return std::nullopt;
}

QString Quantity::displayText() const
{
    // Tests the exact value, not the rounded text: 2.0004 is not whole and takes the three-place
    // form.
    if (_millionths % PosDecimal::one == 0)
        return fixed(0);
    return fixed(3);
}

QString Quantity::partialText() const
{
    QString text = fixed(3);
    // Zeros are cut only behind a comma, so "1,500" becomes "1,5" while a text such as "100" would
    // keep its zeros.
    if (text.contains(u',')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u','))
            text.chop(1);
    }
    return text;
}

Quantity Quantity::operator+(Quantity other) const
{
    return Quantity(PosDecimal::saturated(Wide(_millionths) + other._millionths));
}

Quantity Quantity::operator-(Quantity other) const
{
    return Quantity(PosDecimal::saturated(Wide(_millionths) - other._millionths));
}
