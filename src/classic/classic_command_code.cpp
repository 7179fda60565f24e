/*
 * Trims first, then tests size and characters, so " 007 " gives "007", while "1234567", "12a" and
 * digits of other scripts give none.
 */
#include "classic_command_code.h"

#include <algorithm>

namespace {
constexpr qsizetype maxCommandDigits = 6;
}

std::optional<QString> classicCommandCode(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || code.size() > maxCommandDigits)
        return std::nullopt;
    const bool digits = std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        return std::nullopt;
    return code;
}
