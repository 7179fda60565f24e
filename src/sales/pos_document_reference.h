#pragma once

#include <QString>

#include <optional>

// The canonical internal id of an issued document, as the e-mail jobs and the document builder need it.
class PosDocumentReference
{
public:
    // The trimmed text when it is made only of the digits 0-9 and is greater than zero, written without leading
    // zeros (any length); otherwise nothing.
    static std::optional<QString> normalizeInternalId(const std::optional<QString> &text);
    // The preferred id when it is a valid id, else the fallback id, each normalised.
    static std::optional<QString> resolveInternalId(const std::optional<QString> &fallbackId,
                                                    const std::optional<QString> &preferredId);
};
