/*
 * Turns the level text into a number and both flag texts into booleans, then applies one rule per
 * terminal kind; a level that is not a number matches no level test.
 */
#include "pos_access_policy.h"

#include <optional>

namespace {
std::optional<int> level(const QString &nivel)
{
    bool ok = false;
    const int value = nivel.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace

bool PosAccessPolicy::enabled(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == u"1" || v == u"true" || v == u"sim" || v == u"yes" || v == u"s";
}

bool PosAccessPolicy::allows(PosTerminal terminal, const QString &nivel, const QString &posFlag,
                             const QString &vendedor)
{
    const auto n = level(nivel);
    const bool pos = enabled(posFlag);
    const bool seller = enabled(vendedor);
    switch (terminal) {
    case PosTerminal::stock:
        return !seller && !pos && n && (*n == 0 || *n == 1 || *n == 2);
    case PosTerminal::vendedor:
        // Level 2 with vendedor "sim" passes, level 2 without it does not.
        return !pos && n && (*n == 0 || *n == 1 || (*n == 2 && seller));
    default:
        // Here the pos flag is enough whatever the level, while above it refuses.
        return (n && (*n == 0 || *n == 1)) || pos;
    }
}
