#pragma once

#include <QString>

#include <optional>

// The number rules every amount and quantity passes through between the server's text and the screen.
namespace PosNumbers {

// A plain decimal number in C notation: optional sign, digits with an optional "." (at least one digit), optional
// exponent. Nothing else is accepted ("inf", "nan", hexadecimal, blanks); a value beyond
// PosNumberRules::largestAmount ("1e308") gives nothing as well.
std::optional<double> readDecimal(const QString &text);

// The money parser: blanks removed, thousands points dropped when a decimal comma is present, 0 for anything
// that does not read.
double _parseMoney(const QString &text);

// Two decimals, an exact half away from zero, decimal comma, no thousands separator, never "-0,00".
QString _formatMoney(double value);

// The value rounded to `decimals` places (an exact half away from zero) and written with a decimal comma.
// Zero is never written with a sign. Values that are not finite, or too large to scale, are written as zero.
QString formatFixed(double value, int decimals);

} // namespace PosNumbers
