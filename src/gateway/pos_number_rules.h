#pragma once

#include <QString>

#include <optional>

// Number rules of the point-of-sale jobs that the gateway and the sales services share.
namespace PosNumberRules {

// A table or command-card number: trimmed, 1 to 6 ASCII digits, written without leading zeros ("007" gives "7").
// Any other text raises a FormatException "Mesa/comanda deve ter até 6 dígitos numéricos.".
QString normalizeTable(const QString &text);

// The internal id of an issued document: the trimmed text when it holds only the digits 0-9 and is greater than
// zero (any length), written without leading zeros; otherwise none.
std::optional<QString> normalizeInternalId(const std::optional<QString> &text);

// The largest magnitude an amount or quantity of the server reads as: a value up to it is exact to the thousandth
// in a double. Beyond it (or not finite) the value does not read.
constexpr double largestAmount = 1e12;
// Whether the value is finite and no larger than largestAmount either way.
bool isReadableAmount(double value);

// Whether the text is a whole number: an optional sign and the digits 0-9, fitting 64 bits.
std::optional<qint64> readWholeNumber(QStringView text);

} // namespace PosNumberRules
