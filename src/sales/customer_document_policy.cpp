#include "customer_document_policy.h"

#include "pos_document_rules.h"
#include "pos_number_rules.h"

#include <QSet>

// The tax-id rules are the gateway's, whose close jobs refuse a document that may not be issued; the policy gives
// them the names the sale screens use and adds the customer-record rules.

namespace {

constexpr qint64 finalConsumerEntity = 99999990;

QString code(const QString &text)
{
    return text.trimmed().toUpper();
}

} // namespace

bool CustomerDocumentPolicy::requiresCustomer(const QString &documentType)
{
    static const QSet<QString> types = {"RC", "TC", "DB", "NC"};
    return types.contains(code(documentType));
}

bool CustomerDocumentPolicy::requiresTaxId(const QString &documentType)
{
    return PosDocumentRules::requiresTaxId(documentType);
}

bool CustomerDocumentPolicy::hasTaxId(const QString &taxId)
{
    return PosDocumentRules::hasTaxId(taxId);
}

bool CustomerDocumentPolicy::canIssue(const QString &documentType, const QString &taxId)
{
    return PosDocumentRules::canIssue(documentType, taxId);
}

bool CustomerDocumentPolicy::hasCustomer(const std::optional<QString> &entityCode)
{
    const qint64 number = PosNumberRules::readWholeNumber(entityCode.value_or(QString()).trimmed()).value_or(0);
    return number >= 1 && number != finalConsumerEntity;
}

QString CustomerDocumentPolicy::ticketEntity(const QString &entityCode)
{
    return PosDocumentRules::ticketEntity(entityCode);
}
