/*
 * Maps each entity colour to its stored text, Portuguese label and enumeration name through one
 * table, and reads stored text back into a colour. The lookups in both directions walk that table,
 * so a new colour needs a row there.
 */
#include "entity_records.h"

namespace {
struct ColorNames
{
    EntityColor color;
    const char *name;  // the enumeration's own name
    const char *value; // the stored text
    const char *label; // the Portuguese name
};

// Row order matters twice: entityColors returns the colours in it, and namesOf falls back to the
// row at index 1.
constexpr ColorNames colorNames[] = {
    {EntityColor::blue, "blue", "Blue", "Azul"},
    {EntityColor::green, "green", "Green", "Verde"},
    {EntityColor::yellow, "yellow", "Yellow", "Amarelo"},
    {EntityColor::red, "red", "Red", "Vermelho"},
    {EntityColor::black, "black", "Black", "Preto"},
};

const ColorNames &namesOf(EntityColor color)
{
    for (const auto &names : colorNames)
        if (names.color == color)
            return names;
    // Index 1 is green, the same fallback as in entityColorOrDefault, reached when the value has
    // no row.
    return colorNames[1];
}
} // namespace

QList<EntityColor> entityColors()
{
    QList<EntityColor> out;
    for (const auto &names : colorNames)
        out << names.color;
    return out;
}

QString entityColorValue(EntityColor color)
{
    return QString::fromLatin1(namesOf(color).value);
}

QString entityColorLabel(EntityColor color)
{
    return QString::fromUtf8(namesOf(color).label);
}

std::optional<EntityColor> entityColorFromValue(const QString &value)
{
    const QString trimmed = value.trimmed();
    for (const auto &names : colorNames)
        if (trimmed.compare(QLatin1String(names.value), Qt::CaseInsensitive) == 0)
            return names.color;
    return std::nullopt;
}

EntityColor entityColorOrDefault(const QString &value)
{
    return entityColorFromValue(value).value_or(EntityColor::green);
}

QString entityColorText(EntityColor color)
{
    return QStringLiteral("EntityColor.") + QLatin1String(namesOf(color).name);
}
