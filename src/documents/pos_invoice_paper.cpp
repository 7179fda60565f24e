/*
 * Turns an invoice into one flat list of paper blocks, drawn from top to bottom, and holds the
 * text rules used to fill them. `blocks` creates a builder that keeps the printing form of the
 * invoice; its section methods append to one shared output list, so the order of calls in `build`
 * is the order on the paper. Amounts are formatted to text here and only flagged as money, which
 * leaves the currency sign to the painter. `texts` walks a finished list and returns its readable
 * strings. Several rules delegate to the receipt formatter, so that both outputs agree on what
 * counts as an empty value.
 */
#include "pos_invoice_paper.h"

#include "entity_tax_id_service.h"
#include "pos_invoice_labels.h"
#include "pos_invoice_portugal_text_formatter.h"

#include <QRegularExpression>

using Block = PosPaperBlock;
using Role = PosPaperRole;

namespace {

// The width the footer texts are laid out for before they are centred on the paper.
constexpr int footerColumns = 80;

const QString closingText = QStringLiteral("Talvo.Net");

// Builds the list top to bottom; gaps are given in both measures, screen first.
class Blocks
{
public:
    // Stores the result of `forPrinting()` by value, so the references the section methods take
    // into the invoice do not depend on the caller's object.
    Blocks(const PosInvoice &invoice, PosDocumentLanguage language)
        : _invoice(invoice.forPrinting()), _labels(language), _language(language)
    {
    }

    // Appends to `_out` without clearing it, so one builder is good for one call; a second call
    // would return the document twice over.
    QList<Block> build()
    {
        _header();
        _identification();
        _customer();
        _items();
        _taxSummary();
        _total();
        _payment();
        _fiscalFooter();
        _closing();
        return _out;
    }

private:
    using Paper = PosInvoicePaper;

    void text(const QString &text, Role role, Qt::Alignment alignment = Qt::AlignLeft)
    {
        Block block;
        block.kind = Block::Kind::text;
        block.role = role;
        block.alignment = alignment;
        block.text = text;
        _out.append(block);
    }
    void centred(const QString &line, Role role) { text(line, role, Qt::AlignHCenter); }
    // The two measures use different units, so both are passed each time. A zero drops the gap
    // from one output: `gap(2, 0)` moves the screen paper by 2 pixels and leaves the PDF as it is.
    void gap(qreal paper, qreal pdf)
    {
        Block block;
        block.kind = Block::Kind::gap;
        block.paperGap = paper;
        block.pdfGap = pdf;
        _out.append(block);
    }
    void rule(Block::Rule kind = Block::Rule::line)
    {
        Block block;
        block.kind = Block::Kind::rule;
        block.rule = kind;
        _out.append(block);
    }
    // Separates two sections with three blocks: `ruled(10, 7, 12, 8)` gives 10 pixels or 7 points
    // above the rule and 12 pixels or 8 points below it.
    void ruled(qreal paperAbove, qreal pdfAbove, qreal paperBelow, qreal pdfBelow)
    {
        gap(paperAbove, pdfAbove);
        rule();
        gap(paperBelow, pdfBelow);
    }
    // The kind decides how the painter shares the width between caption and value. The role is
    // fixed to body, which is why `_total` fills its own block.
    void pair(Block::Kind kind, const QString &caption, const QString &value, bool money)
    {
        Block block;
        block.kind = kind;
        block.role = Role::body;
        block.text = caption;
        block.value = value;
        block.money = money;
        _out.append(block);
    }
    void columns(QList<PosPaperCell> cells)
    {
        Block block;
        block.kind = Block::Kind::columns;
        block.cells = std::move(cells);
        _out.append(block);
    }

    // Joins the Portuguese caption and that of the second language before the cleaned text.
    // Callers first test that the cleaned text is not empty, otherwise the caption would stand
    // alone.
    QString _lawLine(const QString &lawText) const
    {
        return PosInvoiceLabels::dual(QStringLiteral("Lei"), _labels.invoice(QStringLiteral("invoiceLaw")))
               + QStringLiteral(": ") + Paper::_cleanDetail(lawText);
    }

    // `_companyHeaderLines` returns at least one line, so the paper has a first header line even
    // when the company data is empty.
    void _header()
    {
        const QStringList lines = Paper::_companyHeaderLines(_invoice);
        for (qsizetype i = 0; i < lines.size(); ++i)
            centred(lines.at(i), i == 0 ? Role::firstHeader : Role::small);
        ruled(10, 7, 12, 8);

        const QString title = Paper::_documentTitle(_invoice);
        centred(title, Role::title);
        if (_language != PosDocumentLanguage::none) {
            // The translation is looked up by the capitalised title. It is dropped when blank or
            // when it differs from the title only in case, so the same words are not printed
            // twice.
            const QString second = _labels.documentTitle(title).trimmed();
            if (!second.isEmpty() && second.compare(title, Qt::CaseInsensitive) != 0) {
                gap(2, 0);
                centred(second, Role::secondTitle);
            }
        }
        const QString number = Paper::_documentNumber(_invoice);
        if (!number.isEmpty())
            centred(QStringLiteral("Documento: ") + number, Role::title);
    }

    void _identification()
    {
        gap(8, 6);
        pair(Block::Kind::row, _labels.date(), Paper::_date(_invoice.date()), false);
        ruled(8, 6, 8, 6);
    }

    void _customer()
    {
        text(_labels.customerSection(), Role::bold);
        text(Paper::_customerName(_invoice), Role::bold);
        const QString &vat = _invoice.customer().vat;
        // `_has` tests the cleaned text, so a placeholder such as "-" prints no tax id line.
        if (Paper::_has(vat))
            text(QStringLiteral("NIF: ") + Paper::_countryPrefix(vat), Role::body);
    }

    void _items()
    {
        ruled(10, 8, 8, 6);
        text(_labels.itemsSection(), Role::bold);
        gap(6, 4);
        // These captions use the same alignments as the item rows below, so each caption stands
        // over its values; change both together.
        columns({{_labels.quantity(), Qt::AlignHCenter},
                 {_labels.price(), Qt::AlignHCenter},
                 {_labels.vat(), Qt::AlignHCenter},
                 {_labels.amount(), Qt::AlignRight}});
        gap(5, 4);

        const bool deliveryNote = _invoice.documentType().trimmed().toUpper() == QLatin1String("TL");
        for (const PosInvoiceItem &item : _invoice.items()) {
            // A missing reference becomes "-", so an item line is never empty. Reference "A1" with
            // description "Café" gives "A1 - Café"; without the description it is just "A1".
            QString line = Paper::_has(item.reference) ? item.reference.trimmed() : QStringLiteral("-");
            if (!Paper::_cleanDetail(item.description).isEmpty())
                line += QStringLiteral(" - ") + item.description;
            text(line, Role::bold);
            gap(2, 0);
            // The quantity goes through the money format, so "2" shows as "2,00", but its cell is
            // not flagged as money and gets no currency sign.
            columns({{Paper::_qty(item.quantity), Qt::AlignHCenter},
                     {Paper::_money(item.unitPrice), Qt::AlignHCenter, Role::small, true},
                     {Paper::_rate(item.vatRate), Qt::AlignHCenter},
                     {Paper::_money(item.lineTotal), Qt::AlignRight, Role::smallStrong, true}});
            const QString detail = Paper::_cleanDetail(item.detail);
            if (!detail.isEmpty()) {
                gap(2, 2);
                text(detail, Role::smallItalic);
            }
            if (!deliveryNote && !Paper::_cleanDetail(item.lawText).isEmpty()) {
                gap(2, 2);
                text(_lawLine(item.lawText), Role::smallItalic);
            }
            gap(8, 6);
        }
    }

    // Serves both the real tax rows and the substitute row. An empty rate leaves the first cell
    // blank instead of showing "0,00%".
    void taxRow(const QString &rate, const QString &base, const QString &vat)
    {
        columns({{Paper::_rate(rate), Qt::AlignLeft},
                 {Paper::_money(base), Qt::AlignRight, Role::small, true},
                 {Paper::_money(vat), Qt::AlignRight, Role::small, true}});
    }

    void _taxSummary()
    {
        ruled(4, 0, 8, 6);
        text(_labels.taxSummarySection(), Role::bold);
        gap(6, 0);
        columns({{_labels.rate(), Qt::AlignLeft, Role::smallBold},
                 {_labels.taxable(), Qt::AlignRight, Role::smallBold},
                 {_labels.vat(), Qt::AlignRight, Role::smallBold}});
        rule(Block::Rule::thin);
        const QList<PosInvoiceTaxSummary> &summary = _invoice.taxSummary();
        for (const PosInvoiceTaxSummary &row : summary)
            taxRow(row.rate, row.taxableBase, row.vatAmount);
        // Without a tax breakdown the table still gets one row, made from the net subtotal and the
        // tax total, with no rate.
        if (summary.isEmpty())
            taxRow(QString(), _invoice.netSubtotal(), _invoice.taxes());
        // The table carries a single law line below its rows: the first row with a usable text
        // supplies it and the loop stops.
        for (const PosInvoiceTaxSummary &row : summary) {
            if (!Paper::_cleanDetail(row.lawText).isEmpty()) {
                text(_lawLine(row.lawText), Role::small);
                break;
            }
        }
        gap(5, 0);
        pair(Block::Kind::row, _labels.subtotal(), Paper::_money(_invoice.netSubtotal()), true);
        pair(Block::Kind::row, _labels.taxes(), Paper::_money(_invoice.taxes()), true);
    }

    void _total()
    {
        gap(4, 4);
        rule(Block::Rule::totalRule);
        gap(4, 4);
        // Filled by hand because `pair` would give it the body role, while the total needs its
        // own.
        Block block;
        block.kind = Block::Kind::total;
        block.role = Role::total;
        block.text = _labels.total();
        block.value = Paper::_money(_invoice.total());
        block.money = true;
        _out.append(block);
    }

    void _payment()
    {
        // Without a payment the whole section is left out, its gaps and rule included.
        if (!_invoice.payment())
            return;
        const PosInvoicePayment &payment = *_invoice.payment();
        gap(7, 5);
        rule(Block::Rule::thin);
        gap(5, 4);
        text(_labels.paymentSection(), Role::bold);
        const auto row = [this](const QString &caption, const QString &value, bool money) {
            pair(Block::Kind::paymentRow, caption, value, money);
        };
        // A payment without parts shows its method with the whole paid amount. With parts, each
        // gets its own row instead, and the paid amount follows in both cases.
        if (payment.paymentParts.isEmpty())
            row(payment.methodLabel, Paper::_money(payment.paidAmount), true);
        for (const PosInvoicePaymentPart &part : payment.paymentParts)
            row(part.methodLabel, part.amount.text(), true);
        row(_labels.paidAmount(), Paper::_money(payment.paidAmount), true);
        if (const auto change = _invoice.cashChange())
            row(_labels.change(), Paper::_money(*change), true);
        row(_labels.paymentStatus(), _labels.paymentStatusValue(payment.status), false);
    }

    void footerLines(const QStringList &lines)
    {
        // The shared footers come centred for a fixed column width; the paper centres them itself.
        for (const QString &line : lines)
            centred(line.trimmed(), Role::tiny);
    }

    void _fiscalFooter()
    {
        ruled(10, 8, 10, 8);
        // The overload of `_has` for optional values returns false when nothing is set, so the
        // dereference below is reached only with a value.
        if (Paper::_has(_invoice.atcud()))
            centred(Paper::_atcud(*_invoice.atcud()), Role::bold);
        if (Paper::_has(_invoice.qrCode())) {
            gap(8, 8);
            Block block;
            block.kind = Block::Kind::qrCode;
            block.alignment = Qt::AlignHCenter;
            // The payload is kept exactly as it came, since trimming or cleaning would change what
            // the code encodes.
            block.text = *_invoice.qrCode();
            _out.append(block);
        }
        gap(10, 8);
        // This part of the footer is never empty: the formatter supplies two standard lines when
        // the invoice has no certification text.
        footerLines(
            PosInvoicePortugalTextFormatter::footerCertificationLines(_invoice.certificationText(), footerColumns));
        if (Paper::_has(_invoice.atSubmissionText()))
            footerLines(
                PosInvoicePortugalTextFormatter::footerAtSubmissionLines(_invoice.atSubmissionText(), footerColumns));
        const QString emitter = Paper::_emitterName(_invoice);
        if (Paper::_has(emitter))
            centred(QStringLiteral("Emitente: ") + emitter, Role::tiny);
        const PosInvoiceCompany &company = _invoice.company();
        if (Paper::_has(company.nif))
            centred(QStringLiteral("NIF do emitente: ") + company.nif, Role::tiny);
        if (Paper::_has(company.address))
            centred(company.address, Role::tiny);
    }

    void _closing()
    {
        ruled(9, 6, 7, 5);
        centred(PosInvoice::footerText.toString(), Role::tiny);
        centred(closingText, Role::tiny);
    }

    const PosInvoice _invoice;
    const PosInvoiceLabels _labels;
    const PosDocumentLanguage _language;
    QList<Block> _out;
};

} // namespace

QList<PosPaperBlock> PosInvoicePaper::blocks(const PosInvoice &invoice, PosDocumentLanguage language)
{
    return Blocks(invoice, language).build();
}

// The payload of a QR block is left out because it is not text for a reader. Empty strings are
// kept, so a tax row without a rate still yields three entries.
QStringList PosInvoicePaper::texts(const QList<PosPaperBlock> &blocks)
{
    QStringList texts;
    for (const Block &block : blocks) {
        switch (block.kind) {
        case Block::Kind::text:
            texts.append(block.text);
            break;
        case Block::Kind::columns:
            for (const PosPaperCell &cell : block.cells)
                texts.append(cell.text);
            break;
        case Block::Kind::row:
        case Block::Kind::paymentRow:
        case Block::Kind::total:
            texts.append(block.text);
            texts.append(block.value);
            break;
        case Block::Kind::rule:
        case Block::Kind::gap:
        case Block::Kind::qrCode:
            break;
        }
    }
    return texts;
}

QString PosInvoicePaper::_cleanDetail(const QString &text)
{
    return PosInvoicePortugalTextFormatter::_cleanDetail(text);
}

bool PosInvoicePaper::_has(const QString &text)
{
    return !_cleanDetail(text).isEmpty();
}

// The test uses the cleaned text, but the result is only trimmed: "-" gives the fallback, while "
// Loja; " gives "Loja;".
QString PosInvoicePaper::_or(const QString &text, const QString &fallback)
{
    return _has(text) ? text.trimmed() : fallback;
}

QString PosInvoicePaper::_money(const QString &text)
{
    return _number(text).text();
}

// The presence test comes first because `_money` reads an empty text as 0, which would print a
// rate of "0,00%".
QString PosInvoicePaper::_rate(const QString &text)
{
    return _has(text) ? _money(text) + QLatin1Char('%') : QString();
}

// An invalid date gives an empty string. Month and day are padded to two digits, so 5 January 2026
// becomes "2026-01-05".
QString PosInvoicePaper::_date(const QDateTime &date)
{
    const QDate day = date.date();
    if (!day.isValid())
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString PosInvoicePaper::_documentTitle(const PosInvoice &invoice)
{
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    // Empty parts are skipped, so every word has a first character to capitalise and runs of
    // blanks shrink to one. An empty title stays empty.
    QStringList words = invoice.documentTitle().trimmed().toLower().split(blanks, Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

// The unique id wins over the plain number. When neither has a usable value the result is empty
// and the header omits the line.
QString PosInvoicePaper::_documentNumber(const PosInvoice &invoice)
{
    if (_has(invoice.documentUniqueId()))
        return invoice.documentUniqueId().trimmed();
    if (_has(invoice.documentNumber()))
        return invoice.documentNumber()->trimmed();
    return {};
}

QStringList PosInvoicePaper::_companyHeaderLines(const PosInvoice &invoice)
{
    const QStringList lines = invoice.company().displayHeaderLines();
    if (!lines.isEmpty())
        return lines;
    return {_or(invoice.company().name, QStringLiteral("Empresa"))};
}

QString PosInvoicePaper::_customerName(const PosInvoice &invoice)
{
    return PosInvoiceCustomer::normalizeName(invoice.customer().name, invoice.customer().vat);
}

QString PosInvoicePaper::_countryPrefix(const QString &taxId)
{
    // Only a Portuguese number gets the prefix: nine digits (blanks between groups allowed) that pass the
    // Portuguese check digit. A number that already names its country, or any other, is shown as it came.
    const QString trimmed = taxId.trimmed();
    QString digits = trimmed;
    digits.remove(QLatin1Char(' '));
    const bool portuguese =
        digits.size() == 9 && EntityTaxIdService::locallyValid(QStringLiteral("PT"), digits) == true;
    // The prefix goes before the trimmed text and not before `digits`, so the grouping survives:
    // "123 456 789" becomes "PT 123 456 789".
    return portuguese ? QStringLiteral("PT ") + trimmed : trimmed;
}

// A text that already starts with the label, in any case, is returned trimmed but otherwise
// untouched, so the label is not doubled.
QString PosInvoicePaper::_atcud(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.toUpper().startsWith(QLatin1String("ATCUD")))
        return trimmed;
    return QStringLiteral("ATCUD: ") + trimmed;
}

// "A01" matches; "Loja 1" does not, because of its blank and its length, and neither does an empty
// text.
bool PosInvoicePaper::_looksLikeCompanyCode(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_-]{1,4}$"));
    return code.match(text.trimmed()).hasMatch();
}

QString PosInvoicePaper::_emitterName(const PosInvoice &invoice)
{
    // The receipts name the issuer by the same rule.
    return PosInvoicePortugalTextFormatter::_emitterName(invoice);
}
