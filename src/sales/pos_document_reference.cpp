#include "pos_document_reference.h"

#include "pos_number_rules.h"

// The rule lives with the gateway, whose e-mail job needs it too; this is its name for the sales services.
std::optional<QString> PosDocumentReference::normalizeInternalId(const std::optional<QString> &text)
{
    return PosNumberRules::normalizeInternalId(text);
}

std::optional<QString> PosDocumentReference::resolveInternalId(const std::optional<QString> &fallbackId,
                                                               const std::optional<QString> &preferredId)
{
    if (auto preferred = normalizeInternalId(preferredId))
        return preferred;
    return normalizeInternalId(fallbackId);
}
