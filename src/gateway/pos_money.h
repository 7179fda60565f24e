#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>
#include <optional>

// Amounts and quantities as exact decimals, read once from the server's text and written once for the screen,
// the server or the printer.
//
// Both types hold a whole number of millionths (an amount of the server reads within PosNumberRules::largestAmount,
// so the millionths of the largest one fit 64 bits). Arithmetic is exact; a product or a share is rounded to the
// millionth, an exact half away from zero, and every text rounds an exact half away from zero too. A result
// beyond the 64 bits saturates rather than wraps.
namespace PosDecimal {

constexpr int decimals = 6;
constexpr qint64 one = 1'000'000;

// The money reading of a text: blanks removed (every space character, inside as well), thousands points dropped
// when a decimal comma is present, the comma the decimal point; then a plain decimal (optional sign, digits with
// an optional point and at least one digit, optional exponent). A blank text is 0; anything else that does not
// read, or lies beyond PosNumberRules::largestAmount, is none. Digits past the millionth round half away from zero.
std::optional<qint64> readMillionths(QStringView text);

// The plain reading: blanks removed and every comma the decimal point, no thousands separator dropped. A blank or
// unreadable text is none.
std::optional<qint64> readPlainMillionths(QStringView text);

// The millionths rounded to `places` decimals (0 to 6), an exact half away from zero, written with `point` as the
// decimal separator, no thousands separator, never a signed zero.
QString writeMillionths(qint64 millionths, int places, QChar point);

} // namespace PosDecimal

class Quantity;

// A money amount (a price, a line total, a tax, a payment).
class Money
{
public:
    constexpr Money() = default;

    static constexpr Money fromMillionths(qint64 millionths) { return Money(millionths); }
    static constexpr Money fromCents(qint64 cents) { return Money(cents * (PosDecimal::one / 100)); }
    static constexpr Money whole(qint64 units) { return Money(units * PosDecimal::one); }
    // A value computed elsewhere as a floating-point number, to the nearest millionth; not finite is 0.
    static Money fromDouble(double value);

    // The money reading (see PosDecimal::readMillionths): 0 for a text that does not read.
    static Money parse(QStringView text);
    // The same reading without its fallback: 0 for a blank text, none for one that does not read.
    static std::optional<Money> read(QStringView text);
    // None for a blank text (the amount was not given), else the money reading with its fallback.
    static std::optional<Money> given(QStringView text);
    // The plain reading (see PosDecimal::readPlainMillionths): 0 for a blank or unreadable text.
    static Money parsePlain(QStringView text);

    constexpr qint64 millionths() const { return _millionths; }
    // Rounded to whole cents, an exact half away from zero.
    qint64 cents() const;
    double toDouble() const { return double(_millionths) / double(PosDecimal::one); }

    // Two decimals and a decimal comma, as the operator reads it and the documents print it ("1234,50", "-3,00").
    QString text() const { return PosDecimal::writeMillionths(_millionths, 2, u','); }
    // Two decimals and a decimal point, as the server is sent it ("1234.50").
    QString serverText() const { return PosDecimal::writeMillionths(_millionths, 2, u'.'); }
    // `places` decimals (0 to 6) and a decimal comma.
    QString fixed(int places) const { return PosDecimal::writeMillionths(_millionths, places, u','); }

    constexpr bool isZero() const { return _millionths == 0; }
    constexpr bool isPositive() const { return _millionths > 0; }

    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    // The amount for `quantity` units at this price.
    Money operator*(Quantity quantity) const;
    // This amount's share for `part` of `whole`; the whole amount when `whole` is not above 0.
    Money share(Quantity part, Quantity whole) const;

    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 millionths) : _millionths(millionths) {}
    qint64 _millionths = 0;
};

// A quantity of an article or a line.
class Quantity
{
public:
    constexpr Quantity() = default;

    static constexpr Quantity fromMillionths(qint64 millionths) { return Quantity(millionths); }
    static constexpr Quantity whole(qint64 units) { return Quantity(units * PosDecimal::one); }
    // A value computed elsewhere as a floating-point number, to the nearest millionth; not finite is 0.
    static Quantity fromDouble(double value);

    // The money reading of the server's quantity text: 0 for a text that does not read.
    static Quantity parse(QStringView text);
    static std::optional<Quantity> read(QStringView text);

    constexpr qint64 millionths() const { return _millionths; }
    double toDouble() const { return double(_millionths) / double(PosDecimal::one); }

    // The quantity of a display line: a whole number in plain digits ("3", "-2"), else three decimals ("2,500").
    QString displayText() const;
    // The quantity of a partial-close line: three decimals without their trailing zeros ("2", "2,5", "0,125").
    QString partialText() const;
    // `places` decimals (0 to 6) and a decimal comma.
    QString fixed(int places) const { return PosDecimal::writeMillionths(_millionths, places, u','); }

    constexpr bool isZero() const { return _millionths == 0; }
    constexpr bool isPositive() const { return _millionths > 0; }

    Quantity operator+(Quantity other) const;
    Quantity operator-(Quantity other) const;
    Quantity &operator+=(Quantity other) { return *this = *this + other; }
    Quantity &operator-=(Quantity other) { return *this = *this - other; }

    constexpr auto operator<=>(const Quantity &) const = default;

private:
    constexpr explicit Quantity(qint64 millionths) : _millionths(millionths) {}
    qint64 _millionths = 0;
};
