#include "pos_document_reference.h"

std::optional<QString> PosDocumentReference::normalizeInternalId(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    qsizetype firstSignificant = 0;
    while (firstSignificant < trimmed.size() && trimmed[firstSignificant] == QLatin1Char('0'))
        ++firstSignificant;
    if (firstSignificant == trimmed.size())
        return std::nullopt; // zero
    return trimmed.mid(firstSignificant);
}

std::optional<QString> PosDocumentReference::resolveInternalId(const std::optional<QString> &fallbackId,
                                                               const std::optional<QString> &preferredId)
{
    if (auto preferred = normalizeInternalId(preferredId))
        return preferred;
    return normalizeInternalId(fallbackId);
}
