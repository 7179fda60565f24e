/*
 * Decides which documents need a customer tax id, which must name an original receipt, and how an
 * entity code is written. The functions hold no state. Document types, origin types and tax ids
 * pass through one trim and upper-case step before they are compared, so " ft" and "FT" get the
 * same answer.
 */
#include "pos_document_rules.h"

#include "pos_error.h"
#include "pos_job_records.h"

#include <QStringList>

namespace PosDocumentRules {

namespace {
QString code(const QString &text)
{
    return text.trimmed().toUpper();
}
} // namespace

bool isCreditNote(const QString &documentType)
{
    const QString type = code(documentType);
    return type == u"NC" || type == u"DB";
}

void requireCreditNoteReference(const PosCloseRequest &close)
{
    if (!isCreditNote(close.documentType))
        return;
    const QString origin = code(close.originType);
    // Series, number and reason are only tested for being blank; what they name is not looked up.
    if ((origin != u"VB" && origin != u"RC") || close.originSeries.trimmed().isEmpty()
        || close.originNumber.trimmed().isEmpty() || close.reason.trimmed().isEmpty())
        throw FormatException(QStringLiteral("CREDIT_NOTE_REFERENCE_REQUIRED"));
}

bool requiresTaxId(const QString &documentType)
{
    static const QStringList types{QStringLiteral("FAC"), QStringLiteral("FT"),     QStringLiteral("FR"),
                                   QStringLiteral("RC"),  QStringLiteral("TC"),     QStringLiteral("FACREC"),
                                   QStringLiteral("NC"),  QStringLiteral("DB"),     QStringLiteral("ND")};
    return types.contains(code(documentType));
}

bool hasTaxId(const QString &taxId)
{
    // Entries must be upper case without separators, since the text is compared in that form: "pt
    // 999.999.990" becomes "PT999999990" and is refused.
    static const QStringList placeholders{QStringLiteral("999999990"),   QStringLiteral("999999999"),
                                          QStringLiteral("99999990"),    QStringLiteral("PT999999990"),
                                          QStringLiteral("PT999999999"), QStringLiteral("11111111111")};
    QString compact;
    for (const QChar c : code(taxId))
        if (!c.isSpace() && c != u'.' && c != u'-' && c != u'/')
            compact.append(c);
    return !compact.isEmpty() && !placeholders.contains(compact);
}

bool canIssue(const QString &documentType, const QString &taxId)
{
    // A type outside the list passes with any tax id, even an empty one.
    return !requiresTaxId(documentType) || hasTaxId(taxId);
}

QString ticketEntity(const QString &entityCode)
{
    const QString trimmed = entityCode.trimmed();
    return trimmed == u"-1" ? QStringLiteral("0") : trimmed;
}

} // namespace PosDocumentRules
