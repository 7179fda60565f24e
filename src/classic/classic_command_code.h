#pragma once

#include <QString>
#include <optional>

// A command-card code as the operator types or scans it: the text trimmed when it is 1 to 6 digits 0 to 9
// (leading zeros kept), else none.
std::optional<QString> classicCommandCode(const QString &text);
