/*
 * Reads and changes rows held as ordered lists of column and text pairs; merging uses the same
 * in-place write as setting a single column.
 */
#include "entity_row.h"

#include "field_names.h"

std::optional<QString> entityRowValue(const EntityRow &row, const QString &column)
{
    for (const auto &[key, text] : row)
        if (key == column)
            return text;
    return std::nullopt;
}

std::optional<QString> entityRowFirst(const EntityRow &row, const QStringList &columns)
{
    return findField(row, columns, {.skipBlank = false});
}

QString entityRowFirstFilled(const EntityRow &row, const QStringList &columns)
{
    return firstField(row, columns);
}

void entityRowSet(EntityRow &row, const QString &column, const QString &text)
{
    for (auto &[key, value] : row)
        if (key == column) {
            value = text;
            return;
        }
    row.append({column, text});
}

EntityRow entityRowMerged(EntityRow row, const EntityRow &over)
{
    // Nome=A merged with Nome=B and Email=x gives Nome=B in its old place, then Email=x at the
    // end.
    for (const auto &[key, text] : over)
        entityRowSet(row, key, text);
    return row;
}
