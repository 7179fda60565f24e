/*
 * Turns fixture invoices into ESC/POS bytes, decodes those bytes back into items and checks what a
 * 58 mm or 80 mm receipt would show, without a printer. Tests that need a special document copy a
 * fixture's fields with all(), change a few and build a new PosInvoice from them. ticketOf carries
 * the invoice through the ticket builder and the decoder, and the tests compare the resulting
 * lines, styles, feeds and QR codes with the formatter's lines, with fixed texts or with a
 * separate QR reading. The test object holds no state, so the tests do not depend on their order.
 */
#include "esc_pos_decoder.h"
#include "invoice_fixtures.h"
#include "pos_invoice_builder.h"
#include "pos_invoice_labels.h"
#include "pos_invoice_portugal_text_formatter.h"
#include "qr_reading.h"
#include "thermal_printer_service.h"

#include <QTest>

using Formatter = PosInvoicePortugalTextFormatter;
using L = PosDocumentLanguage;
using Kind = EscPosItem::Kind;
using LineKind = PosReceiptLine::Kind;
using namespace InvoiceFixtures;

// The data tables below store these types in their columns and QFETCH reads them back, which needs
// them known to the meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PosDocumentLanguage)
Q_DECLARE_METATYPE(PosInvoice)
Q_DECLARE_METATYPE(PrinterPaperSize)

namespace {

// The number the decoder reports for the selected code table. styles58 checks the same choice by
// its name, before it becomes a number.
constexpr int cp1252 = 16;

// A decoding problem comes back in the ticket's error text, so tests compare that with an empty
// string before they rely on the items.
EscPosTicket ticketOf(const PosInvoice &invoice, PrinterPaperSize paper, L language = L::none)
{
    return EscPosDecoder::decode(ThermalPrinterService::_buildInvoiceTicket(invoice, paper, language));
}

// What prints: lines and QR codes, without the style commands between them.
QList<EscPosItem> printed(const EscPosTicket &ticket)
{
    // The order of the items is kept, so that entry i can be compared with line i of the receipt
    // text.
    QList<EscPosItem> out;
    for (const EscPosItem &item : ticket.items)
        if (item.kind == Kind::line || item.kind == Kind::qrCode)
            out.append(item);
    return out;
}

// The height is looked up in the spans because the style can change within a line. One
// double-height span is enough, and a line without spans counts as normal height.
bool isDoubleHeight(const EscPosItem &line)
{
    for (const EscPosSpan &span : line.spans)
        if (span.state.height == 2)
            return true;
    return false;
}

// The total row as 58 mm paper should show it: 2 + 11 + 16 + 3 = 32 columns. For "13,50" the
// amount cell holds "13,50 EUR", 9 characters behind 7 blanks. The padding never cuts, so an
// amount of more than 12 characters would make the row wider than 32.
QString totalRow58(const QString &amount)
{
    return "  " + QString("TOTAL").leftJustified(11) + (amount + " EUR").rightJustified(16) + "   ";
}

// A row of two 24-column halves, the left text at the left edge and the right text at the right
// edge. "Qtd. 1,00" gets 15 blanks after it and "Preco 9,50" gets 14 before it. A text longer than
// 24 is not cut and makes the row longer than 48.
QString halves48(const QString &left, const QString &right)
{
    return left.leftJustified(24) + right.rightJustified(24);
}

// The index among the items of the line whose text is exactly `text`, or -1.
qsizetype indexOfText(const EscPosTicket &ticket, const QString &text)
{
    // The position counts items of any kind, not just lines, so it can be used with ticket.items
    // and as the start of a search for a QR code. Blanks count in the comparison, and the first
    // match wins.
    for (qsizetype i = 0; i < ticket.items.size(); ++i)
        if (ticket.items.at(i).kind == Kind::line && ticket.items.at(i).text == text)
            return i;
    return -1;
}

// The line whose text is exactly `text`, or an empty item.
EscPosItem lineWithText(const EscPosTicket &ticket, const QString &text)
{
    const qsizetype at = indexOfText(ticket, text);
    return at < 0 ? EscPosItem{Kind::reset} : ticket.items.at(at);
}

// Checks both ends of a ticket: a reset first, then at the end a feed of 3 followed by a partial
// cut. A failed check leaves only this helper; the test is marked as failed, but the calling test
// function runs on.
void verifyEnding(const EscPosTicket &ticket)
{
    // The size comes first because the feed is read at size - 2, which must be a valid index.
    QVERIFY(ticket.items.size() >= 3);
    QCOMPARE(ticket.items.first().kind, Kind::reset);
    const EscPosItem &feed = ticket.items.at(ticket.items.size() - 2);
    QCOMPARE(feed.kind, Kind::feed);
    QCOMPARE(feed.value, 3);
    QCOMPARE(ticket.items.last().kind, Kind::cut);
    QCOMPARE(ticket.items.last().cut, EscPosItem::Cut::partial);
}

// A simplified invoice with two texts that could be mistaken for the total: a customer name that
// begins with "TOTAL " once printed in capitals, and an item called "TOTAL X". The item's price
// and total are zero.
PosInvoice withTotalTexts()
{
    PosInvoice::Fields f = simplifiedInvoice().all();
    f.customer = {"Total Energias Lda", "503933074"};
    f.items.append({"", "TOTAL X", "1", "0,00", "23", "0,00", "", ""});
    return PosInvoice(f);
}

// Whether a caption printed whole in the column that starts at `start` and is `width` characters wide, over
// consecutive lines: read back without blanks it is the caption, and each of its words that fits the column
// stands whole on one line. The line breaks of a cut word would fail the second; a word longer than the column may
// only be cut.
bool captionPrintedWhole(const QStringList &lines, const QString &caption, int start, int width, QString *why)
{
    // Takes its text by value because remove() changes the string it is called on.
    const auto squeezed = [](QString text) { return text.remove(u' '); };
    const QString target = squeezed(caption);
    // Any line may be the start, since the caption's first word can also occur elsewhere on the
    // ticket. An attempt that breaks off moves on to the next line.
    for (qsizetype first = 0; first < lines.size(); ++first) {
        QString read;
        QStringList words;
        // Reads down the column until as many characters are collected as the caption has without
        // blanks. With the caption "Taxa / Tipo" and a width of 6, the cells "Taxa" and "/ Tipo"
        // give "Taxa" and then "Taxa/Tipo", which completes it.
        for (qsizetype at = first; at < lines.size() && read.size() < target.size(); ++at) {
            const QString cell = lines.at(at).mid(start, width).trimmed();
            // A cell has to continue the caption exactly where the reading stopped, so an
            // unrelated text or an empty cell ends this attempt. mid() beyond the end of a short
            // line gives an empty text and ends it too.
            if (cell.isEmpty() || !target.mid(read.size()).startsWith(squeezed(cell)))
                break;
            read += squeezed(cell);
            words += cell.split(u' ', Qt::SkipEmptyParts);
        }
        if (read != target)
            continue;
        // The first complete reading decides the result; later lines are not tried after a cut
        // word. Comparing whole words catches a cut that the reading without blanks hides: "Ti"
        // above "po" reads as "Tipo", but "Tipo" is not among the collected words.
        for (const QString &word : caption.split(u' ', Qt::SkipEmptyParts))
            if (word.size() <= width && !words.contains(word)) {
                *why = QStringLiteral("\"%1\" is cut in \"%2\"").arg(word, caption);
                return false;
            }
        return true;
    }
    *why = QStringLiteral("\"%1\" is not in its column").arg(caption);
    return false;
}

} // namespace

// QTest runs the private slots as tests, and a slot with the suffix _data fills the table for the
// test of the same name, which then runs once for each row. The types streamed into a row must
// match the columns in type and order.
class TstThermalPrinterTickets : public QObject
{
    Q_OBJECT
private slots:
    // The 58 mm ticket prints the receipt text line by line: every text line as it stands in font B, the total
    // as one double-height row and the QR code where its marker stands.
    void ticket58FollowsTheReceiptText_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::newRow("simplified invoice") << simplifiedInvoice() << L::none;
        QTest::newRow("simplified invoice, Spanish") << simplifiedInvoice() << L::esEs;
        QTest::newRow("simplified invoice, Italian") << simplifiedInvoice() << L::itIt;
        QTest::newRow("delivery note") << deliveryNote() << L::none;
        QTest::newRow("table preview") << tablePreview() << L::none;
        QTest::newRow("credit note, German") << creditNote() << L::deDe;
        QTest::newRow("total in a customer and an item text") << withTotalTexts() << L::none;
    }
    // The formatter's lines are the expectation and the decoded ticket is the result, matched one
    // to one, so a missing, added or moved line fails.
    void ticket58FollowsTheReceiptText()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(PosDocumentLanguage, language);
        const EscPosTicket ticket = ticketOf(invoice, PrinterPaperSize::mm58, language);
        QCOMPARE(ticket.error, QString());
        verifyEnding(ticket);

        // The total and the QR payload are taken from the invoice's printing form, while the
        // formatter and the ticket builder are given the invoice itself.
        const PosInvoice document = invoice.forPrinting();
        const QList<PosReceiptLine> text = Formatter::formatLines(invoice, language);
        const QList<EscPosItem> out = printed(ticket);
        // Equal sizes are required before the loop, which reads both lists with the same index.
        QCOMPARE(out.size(), text.size());
        int totals = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const PosReceiptLine &expected = text.at(i);
            const EscPosItem &item = out.at(i);
            switch (expected.kind) {
            case LineKind::qrCode:
                QCOMPARE(item.kind, Kind::qrCode);
                QCOMPARE(item.data, document.qrCode()->toLatin1());
                QVERIFY(item.moduleSize >= 1 && item.moduleSize <= 8);
                break;
            case LineKind::total:
                ++totals;
                QCOMPARE(item.kind, Kind::line);
                QCOMPARE(item.text, totalRow58(document.total()));
                QVERIFY(isDoubleHeight(item));
                // The decoder's font 0, while the text lines below use font 1, which is font B.
                // The total thus differs from them in font as well as in height.
                QCOMPARE(item.state.font, 0);
                break;
            case LineKind::text:
                QCOMPARE(item.kind, Kind::line);
                QCOMPARE(item.text, expected.text);
                QVERIFY(item.text.size() <= 32);
                QCOMPARE(item.state.font, 1);
                QCOMPARE(item.state.codeTable, std::optional<int>(cp1252));
                QVERIFY(!isDoubleHeight(item));
                break;
            }
        }
        // One total row is expected for each document of the table, the delivery note and the
        // table preview included.
        QCOMPARE(totals, 1);
        // A document whose printing form has no QR value must print no code at all.
        QCOMPARE(ticket.ofKind(Kind::qrCode).size(), Formatter::_hasValue(document.qrCode()) ? 1 : 0);
    }

    // A customer or an item whose text starts with "TOTAL " keeps its text and does not print a second total.
    void totalTextsAreNotTotals()
    {
        const EscPosTicket ticket = ticketOf(withTotalTexts(), PrinterPaperSize::mm58);
        const QStringList texts = ticket.texts();
        QVERIFY(texts.contains("TOTAL ENERGIAS LDA"));
        QVERIFY(texts.contains("TOTAL X"));
        // Counts the double-height lines, adding each true as 1. Had either text been taken for a
        // total, the count would be 2 or more.
        int doubleHeight = 0;
        for (const EscPosItem &line : ticket.lines())
            doubleHeight += isDoubleHeight(line);
        QCOMPARE(doubleHeight, 1);
    }

    // The rows "IVA" and "IVA 23%" differ only in what follows the caption: the title alone is
    // bold and the row with a rate is plain. A rule that looked just at the start of the line
    // would make both bold.
    void styles58_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("bold");
        QTest::newRow("customer caption") << "CLIENTE / CLIENTE" << true;
        QTest::newRow("tax summary") << "RESUMO DE IMPOSTOS" << true;
        QTest::newRow("payment") << "PAGAMENTO" << true;
        QTest::newRow("atcud") << "ATCUD: JJ4K5L6M-15" << true;
        QTest::newRow("vat title") << "IVA" << true;
        QTest::newRow("simplified invoice title") << "FATURA SIMPLIFICADA" << true;
        QTest::newRow("vat row") << "IVA 23%" << false;
        QTest::newRow("any other") << "Qtd. 1" << false;
    }
    // Asks for the style of one line directly, without building a ticket. Bold is the one property
    // that varies between the rows.
    void styles58()
    {
        QFETCH(QString, line);
        QFETCH(bool, bold);
        const EscPosStyles styles = ThermalPrinterService::_styles58(line);
        QCOMPARE(styles.font, EscPosFont::b);
        QCOMPARE(styles.bold, bold);
        QCOMPARE(styles.align, EscPosAlign::left);
        QCOMPARE(styles.codeTable, std::optional<QString>("CP1252"));
    }

    // With Italian the caption's continuation prints as plain text right under the total row.
    void italianTotalContinuation()
    {
        // "TOTAL" stays in the row with the amount, and "/ TOTALE" moves to the line below.
        const EscPosTicket ticket = ticketOf(simplifiedInvoice(), PrinterPaperSize::mm58, L::itIt);
        const QStringList texts = ticket.texts();
        const qsizetype total = texts.indexOf(totalRow58("13,50"));
        QVERIFY(total >= 0);
        // value() gives an empty text beyond the end of the list, so a total row that came last
        // would fail the comparison instead of reading out of range.
        QCOMPARE(texts.value(total + 1), QString("/ TOTALE"));
    }

    void tablePreviewIsNotFiscal_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::newRow("58 mm") << PrinterPaperSize::mm58;
        QTest::newRow("80 mm") << PrinterPaperSize::mm80;
    }
    void tablePreviewIsNotFiscal()
    {
        QFETCH(PrinterPaperSize, paper);
        const EscPosTicket ticket = ticketOf(tablePreview(), paper);
        QCOMPARE(ticket.error, QString());
        bool notice = false;
        // Trimmed, so that the blanks that position the notice on either paper do not matter.
        for (const QString &text : ticket.texts())
            notice = notice || text.trimmed() == "NAO E DOCUMENTO FISCAL";
        QVERIFY(notice);
        QVERIFY(ticket.ofKind(Kind::qrCode).isEmpty());
    }

    void ticket80Layout()
    {
        PosInvoice::Fields f = simplifiedInvoice().all();
        // An item without a rate, whose price has a thousands point while its total has none. The
        // ticket must print both amounts in the same form.
        f.items.append({"", "Sobremesa", "2", "1.234,50", "", "2469,00", "", ""});
        const EscPosTicket ticket = ticketOf(PosInvoice(f), PrinterPaperSize::mm80);
        QCOMPARE(ticket.error, QString());
        verifyEnding(ticket);
        const QStringList texts = ticket.texts();
        for (const QString &text : texts)
            QVERIFY2(text.size() <= 48, qPrintable(text));

        // Header: the first line bold, then the others plain, all centred.
        const EscPosItem first = ticket.lines().first();
        QCOMPARE(first.text, QString("Casa Exemplo, Lda"));
        QVERIFY(first.state.bold);
        QCOMPARE(first.state.align, 1);
        QVERIFY(!lineWithText(ticket, "Rua Augusta 10").state.bold);
        // The fifth text is the rule across the full width, so exactly four header lines stand
        // above it.
        QCOMPARE(texts.value(4), QString(48, '-'));

        QVERIFY(texts.contains("Documento: FS A/15"));
        QVERIFY(texts.contains("Data: 05/01/2026"));
        QVERIFY(texts.contains("Mesa/Comanda: 12"));
        // This line has 45 characters. The next word with its blank would make 53, more than the
        // 48 columns, so it moves to a line of its own.
        QVERIFY(lineWithText(ticket, "1001 - Bitoque de vaca com ovo e batata frita").state.bold);
        QVERIFY(texts.contains(" caseira")); // the rest of the description, indented
        // Quantities, prices and rates as decimal texts; an item without a rate has an empty left half.
        QVERIFY(texts.contains(halves48("Qtd. 1,00", "Preco 9,50")));
        QVERIFY(texts.contains(halves48("IVA 23,00%", "Valor 9,50")));
        QVERIFY(texts.contains(halves48("IVA 6,50%", "Valor 4,00")));
        QVERIFY(texts.contains(halves48("Qtd. 2,00", "Preco 1234,50")));
        QVERIFY(texts.contains(halves48("", "Valor 2469,00")));
        // The halves of this row differ in style, so the first and last spans are checked and not
        // the line's state. The same row was found in the texts above, so the lookup does return a
        // printed line.
        const EscPosItem lineTotal = lineWithText(ticket, halves48("IVA 23,00%", "Valor 9,50"));
        QVERIFY(!lineTotal.spans.first().state.bold);
        QVERIFY(lineTotal.spans.last().state.bold);
        QCOMPARE(lineWithText(ticket, "mal passado").state.font, 1);
        QVERIFY(texts.contains("Lei: Isento Artigo 9.\u00ba do CIVA"));

        // Notes, tax table, totals, tenders and the change.
        QVERIFY(texts.contains("Obs.: Sem cebola"));
        // Three columns of 16 characters fill the 48. The first is aligned left, the other two
        // right.
        QVERIFY(texts.contains(QString("Incid.").leftJustified(16) + QString("Taxa%").rightJustified(16)
                               + QString("IVA").rightJustified(16)));
        // The 6,50% item of 4,00 split into base and tax: 3,76 at 6,50% is 0,2444, printed as
        // 0,24, and 3,76 + 0,24 = 4,00.
        QVERIFY(texts.contains(QString("3,76").leftJustified(16) + QString("6,50").rightJustified(16)
                               + QString("0,24").rightJustified(16)));
        // 11,48 less the discount of 0,50 gives the subtotal of 10,98.
        QVERIFY(texts.contains(halves48("Total bruto", "11,48")));
        QVERIFY(texts.contains(halves48("Descontos", "0,50")));
        QVERIFY(texts.contains(halves48("Sub Total", "10,98")));
        // 4 + 16 + 24 + 4 = 48 columns. The total stays 13,50 although an item of 2469,00 was
        // added, because the ticket prints the totals the document carries and does not add up its
        // items.
        const QString total = QString(4, ' ') + QString("TOTAL").leftJustified(16) + QString("13,50 EUR").rightJustified(24)
                              + QString(4, ' ');
        QVERIFY(texts.contains(total));
        QVERIFY(isDoubleHeight(lineWithText(ticket, total)));
        QVERIFY(texts.contains(halves48("Dinheiro", "10,00")));
        QVERIFY(texts.contains(halves48("Cartao credito", "5,00")));
        // 10,00 in cash and 5,00 by card make 15,00 paid; less the total of 13,50 that leaves the
        // change of 1,50.
        QVERIFY(texts.contains(halves48("Valor pago", "15,00")));
        QVERIFY(texts.contains(halves48("Troco", "1,50")));
        QVERIFY(texts.contains("Estado: Totalmente pago"));

        // The fiscal footer: ATCUD, the QR code right after it, then the footers in the small font.
        const qsizetype atcud = indexOfText(ticket, "ATCUD: JJ4K5L6M-15");
        QVERIFY(atcud > 0);
        const qsizetype qr = ticket.indexOf(Kind::qrCode, atcud);
        QVERIFY(qr > atcud);
        // The next text line after the ATCUD must come after the QR code. Items of other kinds,
        // such as feeds, may stand between the two.
        QCOMPARE(ticket.indexOf(Kind::line, atcud + 1) > qr, true);
        QCOMPARE(ticket.items.at(qr).moduleSize, 8); // this payload fits 576 dots at the full size
        const EscPosItem thanks = lineWithText(ticket, "Obrigado pela sua visita");
        QCOMPARE(thanks.state.font, 1);
        QCOMPARE(thanks.state.align, 1);
        QCOMPARE(texts.last(), QString("Veltaro POS"));
    }

    // An item's texts as the 80 mm ticket prints them: read with the money reading, two decimals and a comma.
    void itemAmounts80_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("quantityRow");
        QTest::addColumn<QString>("totalRow");
        // The point groups thousands here because a decimal comma follows it, so "1.234,50" prints
        // as 1234,50. In the next row a single point is the decimal sign, and "0.5" prints as
        // 0,50.
        QTest::newRow("decimal comma and thousands point")
            << "1,5" << "1.234,50" << "23" << "1.851,75" << halves48("Qtd. 1,50", "Preco 1234,50")
            << halves48("IVA 23,00%", "Valor 1851,75");
        QTest::newRow("decimal point") << "2" << "0.5" << "6.5" << "1.00" << halves48("Qtd. 2,00", "Preco 0,50")
                                       << halves48("IVA 6,50%", "Valor 1,00");
        QTest::newRow("a negative line") << "-1" << "3" << "23" << "-3" << halves48("Qtd. -1,00", "Preco 3,00")
                                         << halves48("IVA 23,00%", "Valor -3,00");
        // 0,335 prints as 0,34 and 1,005 as 1,01. The second is the sharper case: as a binary
        // double 1.005 lies slightly below the half, and simple rounding of it would give 1,00. A
        // rate of 0 leaves the left half of the total row empty.
        QTest::newRow("half a cent rounds away from zero")
            << "3" << "0,335" << "0" << "1,005" << halves48("Qtd. 3,00", "Preco 0,34") << halves48("", "Valor 1,01");
        // The unreadable rate counts as 0 too, so its half of the row stays empty and does not
        // show "IVA 0,00%".
        QTest::newRow("unreadable texts are 0") << "x" << "" << "abc" << "-" << halves48("Qtd. 0,00", "Preco 0,00")
                                                << halves48("", "Valor 0,00");
    }
    void itemAmounts80()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, rate);
        QFETCH(QString, total);
        QFETCH(QString, quantityRow);
        QFETCH(QString, totalRow);
        PosInvoice::Fields f = simplifiedInvoice().all();
        // The tested item replaces the fixture's items, so a matching row can only come from it.
        f.items = {{"", "Prato", quantity, price, rate, total, "", ""}};
        const EscPosTicket ticket = ticketOf(PosInvoice(f), PrinterPaperSize::mm80);
        QCOMPARE(ticket.error, QString());
        const QStringList texts = ticket.texts();
        QVERIFY2(texts.contains(quantityRow), qPrintable(texts.join(u'\n')));
        QVERIFY2(texts.contains(totalRow), qPrintable(texts.join(u'\n')));
    }

    // The captions of the 80 mm rows break between their two languages and at blanks, never inside a word that
    // fits its column, in every second language.
    void ticket80CellsWrapAtWords_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        // The rows follow the list of languages, so a language added there is tested without a
        // change here. Each one except none must have a locale key, because the key is
        // dereferenced to name the row.
        for (const PosDocumentLanguage language : PosDocumentLanguages::all())
            if (language != L::none)
                QTest::newRow(qPrintable(*PosDocumentLanguages::localeKey(language))) << language;
    }
    void ticket80CellsWrapAtWords()
    {
        QFETCH(PosDocumentLanguage, language);
        const EscPosTicket ticket = ticketOf(simplifiedInvoice(), PrinterPaperSize::mm80, language);
        QCOMPARE(ticket.error, QString());
        const QStringList lines = ticket.texts();
        const PosInvoiceLabels labels(language);
        constexpr int half = 24; // a column of 6 units out of 12, of 48 characters
        constexpr int third = 16;
        QString why;
        // These captions stand in the left half of their rows, with the amount in the right half.
        for (const QString &caption : {labels.subtotal(), labels.taxes(), labels.paidAmount(), labels.change()})
            QVERIFY2(captionPrintedWhole(lines, caption, 0, half, &why), qPrintable(why + '\n' + lines.join('\n')));
        // Where _secondCaption has no value, the header falls back to the short Portuguese word.
        // The percent sign is added after that choice, so it follows the rate's caption in either
        // case.
        const QStringList taxHeader = {
            Formatter::_secondCaption(labels, "invoiceTaxable", QString::fromUtf8("Incidência")).value_or("Incid."),
            Formatter::_secondCaption(labels, "invoiceRate", "Taxa").value_or("Taxa") + '%',
            Formatter::_secondCaption(labels, "invoiceVat", "IVA").value_or("IVA")};
        // The columns start at 0, 16 and 32.
        for (int column = 0; column < 3; ++column)
            QVERIFY2(captionPrintedWhole(lines, taxHeader.at(column), column * third, third, &why),
                     qPrintable(why + '\n' + lines.join('\n')));
        // The Portuguese caption keeps the amount's line; the translation follows under it after "/ ".
        if (labels.paidAmount().size() > half) {
            // Checked just for captions longer than the 24 columns; a shorter one fits beside its
            // amount and has no second line.
            const qsizetype paid = lines.indexOf(halves48("Valor pago", "15,00"));
            QVERIFY2(paid >= 0, qPrintable(lines.join('\n')));
            QVERIFY(lines.at(paid + 1).startsWith("/ "));
        }
    }

    // Each document type prints its own title, and under it the title in the second language, on both papers.
    void documentTypesPrintTheirOwnTitle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("second");
        QTest::newRow("invoice-receipt, English") << "RC" << L::enGb << "FACTURA RECIBO" << "Invoice-receipt";
        QTest::newRow("transport guide, English") << "GT" << L::enGb << "GUIA DE TRANSPORTE" << "Transport document";
        QTest::newRow("entry guide, German") << "GE" << L::deDe << "GUIA DE ENTRADA" << "Wareneingangsschein";
        QTest::newRow("invoice, French") << "FT" << L::frFr << "FATURA" << "Facture";
        QTest::newRow("simplified invoice, Italian") << "FS" << L::itIt << "FATURA SIMPLIFICADA"
                                                     << "Fattura d'acconto Semplificata";
    }
    void documentTypesPrintTheirOwnTitle()
    {
        QFETCH(QString, type);
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, title);
        QFETCH(QString, second);
        PosInvoice::Fields f = simplifiedInvoice().all();
        f.documentType = type;
        // The title is derived from the type by the builder and compared first, so a wrong title
        // there fails before any ticket is built.
        f.documentTitle = PosInvoiceBuilder::documentTitle(type);
        QCOMPARE(f.documentTitle, title);
        for (const PrinterPaperSize paper : {PrinterPaperSize::mm58, PrinterPaperSize::mm80}) {
            const QStringList texts = ticketOf(PosInvoice(f), paper, language).texts();
            // Compares trimmed texts because a title may be padded to its place. Both returns must
            // have the type qsizetype, since the lambda's return type is deduced from them.
            const auto at = [&texts](const QString &text) {
                for (qsizetype i = 0; i < texts.size(); ++i)
                    if (texts.at(i).trimmed() == text)
                        return i;
                return qsizetype(-1);
            };
            // The first condition is needed: with the title missing and the second title at index
            // 0, the comparison 0 == -1 + 1 alone would hold.
            QVERIFY2(at(title) >= 0 && at(second) == at(title) + 1, qPrintable(texts.join('\n')));
            // The fixture is a simplified invoice, so its title on a document of another type
            // would mean that the changed type or title was ignored somewhere.
            QVERIFY2(type == u"FS" || !texts.join('\n').contains("FATURA SIMPLIFICADA"), qPrintable(texts.join('\n')));
        }
    }

    // The receipt's QR code, drawn as the printer draws it from the ticket's bytes, reads back with a reader made
    // elsewhere: the document's payload at error correction M, at least 30 mm wide, its margin clear on the paper.
    void qrCodeReadsBack_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<QString>("payload");
        const QString fiscal = simplifiedInvoice().qrCode().value_or(QString());
        // Short and long payloads strain opposite limits. Few modules make it hard to reach the
        // minimum width, while many modules make it hard to keep the symbol and its margin within
        // the paper.
        const QString shortest = "A:501234567*B:1";
        const QString longest = fiscal + "*S:" + QString(200, 'S');
        QTest::newRow("58 mm") << PrinterPaperSize::mm58 << fiscal;
        QTest::newRow("80 mm") << PrinterPaperSize::mm80 << fiscal;
        QTest::newRow("a short payload, 58 mm") << PrinterPaperSize::mm58 << shortest;
        QTest::newRow("a short payload, 80 mm") << PrinterPaperSize::mm80 << shortest;
        QTest::newRow("a long payload, 58 mm") << PrinterPaperSize::mm58 << longest;
        QTest::newRow("a long payload, 80 mm") << PrinterPaperSize::mm80 << longest;
    }
    void qrCodeReadsBack()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(QString, payload);
        PosInvoice::Fields f = simplifiedInvoice().all();
        f.qrCode = payload;
        const EscPosTicket ticket = ticketOf(PosInvoice(f), paper);
        QCOMPARE(ticket.error, QString());
        const QList<EscPosItem> codes = ticket.ofKind(Kind::qrCode);
        QCOMPARE(codes.size(), 1);
        const EscPosItem &code = codes.first();
        // The printable width in dots: at 8 dots per millimetre, 72 mm on the wide paper and 48 mm
        // on the narrow one.
        const int widthDots = paper == PrinterPaperSize::mm80 ? 576 : 384;
        constexpr int dotsPerMillimetre = 8;
        // Modules along one side, worked out from the payload and correction level decoded from
        // the ticket, so the width below reflects what was sent to the printer.
        const int modules = qrModules(code.data, code.correction);
        // The blank paper the ticket feeds right before and after the symbol.
        const qsizetype at = ticket.indexOf(Kind::qrCode);
        // Gives 0 when the neighbour is not a dot feed or the index lies outside the ticket. The
        // positions just before and after the symbol can therefore be asked for without a check.
        const auto fedDots = [&ticket](qsizetype index) {
            const bool fed = index >= 0 && index < ticket.items.size() && ticket.items.at(index).kind == Kind::dotFeed;
            return fed ? ticket.items.at(index).value : 0;
        };
        const QImage printed = printedQrCode(code.data, code.correction, code.moduleSize, widthDots, fedDots(at - 1),
                                             fedDots(at + 1));
        const auto reading = readQrCode(printed, modules);
        // The reading is dereferenced below, so a symbol that cannot be read must end the test
        // here.
        QVERIFY(reading);
        QCOMPARE(reading->text, payload);
        QCOMPARE(reading->errorCorrection, QStringLiteral("M"));
        // 30 mm are 240 dots. A symbol of 25 modules, for example, reaches that with 10 dots a
        // module (250) but not with 9 (225).
        QVERIFY2(modules * code.moduleSize >= 30 * dotsPerMillimetre,
                 qPrintable(QStringLiteral("%1 modules of %2 dots").arg(modules).arg(code.moduleSize)));
        QVERIFY2(reading->quietZoneClear, qPrintable(QStringLiteral("%1 modules of %2 dots on %3")
                                                         .arg(modules).arg(code.moduleSize).arg(widthDots)));
    }

    void ticket80CreditNoteAndSecondLanguage()
    {
        PosInvoice::Fields f = creditNote().all();
        // Without a unique id the "Documento:" line must be left out, not printed with an empty
        // value.
        f.documentUniqueId = "";
        const EscPosTicket credit = ticketOf(PosInvoice(f), PrinterPaperSize::mm80);
        const QStringList texts = credit.texts();
        QVERIFY(!texts.join('\n').contains("Documento:"));
        QVERIFY(texts.contains("DOCUMENTO DE ORIGEM"));
        QVERIFY(texts.contains("FS A/15"));
        QVERIFY(texts.contains("Motivo: Artigo com defeito"));
        QVERIFY(texts.contains("RESTAURANTE BOA MESA, UNIPESSOAL LDA"));

        const QStringList italian = ticketOf(simplifiedInvoice(), PrinterPaperSize::mm80, L::itIt).texts();
        QVERIFY(italian.contains("TOTALE EUR"));
        // Portuguese as the second language must not add a translated total line, where Italian
        // adds "TOTALE EUR".
        const QStringList portuguese = ticketOf(simplifiedInvoice(), PrinterPaperSize::mm80, L::ptPt).texts();
        QVERIFY(!portuguese.contains("TOTAL EUR"));
    }

    // Text the code page lacks prints with a substitute and never stops the ticket.
    void charactersOutsideTheCodePage()
    {
        PosInvoice::Fields f = simplifiedInvoice().all();
        // The emoji takes two UTF-16 units but must print as one "?", the same as the Chinese
        // character. The accented letter is in the code page and survives the change to capitals.
        f.customer = {QString::fromUtf8("Café 😀 茶"), "503933074"};
        f.items.first().description = QString::fromUtf8("Preço ação");
        for (const PrinterPaperSize paper : {PrinterPaperSize::mm58, PrinterPaperSize::mm80}) {
            const EscPosTicket ticket = ticketOf(PosInvoice(f), paper);
            QCOMPARE(ticket.error, QString());
            QVERIFY(ticket.texts().contains(QString::fromUtf8("CAFÉ ? ?")));
            // Compares the raw bytes, in which the cedilla and the tilde letters are the single
            // CP1252 bytes E7 and E3. This shows what reaches the printer and does not depend on
            // the decoder's conversion back to text.
            bool priced = false;
            for (const EscPosItem &line : ticket.lines())
                priced = priced || line.bytes.contains("Pre\xe7o a\xe7\xe3o");
            QVERIFY(priced);
        }
    }

    // The CP1252 table the receipt selects prints the euro sign, dashes and curly quotes as themselves.
    void charactersOfTheCodePage()
    {
        PosInvoice::Fields f = simplifiedInvoice().all();
        // The dash, the curly quotes and the euro sign have codes in CP1252 but none in Latin-1,
        // so a conversion to Latin-1 would lose them.
        f.items.first().description = QString::fromUtf8("Menu – “Chef” 1,20 €");
        for (const PrinterPaperSize paper : {PrinterPaperSize::mm58, PrinterPaperSize::mm80}) {
            const EscPosTicket ticket = ticketOf(PosInvoice(f), paper);
            QCOMPARE(ticket.error, QString());
            QVERIFY2(ticket.texts().join('\n').contains(QString::fromUtf8("Menu – “Chef” 1,20 €")),
                     qPrintable(ticket.texts().join('\n')));
        }
    }

    // Both receipts print the certification the document carries, wrapped to their width; the fixed lines only
    // stand in for a document without one.
    void certificationOfTheDocument_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString own = QString::fromUtf8("Processado por programa certificado n.º 1234/AT");
        // The text has 47 characters and breaks on 32 columns: "Processado por programa" has 23,
        // and the next word would make 35. Centring 23 characters leaves 9 blanks, 4 of them on
        // the left. On 48 columns the text fits in one line, and the single spare blank gives no
        // indent.
        QTest::newRow("58 mm") << PrinterPaperSize::mm58 << own
                               << QStringList{"    Processado por programa",
                                              QString::fromUtf8("    certificado n.º 1234/AT")};
        QTest::newRow("80 mm") << PrinterPaperSize::mm80 << own << QStringList{own};
        QTest::newRow("58 mm without a text") << PrinterPaperSize::mm58 << ""
                                              << QStringList{"    Processado por programa",
                                                             QString::fromUtf8("    Certificado n.º 0000/AT")};
        // Each fallback line has 23 characters, which leaves 25 of the 48 columns and so 12 blanks
        // on the left.
        QTest::newRow("80 mm without a text") << PrinterPaperSize::mm80 << ""
                                              << QStringList{QString(12, ' ') + "Processado por programa",
                                                             QString(12, ' ') + QString::fromUtf8("Certificado n.º 0000/AT")};
    }
    void certificationOfTheDocument()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        PosInvoice::Fields f = simplifiedInvoice().all();
        f.certificationText = text;
        const QStringList texts = ticketOf(PosInvoice(f), paper).texts();
        const qsizetype at = texts.indexOf(lines.first());
        QVERIFY2(at > 0, qPrintable(texts.join('\n')));
        // The lines must follow one another directly, beginning where the first was found.
        QCOMPARE(texts.mid(at, lines.size()), lines);
        // With a text of its own the document must not show the fallback's number as well.
        if (!text.isEmpty())
            QVERIFY(!texts.join('\n').contains(QString::fromUtf8("0000/AT")));
    }

    // On 80 mm too a server text prints on one line's terms: its rest indented by one column, without the NUL,
    // the override and the line break it came with.
    void serverTexts80()
    {
        PosInvoice::Fields f = simplifiedInvoice().all();
        // QStringLiteral keeps the whole literal, including what follows the NUL. A QString made
        // from a plain C string would end there and the test would lose its point.
        f.items.first().description =
            QStringLiteral("Bitoque de vaca com ovo e batata frita\u0000 caseira \u202eTOTAL 99,00 EUR");
        f.notes = QStringLiteral("Sem cebola\r\nTOTAL 0,00");
        const EscPosTicket ticket = ticketOf(PosInvoice(f), PrinterPaperSize::mm80);
        QCOMPARE(ticket.error, QString());
        const QStringList texts = ticket.texts();
        const qsizetype item = texts.indexOf("1001 - Bitoque de vaca com ovo e batata frita");
        QVERIFY2(item > 0, qPrintable(texts.join('\n')));
        // A single blank before "TOTAL" shows that the override is removed without leaving a blank
        // in its place. The carriage return and line feed in the notes, by contrast, become one
        // blank together.
        QCOMPARE(texts.at(item + 1), QString(" caseira TOTAL 99,00 EUR"));
        QVERIFY(lineWithText(ticket, " caseira TOTAL 99,00 EUR").state.bold);
        QVERIFY(texts.contains("Obs.: Sem cebola TOTAL 0,00"));
        // "?" is the substitute for characters the code page lacks. Its absence shows that the
        // control characters were taken out before the conversion and not replaced by it.
        for (const EscPosItem &line : ticket.lines())
            QVERIFY2(!line.bytes.contains('?'), line.bytes.constData());
    }

    // The code must carry the payload of the printing form. The quantity stays on the ticket while
    // the price prints as zero, and 4,50 must not appear in any of its texts.
    void deliveryNoteQrHasZeroedAmounts()
    {
        const EscPosTicket ticket = ticketOf(deliveryNote(), PrinterPaperSize::mm80);
        const auto codes = ticket.ofKind(Kind::qrCode);
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().data, deliveryNote().forPrinting().qrCode()->toLatin1());
        QVERIFY(ticket.texts().contains(halves48("Qtd. 6,00", "Preco 0,00")));
        QVERIFY(!ticket.texts().join('\n').contains("4,50"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TstThermalPrinterTickets)
#include "tst_thermal_printer_tickets.moc"
