/*
 * Checks how an invoice becomes the ordered list of blocks that make up its paper form. The first
 * tests call the small text rules directly: amounts, tax numbers, dates, names and titles. The
 * later ones fill PosInvoice::Fields, mostly from a shared sample with one part changed, build the
 * blocks and flatten them with Paper::texts. They then find a known caption and compare the texts
 * that follow it, so the order of the blocks is part of what is tested. Roles, rules and codes are
 * read from the blocks themselves.
 */
#include "paper_samples.h"
#include "pos_invoice_paper.h"

#include <QTest>

using Paper = PosInvoicePaper;
using Block = PosPaperBlock;
using L = PosDocumentLanguage;

Q_DECLARE_METATYPE(PosDocumentLanguage)

namespace {

// The index of `text` among the texts at or after `from`; -1 when it is not there.
qsizetype indexOf(const QStringList &texts, const QString &text, qsizetype from = 0)
{
    // Matches whole strings and returns the first hit, so "Valor" finds the item heading and not
    // "Valor pago". Callers add fixed offsets to the result, which makes the chosen caption an
    // anchor.
    return texts.indexOf(text, from);
}

// The language defaults to none, which keeps captions in Portuguese and the offsets free of second
// titles.
QList<Block> blocksOf(const PosInvoice::Fields &fields, L language = L::none)
{
    return Paper::blocks(PosInvoice(fields), language);
}

// The blocks of one kind, in order.
QList<Block> ofKind(const QList<Block> &blocks, Block::Kind kind)
{
    // Matches are copied, so the result stays valid when the caller passes a temporary list.
    QList<Block> found;
    for (const Block &block : blocks)
        if (block.kind == kind)
            found.append(block);
    return found;
}

} // namespace

class TstPosInvoicePaper : public QObject
{
    Q_OBJECT
private slots:
    // A comma, when present, is the decimal mark and points are dropped as thousands marks:
    // "1.234,5" gives 1234,50. Without a comma a single point is the decimal mark. Output has two
    // decimals and no thousands mark, and text that can't be read counts as zero.
    void money_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("money");
        QTest::newRow("thousands point, decimal comma") << "1.234,5" << "1234,50";
        QTest::newRow("decimal point") << "1234.5" << "1234,50";
        QTest::newRow("blank as thousands separator") << "1 234,50" << "1234,50";
        QTest::newRow("no-break blank") << QString::fromUtf8("1\u00a0234,50") << "1234,50";
        QTest::newRow("empty") << "" << "0,00";
        QTest::newRow("blanks only") << "   " << "0,00";
        QTest::newRow("unreadable") << "doze" << "0,00";
        // With no comma, two points can't both be decimal marks, so the text is unreadable and
        // gives zero rather than a guess.
        QTest::newRow("two points without comma") << "1.234.5" << "0,00";
        // Number parsers commonly accept "inf", so a finite result has to be checked separately.
        QTest::newRow("not a finite number") << "inf" << "0,00";
        QTest::newRow("whole number") << "1" << "1,00";
        QTest::newRow("quantity of two") << "2" << "2,00";
        QTest::newRow("negative") << "-3.2" << "-3,20";
        QTest::newRow("rounded to cents") << "0,129" << "0,13";
        // Rounding -0,001 to cents leaves zero, and the minus sign must go with it.
        QTest::newRow("negative zero") << "-0,001" << "0,00";
        QTest::newRow("half a cent rounds away from zero") << "0,005" << "0,01";
        QTest::newRow("negative half a cent") << "-0,005" << "-0,01";
        // As a binary double 1.005 lies slightly below the half, and plain formatting would give
        // 1,00. Rounding must therefore work from the written decimal digits.
        QTest::newRow("an exact half is rounded as written") << "1,005" << "1,01";
        QTest::newRow("several thousands points") << "1.234.567,891" << "1234567,89";
    }
    void money()
    {
        QFETCH(QString, text);
        QFETCH(QString, money);
        QCOMPARE(Paper::_money(text), money);
        // Quantities follow the same rules as amounts, so one table serves both and a quantity of
        // 2 prints as "2,00".
        QCOMPARE(Paper::_qty(text), money);
    }

    // Five small rules share one table, and the first column names the function that the row is
    // meant for.
    void textRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("detail of punctuation only") << "cleanDetail" << " ,; - – — . ;" << "";
        QTest::newRow("detail around words") << "cleanDetail" << ", sem gelo, com limao;" << "sem gelo, com limao";
        // Punctuation is stripped at the ends, so a dash between letters survives.
        QTest::newRow("detail dash inside words") << "cleanDetail" << "meio-termo" << "meio-termo";
        QTest::newRow("rate") << "rate" << "23" << "23,00%";
        QTest::newRow("rate with decimals") << "rate" << "6.5" << "6,50%";
        QTest::newRow("no rate") << "rate" << "" << "";
        // A rate that cleans to nothing stays empty instead of becoming "0,00%", which would read
        // as a real zero rate.
        QTest::newRow("rate of a dash") << "rate" << " - " << "";
        // PT is added when the digits form a valid Portuguese number. For 123456789 the first
        // eight digits, weighted 9 down to 2, sum to 156; the remainder by 11 is 2, and 11 - 2
        // gives the check digit 9.
        QTest::newRow("tax id of digits") << "countryPrefix" << " 123456789 " << "PT 123456789";
        QTest::newRow("tax id with PT") << "countryPrefix" << "PT 123456789" << "PT 123456789";
        QTest::newRow("tax id with lower-case pt") << "countryPrefix" << "pt 123456789" << "pt 123456789";
        // Blanks between the groups don't prevent recognition and are kept in the result.
        QTest::newRow("tax id in groups") << "countryPrefix" << "123 456 789" << "PT 123 456 789";
        QTest::newRow("tax id with PT against it") << "countryPrefix" << "PT123456789" << "PT123456789";
        QTest::newRow("Spanish tax id") << "countryPrefix" << " ESB12345678 " << "ESB12345678";
        QTest::newRow("French tax id with a blank") << "countryPrefix" << "FR 40303265045" << "FR 40303265045";
        QTest::newRow("foreign number of digits") << "countryPrefix" << "12345678901" << "12345678901";
        // The last digit would have to be 9, so the check fails and the number is left without a
        // country.
        QTest::newRow("nine digits without the Portuguese check") << "countryPrefix" << "123456788" << "123456788";
        QTest::newRow("ATCUD code") << "atcud" << " JJ4K5L6M-15 " << "ATCUD: JJ4K5L6M-15";
        // An existing label is recognised in either case and left as written, so it is not put in
        // front twice.
        QTest::newRow("ATCUD labelled") << "atcud" << "ATCUD:JJ4K5L6M-15" << "ATCUD:JJ4K5L6M-15";
        QTest::newRow("ATCUD lower-case label") << "atcud" << "atcud: X-1" << "atcud: X-1";
        QTest::newRow("or with a value") << "or" << "  Loja  " << "Loja";
        QTest::newRow("or without a value") << "or" << " -- " << "fallback";
    }
    void textRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (rule == "cleanDetail") {
            QCOMPARE(Paper::_cleanDetail(input), expected);
            // A text counts as present exactly when cleaning leaves something, so the presence
            // test and the cleaning must keep agreeing on what is mere punctuation.
            QCOMPARE(Paper::_has(input), !expected.isEmpty());
        } else if (rule == "rate") {
            QCOMPARE(Paper::_rate(input), expected);
        } else if (rule == "countryPrefix") {
            QCOMPARE(Paper::_countryPrefix(input), expected);
        } else if (rule == "atcud") {
            QCOMPARE(Paper::_atcud(input), expected);
        } else {
            // Any rule name not matched above lands here, so a row for a new rule needs a branch
            // of its own.
            QCOMPARE(Paper::_or(input, "fallback"), expected);
        }
    }

    // The unique id is preferred and the plain number is the fallback. An id of " - " counts as
    // missing, so " 12 " is used and trimmed. Titles lose extra blanks and get a capital on each
    // word.
    void documentTexts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownNumber");
        QTest::newRow("title case, unique id")
            << " FACTURA   RECIBO " << " FR A/7 " << std::optional<QString>("7") << "Factura Recibo" << "FR A/7";
        QTest::newRow("number when no unique id")
            << "fatura" << " - " << std::optional<QString>(" 12 ") << "Fatura" << "12";
        QTest::newRow("neither") << "" << "" << std::optional<QString>() << "" << "";
        QTest::newRow("accented word") << "NOTA DE CRÉDITO" << "" << std::optional<QString>(";")
                                       << QString::fromUtf8("Nota De Crédito") << "";
    }
    void documentTexts()
    {
        QFETCH(QString, title);
        QFETCH(QString, uniqueId);
        QFETCH(std::optional<QString>, number);
        PosInvoice::Fields f;
        f.documentTitle = title;
        f.documentUniqueId = uniqueId;
        f.documentNumber = number;
        const PosInvoice invoice(f);
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(Paper::_documentTitle(invoice), "shownTitle");
        QTEST(Paper::_documentNumber(invoice), "shownNumber");
    }

    void date()
    {
        QCOMPARE(Paper::_date(QDateTime(QDate(2026, 1, 5), QTime(23, 59))), "2026-01-05");
        // Month and day are padded to two digits but the year is not, so 987 stays at three. An
        // invalid date gives an empty text.
        QCOMPARE(Paper::_date(QDateTime(QDate(987, 11, 30), QTime(0, 0))), "987-11-30");
        QCOMPARE(Paper::_date(QDateTime()), "");
    }

    // A very short company name is taken for an internal code, and the emitter is then looked up
    // in the header. The header lines themselves come from the paragraphs and are returned
    // unfiltered, including the lone dash.
    void issuerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("emitter");
        QTest::addColumn<QStringList>("headerLines");
        QTest::newRow("a real name") << "Casa Exemplo, Lda" << "<p>Casa</p><p>NIF: 501234567</p>"
                                     << "Casa Exemplo, Lda" << QStringList{"Casa", "NIF: 501234567"};
        // "C01" has three characters, so the header is searched. The three tax number lines and
        // the dash are skipped, and "Loja Nova" is the first line left.
        QTest::newRow("a code gives way to the first header line that is not a tax number")
            << "C01" << "<p>NIF: 501234567</p><p>Contribuinte 501234567</p><p>CNPJ 1</p><p> - </p><p>Loja Nova</p>"
            << "Loja Nova"
            << QStringList{"NIF: 501234567", "Contribuinte 501234567", "CNPJ 1", "-", "Loja Nova"};
        QTest::newRow("a code without another line") << " AB-1 " << "<p>NIF: 501234567</p>" << "AB-1"
                                                     << QStringList{"NIF: 501234567"};
        QTest::newRow("five characters are a name") << "ABCDE" << "<p>Loja</p>" << "ABCDE" << QStringList{"Loja"};
        // An empty header gets the stock line "Empresa", while the emitter name stays empty.
        QTest::newRow("no header, no name") << "" << "" << "" << QStringList{"Empresa"};
    }
    void issuerNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, header);
        PosInvoice::Fields f;
        f.company = {name, "", "", header};
        const PosInvoice invoice(f);
        QTEST(Paper::_emitterName(invoice), "emitter");
        QTEST(Paper::_companyHeaderLines(invoice), "headerLines");
        // One to four characters after trimming make a code: " AB-1 " counts as four and
        // qualifies, "ABCDE" and an empty name do not.
        QCOMPARE(Paper::_looksLikeCompanyCode(name), name.trimmed().size() >= 1 && name.trimmed().size() <= 4);
    }

    void customerName()
    {
        PosInvoice::Fields f;
        // A customer name holding the literal word "null" must not be printed; this customer
        // appears under the stock name.
        f.customer = {"null", "999999990"};
        QCOMPARE(Paper::_customerName(PosInvoice(f)), "Consumidor final");
    }

    // The whole simplified invoice in the order of the paper, Portuguese only.
    void order()
    {
        const QStringList texts = Paper::texts(Paper::blocks(PaperSamples::simplified(), L::none));
        // The exact list pins both content and order, so an added, moved or reworded text fails
        // here. The amounts agree: 9,50 + 3,00 = 12,50, which is also 10,16 + 2,34, and 20,00
        // received leaves 7,50 change.
        const QStringList expected = {
            "Casa Exemplo, Lda", "Rua Augusta 10", "NIF: 501234567", "Fatura Simplificada", "Documento: FS A/15",
            "Data", "2026-01-05", "CLIENTE", "Ana Silva", "NIF: PT 123456789", QString::fromUtf8("ARTIGOS / SERVIÇOS"),
            "Qtd.", QString::fromUtf8("Preço"), "IVA", "Valor", "1001 - Bitoque", "1,00", "9,50", "23,00%", "9,50",
            "mal passado", "- - Agua", "2,00", "1,50", "23,00%", "3,00", "Lei: Artigo 9", "RESUMO DE IMPOSTOS", "Taxa",
            QString::fromUtf8("Incidência"), "IVA", "23,00%", "10,16", "2,34", "Subtotal", "10,16", "Impostos", "2,34",
            "TOTAL EUR", "12,50", "PAGAMENTO", "Dinheiro", "20,00", "Valor pago", "20,00", "Troco", "7,50", "Estado",
            "Totalmente pago", "ATCUD: JJ4K5L6M-15", QString::fromUtf8("Processado por programa certificado n.º 0000/AT"),
            QString::fromUtf8("Enviado para a AT às"),
            "2026-01-05 09:03:07", "Emitente: Casa Exemplo, Lda", "NIF do emitente: 501234567",
            "Rua Augusta 10, 1100-053 Lisboa", "Obrigado pela sua visita", "Talvo.Net"};
        QCOMPARE(texts, expected);

        const QList<Block> blocks = Paper::blocks(PaperSamples::simplified(), L::none);
        // The code's payload is not among the flattened texts, so it is checked through its block
        // kind.
        const QList<Block> codes = ofKind(blocks, Block::Kind::qrCode);
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().text, PaperSamples::qrPayload);
    }

    void secondLanguage_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("secondTitle");
        // In a labelled line the two captions are joined before the value: "Lei / Ley" first, then
        // the colon and "Artigo 9".
        QTest::newRow("Spanish") << L::esEs
                                 << QStringList{"Data / Fecha", "CLIENTE", "PAGAMENTO / PAGO", "Lei / Ley: Artigo 9",
                                                "Totalmente pago / Totalmente pagado", "TOTAL EUR"}
                                 << "Venta";
        QTest::newRow("German") << L::deDe
                                << QStringList{"Data / Datum", "CLIENTE / KUNDE", "TOTAL EUR / GESAMT EUR",
                                               QString::fromUtf8("Troco / Rückgeld"), "IVA / MwSt."}
                                << "Coupon";
        // The Portuguese second title equals the first ignoring case: shown once.
        QTest::newRow("Portuguese") << L::ptPt << QStringList{"Data", "CLIENTE", "TOTAL EUR"} << "";
        QTest::newRow("none") << L::none << QStringList{"Data", "CLIENTE", "TOTAL EUR"} << "";
    }
    void secondLanguage()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QStringList, present);
        QFETCH(QString, secondTitle);
        const QList<Block> blocks = Paper::blocks(PaperSamples::simplified(), language);
        const QStringList texts = Paper::texts(blocks);
        for (const QString &text : present)
            QVERIFY2(texts.contains(text), qPrintable(text));
        // Second titles are collected by role, so an empty expectation means that no such block
        // exists, not that one exists with empty text.
        QList<Block> titles;
        for (const Block &block : blocks)
            if (block.kind == Block::Kind::text && block.role == PosPaperRole::secondTitle)
                titles.append(block);
        if (secondTitle.isEmpty()) {
            QVERIFY(titles.isEmpty());
        } else {
            QCOMPARE(titles.size(), 1);
            QCOMPARE(titles.first().text, secondTitle);
            // The second title must come directly after the first, with no other text between
            // them.
            QCOMPARE(indexOf(texts, secondTitle), indexOf(texts, "Fatura Simplificada") + 1);
        }
        // Without a second language no separator may appear. The items caption is excepted because
        // its slash belongs to the Portuguese wording.
        if (language == L::none)
            for (const QString &text : texts)
                QVERIFY2(!text.contains(" / ") || text == QString::fromUtf8("ARTIGOS / SERVIÇOS"), qPrintable(text));
    }

    void itemLines_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("line");
        // The reference is trimmed, but the description keeps its trailing blank. A missing
        // reference prints as "-", which gives "- - Agua" once the separator is added; with
        // neither part a single dash remains.
        QTest::newRow("reference and description") << " 1001 " << "Bitoque " << "1001 - Bitoque ";
        QTest::newRow("no reference") << "" << "Agua" << "- - Agua";
        QTest::newRow("a description that cleans to nothing") << "1001" << " ;-, " << "1001";
        QTest::newRow("neither") << " , " << "" << "-";
    }
    void itemLines()
    {
        QFETCH(QString, reference);
        QFETCH(QString, description);
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        f.items = {{reference, description, "1", "1,00", "23", "1,00", "", ""}};
        const QStringList texts = Paper::texts(blocksOf(f));
        // "Valor" is the last column heading, so the next text is the line of the first item.
        QTEST(texts.at(indexOf(texts, "Valor") + 1), "line");
    }

    void detailAndLawLines_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("law");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("detail and law") << "FS" << ", sem gelo;" << "Artigo 9" << QStringList{"sem gelo", "Lei: Artigo 9"};
        QTest::newRow("punctuation only") << "FS" << " ,;- " << " - " << QStringList{};
        // The document type is compared after trimming and ignoring case, so " tl " is a delivery
        // note and its law line is left out.
        QTest::newRow("a delivery note shows no law") << " tl " << "" << "Artigo 9" << QStringList{};
    }
    void detailAndLawLines()
    {
        QFETCH(QString, type);
        QFETCH(QString, detail);
        QFETCH(QString, law);
        QFETCH(QStringList, shown);
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        f.documentType = type;
        f.items = {{"1", "Bolo", "1", "1,00", "23", "1,00", detail, law}};
        // Tax rows can carry law texts too; clearing them keeps the collected lines down to those
        // of the item.
        f.taxSummary.clear();
        const QList<Block> blocks = blocksOf(f);
        QStringList lines;
        for (const Block &block : blocks)
            if (block.kind == Block::Kind::text && block.role == PosPaperRole::smallItalic)
                lines.append(block.text);
        QCOMPARE(lines, shown);
    }

    void taxRows()
    {
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        // Law lines follow the whole group of rows instead of standing between them. Cleaning
        // takes the comma and semicolon off the law text but keeps the full stop after the 9.
        f.taxSummary = {{"6", "", "1,00", "0,06"}, {"0", ", Isento artigo 9.;", "2,00", "0,00"},
                        {"13", "Outra lei", "1,00", "0,13"}};
        QStringList texts = Paper::texts(blocksOf(f));
        qsizetype at = indexOf(texts, "RESUMO DE IMPOSTOS");
        // The offset of 4 skips the section caption and its three column headings.
        QCOMPARE(texts.mid(at + 4, 10), (QStringList{"6,00%", "1,00", "0,06", "0,00%", "2,00", "0,00", "13,00%", "1,00",
                                                     "0,13", "Lei: Isento artigo 9."}));

        // No tax rows: one row with an empty rate, the net subtotal and the taxes.
        f.taxSummary.clear();
        texts = Paper::texts(blocksOf(f));
        at = indexOf(texts, "RESUMO DE IMPOSTOS");
        // Including "Subtotal" in the comparison proves that exactly one substitute row was
        // printed.
        QCOMPARE(texts.mid(at + 4, 4), (QStringList{"", "10,16", "2,34", "Subtotal"}));
    }

    void payment()
    {
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        // When a payment has parts, each prints its own name and amount in place of "Multiplos".
        // Change is worked out from the amount received: 15,00 - 12,50 = 2,50.
        f.payment = PosInvoicePayment{"X", "Multiplos", "15,00", "Pagamento parcial",
                                      {{"N", "Dinheiro", Money::parse(u"10.00")}, {"V", "Visa", Money::parse(u"5")}}};
        QStringList texts = Paper::texts(blocksOf(f));
        QCOMPARE(texts.mid(indexOf(texts, "PAGAMENTO"), 9),
                 (QStringList{"PAGAMENTO", "Dinheiro", "10,00", "Visa", "5,00", "Valor pago", "15,00", "Troco", "2,50"}));
        QCOMPARE(texts.mid(indexOf(texts, "Estado"), 2), (QStringList{"Estado", "Pagamento parcial"}));

        // Without a payment the total is followed by the closing rule and the fiscal footer.
        f.payment.reset();
        const QList<Block> blocks = blocksOf(f);
        qsizetype total = -1;
        for (qsizetype i = 0; i < blocks.size(); ++i)
            if (blocks.at(i).kind == Block::Kind::total)
                total = i;
        // A failed QVERIFY leaves the test function, so the offsets below are not applied to the
        // starting value of -1.
        QVERIFY(total > 0);
        QCOMPARE(blocks.at(total + 1).kind, Block::Kind::gap);
        QCOMPARE(blocks.at(total + 2).kind, Block::Kind::rule);
        QCOMPARE(blocks.at(total + 2).rule, Block::Rule::line);
        QCOMPARE(blocks.at(total + 4).text, "ATCUD: JJ4K5L6M-15");
    }

    // A delivery note is drawn from its printed copy: no prices, taxes or payment.
    void deliveryNote()
    {
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        f.documentType = "TL";
        const QStringList texts = Paper::texts(blocksOf(f));
        // The fields still hold the sample's prices and rates, so the zeros and the empty rate
        // come from the document type alone. The quantity is kept.
        QCOMPARE(texts.mid(indexOf(texts, "1001 - Bitoque") + 1, 4), (QStringList{"1,00", "0,00", "", "0,00"}));
        QVERIFY(!texts.contains("PAGAMENTO"));
        QCOMPARE(texts.at(indexOf(texts, "TOTAL EUR") + 1), "0,00");
        const QList<Block> codes = ofKind(blocksOf(f), Block::Kind::qrCode);
        QCOMPARE(codes.size(), 1);
        // The code has to agree with the paper, so its payload carries a zero amount too, written
        // with a decimal point where the paper uses a comma.
        QVERIFY(codes.first().text.contains("O:0.00"));
    }

    // Without a certification text of its own the document shows the fixed certification lines.
    void footer()
    {
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        // A lone dash cleans to nothing and so counts as no text. The empty submission text and
        // address likewise drop their lines, caption included, and a blank code leaves no code
        // block.
        f.certificationText = " - ";
        f.atSubmissionText = "";
        f.company.address = "";
        // The leading blank is kept, which is why two blanks follow the colon in the expected
        // line.
        f.company.nif = " 501234567";
        f.qrCode = " ";
        const QList<Block> blocks = blocksOf(f);
        QVERIFY(ofKind(blocks, Block::Kind::qrCode).isEmpty());
        const QStringList texts = Paper::texts(blocks);
        // With no length given, mid runs to the end of the list, so this also proves that nothing
        // follows the closing line.
        QCOMPARE(texts.mid(indexOf(texts, "ATCUD: JJ4K5L6M-15")),
                 (QStringList{"ATCUD: JJ4K5L6M-15", "Processado por programa",
                              QString::fromUtf8("Certificado n.º 0000/AT"), "Emitente: Casa Exemplo, Lda",
                              "NIF do emitente:  501234567", "Obrigado pela sua visita", "Talvo.Net"}));
    }
};

// Blocks are inspected as data and nothing is painted, so a program without a GUI is enough.
QTEST_GUILESS_MAIN(TstPosInvoicePaper)
#include "tst_pos_invoice_paper.moc"
