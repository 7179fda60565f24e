/*
 * Works on a finished invoice record: it breaks the company header into printable lines, strips a
 * delivery note of its amounts and works out the change due in cash. Nothing here alters an
 * existing record; forPrinting edits a copy of the fields and wraps it in a new one, rewriting the
 * QR payload on the way. Amounts are held as text, so the change is worked out by parsing them
 * back to whole cents.
 */
#include "pos_invoice.h"

#include "pos_history_document.h"
#include "pos_money.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Codes, titles and labels are compared in this form, so " tl " and "TL" are the same.
QString upperTrimmed(const QString &text)
{
    return text.trimmed().toUpper();
}

// The fields of the fiscal QR payload that carry amounts (taxable bases and taxes per rate and region, stamp duty,
// non-taxable amounts, total taxes, gross total, withholding).
bool isQrAmountKey(const QString &key)
{
    static const QRegularExpression regional(QStringLiteral("^[IJK][2-8]$"));
    static const QSet<QString> totals = {"L", "M", "N", "O", "P"};
    return totals.contains(key) || regional.match(key).hasMatch();
}

} // namespace

QStringList PosInvoiceCompany::_htmlToLines(const QString &html)
{
    static const QRegularExpression lineBreak(QStringLiteral(R"(<\s*br\s*/?\s*>)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd(QStringLiteral(R"(</\s*p\s*>)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphStart(QStringLiteral(R"(<\s*p[^>]*>)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));

    QString text = html;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphEnd, QStringLiteral("\n"));
    text.remove(paragraphStart);
    // Tags are removed before the entities are decoded. In the other order a "<" that came from
    // "&lt;" would be taken for the start of a tag: "A &lt;B&gt;" has to print as "A <B>".
    text.replace(anyTag, QStringLiteral(" "));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));

    QStringList lines;
    for (const QString &piece : text.split(lineEnds)) {
        const QString line = QString(piece).replace(blanks, QStringLiteral(" ")).trimmed();
        // A header made only of tags or blanks therefore gives an empty list, which sends
        // displayHeaderLines to the name and address.
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QStringList PosInvoiceCompany::displayHeaderLines() const
{
    const QStringList fromHeader = _htmlToLines(headerHtml);
    if (!fromHeader.isEmpty())
        return fromHeader;

    QStringList lines;
    for (const QString &text : {name, address}) {
        const QString line = text.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString taxNumber = nif.trimmed();
    if (taxNumber.isEmpty())
        return lines;
    const QString wanted = taxNumber.toUpper();
    // An address that already holds the number, as in "Rua A, NIF 501234567", keeps it from being
    // printed twice.
    for (const QString &line : lines)
        if (line.toUpper().contains(wanted))
            return lines;
    lines.append(QStringLiteral("NIF: ") + taxNumber);
    return lines;
}

QString PosInvoiceCustomer::normalizeName(const QString &name, const QString &vat)
{
    return customerDisplayName(name, vat);
}

bool PosInvoice::isDeliveryNote() const
{
    return upperTrimmed(_f.documentType) == QLatin1String("TL")
           || upperTrimmed(_f.documentTitle) == QLatin1String("TALAO DE ENTREGA");
}

PosInvoice PosInvoice::forPrinting() const
{
    if (!isDeliveryNote())
        return *this;

    const QString zero = QStringLiteral("0,00");
    // Quantities, descriptions and details stay as they are. A second pass over the result changes
    // nothing more, so a document may come through here repeatedly.
    Fields copy = _f;
    for (PosInvoiceItem &item : copy.items) {
        item.unitPrice = zero;
        item.lineTotal = zero;
        item.vatRate.clear();
        item.lawText.clear();
    }
    copy.taxSummary.clear();
    for (QString *amount : {&copy.grossSubtotal, &copy.netSubtotal, &copy.discounts, &copy.serviceCharge,
                            &copy.taxes, &copy.total})
        *amount = zero;
    copy.payment.reset();
    copy.footer = footerText.toString();
    copy.qrCode = _deliveryQr(_f.qrCode);
    return PosInvoice(std::move(copy));
}

std::optional<QString> PosInvoice::_deliveryQr(const std::optional<QString> &payload)
{
    // A payload that does not begin with "A:", or has no "N:" or "O:" field, is not taken for a
    // fiscal one and is returned untouched.
    if (!payload || !payload->startsWith(QLatin1String("A:")))
        return payload;
    QStringList fields = payload->split(QLatin1Char('*'));
    const auto startsWith = [&fields](QLatin1String prefix) {
        return std::any_of(fields.cbegin(), fields.cend(), [prefix](const QString &f) { return f.startsWith(prefix); });
    };
    if (!startsWith(QLatin1String("N:")) || !startsWith(QLatin1String("O:")))
        return payload;
    // Only the values change; keys, their order and the other fields stay.
    // "A:1*I7:10.00*N:2.30*O:12.30" becomes "A:1*I7:0.00*N:0.00*O:0.00", with a decimal point
    // where the printed amounts have a comma.
    for (QString &field : fields) {
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = field.left(colon);
        if (isQrAmountKey(key))
            field = key + QStringLiteral(":0.00");
    }
    return fields.join(QLatin1Char('*'));
}

bool PosInvoice::_isCash(const QString &methodCode, const QString &methodLabel)
{
    static const QSet<QString> codes = {"N", "NUM", "CASH", "DINHEIRO"};
    static const QSet<QString> labels = {"DINHEIRO", QString::fromUtf8("NUMERÁRIO"), "NUMERARIO", "CASH"};
    return codes.contains(upperTrimmed(methodCode)) || labels.contains(upperTrimmed(methodLabel));
}

std::optional<QString> PosInvoice::cashChange() const
{
    if (!_f.payment)
        return std::nullopt;
    const PosInvoicePayment &payment = *_f.payment;

    qint64 paid = 0;
    qint64 cash = 0;
    // Without tenders the whole paid amount counts as cash or not by the one method; with them
    // each tender is judged alone and paidAmount is not read.
    if (payment.paymentParts.isEmpty()) {
        paid = Money::parse(payment.paidAmount).cents();
        cash = _isCash(payment.methodCode, payment.methodLabel) ? paid : 0;
    } else {
        for (const PosInvoicePaymentPart &part : payment.paymentParts) {
            const qint64 amount = part.amount.cents();
            paid += amount;
            if (_isCash(part.methodCode, part.methodLabel))
                cash += amount;
        }
    }
    const qint64 overpaid = paid - Money::parse(_f.total).cents();
    if (overpaid <= 0 || cash <= 0)
        return std::nullopt;
    // The smaller of the two limits the change to the cash received. For a total of 10,00 paid
    // with 12,00 by card and 1,00 in cash, 3,00 is overpaid but the change is 1,00.
    return Money::fromCents(std::min(overpaid, cash)).text();
}
