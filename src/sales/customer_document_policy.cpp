#include "customer_document_policy.h"

#include "pos_numbers.h"

#include <QSet>

namespace {

constexpr qint64 finalConsumerEntity = 99999990;

const QSet<QString> &customerRecordTypes()
{
    static const QSet<QString> types = {"RC", "TC", "DB", "NC"};
    return types;
}

const QSet<QString> &taxIdTypes()
{
    static const QSet<QString> types = {"FAC", "FT", "FR", "RC", "TC", "FACREC", "NC", "DB", "ND"};
    return types;
}

const QSet<QString> &placeholderTaxIds()
{
    static const QSet<QString> ids = {"999999990",   "999999999",   "99999990",
                                      "PT999999990", "PT999999999", "11111111111"};
    return ids;
}

QString code(const QString &text)
{
    return text.trimmed().toUpper();
}

} // namespace

bool CustomerDocumentPolicy::requiresCustomer(const QString &documentType)
{
    return customerRecordTypes().contains(code(documentType));
}

bool CustomerDocumentPolicy::requiresTaxId(const QString &documentType)
{
    return taxIdTypes().contains(code(documentType));
}

bool CustomerDocumentPolicy::hasTaxId(const QString &taxId)
{
    QString compact;
    for (const QChar c : code(taxId))
        if (!c.isSpace() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('/'))
            compact.append(c);
    return !compact.isEmpty() && !placeholderTaxIds().contains(compact);
}

bool CustomerDocumentPolicy::canIssue(const QString &documentType, const QString &taxId)
{
    return requiresTaxId(documentType) ? hasTaxId(taxId) : true;
}

bool CustomerDocumentPolicy::hasCustomer(const std::optional<QString> &entityCode)
{
    const qint64 number = PosNumbers::readWholeNumber(entityCode.value_or(QString()).trimmed()).value_or(0);
    return number >= 1 && number != finalConsumerEntity;
}

QString CustomerDocumentPolicy::ticketEntity(const QString &entityCode)
{
    const QString trimmed = entityCode.trimmed();
    return trimmed == QLatin1String("-1") ? QStringLiteral("0") : trimmed;
}
