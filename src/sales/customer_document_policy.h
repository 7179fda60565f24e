#pragma once

#include <QString>

#include <optional>

// What the Portuguese document types demand of the customer. Codes are compared trimmed and in upper case.
class CustomerDocumentPolicy
{
public:
    // Types that need a customer record on the server.
    static bool requiresCustomer(const QString &documentType);
    // Types that need the customer's tax id.
    static bool requiresTaxId(const QString &documentType);
    // Whether the text is a real tax id: blanks, ".", "-" and "/" removed, not empty and not a placeholder.
    static bool hasTaxId(const QString &taxId);
    // Whether a document of the type may be issued to a customer with this tax id.
    static bool canIssue(const QString &documentType, const QString &taxId);
    // Whether the entity code names a customer record (at least 1, and not the final consumer's 99999990).
    static bool hasCustomer(const std::optional<QString> &entityCode);
    // The ticket's entity code as the server jobs take it: trimmed, "-1" written as "0".
    static QString ticketEntity(const QString &entityCode);
};
