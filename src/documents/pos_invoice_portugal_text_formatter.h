#pragma once

#include "pos_document_language.h"
#include "pos_invoice.h"

#include <QList>
#include <QString>
#include <QStringList>

class PosInvoiceLabels;

// One line of the receipt text, with what the printer must know of it beyond its text.
struct PosReceiptLine
{
    enum class Kind {
        text,   // printed as it stands
        total,  // the document's total row ("TOTAL", the amount and "EUR"), which a printer may enlarge
        qrCode, // the place of the fiscal QR code; its text is the marker
    };

    QString text;
    Kind kind = Kind::text;

    bool operator==(const PosReceiptLine &) const = default;
};

// The 58 mm receipt: a document laid out as plain text of 32 columns, with the footers and the fiscal print check
// that the other layouts share. Captions come from the document labels; with no second language the text is
// purely Portuguese. Nothing here fails except the check.
class PosInvoicePortugalTextFormatter
{
public:
    static constexpr int width = 32;
    // Stands where the QR code of the document goes; the printer replaces it.
    static constexpr QStringView qrCodeMarker = u"__POS_INVOICE_QR_CODE__";
    // The last line of every receipt.
    static constexpr QStringView vendorSignature = u"Veltaro POS";

    // The receipt's lines of text, the QR marker among them.
    static QStringList format(const PosInvoice &invoice, PosDocumentLanguage language);
    // The same lines with their kind: the total row and the QR marker are marked.
    static QList<PosReceiptLine> formatLines(const PosInvoice &invoice, PosDocumentLanguage language);

    // Refuses to print a Portuguese fiscal document with missing data: raises a StateError naming what is missing.
    static void validateFiscalPrint(const PosInvoice &invoice);

    // The software's certification, centred to the width: the document's own text wrapped to it, or the two fixed
    // lines when the document has none.
    static QStringList footerCertificationLines(const QString &certificationText, int width);
    // The tax-authority submission line with its date and time, on one or two lines centred to the width.
    static QStringList footerAtSubmissionLines(const QString &text, int width, bool singleLine = false);

    // Rules the receipts share.
    // A free text with a value: once trimmed of blanks, commas and semicolons at its ends, more than dashes and
    // punctuation.
    static bool _hasValue(const QString &text);
    static bool _hasValue(const std::optional<QString> &text) { return text && _hasValue(*text); }
    static QString _cleanDetail(const QString &text);
    // Greedy word wrap to the width; a longer word is cut into pieces of the width; empty text gives one empty line.
    static QStringList _wrap(const QString &text, int width = PosInvoicePortugalTextFormatter::width);
    // A text of the server wrapped the same way, after ServerText::singleLine; every line after the first is
    // indented by one blank, so that the rest of a long description or note never starts at the margin as a line
    // of the layout does.
    static QStringList _wrapServerText(const QString &text, int width = PosInvoicePortugalTextFormatter::width);
    static QString _centre(const QString &text, int width);
    // The title to print: the document's title, else its type, else "Documento".
    static QString _documentTitle(const PosInvoice &invoice);
    static bool _isTablePreview(const PosInvoice &invoice);
    static bool _isCreditNote(const PosInvoice &invoice);
    // "ATCUD: " and the code, without a label the code may already carry.
    static QString _atcudLine(const QString &atcud);
    // The issuer's name, or the first header line that is not a tax number when the name looks like a code.
    static QString _emitterName(const PosInvoice &invoice);
    // Day/month/year.
    static QString _dateText(const QDateTime &date);
    // The second-language caption of a key, when it says more than the Portuguese one.
    static std::optional<QString> _secondCaption(const PosInvoiceLabels &labels, const QString &key,
                                                 const QString &portuguese);
    // "Lei" with its second-language caption, ": " and the cleaned law text.
    static QString _lawLine(const PosInvoiceLabels &labels, const QString &lawText);
};
