#pragma once

#include "app_config.h"

#include <QString>

// The user-rights rule of the login: which user levels and flags may open which terminal kind.
class PosAccessPolicy
{
public:
    // A flag is on when its text, trimmed and in lower case, is "1", "true", "sim", "yes" or "s".
    static bool enabled(const QString &value);
    static bool allows(PosTerminal terminal, const QString &nivel, const QString &posFlag, const QString &vendedor);
};
