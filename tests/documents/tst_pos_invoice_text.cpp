/*
 * Checks the text receipt that Formatter gives for an invoice, first as a whole and then helper by
 * helper. The golden cases compare the joined lines with stored files and go on to layout rules
 * that hold for each of those documents. Most other tests copy the fields of a fixture, change a
 * few, build a new invoice from them and look for the rows concerned. Expected rows are spelled
 * out with amountRow and centred, so that the column arithmetic stays apart from the formatter's
 * own. A _data slot fills the table which its partner reads by column name, so names and types
 * must agree in both.
 */
#include "invoice_fixtures.h"
#include "pos_error.h"
#include "pos_invoice_portugal_text_formatter.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Formatter = PosInvoicePortugalTextFormatter;
using L = PosDocumentLanguage;
using Kind = PosReceiptLine::Kind;

// Test columns travel through QVariant, which needs these types known to Qt's meta type system.
// The macro specialises a Qt template and therefore stands outside the anonymous namespace.
Q_DECLARE_METATYPE(PosDocumentLanguage)
Q_DECLARE_METATYPE(PosInvoice)

using namespace InvoiceFixtures;

namespace {

// Set VELTARO_UPDATE_GOLDEN=1 to write the expected receipts anew from what the formatter gives.
const bool updateGolden = qEnvironmentVariableIntValue("VELTARO_UPDATE_GOLDEN") == 1;

// The directory macro must expand to a quoted literal, since it is glued to "/" at compile time.
// The name keeps its language suffix: simplified_invoice.pt ends up as simplified_invoice.pt.txt.
QString goldenPath(const QString &name)
{
    return QStringLiteral(VELTARO_DOCUMENTS_GOLDEN_DIR "/") + name + QStringLiteral(".txt");
}

// An amount row as the receipt lays it out: the caption in 18 columns, the amount right-aligned in 14.
QString amountRow(const QString &caption, const QString &amount)
{
    // Neither call cuts its text: a caption over 18 characters would push the row beyond 32. Tests
    // pass captions that fit and expect the rest of a long one as a line of its own.
    return caption.leftJustified(18) + amount.rightJustified(14);
}

QString centred(const QString &text, int width = 32)
{
    // Integer division leaves an odd blank over on the right, where nothing is written: 23
    // characters in 32 columns get (32 - 23) / 2 = 4 blanks before them and none after. The text
    // must not be wider than the width.
    return QString((width - text.size()) / 2, QLatin1Char(' ')) + text;
}

bool isRule(const QString &line)
{
    // True when the line holds nothing but dashes and equals signs, in whatever mix, and has at
    // least six of them. The minimum keeps an empty line, for which both counts and the size are
    // 0, from passing as a rule.
    return line.size() > 5 && line.count(QLatin1Char('-')) + line.count(QLatin1Char('=')) == line.size();
}

} // namespace

// Qt Test runs each private slot as a test, and one with a _data partner once per row. The object
// has no fields, so the outcome of a row depends on its own columns and the fixtures.
class TstPosInvoiceText : public QObject
{
    Q_OBJECT
private slots:
    // Four documents in three languages give 12 rows. Each row's tag is also its file name, so a
    // failure names the golden file to look at.
    void golden_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("file");
        const QList<std::pair<const char *, PosInvoice>> documents = {{"simplified_invoice", simplifiedInvoice()},
                                                                      {"delivery_note", deliveryNote()},
                                                                      {"table_preview", tablePreview()},
                                                                      {"credit_note", creditNote()}};
        // The suffix "pt" belongs to L::none: the receipt with Portuguese captions alone, without
        // a second language beside them.
        const QList<std::pair<const char *, L>> languages = {{"pt", L::none}, {"es", L::esEs}, {"de", L::deDe}};
        for (const auto &[document, invoice] : documents)
            for (const auto &[suffix, language] : languages) {
                const QString file = QString::fromLatin1(document) + QLatin1Char('.') + QString::fromLatin1(suffix);
                QTest::newRow(qPrintable(file)) << invoice << language << file;
            }
    }
    // The layout rules after the comparison run in update mode too, so a receipt that breaks them
    // fails even while its file is being written.
    void golden()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, file);
        const QStringList lines = Formatter::format(invoice, language);
        // The closing line break belongs to the stored file as well. The file is opened without
        // text mode, so line ends are not translated and one saved with CRLF would not match.
        const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');

        QFile golden(goldenPath(file));
        // Update mode compares nothing: whatever the formatter gives becomes the expectation, and
        // the file stays written even if a rule below then fails. Read the difference before
        // keeping it.
        if (updateGolden) {
            QVERIFY(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
            golden.write(text.toUtf8());
        } else {
            QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
            QCOMPARE(text, QString::fromUtf8(golden.readAll()));
        }

        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            // Rows that begin with these two captions may run past the width. The others must fit,
            // whatever the document or language.
            const bool unwrapped = line.startsWith(QLatin1String("NIF: ")) || line.startsWith(QLatin1String("Mesa/Comanda: "));
            QVERIFY2(unwrapped || line.size() <= Formatter::width, qPrintable(line));
            // Two rules may not follow one another. The test for i == 0 comes first, because the
            // first line has none before it and at(-1) would be out of range.
            QVERIFY2(i == 0 || !(isRule(line) && isRule(lines.at(i - 1))), qPrintable(QString::number(i)));
        }
        // The marker must be a whole line for indexOf to find it; -1 means that there is none.
        const qsizetype marker = lines.indexOf(Formatter::qrCodeMarker.toString());
        if (invoice.qrCode()) {
            // Being above 0 also guarantees the line before it, which has to be the ATCUD line.
            // That one is trimmed first, so blanks on its left do not matter.
            QVERIFY(marker > 0);
            QVERIFY(lines.at(marker - 1).trimmed().startsWith(QLatin1String("ATCUD: ")));
        } else {
            QCOMPARE(marker, -1);
        }
    }

    void totalLineIsMarked_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QStringList>("totalLines");
        // "TOTAL" is filled up to 18 columns and the nine characters of "13,50 EUR" get five
        // blanks before them, 32 in all.
        const QString total = amountRow("TOTAL", "13,50 EUR");
        QTest::newRow("Portuguese") << L::none << QStringList{total};
        QTest::newRow("Spanish keeps TOTAL alone") << L::esEs << QStringList{total};
        // The second entry is the rest of the caption, expected directly below the row with the
        // amount. Rows with a single entry make no demand on the text of the line below.
        QTest::newRow("Italian splits its caption") << L::itIt << QStringList{total, "/ TOTALE"};
    }
    // Finds the total by its kind and not by its text, with decoy texts in the customer and in the
    // first item, and then checks that format and formatLines agree on the same invoice.
    void totalLineIsMarked()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QStringList, totalLines);
        // Customer and item texts that read like the total line are not marked.
        PosInvoice::Fields f = simplifiedInvoice().all();
        f.customer = {"TOTAL CONSTRUCOES LDA", ""};
        f.items.first().description = "TOTAL 13,50 EUR";
        const QList<PosReceiptLine> lines = Formatter::formatLines(PosInvoice(f), language);

        QList<PosReceiptLine> totals;
        for (const PosReceiptLine &line : lines)
            if (line.kind == Kind::total)
                totals.append(line);
        QCOMPARE(totals.size(), 1);
        QCOMPARE(totals.first().text, totalLines.first());
        QCOMPARE(totals.first().text.size(), 32);
        const qsizetype at = lines.indexOf(totals.first());
        // Without a second entry the line is compared with itself and passes. value is used for
        // its default: at would assert if the total were the last line.
        QCOMPARE(lines.value(at + 1).text, totalLines.value(1, lines.value(at + 1).text));
        // Only the row with the amount carries the mark; what follows it, the rest of a split
        // caption included, is plain text.
        QCOMPARE(lines.value(at + 1).kind, Kind::text);

        qsizetype qrLines = 0;
        for (const PosReceiptLine &line : lines)
            if (line.kind == Kind::qrCode) {
                ++qrLines;
                // The marker is written out here, so a change of the constant in the formatter
                // shows up as a failure.
                QCOMPARE(line.text, "__POS_INVOICE_QR_CODE__");
            }
        QCOMPARE(qrLines, 1);

        QStringList texts;
        for (const PosReceiptLine &line : lines)
            texts.append(line.text);
        // format must give the same lines in the same order as formatLines, only without their
        // kinds.
        QCOMPARE(Formatter::format(PosInvoice(f), language), texts);
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString word40 = QString(40, QLatin1Char('x'));
        // A word wider than the line is cut at the width: 40 characters become 32 and 8.
        QTest::newRow("a 40-character word") << word40 << QStringList{QString(32, 'x'), QString(8, 'x')};
        // The long word does not fill the 29 columns left after "ab", nor does "cd" join its
        // 8-character rest.
        QTest::newRow("a long word ends the line before and after it")
            << "ab " + word40 + " cd" << QStringList{"ab", QString(32, 'x'), QString(8, 'x'), "cd"};
        // The result is never an empty list here: a text of blanks still takes up one line.
        QTest::newRow("empty gives one empty line") << "   " << QStringList{""};
        // The first line comes to 30 characters; " sete" would make it 35, over the limit of 32.
        QTest::newRow("greedy, blanks collapsed")
            << "  um  dois tres quatro cinco seis sete oito nove  "
            << QStringList{"um dois tres quatro cinco seis", "sete oito nove"};
        // A word that fills the line exactly must not bring an empty line after it.
        QTest::newRow("exactly 32") << QString(32, 'y') << QStringList{QString(32, 'y')};
        QTest::newRow("tabs and line breaks part words")
            << "um\tdois\r\ntres\vquatro\fcinco" << QStringList{"um dois tres quatro cinco"};
        // The no-break space stays in the output as a character of the first word. The first line
        // has 30 characters, and " salada" would make it 37.
        QTest::newRow("a no-break space does not")
            << QString("Bife\u00a0\u00e0 casa com batata frita e salada mista") << QStringList{QString("Bife\u00a0\u00e0 casa com batata frita e"), "salada mista"};
    }
    // _wrap is called without a width, so these rows also pin its default of 32.
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(Formatter::_wrap(text), lines);
    }

    // The blanks on the left are half the free columns, rounded down: (8 - 3) / 2 and (9 - 4) / 2
    // both give 2. A text that is too long keeps its beginning, and no blanks are added at the
    // end.
    void centre()
    {
        QCOMPARE(Formatter::_centre("abc", 8), "  abc");
        QCOMPARE(Formatter::_centre("abcd", 9), "  abcd");
        QCOMPARE(Formatter::_centre("abcdef", 4), "abcd");
    }

    void cleanDetail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        // Blanks and separators may alternate at the ends, so trimming has to go on until neither
        // is left.
        QTest::newRow("ends trimmed of commas and semicolons") << " ;, sem sal ,; " << "sem sal";
        // Hyphen, en dash, em dash and point alone are no content, so the result is empty.
        QTest::newRow("dashes only") << QString::fromUtf8(" - – — . ") << "";
        QTest::newRow("inner punctuation stays") << "a, b" << "a, b";
    }
    // _hasValue must agree with _cleanDetail: a text has a value exactly when something remains of
    // it after cleaning.
    void cleanDetail()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(Formatter::_cleanDetail(text), cleaned);
        QCOMPARE(Formatter::_hasValue(text), !cleaned.isEmpty());
    }

    void paymentRows_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QStringList>("expected");
        // The tenders keep the decimal point they were given, while the two sums are written with
        // a comma. 10 and 5 make 15,00 paid, and less the total of 13,50 that leaves 1,50 change.
        QTest::newRow("tender amounts as written, change in one row")
            << L::none
            << QStringList{amountRow("Dinheiro", "10.00"), amountRow("Cartao credito", "5.00"),
                           amountRow("Valor pago", "15,00"), amountRow("Troco", "1,50")};
        // "Valor pago / Importe pagado" has 27 characters and breaks before the slash, the amount
        // staying on the first line. "Troco / Cambio" has 14 and fits within the 18 columns.
        QTest::newRow("a long bilingual caption continues on its own line")
            << L::esEs
            << QStringList{amountRow("Valor pago", "15,00"), "/ Importe pagado", amountRow("Troco / Cambio", "1,50")};
    }
    // Finds the first expected row and compares as many lines from there, so the rows must be
    // adjacent and in this order. An additional row between them fails too.
    void paymentRows()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QStringList, expected);
        const QStringList lines = Formatter::format(simplifiedInvoice(), language);
        const qsizetype first = lines.indexOf(expected.first());
        QVERIFY2(first > 0, qPrintable(expected.first()));
        QCOMPARE(lines.mid(first, expected.size()), expected);
    }

    // The item has just a description and an overlong quantity, which shows how the halves of a
    // row are cut and what stands in for empty amounts.
    void itemHalves()
    {
        PosInvoice::Fields f = simplifiedInvoice().all();
        f.items = {{"", "Pao", "1234567890123", "", "", "", "", ""}};
        const QStringList lines = Formatter::format(PosInvoice(f), L::none);
        // A half is 16 columns: a longer one is cut, a right half is aligned to the right.
        QVERIFY(lines.contains(QStringLiteral("Qtd. 12345678901") + QStringLiteral("Preco 0,00").rightJustified(16)));
        // An empty left half still takes its 16 columns, so the right one does not move.
        QVERIFY(lines.contains(QString(16, ' ') + QStringLiteral("Valor 0,00").rightJustified(16)));
    }

    // With no items between them, the rules around the item block could meet. One rule must remain
    // on each side of the notes.
    void noDoubledRuleBeforeNotes()
    {
        PosInvoice::Fields f = simplifiedInvoice().all();
        f.items.clear();
        const QStringList lines = Formatter::format(PosInvoice(f), L::none);
        const qsizetype notes = lines.indexOf("Obs.: Sem cebola");
        // More than 1, not just found, because the line two places above is read below.
        QVERIFY(notes > 1);
        QVERIFY(isRule(lines.at(notes - 1)));
        QVERIFY(!isRule(lines.at(notes - 2)));
        QVERIFY(isRule(lines.at(notes + 1)));
        QVERIFY(!isRule(lines.at(notes + 2)));
    }

    // Whatever the code brings along, such as a label in lower case, blanks around the colon or no
    // colon at all, the line has the label once and in one form.
    void atcudLine_data()
    {
        QTest::addColumn<QString>("atcud");
        QTest::addColumn<QString>("line");
        QTest::newRow("with its label") << " atcud : JJ4-15 " << "ATCUD: JJ4-15";
        QTest::newRow("bare code") << "JJ4-15" << "ATCUD: JJ4-15";
        QTest::newRow("label without colon") << "ATCUD JJ4-15" << "ATCUD: JJ4-15";
    }
    void atcudLine()
    {
        QFETCH(QString, atcud);
        QFETCH(QString, line);
        QCOMPARE(Formatter::_atcudLine(atcud), line);
    }

    void emitterName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("emitter");
        // A usable name wins over the header and is trimmed.
        QTest::newRow("a real name") << " Casa Exemplo " << "<p>Outra</p>" << "Casa Exemplo";
        // Two things happen here: the name is passed over as a code, and the header line with the
        // tax number is skipped in favour of the next.
        QTest::newRow("a company code gives the first header line")
            << "E_01" << "<p>NIF: 501234567</p><p>Casa Exemplo</p>" << "Casa Exemplo";
        // When the only header line is a tax number line too, the code is better than nothing.
        QTest::newRow("no usable header line keeps the code") << "EMP1" << "<p>Contribuinte 5</p>" << "EMP1";
        QTest::newRow("no name") << "" << "<p>Casa</p>" << "Casa";
    }
    void emitterName()
    {
        QFETCH(QString, name);
        QFETCH(QString, header);
        QFETCH(QString, emitter);
        PosInvoice::Fields f = baseDocument();
        // The third and fourth tests of the name depend on position: the header HTML is the fourth
        // value of the company, with two empty ones before it.
        f.company = {name, "", "", header};
        QCOMPARE(Formatter::_emitterName(PosInvoice(f)), emitter);
    }

    void certificationFooter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // "Processado por programa certificado" would be 35 characters, so the text breaks before
        // the last of these words. Each line is then centred by itself, not the block as a whole.
        QTest::newRow("the document's own text, wrapped")
            << QString::fromUtf8("Processado por programa certificado n.º 1234/AT")
            << QStringList{centred("Processado por programa"), centred(QString::fromUtf8("certificado n.º 1234/AT"))};
        QTest::newRow("a short text is one line")
            << QString::fromUtf8("Certificado n.º 1234/AT") << QStringList{centred(QString::fromUtf8("Certificado n.º 1234/AT"))};
        QTest::newRow("no text gives the fixed lines")
            << QString() << QStringList{centred("Processado por programa"), centred(QString::fromUtf8("Certificado n.º 0000/AT"))};
        // The text is judged by its content, not by being empty: a lone dash falls back to the
        // fixed lines as a missing text does.
        QTest::newRow("blanks and dashes are no text")
            << " - " << QStringList{centred("Processado por programa"), centred(QString::fromUtf8("Certificado n.º 0000/AT"))};
    }
    void certificationFooter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(Formatter::footerCertificationLines(text, 32), lines);
    }

    // Server texts on the receipt: on one line each, and a wrapped one goes on indented by one column, so that its
    // rest cannot pass for a line of the layout.
    void serverTexts()
    {
        PosInvoice::Fields f = baseDocument();
        // QStringLiteral takes the length from the array, so the NUL stays in the text and reaches
        // the formatter. A conversion from a plain char literal would end there and test nothing.
        f.items = {{"1001", QStringLiteral("Prato do dia com uma descrição longa\u0000 TOTAL 99,00 EUR"), "1", "9,50",
                    "23", "9,50", QStringLiteral("\u202eCBA 01,0"), ""}};
        // The line break would put "TOTAL 0,00" at the margin of its own line; it has to become a
        // single blank.
        f.notes = QStringLiteral("Sem cebola\r\nTOTAL 0,00");
        f.total = "9,50";
        const QStringList lines = Formatter::format(PosInvoice(f), L::none);
        const qsizetype item = lines.indexOf(QString::fromUtf8("1001 - Prato do dia com uma"));
        QVERIFY2(item >= 0, qPrintable(lines.join('\n')));
        // The second line fills the 32 columns exactly, its indent included. The quantity row
        // right below shows that the description took no third line.
        QCOMPARE(lines.mid(item, 3), (QStringList{QString::fromUtf8("1001 - Prato do dia com uma"),
                                                  QString::fromUtf8(" descrição longa TOTAL 99,00 EUR"),
                                                  QString("Qtd. 1").leftJustified(16) + QString("Preco 9,50").rightJustified(16)}));
        // The direction override is dropped and the characters after it keep their stored order.
        QVERIFY(lines.contains("CBA 01,0"));
        QVERIFY(lines.contains("Obs.: Sem cebola TOTAL 0,00"));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QChar(0)) && !line.contains(QChar(0x202e)) && !line.contains(u'\r'),
                     qPrintable(line));
        // Only the document's own total row starts at the margin with TOTAL.
        const QList<PosReceiptLine> kinds = Formatter::formatLines(PosInvoice(f), L::none);
        for (const PosReceiptLine &line : kinds)
            QVERIFY2(!line.text.startsWith("TOTAL") || line.kind == Kind::total, qPrintable(line.text));
    }

    void wrapServerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits on one line") << "Bitoque" << 10 << QStringList{"Bitoque"};
        // With 10 columns, "um dois" has 7 and " tres" would make 12. The indented " tres" has 5
        // and " quatro" would again make 12.
        QTest::newRow("the rest is indented") << "um dois tres quatro" << 10 << QStringList{"um dois", " tres", " quatro"};
        // The first line takes all 6 columns, later ones 5 after the indent: 6 + 5 + 5 covers the
        // 16 letters.
        QTest::newRow("a long word is cut within the indented width")
            << "abcdefghijklmnop" << 6 << QStringList{"abcdef", " ghijk", " lmnop"};
        // Six letters would fill an unindented line, but a continuation has only 5 columns, so one
        // letter goes over to a third line.
        QTest::newRow("a word as wide as the line goes under the first, cut") << "ab abcdef" << 6
                                                                              << QStringList{"ab", " abcde", " f"};
        QTest::newRow("empty") << "" << 10 << QStringList{""};
    }
    void wrapServerText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        QCOMPARE(Formatter::_wrapServerText(text, width), lines);
    }

    void submissionFooter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("singleLine");
        QTest::addColumn<QStringList>("lines");
        const QString caption = centred(QString::fromUtf8("Enviado para a AT às"));
        // The date is printed as it was written, without the point that ends the sentence.
        QTest::newRow("caption, date and final point")
            << QString::fromUtf8("Enviado para a AT às 2026-01-05 09:03:07.") << false
            << QStringList{caption, centred("2026-01-05 09:03:07")};
        // These are the two UTF-8 bytes of "à" read as Latin-1 characters. Once mended, the
        // caption is recognised, and a date with the day first is accepted as well.
        QTest::newRow("mis-decoded accents are mended")
            << QString::fromUtf8("Enviado para a AT Ã\u00a0s 05/01/2026 09:03:07") << false
            << QStringList{caption, centred("05/01/2026 09:03:07")};
        // The caption is taken off the text before the rest goes below it; otherwise it would be
        // printed twice.
        QTest::newRow("no date: the text without its caption")
            << QString::fromUtf8("Enviado para a AT às pendente") << false << QStringList{caption, centred("pendente")};
        QTest::newRow("no date, other words") << "Comunicado a 5 de Janeiro" << false
                                              << QStringList{caption, centred("Comunicado a 5 de Janeiro")};
        // The caption is recognised without its accent too, and printed with it.
        QTest::newRow("nothing left gives the caption alone") << "Enviado para a AT as " << false
                                                              << QStringList{caption};
        // The text has 40 characters, which leaves (48 - 40) / 2 = 4 blanks before it. It would
        // not fit on a line of 32.
        QTest::newRow("one line on wider paper")
            << QString::fromUtf8("Enviado para a AT às 2026-01-05 09:03:07.") << true
            << QStringList{centred(QString::fromUtf8("Enviado para a AT às 2026-01-05 09:03:07"), 48)};
    }
    void submissionFooter()
    {
        QFETCH(QString, text);
        QFETCH(bool, singleLine);
        QFETCH(QStringList, lines);
        QCOMPARE(Formatter::footerAtSubmissionLines(text, singleLine ? 48 : 32, singleLine), lines);
    }

    // The documents are built from one another. The first lacks header and tax number and is
    // refused; three later ones have the same gaps and pass, each for the one field changed in it.
    void fiscalPrintCheck_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<QString>("refusal");
        PosInvoice::Fields bare = baseDocument();
        bare.company = {};
        bare.customer = {"Ana", ""};
        QTest::newRow("no header and no issuer tax number")
            << PosInvoice(bare)
            << "Impressao fiscal bloqueada: faltam cabecalho da empresa, NIF do emitente. Atualize os dados pelo "
               "GetPOS 2.0 antes de imprimir.";
        PosInvoice::Fields nothing = bare;
        // A dash as identifier and the word "null" as customer name both count as missing. The QR
        // text still counts as Portuguese despite its leading blank and lower-case first letter,
        // or nothing would be refused.
        nothing.documentUniqueId = " - ";
        nothing.customer = {"null", "123"};
        nothing.qrCode = " a:1*B:2";
        QTest::newRow("everything missing, in order")
            << PosInvoice(nothing)
            << "Impressao fiscal bloqueada: faltam uNike, cabecalho da empresa, NIF do emitente, nome do cliente. "
               "Atualize os dados pelo GetPOS 2.0 antes de imprimir.";
        PosInvoice::Fields preview = bare;
        // The type is given in lower case, so the exemption must not depend on case.
        preview.documentType = "vm";
        QTest::newRow("a table preview passes") << PosInvoice(preview) << "";
        PosInvoice::Fields foreign = bare;
        foreign.qrCode = "https://example.org/qr";
        QTest::newRow("a QR that is not Portuguese passes") << PosInvoice(foreign) << "";
        PosInvoice::Fields noQr = bare;
        noQr.qrCode.reset();
        QTest::newRow("no QR passes") << PosInvoice(noQr) << "";
        QTest::newRow("a complete document passes") << simplifiedInvoice() << "";
    }
    // A refusal arrives as a StateError. When nothing is thrown, the empty text is compared with
    // the expected one, so a missing refusal fails and shows the message that should have come.
    void fiscalPrintCheck()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(QString, refusal);
        try {
            Formatter::validateFiscalPrint(invoice);
            QCOMPARE(QString(), refusal);
        } catch (const StateError &error) {
            QCOMPARE(error.message(), refusal);
        }
    }
};

// Formatting text needs no fonts or windows, so a plain core application is enough. The .moc is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstPosInvoiceText)
#include "tst_pos_invoice_text.moc"
