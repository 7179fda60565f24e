#pragma once

#include "pos_invoice_payment_part.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The print-ready image of an issued fiscal document: every value a text, amounts in the money form of the
// documents (two decimals, decimal comma, no thousands separator). The invoice builder makes it once; the receipt,
// the on-screen paper and the PDF all read the same record.

// The issuer block.
struct PosInvoiceCompany
{
    QString name;
    QString address;
    QString nif;
    // The company's document header as the server keeps it: HTML or plain text, may be empty.
    QString headerHtml;

    // The lines printed at the top of a document: the header's own lines when it has any (as they stand), else
    // the name and the address with the tax number added when no line holds it yet.
    QStringList displayHeaderLines() const;

    // A header in HTML or plain text broken into its printable lines: line breaks and paragraph ends start a new
    // line, other tags become a blank, the common entities are decoded, blanks are collapsed, empty lines dropped.
    static QStringList _htmlToLines(const QString &html);

    bool operator==(const PosInvoiceCompany &) const = default;
};

// The customer block.
struct PosInvoiceCustomer
{
    QString name;
    QString vat;

    QString displayName() const { return normalizeName(name, vat); }

    // The customer name to print: placeholder names ("null", "cliente 0", ...) become "Consumidor final" for the
    // final consumer's tax id and nothing otherwise.
    static QString normalizeName(const QString &name, const QString &vat);

    bool operator==(const PosInvoiceCustomer &) const = default;
};

// One document line.
struct PosInvoiceItem
{
    QString reference;
    QString description;
    QString quantity;  // the server's text, trimmed; "0" when blank
    QString unitPrice; // money text
    QString vatRate;   // "23", "6.50" or empty
    QString lineTotal; // money text
    QString detail;
    QString lawText;

    bool operator==(const PosInvoiceItem &) const = default;
};

// One row of the tax table.
struct PosInvoiceTaxSummary
{
    QString rate;
    QString lawText;
    QString taxableBase;
    QString vatAmount;

    bool operator==(const PosInvoiceTaxSummary &) const = default;
};

// The payment block: one method, or "X" / "Multiplos" with the tenders of a split payment.
struct PosInvoicePayment
{
    QString methodCode;
    QString methodLabel;
    QString paidAmount;
    QString status; // "Totalmente pago" or "Pagamento parcial"
    QList<PosInvoicePaymentPart> paymentParts;

    bool operator==(const PosInvoicePayment &) const = default;
};

// The page widths of the PDF copy.
enum class PosInvoicePdfPaperSize { mm58, mm80 };

class PosInvoice
{
public:
    // The closing courtesy line every layout prints.
    static constexpr QStringView footerText = u"Obrigado pela sua visita";

    struct Fields
    {
        PosInvoiceCompany company = {};
        PosInvoiceCustomer customer = {};
        QList<PosInvoiceItem> items = {};
        QList<PosInvoiceTaxSummary> taxSummary = {};
        QString documentTitle = {};
        std::optional<QString> internalId = {};
        QString documentType = {};
        std::optional<QString> documentNumber = {};
        std::optional<QString> hash = {};
        QString documentUniqueId = {};
        QString sourceDocument = {};
        QString reason = {};
        QString tableNumber = {};
        QDateTime date = {};
        QString notes = {};
        QString grossSubtotal = QStringLiteral("0,00");
        QString netSubtotal = QStringLiteral("0,00");
        QString discounts = QStringLiteral("0,00");
        QString serviceCharge = QStringLiteral("0,00");
        QString taxes = QStringLiteral("0,00");
        QString total = QStringLiteral("0,00");
        std::optional<QString> atcud = {};
        std::optional<QString> qrCode = {};
        std::optional<PosInvoicePayment> payment = {};
        QString footer = footerText.toString();
        QString certificationText = {};
        QString atSubmissionText = {};

        bool operator==(const Fields &) const = default;
    };

    // The empty document: no lines, every amount "0,00".
    PosInvoice() = default;
    explicit PosInvoice(Fields fields) : _f(std::move(fields)) {}

    const PosInvoiceCompany &company() const { return _f.company; }
    const PosInvoiceCustomer &customer() const { return _f.customer; }
    const QList<PosInvoiceItem> &items() const { return _f.items; }
    const QList<PosInvoiceTaxSummary> &taxSummary() const { return _f.taxSummary; }
    const QString &documentTitle() const { return _f.documentTitle; }
    const std::optional<QString> &internalId() const { return _f.internalId; }
    const QString &documentType() const { return _f.documentType; }
    const std::optional<QString> &documentNumber() const { return _f.documentNumber; }
    const std::optional<QString> &hash() const { return _f.hash; }
    const QString &documentUniqueId() const { return _f.documentUniqueId; }
    const QString &sourceDocument() const { return _f.sourceDocument; }
    const QString &reason() const { return _f.reason; }
    const QString &tableNumber() const { return _f.tableNumber; }
    const QDateTime &date() const { return _f.date; }
    const QString &notes() const { return _f.notes; }
    const QString &grossSubtotal() const { return _f.grossSubtotal; }
    const QString &netSubtotal() const { return _f.netSubtotal; }
    const QString &discounts() const { return _f.discounts; }
    const QString &serviceCharge() const { return _f.serviceCharge; }
    const QString &taxes() const { return _f.taxes; }
    const QString &total() const { return _f.total; }
    const std::optional<QString> &atcud() const { return _f.atcud; }
    const std::optional<QString> &qrCode() const { return _f.qrCode; }
    const std::optional<PosInvoicePayment> &payment() const { return _f.payment; }
    const QString &footer() const { return _f.footer; }
    const QString &certificationText() const { return _f.certificationText; }
    const QString &atSubmissionText() const { return _f.atSubmissionText; }
    const Fields &all() const { return _f; }

    // Whether the document is a delivery note: type "TL" or title "TALAO DE ENTREGA".
    bool isDeliveryNote() const;

    // The document as it is printed: itself, or for a delivery note a copy without prices, taxes, payment and
    // with the QR amounts zeroed.
    PosInvoice forPrinting() const;

    // The change due in cash: what was paid beyond the total, never more than the cash handed over; none when
    // nothing is due or no cash was given.
    std::optional<QString> cashChange() const;

    // Whether a tender's code or label names cash.
    static bool _isCash(const QString &methodCode, const QString &methodLabel);
    // The fiscal QR payload of a delivery note: the amount fields set to 0.00.
    static std::optional<QString> _deliveryQr(const std::optional<QString> &payload);

    bool operator==(const PosInvoice &other) const { return _f == other._f; }

private:
    Fields _f;
};
