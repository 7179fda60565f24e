#pragma once

#include "pos_document_language.h"
#include "pos_invoice.h"
#include "pos_money.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The document as a sheet of receipt paper: one list of blocks, top to bottom, that the screen paper and the PDF
// both draw. A block says what is shown (texts, rows, rules, gaps, the QR code) and in which role; each painter
// chooses its own fonts and units for the roles, so the two always carry the same texts in the same order.

// The type roles of the paper.
enum class PosPaperRole {
    firstHeader, // the first company header line
    small,       // header lines after the first, item and tax rows, the law line under the tax table
    smallStrong, // the line total of an item row (emphasised on screen only)
    smallBold,   // the tax table header
    smallItalic, // detail and law lines under an item (the PDF has no italic face)
    secondTitle, // the document title in the second language
    body,        // default text, the date, amounts and payment rows, the customer's tax id
    bold,        // section captions, customer name, item lines, ATCUD
    title,       // document title and number
    total,       // the total caption and amount
    tiny,        // footer lines
};

// One text of a row of columns.
struct PosPaperCell
{
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
    PosPaperRole role = PosPaperRole::small;
    bool money = false; // an amount: the screen adds the currency sign

    bool operator==(const PosPaperCell &) const = default;
};

struct PosPaperBlock
{
    enum class Kind {
        text,       // `text`, wrapped to the width, with `alignment`
        columns,    // `cells` in columns of equal width, aligned to the top
        row,        // caption `text` in the free width, `value` at its own width at the right
        paymentRow, // the same pair; the screen gives each one half of the width
        total,      // caption `text` and the amount `value`, both in the total role
        rule,       // a separator of kind `rule`
        gap,        // empty space: `paperGap` logical pixels on screen, `pdfGap` points in the PDF
        qrCode,     // the QR code of `text`
    };
    enum class Rule {
        line,      // the full rule
        thin,      // the thin rule
        totalRule, // the rule above the total, broken near its right end on screen
    };

    Kind kind = Kind::text;
    PosPaperRole role = PosPaperRole::body;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString text;
    QString value;
    bool money = false; // `value` is an amount
    QList<PosPaperCell> cells;
    Rule rule = Rule::line;
    qreal paperGap = 0;
    qreal pdfGap = 0;

    bool operator==(const PosPaperBlock &) const = default;
};

class PosInvoicePaper
{
public:
    // The blocks of the printed form of a document (`forPrinting`), with the captions of the second language.
    static QList<PosPaperBlock> blocks(const PosInvoice &invoice, PosDocumentLanguage language);
    // Every text of the blocks in their order (rows give their caption then their value); the currency sign the
    // screen adds is not part of them.
    static QStringList texts(const QList<PosPaperBlock> &blocks);

    // Text rules of the paper and the PDF.
    // Trimmed, without leading and trailing commas, semicolons and blanks; empty when only dashes and punctuation
    // are left.
    static QString _cleanDetail(const QString &text);
    static bool _has(const QString &text);
    static bool _has(const std::optional<QString> &text) { return text && _has(*text); }
    static QString _or(const QString &text, const QString &fallback);
    // A money or quantity text read with either decimal separator; unreadable or empty is 0.
    static Money _number(const QString &text) { return Money::parse(text); }
    // Two decimals, decimal comma, no thousands separator: "1234,50".
    static QString _money(const QString &text);
    static QString _qty(const QString &text) { return _money(text); }
    // "23,00%", or empty when there is no rate.
    static QString _rate(const QString &text);
    // "2026-01-05".
    static QString _date(const QDateTime &date);
    // The title with each word capitalised: "FACTURA RECIBO" gives "Factura Recibo".
    static QString _documentTitle(const PosInvoice &invoice);
    static QString _documentNumber(const PosInvoice &invoice);
    static QStringList _companyHeaderLines(const PosInvoice &invoice);
    static QString _customerName(const PosInvoice &invoice);
    // "PT " before a Portuguese tax id of nine digits; any other (foreign, or already prefixed) as it stands.
    static QString _countryPrefix(const QString &taxId);
    // "ATCUD: " before a code that does not start with its label.
    static QString _atcud(const QString &text);
    // One to four letters, digits, "_" or "-": a company code rather than a name.
    static bool _looksLikeCompanyCode(const QString &text);
    static QString _emitterName(const PosInvoice &invoice);
};
