#include "entity_row.h"

std::optional<QString> entityRowValue(const EntityRow &row, const QString &column)
{
    for (const auto &[key, text] : row)
        if (key == column)
            return text;
    return std::nullopt;
}

std::optional<QString> entityRowFirst(const EntityRow &row, const QStringList &columns)
{
    for (const QString &column : columns)
        if (auto text = entityRowValue(row, column))
            return text;
    return std::nullopt;
}

QString entityRowFirstFilled(const EntityRow &row, const QStringList &columns)
{
    for (const QString &column : columns) {
        const QString text = entityRowValue(row, column).value_or(QString()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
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
    for (const auto &[key, text] : over)
        entityRowSet(row, key, text);
    return row;
}
