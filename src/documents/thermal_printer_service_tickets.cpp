// The receipt tickets: the 58 mm text ticket and the 80 mm block layout.
#include "thermal_printer_service.h"

#include "pos_invoice_labels.h"
#include "pos_invoice_portugal_text_formatter.h"
#include "pos_money.h"
#include "server_text.h"

using Formatter = PosInvoicePortugalTextFormatter;
using Kind = PosReceiptLine::Kind;

namespace {

// Must stay above the styles: constants of one source file are initialised in the order they are
// written, and style() copies this string into each of them.
const QString codeTable = QStringLiteral("CP1252");

// Only the height can be enlarged. The width stays 1, so a double-height total takes no more
// columns than plain text of the same length.
EscPosStyles style(EscPosFont font, bool bold, EscPosAlign align, int height = 1)
{
    return {.font = font, .bold = bold, .align = align, .height = height, .width = 1, .codeTable = codeTable};
}

const EscPosStyles plainLeft = style(EscPosFont::a, false, EscPosAlign::left);
const EscPosStyles plainCentre = style(EscPosFont::a, false, EscPosAlign::center);
const EscPosStyles plainRight = style(EscPosFont::a, false, EscPosAlign::right);
const EscPosStyles boldLeft = style(EscPosFont::a, true, EscPosAlign::left);
const EscPosStyles boldCentre = style(EscPosFont::a, true, EscPosAlign::center);
const EscPosStyles boldRight = style(EscPosFont::a, true, EscPosAlign::right);
const EscPosStyles smallLeft = style(EscPosFont::b, false, EscPosAlign::left);
const EscPosStyles smallCentre = style(EscPosFont::b, false, EscPosAlign::center);
const EscPosStyles smallBoldLeft = style(EscPosFont::b, true, EscPosAlign::left);
// The total's caption and amount differ only in alignment; both are bold and two lines high, so
// they stand level in their row.
const EscPosStyles totalLabel = style(EscPosFont::a, true, EscPosAlign::left, 2);
const EscPosStyles totalValue = style(EscPosFont::a, true, EscPosAlign::right, 2);
// The builder's own default: font A, left, the code table the printer already has.
const EscPosStyles defaultStyle = {};

// Lines of the 58 mm text: the formatter's width.
constexpr int textWidth58 = Formatter::width;
// Agrees with the 48 characters that _textLineWidth gives for 80 mm paper; the two must change
// together.
constexpr int textWidth80 = 48;
constexpr int qrModuleSize = 8;
constexpr int tablePreviewQrModuleSize = 6;
// Lines fed after the last text so that the cut falls below it.
constexpr int feedBeforeCut = 3;

// An amount or quantity of the document with two decimals and a decimal comma, as the money reading reads it.
QString decimal(const QString &text)
{
    return Money::parse(text).text();
}

// A rate as "23,00%", empty for a rate of 0 or none.
QString rateText(const QString &rate)
{
    const Money value = Money::parse(rate);
    return value.isZero() ? QString() : value.text() + QLatin1Char('%');
}

// Used by both paper sizes. The cells are shares that add up to 12, as in each row of this file: 1
// + 4 + 6 + 1 here, where the empty outer cells keep the total away from the edges.
QByteArray totalRow(EscPosGenerator &generator, const PosInvoice &invoice)
{
    return generator.row({{1, {}, plainLeft},
                          {4, QStringLiteral("TOTAL"), totalLabel},
                          {6, decimal(invoice.total()) + QStringLiteral(" EUR"), totalValue},
                          {1, {}, plainLeft}});
}

// Callers check that there is a code before they come here; the empty fallback only unwraps the
// optional. The document type is compared trimmed and in upper case, so " vm " also gets the
// smaller modules of 6.
QByteArray qrCode(EscPosGenerator &generator, const PosInvoice &invoice)
{
    const int moduleSize = invoice.documentType().trimmed().toUpper() == QLatin1String("VM")
                               ? tablePreviewQrModuleSize
                               : qrModuleSize;
    return generator.qrcode(invoice.qrCode().value_or(QString()), moduleSize);
}

// The 80 mm receipt, block by block.
class Ticket80
{
public:
    // Keeps references to the generator and the invoice, so both must outlive the ticket. Without
    // a second language _second is false and the blocks skip their translated rows.
    Ticket80(EscPosGenerator &generator, const PosInvoice &invoice, PosDocumentLanguage language)
        : _g(generator), _invoice(invoice), _labels(language), _second(language != PosDocumentLanguage::none),
          _columns(textWidth80)
    {
    }

    // Each block appends to _out, so the order of the calls is the order on paper. Call it once
    // per object: a second call would add a second receipt behind the first.
    QByteArray bytes()
    {
        _header();
        _identification();
        _customer();
        _out += _g.hr();
        for (const PosInvoiceItem &item : _invoice.items())
            _item(item);
        _notes();
        _taxTable();
        _totals();
        _payment();
        _fiscalFooter();
        _issuerFooter();
        return _out;
    }

private:
    // Hands the text to the generator as it is. Text from the server that may hold line breaks or
    // run long goes through _serverText or is put on one line first.
    void _text(const QString &text, const EscPosStyles &styles) { _out += _g.text(text, styles, _columns); }
    // Footer texts are put on one line here, so callers pass them as they come.
    void _footer(const QString &text) { _out += _g.text(ServerText::singleLine(text), smallCentre, _columns); }
    // A text of the server: on one line, wrapped to the width with its continuation indented.
    void _serverText(const QString &text, const EscPosStyles &styles)
    {
        for (const QString &line : Formatter::_wrapServerText(text, _columns))
            _out += _g.text(line, styles, _columns);
    }
    // Half the width, 48 / 2 = 24 dashes in the small font, centred. It sets off a block more
    // lightly than the full rule of hr().
    void _shortRule() { _out += _g.text(QString(_columns / 2, QLatin1Char('-')), smallCentre, _columns); }
    // The amount is read and written again by decimal(), so callers may pass the document's raw
    // text: "12.5" prints as "12,50".
    void _amounts(const QString &caption, const QString &amount)
    {
        _out += _g.row({{6, caption, plainLeft}, {6, decimal(amount), plainRight}});
    }
    // An empty result means there is no second caption to print. Callers leave the translated row
    // out when all its captions are empty, and fall back to the Portuguese word when only some
    // are.
    std::optional<QString> _secondCaption(const char *key, const QString &portuguese) const
    {
        return Formatter::_secondCaption(_labels, QString::fromLatin1(key), portuguese);
    }

    // The first company line is the bold one; the others follow in plain type.
    void _header()
    {
        bool first = true;
        for (const QString &line : _invoice.company().displayHeaderLines()) {
            _text(ServerText::singleLine(line).trimmed(), first ? boldCentre : plainCentre);
            first = false;
        }
        _out += _g.hr();
        const QString title = Formatter::_documentTitle(_invoice);
        _text(title, boldCentre);
        if (_second) {
            const QString secondTitle = _labels.documentTitle(title).trimmed();
            // The second title is printed only when it adds something: an empty one, or one that
            // differs from the Portuguese title only in case, would just repeat the line above.
            if (!secondTitle.isEmpty() && secondTitle.compare(title, Qt::CaseInsensitive) != 0)
                _text(secondTitle, boldCentre);
        }
        if (Formatter::_isTablePreview(_invoice))
            _text(QStringLiteral("NAO E DOCUMENTO FISCAL"), smallCentre);
    }

    void _identification()
    {
        if (Formatter::_hasValue(_invoice.documentUniqueId()))
            _serverText(QStringLiteral("Documento: ") + _invoice.documentUniqueId().trimmed(), plainLeft);
        _text(_labels.date() + QStringLiteral(": ") + Formatter::_dateText(_invoice.date()), plainLeft);
        const QString table = _invoice.tableNumber().trimmed();
        // A table number of "0" means no table, just as an empty one does.
        if (!table.isEmpty() && table != QLatin1String("0"))
            _text(QStringLiteral("Mesa/Comanda: ") + table, plainLeft);
    }

    void _customer()
    {
        _out += _g.hr();
        const PosInvoiceCustomer &customer = _invoice.customer();
        _text(_labels.customerSection(), boldLeft);
        _serverText(customer.displayName().toUpper(), boldLeft);
        if (Formatter::_hasValue(customer.vat))
            _text(QStringLiteral("NIF: ") + customer.vat.trimmed(), plainLeft);
        // What follows belongs to credit notes only: the document being credited and the reason.
        // Other documents end their customer block here, even if those fields are filled.
        if (!Formatter::_isCreditNote(_invoice))
            return;
        if (Formatter::_hasValue(_invoice.sourceDocument())) {
            _text(QStringLiteral("DOCUMENTO DE ORIGEM"), boldLeft);
            _serverText(_invoice.sourceDocument().trimmed(), plainLeft);
        }
        if (Formatter::_hasValue(_invoice.reason()))
            _serverText(QStringLiteral("Motivo: ") + _invoice.reason().trimmed(), plainLeft);
    }

    // An item takes a description line, a row of quantity and price and a row of tax and value,
    // each row followed by its translation when there is one. Detail and law text come last in the
    // small font.
    void _item(const PosInvoiceItem &item)
    {
        const QString reference = item.reference.trimmed();
        const QString description = item.description.trimmed();
        // The separator appears only with a reference: "A1 - Cafe", but plain "Cafe" without one.
        _serverText(reference.isEmpty() ? description : reference + QStringLiteral(" - ") + description, boldLeft);

        // The figures are formatted once and used in both languages, so the translated rows cannot
        // show other numbers than the Portuguese ones.
        const QString quantity = decimal(item.quantity);
        const QString price = decimal(item.unitPrice);
        const QString total = decimal(item.lineTotal);
        // Empty for a rate of 0, in which case the Portuguese row leaves its left cell blank and
        // does not print "IVA" alone.
        const QString rate = rateText(item.vatRate);

        _out += _g.row({{6, QStringLiteral("Qtd. ") + quantity, plainLeft},
                        {6, QStringLiteral("Preco ") + price, plainRight}});
        if (_second) {
            const auto qty = _secondCaption("invoiceQty", QStringLiteral("Qtd."));
            const auto unit = _secondCaption("invoicePrice", QStringLiteral("Preço"));
            // One translated caption is enough for the row. If only the quantity has one, the row
            // reads for example "Qty 2,00" on the left and "Preco 1,50" on the right, so no figure
            // stands without a word.
            if (qty || unit)
                _out += _g.row({{6, qty.value_or(QStringLiteral("Qtd.")) + QLatin1Char(' ') + quantity, plainLeft},
                                {6, unit.value_or(QStringLiteral("Preco")) + QLatin1Char(' ') + price, plainRight}});
        }
        _out += _g.row({{6, rate.isEmpty() ? QString() : QStringLiteral("IVA ") + rate, plainLeft},
                        {6, QStringLiteral("Valor ") + total, boldRight}});
        if (_second) {
            const auto vat = _secondCaption("invoiceVat", QStringLiteral("IVA"));
            const auto amount = _secondCaption("invoiceAmount", QStringLiteral("Valor"));
            if (vat || amount)
                _out += _g.row({{6, vat.value_or(QStringLiteral("IVA")) + QLatin1Char(' ') + rate, plainLeft},
                                {6, amount.value_or(QStringLiteral("Valor")) + QLatin1Char(' ') + total, boldRight}});
        }
        if (Formatter::_hasValue(item.detail))
            _serverText(Formatter::_cleanDetail(item.detail), smallLeft);
        // A delivery note prints no law text, even when the item carries one.
        if (!_invoice.isDeliveryNote() && Formatter::_hasValue(item.lawText))
            _serverText(Formatter::_lawLine(_labels, item.lawText), smallLeft);
    }

    // Without notes neither rule is printed, so no empty frame is left between the items and the
    // tax table.
    void _notes()
    {
        if (!Formatter::_hasValue(_invoice.notes()))
            return;
        _shortRule();
        _serverText(QStringLiteral("Obs.: ") + _invoice.notes().trimmed(), plainLeft);
        _out += _g.hr();
    }

    void _taxTable()
    {
        // With no tax rows the heading would stand over nothing, so the whole block is left out,
        // its closing blank line included.
        if (_invoice.taxSummary().isEmpty())
            return;
        _shortRule();
        _text(_second ? _labels.taxSummarySection() : QStringLiteral("IVA"), boldLeft);
        // The Portuguese heading is printed in any language; the translated one goes beneath it as
        // a second row and does not replace it.
        _out += _g.row({{4, QStringLiteral("Incid."), boldLeft},
                        {4, QStringLiteral("Taxa%"), boldRight},
                        {4, QStringLiteral("IVA"), boldRight}});
        if (_second) {
            const auto taxable = _secondCaption("invoiceTaxable", QStringLiteral("Incidência"));
            const auto rate = _secondCaption("invoiceRate", QStringLiteral("Taxa"));
            const auto vat = _secondCaption("invoiceVat", QStringLiteral("IVA"));
            if (taxable || rate || vat)
                _out += _g.row({{4, taxable.value_or(QStringLiteral("Incid.")), boldLeft},
                                {4, rate.value_or(QStringLiteral("Taxa")) + QLatin1Char('%'), boldRight},
                                {4, vat.value_or(QStringLiteral("IVA")), boldRight}});
        }
        for (const PosInvoiceTaxSummary &row : _invoice.taxSummary()) {
            // The rate goes through decimal() and not rateText(), so a rate of 0 shows as "0,00"
            // here, although an item leaves it out. The heading already carries the percent sign.
            _out += _g.row({{4, decimal(row.taxableBase), plainLeft},
                            {4, decimal(row.rate), plainRight},
                            {4, decimal(row.vatAmount), plainRight}});
            if (Formatter::_hasValue(row.lawText))
                _serverText(Formatter::_lawLine(_labels, row.lawText), smallLeft);
        }
        _out += _g.feed(1);
    }

    void _totals()
    {
        // Gross total and discounts appear only as a pair and only for a discount above zero. With
        // discounts of "0.00" the block starts at the subtotal.
        if (Money::parse(_invoice.discounts()).isPositive()) {
            _amounts(QStringLiteral("Total bruto"), _invoice.grossSubtotal());
            _amounts(QStringLiteral("Descontos"), _invoice.discounts());
        }
        _amounts(_second ? _labels.subtotal() : QStringLiteral("Sub Total"), _invoice.netSubtotal());
        _amounts(_second ? _labels.taxes() : QStringLiteral("IVA"), _invoice.taxes());
        // As with discounts, a service charge of zero gets no row.
        if (Money::parse(_invoice.serviceCharge()).isPositive())
            _amounts(QStringLiteral("Taxa servico"), _invoice.serviceCharge());
        _out += totalRow(_g, _invoice);
        if (_second) {
            const QString caption = _labels.invoice(QStringLiteral("invoiceTotalEur")).value_or(QString()).trimmed();
            // The total row already reads "TOTAL" with "EUR" behind the amount, so a caption that
            // says just that, in whatever case, is skipped.
            if (!caption.isEmpty() && caption.toUpper() != QLatin1String("TOTAL EUR"))
                _text(caption, boldCentre);
        }
    }

    void _payment()
    {
        if (!_invoice.payment())
            return;
        const PosInvoicePayment &payment = *_invoice.payment();
        _shortRule();
        _text(_labels.paymentSection(), boldLeft);
        // Without parts the method stands on a line of its own and its amount is the paid amount
        // below. With parts each method gets a row with its own amount, for example 10,00 on one
        // and 5,00 on another, before the paid amount.
        if (payment.paymentParts.isEmpty()) {
            _serverText(_labels.paymentMethod() + QStringLiteral(": ") + payment.methodLabel.trimmed(), defaultStyle);
        } else {
            for (const PosInvoicePaymentPart &part : payment.paymentParts)
                _amounts(ServerText::singleLine(part.methodLabel).trimmed(), part.amount.text());
        }
        _amounts(_labels.paidAmount(), payment.paidAmount);
        // The change has a row only when cashChange() gives a value.
        if (const auto change = _invoice.cashChange())
            _amounts(_labels.change(), *change);
        _text(_labels.paymentStatus() + QStringLiteral(": ") + _labels.paymentStatusValue(payment.status).trimmed(),
              defaultStyle);
    }

    // The ATCUD line comes directly above the QR code, followed by the certification and
    // submission texts. ATCUD, QR code and submission text are each left out when they have no
    // value.
    void _fiscalFooter()
    {
        _shortRule();
        if (Formatter::_hasValue(_invoice.atcud()))
            _text(Formatter::_atcudLine(*_invoice.atcud()), boldCentre);
        if (Formatter::_hasValue(_invoice.qrCode()))
            _out += qrCode(_g, _invoice);
        // The formatter breaks the text to the 48 columns first; _footer then prints each piece as
        // a line of its own.
        for (const QString &line : Formatter::footerCertificationLines(_invoice.certificationText(), _columns))
            _footer(line);
        if (Formatter::_hasValue(_invoice.atSubmissionText()))
            for (const QString &line :
                 Formatter::footerAtSubmissionLines(_invoice.atSubmissionText(), _columns, /*singleLine*/ true))
                _footer(line);
    }

    // Name, tax number and address are printed only when filled in; the two closing lines are
    // printed on every receipt.
    void _issuerFooter()
    {
        const PosInvoiceCompany &company = _invoice.company();
        const QString emitter = Formatter::_emitterName(_invoice);
        if (Formatter::_hasValue(emitter))
            _footer(QStringLiteral("Emitente: ") + emitter);
        if (Formatter::_hasValue(company.nif))
            _footer(QStringLiteral("NIF do emitente: ") + company.nif.trimmed());
        if (Formatter::_hasValue(company.address))
            _footer(company.address.trimmed());
        _footer(PosInvoice::footerText.toString());
        _footer(Formatter::vendorSignature.toString());
    }

    // Not owned. The generator is the one that made the reset bytes, and the caller goes on to use
    // it for the feed and the cut.
    EscPosGenerator &_g;
    const PosInvoice &_invoice;
    const PosInvoiceLabels _labels;
    const bool _second;
    const int _columns;
    // The receipt so far. The blocks append to it and bytes() returns it; reset, feed and cut are
    // added outside this class.
    QByteArray _out;
};

} // namespace

// Any paper other than 80 mm counts as 58 mm, the same choice as in _textLineWidth, so the
// generator and the text width agree.
EscPosPaperSize ThermalPrinterService::_paperOf(PrinterPaperSize paper)
{
    return paper == PrinterPaperSize::mm80 ? EscPosPaperSize::mm80 : EscPosPaperSize::mm58;
}

QByteArray ThermalPrinterService::_buildInvoiceTicket(const PosInvoice &invoice, PrinterPaperSize paper,
                                                      PosDocumentLanguage language)
{
    // Both bodies work on this printing form of the document and not on the one passed in. It
    // lives until the function ends, which the 80 mm ticket needs because it keeps a reference to
    // it.
    const PosInvoice printed = invoice.forPrinting();
    EscPosGenerator generator(_paperOf(paper));
    // The reset comes first so that styles left over from an earlier print do not reach this
    // receipt. The bodies return their own bytes only; feed and cut follow them for both papers.
    QByteArray bytes = generator.reset();
    bytes += paper == PrinterPaperSize::mm80 ? _buildInvoiceTicket80(generator, printed, language)
                                             : _buildInvoiceTicket58(generator, printed, language);
    bytes += generator.feed(feedBeforeCut);
    bytes += generator.cut();
    return bytes;
}

// The formatter decides the lines and their order; this only turns each kind into bytes. The text
// of a QR or total line is not printed: the code and the enlarged total row are built from the
// invoice itself.
QByteArray ThermalPrinterService::_buildInvoiceTicket58(EscPosGenerator &generator, const PosInvoice &invoice,
                                                        PosDocumentLanguage language)
{
    QByteArray bytes;
    for (const PosReceiptLine &line : Formatter::formatLines(invoice, language)) {
        switch (line.kind) {
        case Kind::qrCode:
            // Without a code the marker line vanishes and leaves no gap.
            if (Formatter::_hasValue(invoice.qrCode()))
                bytes += qrCode(generator, invoice);
            break;
        case Kind::total:
            bytes += totalRow(generator, invoice);
            break;
        case Kind::text:
            // The style is chosen from the trimmed line, but the line is printed untrimmed, so the
            // leading blanks with which the formatter places text stay as they are.
            bytes += generator.text(line.text, _styles58(line.text.trimmed()), textWidth58);
            break;
        }
    }
    return bytes;
}

QByteArray ThermalPrinterService::_buildInvoiceTicket80(EscPosGenerator &generator, const PosInvoice &invoice,
                                                        PosDocumentLanguage language)
{
    // The temporary ticket lives until the end of this statement, and bytes() returns a value, so
    // nothing refers to it afterwards.
    return Ticket80(generator, invoice, language).bytes();
}

// Picks bold for headings by their text alone, case-sensitively. The caller must trim the line, as
// a leading blank would keep a heading from matching.
EscPosStyles ThermalPrinterService::_styles58(const QString &line)
{
    // These match by their beginning, because more text may follow on the same line, as the code
    // does after "ATCUD:".
    static const QStringList boldStarts = {QStringLiteral("CLIENTE"), QStringLiteral("RESUMO DE IMPOSTOS"),
                                           QStringLiteral("PAGAMENTO"), QStringLiteral("ATCUD:")};
    for (const QString &start : boldStarts)
        if (line.startsWith(start))
            return smallBoldLeft;
    // These two must match the whole line: "IVA" alone is a heading, while a line such as "IVA
    // 23,00%" carries figures and stays in plain type.
    if (line == QLatin1String("IVA") || line == QLatin1String("FATURA SIMPLIFICADA"))
        return smallBoldLeft;
    return smallLeft;
}
