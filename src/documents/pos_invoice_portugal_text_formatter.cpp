/*
 * Lays an invoice out as a receipt of fixed-width text lines and supplies the text helpers for
 * that layout. `formatLines` creates a `Layout`, which keeps the printing form of the invoice and
 * runs its sections in print order; each section appends to one `Lines` object, which wraps,
 * centres or pads the text to the receipt width. Most amounts are printed as they arrived, with
 * blanks trimmed and a zero for an empty one. The line kind marks the total and the place of the
 * QR code, and `format` drops it. `validateFiscalPrint` is a separate check that throws; the
 * layout does not run it, so a caller that needs it must do so before printing.
 */
#include "pos_invoice_portugal_text_formatter.h"

#include "build_constants.h"
#include "pos_error.h"
#include "pos_invoice_labels.h"
#include "pos_money.h"
#include "server_text.h"

#include <QRegularExpression>

using Formatter = PosInvoicePortugalTextFormatter;
using Kind = PosReceiptLine::Kind;

namespace {

constexpr int width = Formatter::width;
// The label column of an amount row: 32 times 0.58, rounded down; the amount takes the rest.
constexpr int amountLabelWidth = 18;
// With 32 columns this leaves 14 for the amount, so "1234,50 EUR" with its 11 characters fits with
// three blanks before it.
constexpr int amountValueWidth = width - amountLabelWidth;
// An item row is two halves.
constexpr int halfWidth = width / 2;
// The tax table's columns: taxable base, rate, tax.
constexpr int taxBaseWidth = 12;
// The three tax columns, 12 + 8 + 12, add up to the 32 columns of the receipt, so widening one
// means narrowing another.
constexpr int taxRateWidth = 8;
constexpr int taxAmountWidth = 12;

const QString zeroMoney = QStringLiteral("0,00");
const QString submissionCaption = QStringLiteral("Enviado para a AT às");

QString upperTrimmed(const QString &text)
{
    return text.trimmed().toUpper();
}

// `leftJustified` pads but does not shorten, so the text is cut first; the result has exactly `n`
// characters and the next column starts in its place.
QString left(const QString &text, int n)
{
    return text.left(n).leftJustified(n, QLatin1Char(' '));
}

// Cuts to the first `n` characters as well, and then pads on the left: "9,50" in 6 columns gets
// two blanks before it.
QString right(const QString &text, int n)
{
    return text.left(n).rightJustified(n, QLatin1Char(' '));
}

// Only a blank text counts as missing here. A dash is kept as it is, unlike in `_hasValue`, which
// treats it as no value.
QString orZero(const QString &amount)
{
    const QString trimmed = amount.trimmed();
    return trimmed.isEmpty() ? zeroMoney : trimmed;
}

// Positive as the totals read it: points removed, the comma a decimal point, above 0.
bool isPositive(const QString &amount)
{
    // "1.234,50" becomes "1234,50" and reads as 1234.50. An amount with a decimal point, such as
    // "12.50", turns into 1250, which changes its size but not whether it is above zero, and the
    // sign is all that is returned.
    QString text = amount;
    text.remove(QLatin1Char('.'));
    return Money::parsePlain(text).isPositive();
}

QString amountRow(const QString &label, const QString &value, bool currency)
{
    // The currency is added before the padding, so it counts towards the width of the amount
    // column and the digits shift left to make room for it.
    QString amount = orZero(value);
    if (currency)
        amount += QStringLiteral(" EUR");
    return left(label, amountLabelWidth) + right(amount, amountValueWidth);
}

QString itemRow(const QString &leftHalf, const QString &rightHalf)
{
    return left(leftHalf, halfWidth) + right(rightHalf, halfWidth);
}

// A line is a rule when, trimmed, it is more than five characters of "-" and "=".
bool isRule(const QString &line)
{
    static const QRegularExpression rule(QStringLiteral("^[-=]{6,}$"));
    return rule.match(line.trimmed()).hasMatch();
}

// Greedy word wrap to the width; a longer word is cut into pieces. Every line after the first is indented by
// `indent` blanks and kept within the width with them.
// The words of `text`: what lies between runs of the blanks a word wrap breaks at (space, tab, the line and page
// breaks); any other character, a no-break space among them, belongs to a word.
QStringList wordsOf(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    QStringList words;
    const QString trimmed = text.trimmed();
    // A start of -1 means that the scan is between words; otherwise it is the index where the
    // current word began.
    qsizetype start = -1;
    // The loop runs one step past the last character so that the final word is closed by the same
    // branch as the others. The end test stands before `at()`, which must not be called with that
    // index. An empty text gives no words.
    for (qsizetype at = 0; at <= trimmed.size(); ++at) {
        if (at == trimmed.size() || isBlank(trimmed.at(at))) {
            if (start >= 0)
                words.append(trimmed.mid(start, at - start));
            start = -1;
        } else if (start < 0) {
            start = at;
        }
    }
    return words;
}

// Returns at least one line; a blank text gives a single empty one. With width 10 and indent 1,
// "alpha beta gamma" fills the first line with "alpha beta", exactly 10 characters, and "gamma"
// follows on a second line after one blank.
QStringList wrapWords(const QString &text, int width, int indent)
{
    const QStringList words = wordsOf(text);
    if (words.isEmpty())
        return {QString()};
    QStringList lines;
    // Depends on whether a line has been pushed already: the first may use the full width, later
    // ones lose the indent. The minimum of 1 keeps the cutting loop below moving even when the
    // indent is as large as the width.
    const auto limit = [&] { return lines.isEmpty() ? width : std::max(1, width - indent); };
    // The indent is added here and is not part of `current`, which is why the limit subtracts it
    // beforehand.
    const auto push = [&](const QString &line) {
        lines.append(lines.isEmpty() ? line : QString(indent, QLatin1Char(' ')) + line);
    };
    QString current;
    for (const QString &word : words) {
        if (current.isEmpty() && word.size() <= limit()) {
            current = word;
        } else if (!current.isEmpty() && current.size() + 1 + word.size() <= limit()) {
            // The extra 1 in the test above is the blank that joins the word to the line.
            current += QLatin1Char(' ') + word;
        } else if (word.size() <= std::max(1, width - indent)) {
            // The condition measures the word against a continuation line, because after this push
            // it can no longer be on the first one. A word that would fit only the wider first
            // line goes to the cutting branch instead.
            push(current);
            current = word;
        } else {
            // A word longer than a line ends the current one and is cut into pieces of a line each.
            if (!current.isEmpty())
                push(current);
            current.clear();
            for (qsizetype at = 0; at < word.size();) {
                // The length is fetched before the push and kept, because pushing the first line
                // changes what `limit` returns. A word of 12 letters at width 10 and indent 1
                // gives pieces of 10 and 2. The next word starts a new line, as `current` stays
                // empty.
                const qsizetype piece = limit();
                push(word.mid(at, piece));
                at += piece;
            }
        }
    }
    if (!current.isEmpty())
        push(current);
    return lines;
}

// The receipt as it is laid out, line by line.
class Lines
{
public:
    // Takes the text as it is, without measuring it, so fitting it to the receipt width is up to
    // the caller.
    void add(const QString &text, Kind kind = Kind::text) { _lines.append({text, kind}); }
    void add(const QStringList &texts)
    {
        for (const QString &text : texts)
            add(text);
    }
    void wrapped(const QString &text) { add(Formatter::_wrap(text)); }
    // A text of the server: on one line, wrapped with its continuation indented.
    void serverText(const QString &text) { add(Formatter::_wrapServerText(text)); }
    // Caption and value are joined before wrapping, so a long value continues below its caption.
    // With an empty value the caption and its colon remain.
    void serverLabelled(const QString &label, const QString &value)
    {
        serverText(label + QStringLiteral(": ") + value);
    }
    // Wraps first and centres each resulting line by itself; centring the whole text first would
    // lose its padding in the wrap.
    void wrappedCentred(const QString &text)
    {
        for (const QString &line : Formatter::_wrap(ServerText::singleLine(text)))
            add(Formatter::_centre(line, width));
    }
    void rule()
    {
        // A rule is skipped at the top of the receipt and directly after another rule. Sections
        // can therefore ask for one at both ends without doubling it, as `_notes` does just before
        // the tax table asks for its own.
        if (_lines.isEmpty() || !isRule(_lines.last().text))
            add(QString(width, QLatin1Char('-')));
    }
    void labelled(const QString &label, const QString &value) { wrapped(label + QStringLiteral(": ") + value); }
    // An amount on one row; a long or bilingual caption puts its further parts on lines of their own.
    void amount(const QString &label, const QString &value, bool currency = false, bool splitBilingual = false,
                Kind kind = Kind::text)
    {
        // A caption within 18 characters shares the row with its amount. Otherwise it is split at
        // " / ": "Total / Total amount" prints "Total" with the amount and then "/ Total amount"
        // below. A long caption without that separator stays one part and is cut to its column.
        if (!splitBilingual && label.size() <= amountLabelWidth) {
            add(amountRow(label, value, currency), kind);
            return;
        }
        const QStringList parts = label.split(QStringLiteral(" / "));
        // Only this row gets the given kind; the further parts of the caption are ordinary text
        // lines.
        add(amountRow(parts.first(), value, currency), kind);
        for (qsizetype i = 1; i < parts.size(); ++i)
            wrapped(QStringLiteral("/ ") + parts.at(i));
    }

    const QList<PosReceiptLine> &lines() const { return _lines; }

private:
    QList<PosReceiptLine> _lines;
};

// The receipt of one document in one language.
class Layout
{
public:
    // `_second` is set once from the language and decides in the sections whether captions of a
    // second language are added.
    Layout(const PosInvoice &invoice, PosDocumentLanguage language)
        : _invoice(invoice.forPrinting()), _labels(language), _second(language != PosDocumentLanguage::none)
    {
    }

    // The sections append to the same `_out`, so their order here is the order on the receipt, and
    // a layout is meant for a single call.
    QList<PosReceiptLine> lines()
    {
        _header();
        _identification();
        _customer();
        _out.rule();
        for (const PosInvoiceItem &item : _invoice.items())
            _item(item);
        _notes();
        _taxTable();
        _totals();
        _payment();
        _fiscalFooter();
        _issuerFooter();
        return _out.lines();
    }

private:
    std::optional<QString> _secondCaption(const char *key, const QString &portuguese) const
    {
        return Formatter::_secondCaption(_labels, QString::fromLatin1(key), portuguese);
    }

    QString _lawLine(const QString &lawText) const { return Formatter::_lawLine(_labels, lawText); }

    void _header()
    {
        for (const QString &line : _invoice.company().displayHeaderLines())
            _out.wrappedCentred(line);
        _out.rule();
        // This title falls back to the document type and then to a fixed word, so a title line is
        // printed even for an invoice without one.
        const QString title = Formatter::_documentTitle(_invoice);
        _out.wrappedCentred(title);
        if (_second) {
            const QString secondTitle = _labels.documentTitle(title).trimmed();
            if (!secondTitle.isEmpty() && secondTitle.compare(title, Qt::CaseInsensitive) != 0)
                _out.wrappedCentred(secondTitle);
        }
        // Table previews carry this notice directly below the title, before any document data.
        if (Formatter::_isTablePreview(_invoice))
            _out.add(Formatter::_centre(QStringLiteral("NAO E DOCUMENTO FISCAL"), width));
    }

    void _identification()
    {
        _out.rule();
        const QString unique = _invoice.documentUniqueId();
        // The row is printed even without an id, with the caption alone.
        _out.serverLabelled(QStringLiteral("Documento"), Formatter::_hasValue(unique) ? unique.trimmed() : QString());
        _out.labelled(_labels.date(), Formatter::_dateText(_invoice.date()));
        const QString table = _invoice.tableNumber().trimmed();
        // A table number of "0" counts as no table, the same as an empty one.
        if (!table.isEmpty() && table != QLatin1String("0"))
            _out.add(QStringLiteral("Mesa/Comanda: ") + table);
    }

    void _customer()
    {
        _out.rule();
        const PosInvoiceCustomer &customer = _invoice.customer();
        _out.wrapped(_labels.customerSection());
        _out.serverText(customer.displayName().toUpper());
        if (Formatter::_hasValue(customer.vat))
            _out.add(QStringLiteral("NIF: ") + customer.vat.trimmed());
        // What follows applies to credit notes only: the document they refer to and the reason,
        // each printed when it has a value.
        if (!Formatter::_isCreditNote(_invoice))
            return;
        if (Formatter::_hasValue(_invoice.sourceDocument()))
            _out.serverLabelled(QStringLiteral("Doc. origem"), _invoice.sourceDocument().trimmed());
        if (Formatter::_hasValue(_invoice.reason()))
            _out.serverLabelled(QStringLiteral("Motivo"), _invoice.reason().trimmed());
    }

    void _item(const PosInvoiceItem &item)
    {
        const QString reference = item.reference.trimmed();
        const QString description = item.description.trimmed();
        _out.serverText(Formatter::_hasValue(reference) ? reference + QStringLiteral(" - ") + description : description);

        // Item amounts keep the digits and separators they came with; only an empty one is
        // replaced by "0,00".
        const QString quantity = orZero(item.quantity);
        const QString price = orZero(item.unitPrice);
        const QString total = orZero(item.lineTotal);
        const QString rate = Formatter::_hasValue(item.vatRate) ? item.vatRate.trimmed() + QLatin1Char('%') : QString();

        _out.add(itemRow(QStringLiteral("Qtd. ") + quantity, QStringLiteral("Preco ") + price));
        // A second row repeats the values under the captions of the other language. It is added
        // when at least one caption differs from the Portuguese, and the half without its own
        // caption falls back to the Portuguese one so that both columns stay labelled.
        if (_second) {
            const auto qty = _secondCaption("invoiceQty", QStringLiteral("Qtd."));
            const auto unit = _secondCaption("invoicePrice", QStringLiteral("Preço"));
            if (qty || unit)
                _out.add(itemRow(qty.value_or(QStringLiteral("Qtd.")) + QLatin1Char(' ') + quantity,
                                 unit.value_or(QStringLiteral("Preco")) + QLatin1Char(' ') + price));
        }
        // Without a rate the left half is blank, which keeps the line total in its column.
        _out.add(itemRow(rate.isEmpty() ? QString() : QStringLiteral("IVA ") + rate, QStringLiteral("Valor ") + total));
        if (_second) {
            const auto vat = _secondCaption("invoiceVat", QStringLiteral("IVA"));
            const auto amount = _secondCaption("invoiceAmount", QStringLiteral("Valor"));
            if (vat || amount)
                _out.add(itemRow(vat.value_or(QStringLiteral("IVA")) + QLatin1Char(' ') + rate,
                                 amount.value_or(QStringLiteral("Valor")) + QLatin1Char(' ') + total));
        }
        if (Formatter::_hasValue(item.detail))
            _out.serverText(Formatter::_cleanDetail(item.detail));
        // Delivery notes print no law text under their items.
        if (!_invoice.isDeliveryNote() && Formatter::_hasValue(item.lawText))
            _out.serverText(_lawLine(item.lawText));
    }

    void _notes()
    {
        if (!Formatter::_hasValue(_invoice.notes()))
            return;
        _out.rule();
        _out.serverLabelled(QStringLiteral("Obs."), _invoice.notes().trimmed());
        _out.rule();
    }

    void _taxTable()
    {
        // Without a breakdown the whole table is left out; the tax total still appears in the
        // totals.
        if (_invoice.taxSummary().isEmpty())
            return;
        _out.rule();
        _out.wrapped(_second ? _labels.taxSummarySection() : QStringLiteral("IVA"));
        _out.add(left(QStringLiteral("Incid."), taxBaseWidth) + right(QStringLiteral("Taxa%"), taxRateWidth)
                 + right(QStringLiteral("IVA"), taxAmountWidth));
        if (_second) {
            const auto taxable = _secondCaption("invoiceTaxable", QStringLiteral("Incidência"));
            const auto rate = _secondCaption("invoiceRate", QStringLiteral("Taxa"));
            const auto vat = _secondCaption("invoiceVat", QStringLiteral("IVA"));
            if (taxable || rate || vat)
                _out.add(left(taxable.value_or(QStringLiteral("Incidencia")), taxBaseWidth)
                         + right(rate.value_or(QStringLiteral("Taxa")) + QLatin1Char('%'), taxRateWidth)
                         + right(vat.value_or(QStringLiteral("IVA")), taxAmountWidth));
        }
        for (const PosInvoiceTaxSummary &row : _invoice.taxSummary()) {
            _out.add(left(orZero(row.taxableBase), taxBaseWidth) + right(orZero(row.rate), taxRateWidth)
                     + right(orZero(row.vatAmount), taxAmountWidth));
            // Each tax row prints its own law text directly below it, so a reader can tell which
            // rate it belongs to.
            if (Formatter::_hasValue(row.lawText))
                _out.serverText(_lawLine(row.lawText));
        }
        _out.add(QString());
    }

    void _totals()
    {
        // The gross amount and the discount are shown as a pair, and only when there is a
        // discount; otherwise the receipt starts at the net subtotal.
        if (isPositive(_invoice.discounts())) {
            _out.add(amountRow(QStringLiteral("Total bruto"), _invoice.grossSubtotal(), false));
            _out.add(amountRow(QStringLiteral("Descontos"), _invoice.discounts(), false));
        }
        _out.amount(_second ? _labels.subtotal() : QStringLiteral("Sub Total"), _invoice.netSubtotal());
        _out.amount(_second ? _labels.taxes() : QStringLiteral("IVA"), _invoice.taxes());
        if (isPositive(_invoice.serviceCharge()))
            _out.add(amountRow(QStringLiteral("Taxa servico"), _invoice.serviceCharge(), false));
        // With a second language the caption is split even when it would fit, so the other
        // language is on a line of its own and the amount stays beside the Portuguese part.
        _out.amount(_labels.thermalTotal(), _invoice.total(), /*currency*/ true, /*splitBilingual*/ _second,
                    Kind::total);
    }

    void _payment()
    {
        if (!_invoice.payment())
            return;
        const PosInvoicePayment &payment = *_invoice.payment();
        _out.rule();
        _out.wrapped(_labels.paymentSection());
        if (payment.paymentParts.isEmpty()) {
            // The method is printed without an amount here, since the paid amount follows on its
            // own row.
            _out.serverLabelled(_labels.paymentMethod(), payment.methodLabel);
        } else {
            // A tender prints as the payment screen writes it: two decimals and a decimal point (12.50).
            for (const PosInvoicePaymentPart &part : payment.paymentParts)
                _out.add(amountRow(ServerText::singleLine(part.methodLabel), part.amount.serverText(), false));
        }
        _out.amount(_labels.paidAmount(), payment.paidAmount);
        // The change row depends on the optional result of `cashChange`; an empty one leaves the
        // row out.
        if (const auto change = _invoice.cashChange())
            _out.amount(_labels.change(), *change);
        _out.labelled(_labels.paymentStatus(), _labels.paymentStatusValue(payment.status));
    }

    void _fiscalFooter()
    {
        _out.rule();
        if (Formatter::_hasValue(_invoice.atcud()))
            _out.wrappedCentred(Formatter::_atcudLine(*_invoice.atcud()));
        // The line holds a fixed marker and not the payload, so whoever prints the lines has to
        // recognise the kind and draw the code in its place.
        if (Formatter::_hasValue(_invoice.qrCode()))
            _out.add(Formatter::qrCodeMarker.toString(), Kind::qrCode);
        _out.add(Formatter::footerCertificationLines(_invoice.certificationText(), width));
        if (Formatter::_hasValue(_invoice.atSubmissionText()))
            _out.add(Formatter::footerAtSubmissionLines(_invoice.atSubmissionText(), width));
    }

    void _issuerFooter()
    {
        const PosInvoiceCompany &company = _invoice.company();
        const QString emitter = Formatter::_emitterName(_invoice);
        if (Formatter::_hasValue(emitter))
            _out.wrappedCentred(QStringLiteral("Emitente: ") + emitter);
        if (Formatter::_hasValue(company.nif))
            _out.wrappedCentred(QStringLiteral("NIF do emitente: ") + company.nif.trimmed());
        if (Formatter::_hasValue(company.address))
            _out.wrappedCentred(company.address);
        _out.wrappedCentred(PosInvoice::footerText.toString());
        // Centred without wrapping, so a signature wider than the receipt would be cut, not
        // continued on another line.
        _out.add(Formatter::_centre(Formatter::vendorSignature.toString(), width));
    }

    const PosInvoice _invoice;
    const PosInvoiceLabels _labels;
    const bool _second;
    Lines _out;
};

// The date and time of a submission text, or the text without its leading caption.
QString submissionMoment(const QString &text)
{
    // Accepts a year-first date or one with slashes, followed by a time. "Enviado para a AT às
    // 2026-01-05 10:20:30." gives "2026-01-05 10:20:30", with a single blank between the two parts
    // whatever the source had.
    static const QRegularExpression moment(
        QStringLiteral(R"((\d{4}-\d{2}-\d{2}|\d{2}/\d{2}/\d{4})\s+(\d{2}:\d{2}:\d{2}))"));
    QString trimmed = text.trimmed();
    // One closing full stop is dropped, which matters for a text without a recognised date,
    // because that text is returned nearly whole.
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    const auto match = moment.match(trimmed);
    if (match.hasMatch())
        return match.captured(1) + QLatin1Char(' ') + match.captured(2);

    // Each expression is anchored to the start, so a word can be removed only after those before
    // it are gone; the order must follow the caption. The blank or end required after each word
    // protects longer ones: "Atraso" does not lose its "At". A caption word that is absent is
    // passed over.
    static const QList<QRegularExpression> captionWords = {
        QRegularExpression(QStringLiteral(R"(^enviado(\s+|$))"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(^para(\s+|$))"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(^a(\s+|$))"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(^at(\s+|$))"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(^(as|às)(\s+|$))"), QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression &word : captionWords)
        trimmed.remove(word);
    return trimmed.trimmed();
}

} // namespace

QList<PosReceiptLine> PosInvoicePortugalTextFormatter::formatLines(const PosInvoice &invoice,
                                                                   PosDocumentLanguage language)
{
    return Layout(invoice, language).lines();
}

// Without the kinds the QR marker is a plain string among the others, so use `formatLines` where
// the code has to be drawn.
QStringList PosInvoicePortugalTextFormatter::format(const PosInvoice &invoice, PosDocumentLanguage language)
{
    QStringList texts;
    for (const PosReceiptLine &line : formatLines(invoice, language))
        texts.append(line.text);
    return texts;
}

void PosInvoicePortugalTextFormatter::validateFiscalPrint(const PosInvoice &invoice)
{
    // The check applies when the QR text starts with "A:" and the document is not a table preview;
    // all other documents pass without one.
    const bool portugueseFiscal =
        upperTrimmed(invoice.qrCode().value_or(QString())).startsWith(QLatin1String("A:")) && !_isTablePreview(invoice);
    if (!portugueseFiscal)
        return;
    // All gaps are collected before throwing, so one message names everything that has to be
    // completed.
    QStringList missing;
    if (!_hasValue(invoice.documentUniqueId()))
        missing.append(QStringLiteral("uNike"));
    if (invoice.company().displayHeaderLines().isEmpty())
        missing.append(QStringLiteral("cabecalho da empresa"));
    if (!_hasValue(invoice.company().nif))
        missing.append(QStringLiteral("NIF do emitente"));
    // Tests the normalised name, because that is the form the paper version prints.
    if (!_hasValue(PosInvoiceCustomer::normalizeName(invoice.customer().name, invoice.customer().vat)))
        missing.append(QStringLiteral("nome do cliente"));
    if (missing.isEmpty())
        return;
    throw StateError(QStringLiteral("Impressao fiscal bloqueada: faltam ") + missing.join(QStringLiteral(", "))
                     + QStringLiteral(". Atualize os dados pelo GetPOS 2.0 antes de imprimir."));
}

QStringList PosInvoicePortugalTextFormatter::footerCertificationLines(const QString &certificationText, int width)
{
    // A given text is wrapped and then centred line by line. Without one, two standard lines are
    // returned, the second with the certificate number from the build constants, so the result is
    // never empty.
    if (_hasValue(certificationText)) {
        QStringList lines;
        for (const QString &line : _wrap(certificationText, width))
            lines.append(_centre(line, width));
        return lines;
    }
    return {_centre(QStringLiteral("Processado por programa"), width),
            _centre(QStringLiteral("Certificado n.º %1/AT").arg(QString::fromUtf8(BuildConstants::softwareCertificate)),
                    width)};
}

QStringList PosInvoicePortugalTextFormatter::footerAtSubmissionLines(const QString &text, int width, bool singleLine)
{
    // Texts that went through a Latin-1 reading of UTF-8 on the way.
    QString mended = text;
    // The repair has to come before `submissionMoment`, whose caption words include the correct
    // "às" and would not match the damaged form.
    mended.replace(QString::fromUtf8("n.Âº"), QString::fromUtf8("n.º"));
    // The second byte of "à" in UTF-8 reads as a no-break space in Latin-1, hence the escape in
    // the search text.
    mended.replace(QString::fromUtf8("Ã\u00a0s"), QString::fromUtf8("às"));

    const QString moment = submissionMoment(mended);
    // The single line is caption and moment together, cut to the width if longer; the other form
    // puts the moment on a second line. Without a moment both give the caption alone.
    if (singleLine)
        return {_centre(_hasValue(moment) ? submissionCaption + QLatin1Char(' ') + moment : submissionCaption, width)};
    QStringList lines{_centre(submissionCaption, width)};
    if (_hasValue(moment))
        lines.append(_centre(moment, width));
    return lines;
}

QString PosInvoicePortugalTextFormatter::_cleanDetail(const QString &text)
{
    // Strips commas, semicolons and blanks from both ends but leaves a leading dash: ", Sem gelo;"
    // becomes "Sem gelo", while "- Sem gelo" stays.
    static const QRegularExpression ends(QStringLiteral(R"(^[,;\s]+|[,;\s]+$)"));
    static const QRegularExpression onlyPunctuation(QStringLiteral(R"(^[-–—,;.\s]*$)"));
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty())
        return cleaned;
    cleaned.remove(ends);
    // A text of nothing but dashes, full stops and the like counts as empty. A single letter or
    // digit is enough to keep it, so "-5" survives.
    return onlyPunctuation.match(cleaned).hasMatch() ? QString() : cleaned;
}

// The presence test for optional data throughout the receipt: placeholders such as "--" or "..."
// are treated like an empty text, so their lines are left out.
bool PosInvoicePortugalTextFormatter::_hasValue(const QString &text)
{
    return !_cleanDetail(text).isEmpty();
}

QStringList PosInvoicePortugalTextFormatter::_wrap(const QString &text, int width)
{
    return wrapWords(text, width, 0);
}

QStringList PosInvoicePortugalTextFormatter::_wrapServerText(const QString &text, int width)
{
    // The indent of 1 marks the continuation of a server text, while `_wrap` starts each line at
    // the margin.
    return wrapWords(ServerText::singleLine(text), width, 1);
}

QString PosInvoicePortugalTextFormatter::_centre(const QString &text, int width)
{
    // The cut comes first so that the padding cannot be negative. With an odd remainder the
    // smaller half goes to the left: 5 characters in 10 columns get two blanks before them.
    // Nothing is added on the right.
    const QString cut = text.left(width);
    return QString((width - cut.size()) / 2, QLatin1Char(' ')) + cut;
}

QString PosInvoicePortugalTextFormatter::_documentTitle(const PosInvoice &invoice)
{
    const QString title = invoice.documentTitle().trimmed();
    if (!title.isEmpty())
        return title;
    const QString type = invoice.documentType().trimmed();
    return type.isEmpty() ? QStringLiteral("Documento") : type;
}

// Either the type code or the title is enough, compared without regard to case or outer blanks.
bool PosInvoicePortugalTextFormatter::_isTablePreview(const PosInvoice &invoice)
{
    return upperTrimmed(invoice.documentType()) == QLatin1String("VM")
           || upperTrimmed(invoice.documentTitle()) == QLatin1String("VISUALIZACAO DE MESA");
}

bool PosInvoicePortugalTextFormatter::_isCreditNote(const PosInvoice &invoice)
{
    const QString type = upperTrimmed(invoice.documentType());
    return type == QLatin1String("DB") || type == QLatin1String("NC")
           || upperTrimmed(invoice.documentTitle()) == QLatin1String("DEVOLUCAO BALCAO");
}

QString PosInvoicePortugalTextFormatter::_atcudLine(const QString &atcud)
{
    static const QRegularExpression label(QStringLiteral(R"(^\s*ATCUD\s*:?\s*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // An existing label is removed, with or without its colon, and written again in one form:
    // "atcud:ABC-1" and "ATCUD ABC-1" both give "ATCUD: ABC-1".
    return QStringLiteral("ATCUD: ") + QString(atcud.trimmed()).remove(label);
}

QString PosInvoicePortugalTextFormatter::_emitterName(const PosInvoice &invoice)
{
    static const QRegularExpression companyCode(QStringLiteral("^[A-Za-z0-9_-]{1,4}$"));
    const QString name = invoice.company().name.trimmed();
    // A name that looks like a short code is passed over in favour of a header line. With name
    // "T01" and header lines "NIF 123" and "Loja Azul" the result is "Loja Azul".
    if (!name.isEmpty() && !companyCode.match(name).hasMatch())
        return name;
    for (const QString &line : invoice.company().displayHeaderLines()) {
        const QString trimmed = line.trimmed();
        const QString lower = trimmed.toLower();
        // Lines that begin with a tax id caption do not name the issuer and are skipped.
        if (_hasValue(trimmed) && !lower.startsWith(QLatin1String("nif"))
            && !lower.startsWith(QLatin1String("contribuinte")) && !lower.startsWith(QLatin1String("cnpj")))
            return trimmed;
    }
    // No header line was usable, so the name is returned after all, even if it is a code or empty;
    // callers test it before printing.
    return name;
}

QString PosInvoicePortugalTextFormatter::_dateText(const QDateTime &date)
{
    // Day first, as in "05/01/2026", unlike the year-first form on the paper; an invalid date
    // gives an empty text.
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<QString> PosInvoicePortugalTextFormatter::_secondCaption(const PosInvoiceLabels &labels,
                                                                       const QString &key, const QString &portuguese)
{
    // A missing label and a blank one are treated alike. A caption equal to the Portuguese one
    // apart from case also gives no value, which lets callers leave out a row that would only
    // repeat the first.
    const QString caption = labels.invoice(key).value_or(QString()).trimmed();
    if (caption.isEmpty() || caption.compare(portuguese, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return caption;
}

QString PosInvoicePortugalTextFormatter::_lawLine(const PosInvoiceLabels &labels, const QString &lawText)
{
    // The law text is cleaned but not tested here, so callers check it first to avoid a caption
    // with nothing after it.
    return PosInvoiceLabels::dual(QStringLiteral("Lei"), labels.invoice(QStringLiteral("invoiceLaw")))
           + QStringLiteral(": ") + _cleanDetail(lawText);
}
