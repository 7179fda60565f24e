#pragma once

#include <QString>

#include <optional>

// The plain decimal reading of numbers that are not amounts of the server's texts (a product's stock, a typed
// discount once its comma is a point). Amounts and quantities are read and written by Money and Quantity.
namespace PosNumbers {

// A plain decimal number in C notation: optional sign, digits with an optional "." (at least one digit), optional
// exponent. Nothing else is accepted ("inf", "nan", hexadecimal, blanks); a value beyond
// PosNumberRules::largestAmount ("1e308") gives nothing as well.
std::optional<double> readDecimal(const QString &text);

} // namespace PosNumbers
