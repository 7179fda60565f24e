/*
 * Turns receipts into printer bytes with EscPosGenerator and reads those bytes back with
 * EscPosDecoder, so that the checks speak of lines, styles and items rather than raw commands. A
 * test makes a generator for one paper size, joins the byte arrays of its calls in printing order
 * and decodes the result. The order counts, because the generator remembers which styles it has
 * sent and leaves out what has not changed, until a reset. QR symbol sizes are held against
 * libqrencode as a second opinion. One table-driven test feeds hand-written cut commands to the
 * decoder itself, since the other checks lean on it.
 */
#include "esc_pos_decoder.h"
#include "escpos/esc_pos_generator.h"
#include "escpos/esc_pos_text_encoder.h"
#include "pos_error.h"

#include <QTest>

#include <qrencode.h>

using Kind = EscPosItem::Kind;

// Lets the enum travel through QTest's data tables: addColumn and QFETCH both need its meta-type.
Q_DECLARE_METATYPE(EscPosPaperSize)

namespace {

// Names only the table; the other styles keep their defaults, so a text printed with it differs
// from a plain one in nothing but the table.
const EscPosStyles cp1252 = {.codeTable = QStringLiteral("CP1252")};

// Decodes a whole byte stream at once. A decoding error is logged but does not stop the test, and
// the ticket is still returned, so a test that relies on an error-free stream compares
// ticket.error itself.
EscPosTicket decoded(const QByteArray &bytes)
{
    EscPosTicket ticket = EscPosDecoder::decode(bytes);
    if (!ticket.error.isEmpty())
        qWarning() << "decoder:" << ticket.error;
    return ticket;
}

// The side of the symbol a QR encoder makes for the data in byte mode.
int encodedModules(const QByteArray &data, int correction)
{
    // Version 0 makes libqrencode pick the smallest version that holds the data at this correction
    // level. The result is the bare side in modules, without the quiet zone.
    QRcode *code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                     QRecLevel(correction));
    // The encoder returns null when the data fits no version; the width is then 0, which cannot
    // equal the side of a real symbol. QRcode_free accepts the null.
    const int width = code ? code->width : 0;
    QRcode_free(code);
    return width;
}

// The longest fiscal QR payload: every field of the tax authority's list at its longest.
QString worstCaseFiscalPayload()
{
    // The filler characters do not matter, only their number: all are ASCII, so one character is
    // one byte of the symbol in byte mode.
    QStringList fields = {"A:" + QString(9, '5'), "B:" + QString(30, '9'), "C:" + QString(12, 'P'), "D:FS", "E:N",
                          "F:20261231", "G:" + QString(60, 'G'), "H:" + QString(70, 'H')};
    for (const char group : {'I', 'J', 'K'}) {
        fields.append(QStringLiteral("%11:PT-AC").arg(group));
        for (int i = 2; i <= 8; ++i)
            fields.append(QStringLiteral("%1%2:").arg(group).arg(i) + QString(16, '1'));
    }
    for (const char field : {'L', 'M', 'N', 'O', 'P'})
        fields.append(QStringLiteral("%1:").arg(field) + QString(16, '2'));
    fields.append({"Q:abcd", "R:9999", "S:" + QString(65, 'S')});
    // The 40 fields joined by 39 asterisks give more than 800 bytes. At correction M that takes
    // version 23, a symbol of 17 + 4 * 23 = 109 modules a side.
    return fields.join(QLatin1Char('*'));
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which QTest then
// runs once for each row. The class has no members, so the tests share no state and can run alone
// or in another order.
class TstEscPosGenerator : public QObject
{
    Q_OBJECT
private slots:
    void textInTheSelectedTable_data()
    {
        // The row gives the text, whether CP1252 is selected, the exact bytes expected on the line
        // and the text the decoder makes of those bytes. The last two differ from the input where
        // a character was substituted.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cp1252Table");
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QString>("readBack");
        // Streams the values in the order of the addColumn calls above; QTest matches them to the
        // columns by position and checks their types.
        const auto row = [](const char *name, const QString &text, bool table, const QByteArray &printed,
                            const QString &readBack) {
            QTest::newRow(name) << text << table << printed << readBack;
        };
        // In UTF-8 this text is 13 bytes, on the line it is 10, one for each printed column. The
        // padding of rows depends on that equality.
        row("accented letters are single bytes", QString::fromUtf8("Preço Ação"), true,
            QByteArray("Pre\xe7o A\xe7\xe3o"), QString::fromUtf8("Preço Ação"));
        row("ordinal and degree signs", QString::fromUtf8("n.º 5°"), true, QByteArray("n.\xba 5\xb0"),
            QString::fromUtf8("n.º 5°"));
        // CP1252 differs from Latin-1 between 0x80 and 0x9f, and the euro sign is there at 0x80.
        // This row and the next three fail if the text is merely converted to Latin-1.
        row("euro sign", QString::fromUtf8("1,20 €"), true, QByteArray("1,20 \x80"), QString::fromUtf8("1,20 €"));
        row("en dash", QString::fromUtf8("–"), true, QByteArray("\x96"), QString::fromUtf8("–"));
        row("curly quotes", QString::fromUtf8("“ ”"), true, QByteArray("\x93 \x94"), QString::fromUtf8("“ ”"));
        row("ellipsis, em dash, bullet and trade mark", QString::fromUtf8("…—•™"), true,
            QByteArray("\x85\x97\x95\x99"), QString::fromUtf8("…—•™"));
        // The literal is split after \xf3 because the following d is a hexadecimal digit and would
        // be taken into the escape.
        row("a letter CP1252 lacks is the substitute", QString::fromUtf8("Łódź"), true, QByteArray("?\xf3" "d?"),
            QString::fromUtf8("?ód?"));
        // The emoji is a surrogate pair, two UTF-16 units in the QString. It must give one
        // question mark, so substitution works on whole code points and not on units.
        row("emoji is one substitute", QString::fromUtf8("Caf\u00e9 \U0001F600!"), true, QByteArray("Caf\xe9 ?!"),
            QString::fromUtf8("Café ?!"));
        row("CJK characters", QString::fromUtf8("茶 chá"), true, QByteArray("? ch\xe1"), QString::fromUtf8("? chá"));
        // The letter e and the combining accent U+0301 are two characters that become the single
        // byte 0xe9. Without composing them first, the accent would be left over as a character
        // the table lacks.
        row("combining accent is composed", QString::fromUtf8("Jose\u0301"), true, QByteArray("Jos\xe9"),
            QString::fromUtf8("José"));
        // ESC @ is the printer's reset command. Sent as it stands, this customer name would clear
        // the styles in the middle of a receipt; with the ESC replaced, the @ is just text.
        row("an escape in a name cannot start a command", QString("Ana\x1b@Silva"), true, QByteArray("Ana?@Silva"),
            QStringLiteral("Ana?@Silva"));
        // 0x1d starts another family of commands, and U+0085 must not reach the printer as byte
        // 0x85, which CP1252 prints as an ellipsis. The literal is split because b is a
        // hexadecimal digit.
        row("group separator and C1 controls", QString("a\x1d" "b\u0085c"), true, QByteArray("a?b?c"),
            QStringLiteral("a?b?c"));
        // A line break inside a text must not end the printed line, or the columns of a row would
        // fall apart; the blank keeps the count of characters the same.
        row("tab and line break print as blanks", QString("a\tb\nc"), true, QByteArray("a b c"),
            QStringLiteral("a b c"));
        // With no table selected only Latin-1 characters can be sent, so the euro sign that has a
        // byte in CP1252 is substituted here.
        row("without a table the euro sign is outside Latin-1", QString::fromUtf8("5 €"), false, QByteArray("5 ?"),
            QStringLiteral("5 ?"));
    }
    // Prints the same text twice, once as a plain line and once as a row of a single column, and
    // expects the same bytes from both paths apart from the padding.
    void textInTheSelectedTable()
    {
        QFETCH(QString, text);
        QFETCH(bool, cp1252Table);
        QFETCH(QByteArray, printed);
        QFETCH(QString, readBack);
        EscPosGenerator generator(EscPosPaperSize::mm80);
        // Starting with the reset puts the generator and the decoded state at the same known point
        // before a style is sent.
        QByteArray bytes = generator.reset();
        bytes += generator.text(text, cp1252Table ? cp1252 : EscPosStyles{});
        // A row prints its columns in the table they select.
        bytes += generator.row({{.width = 12, .text = text, .styles = cp1252Table ? cp1252 : EscPosStyles{}}});
        const EscPosTicket ticket = decoded(bytes);
        QCOMPARE(ticket.error, QString());
        QCOMPARE(ticket.lines().size(), 2);
        QCOMPARE(ticket.lines().first().bytes, printed);
        QCOMPARE(ticket.lines().first().text, readBack);
        // A column of all 12 units spans the 48 characters of 80 mm paper, and the rest is filled
        // with blanks: the 6 bytes of the euro row are followed by 42.
        QCOMPARE(ticket.lines().at(1).bytes, printed + QByteArray(48 - printed.size(), ' '));
        // CP1252 is number 16 in the printer profile. Without a table the decoder must report no
        // selection at all, which is different from table 0.
        QCOMPARE(ticket.lines().first().state.codeTable,
                 cp1252Table ? std::optional<int>(16) : std::optional<int>());
    }

    // Compares the sequence of commands itself, so that both a missing style command and a
    // needless one are noticed.
    void stylesAreSentOnlyWhenTheyChange()
    {
        EscPosGenerator generator(EscPosPaperSize::mm58);
        QByteArray bytes = generator.reset();
        const EscPosStyles small = {.font = EscPosFont::b, .codeTable = QStringLiteral("CP1252")};
        bytes += generator.text(QStringLiteral("um"), small);
        bytes += generator.text(QStringLiteral("dois"), small);
        // Leaves out the font and the table. The font goes back to its default by a command, while
        // a missing table means no change and sends nothing.
        bytes += generator.text(QStringLiteral("tres"), {.bold = true, .align = EscPosAlign::center, .height = 2});
        // The reset returns the printer to its defaults, so the generator must forget what it has
        // sent. Otherwise the next line would lack its table and font.
        bytes += generator.reset();
        bytes += generator.text(QStringLiteral("quatro"), small);
        const EscPosTicket ticket = decoded(bytes);
        QCOMPARE(ticket.error, QString());
        QList<Kind> kinds;
        for (const EscPosItem &item : ticket.items)
            kinds.append(item.kind);
        // The first line needs its table and font, the second nothing. The third sends the font
        // back, then bold, size and alignment. After the reset bold, size and alignment need no
        // commands of their own, but the table and the small font are sent again.
        const QList<Kind> expected = {Kind::reset, Kind::codeTable, Kind::font, Kind::line, Kind::line,
                                      Kind::font,  Kind::bold,      Kind::size, Kind::align, Kind::line,
                                      Kind::reset, Kind::codeTable, Kind::font, Kind::line};
        QCOMPARE(kinds, expected);
        // Index 2 is the third line. Its state shows the effect of the commands: double height
        // alone must leave the width at 1.
        const EscPosItem big = ticket.lines().at(2);
        QCOMPARE(big.state.font, 0);
        QVERIFY(big.state.bold);
        QCOMPARE(big.state.align, 1);
        QCOMPARE(big.state.height, 2);
        QCOMPARE(big.state.width, 1);
        QCOMPARE(big.state.codeTable, std::optional<int>(16)); // the printer keeps its table until a reset
    }

    void unknownCodeTableIsRefused()
    {
        EscPosGenerator generator(EscPosPaperSize::mm58);
        // A name the profile does not know throws, so the caller gets no bytes instead of a line
        // printed in the wrong table.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, generator.text(QStringLiteral("x"), {.codeTable = QStringLiteral("CP9999")}));
        // The lookup ignores case: the lower-case name finds the same 16 that the upper-case one
        // selects.
        QCOMPARE(EscPosCapabilityProfile::defaultProfile().codePageId(QStringLiteral("cp1252")), 16);
    }

    void lineLimits_data()
    {
        // The limit counts characters, and each string of the list is one printed line.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << QString(32, 'x') << 32 << QStringList{QString(32, 'x')};
        QTest::newRow("leading blanks kept") << "   centrado" << 32 << QStringList{"   centrado"};
        // The first four words take 26 characters; with Lisboa it would be 33, one over the limit.
        // The blank at the break is dropped, so the next line starts at its first letter.
        QTest::newRow("breaks at the last blank") << "NIF do emitente: 501234567 Lisboa Portugal" << 32
                                                  << QStringList{"NIF do emitente: 501234567", "Lisboa Portugal"};
        // There is no blank to break at, so the word is cut at the limit: 40 letters become 32 and
        // 8.
        QTest::newRow("a long word is cut") << QString(40, 'w') << 32 << QStringList{QString(32, 'w'), QString(8, 'w')};
        // An empty text must still give a line, as callers can use it for vertical space.
        QTest::newRow("empty text is one empty line") << QString() << 32 << QStringList{QString()};
    }
    // The paper here holds 48 characters but the rows ask for 32, so the breaks prove that the max
    // argument rules and not the paper width.
    void lineLimits()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QStringList, lines);
        EscPosGenerator generator(EscPosPaperSize::mm80);
        QCOMPARE(decoded(generator.text(text, {}, max)).texts(), lines);
    }

    void charactersPerLine_data()
    {
        // The counts are the dots divided by the cell width and rounded down: 12 dots in font A
        // give 384 / 12 = 32, 9 dots in font B give 384 / 9 = 42.
        QTest::addColumn<EscPosPaperSize>("paper");
        QTest::addColumn<int>("dots");
        QTest::addColumn<int>("fontA");
        QTest::addColumn<int>("fontB");
        QTest::newRow("58 mm") << EscPosPaperSize::mm58 << 384 << 32 << 42;
        QTest::newRow("80 mm") << EscPosPaperSize::mm80 << 576 << 48 << 64;
    }
    void charactersPerLine()
    {
        QFETCH(EscPosPaperSize, paper);
        QFETCH(int, dots);
        QFETCH(int, fontA);
        QFETCH(int, fontB);
        EscPosGenerator generator(paper);
        QCOMPARE(generator.widthDots(), dots);
        QCOMPARE(generator.charsPerLine(EscPosFont::a), fontA);
        QCOMPARE(generator.charsPerLine(EscPosFont::b), fontB);
        // The rule must fill the line exactly: one dash more would wrap onto a second line.
        QCOMPARE(decoded(generator.hr()).texts(), QStringList{QString(fontA, '-')});
    }

    void rowsOnTheTwelveUnitGrid_data()
    {
        QTest::addColumn<EscPosPaperSize>("paper");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("lines");
        // Column widths are shares of a 12-unit grid. On 48 characters a unit is 4, so 6 units are
        // 24 characters and 4 units are 16.
        const QList<int> halves{6, 6};
        const QList<int> thirds{4, 4, 4};
        const QList<int> total{1, 4, 6, 1};
        QTest::newRow("halves on 48") << EscPosPaperSize::mm80 << halves << QStringList{"Qtd. 2,00", "Preco 1234,50"}
                                      << QStringList{QString("Qtd. 2,00").leftJustified(24) + QString("Preco 1234,50").rightJustified(24)};
        QTest::newRow("thirds on 48") << EscPosPaperSize::mm80 << thirds << QStringList{"7,72", "23,00", "1,78"}
                                      << QStringList{QString("7,72").leftJustified(16) + QString("23,00").rightJustified(16)
                                                     + QString("1,78").rightJustified(16)};
        // 32 characters do not divide by 12, so the column edges are rounded down: units 1, 5, 11
        // and 12 end at 2, 13, 29 and 32. The widths are then 2, 11, 16 and 3, which still fill
        // the line.
        QTest::newRow("total on 32") << EscPosPaperSize::mm58 << total << QStringList{"", "TOTAL", "13,50 EUR", ""}
                                     << QStringList{"  " + QString("TOTAL").leftJustified(11) + QString("13,50 EUR").rightJustified(16) + "   "};
        // The text has 20 characters for a column of 16. Its rest goes on in its own column on the
        // next line, while the finished column is filled with blanks.
        QTest::newRow("a long text goes on under itself at its blanks")
            << EscPosPaperSize::mm58 << halves << QStringList{"Pagamento com cartao", "9,50"}
            << QStringList{"Pagamento com   " + QString("9,50").rightJustified(16), QString("cartao").leftJustified(32)};
        // The text has 27 characters for 24. The last blank that fits is after Importe, but the
        // break is taken before the slash so that the two languages are kept apart.
        QTest::newRow("two languages break at their slash")
            << EscPosPaperSize::mm80 << halves << QStringList{"Valor pago / Importe pagado", "12,50"}
            << QStringList{QString("Valor pago").leftJustified(24) + QString("12,50").rightJustified(24),
                           QString("/ Importe pagado").leftJustified(48)};
        QTest::newRow("two languages that fit stay on one line")
            << EscPosPaperSize::mm80 << halves << QStringList{"Troco / Cambio", "1,50"}
            << QStringList{QString("Troco / Cambio").leftJustified(24) + QString("1,50").rightJustified(24)};
        // The part from the slash on has 25 characters, one more than the column, so after the
        // break at the slash it is broken once more at its blank.
        QTest::newRow("a translation wider than its column breaks at its blanks")
            << EscPosPaperSize::mm80 << halves << QStringList{"Valor pago / Ordaindutako zenbatekoa", "3,00"}
            << QStringList{QString("Valor pago").leftJustified(24) + QString("3,00").rightJustified(24),
                           QString("/ Ordaindutako").leftJustified(48), QString("zenbatekoa").leftJustified(48)};
        // At 17 characters for 16 the text must break, and only a slash with blanks around it
        // separates languages: 1/2 stays whole.
        QTest::newRow("a slash inside a word is no break")
            << EscPosPaperSize::mm58 << halves << QStringList{"Bacalhau 1/2 dose", "4,00"}
            << QStringList{"Bacalhau 1/2    " + QString("4,00").rightJustified(16), QString("dose").leftJustified(32)};
        // The word has 19 letters and no blank, so it is cut after 16 and the last three go below.
        QTest::newRow("only a word longer than its column is cut")
            << EscPosPaperSize::mm80 << thirds << QStringList{"Bemessungsgrundlage", "Satz%", "MwSt."}
            << QStringList{"Bemessungsgrundl" + QString("Satz%").rightJustified(16) + QString("MwSt.").rightJustified(16),
                           QString("age").leftJustified(48)};
    }
    void rowsOnTheTwelveUnitGrid()
    {
        QFETCH(EscPosPaperSize, paper);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, lines);
        QList<EscPosColumn> columns;
        // The first column and empty ones are left-aligned, the others right-aligned, as amounts
        // are.
        for (qsizetype i = 0; i < widths.size(); ++i)
            columns.append({widths.at(i), texts.at(i),
                            {.align = i == 0 || texts.at(i).isEmpty() ? EscPosAlign::left : EscPosAlign::right}});
        // In the four-column total the first column is only a margin, so the caption is the second
        // one and must be left-aligned against the rule of the loop.
        if (widths == QList<int>{1, 4, 6, 1})
            columns[1].styles.align = EscPosAlign::left;
        EscPosGenerator generator(paper);
        const EscPosTicket ticket = decoded(generator.row(columns));
        QCOMPARE(ticket.error, QString());
        QCOMPARE(ticket.texts(), lines);
    }

    void rowColumnsKeepTheirOwnStyle()
    {
        EscPosGenerator generator(EscPosPaperSize::mm58);
        const EscPosStyles label = {.bold = true, .height = 2};
        const EscPosStyles value = {.bold = true, .align = EscPosAlign::right, .height = 2};
        // The outer columns are empty margins in the default style; the two inner ones are bold
        // and of double height.
        const EscPosTicket ticket = decoded(generator.reset() + generator.row({{1, {}, {}}, {4, "TOTAL", label},
                                                                               {6, "9,50 EUR", value}, {1, {}, {}}}));
        const EscPosItem line = ticket.lines().first();
        // The inner columns differ only in alignment, which inside a row is made with blanks and
        // not with a command. They therefore read back as one span of 11 + 16 = 27 characters
        // between the two margins.
        QCOMPARE(line.spans.size(), 3);
        QCOMPARE(line.spans.at(0).state.height, 1);
        QCOMPARE(line.spans.at(1).text, QString("TOTAL      ") + QString("9,50 EUR").rightJustified(16));
        QCOMPARE(line.spans.at(1).state.height, 2);
        QVERIFY(line.spans.at(1).state.bold);
        QCOMPARE(line.spans.at(2).state.height, 1);
    }

    void feedAndCut()
    {
        EscPosGenerator generator(EscPosPaperSize::mm58);
        const EscPosTicket ticket = decoded(generator.feed(3) + generator.cut());
        QCOMPARE(ticket.error, QString());
        QCOMPARE(ticket.items.size(), 2);
        QCOMPARE(ticket.items.at(0).kind, Kind::feed);
        QCOMPARE(ticket.items.at(0).value, 3);
        QCOMPARE(ticket.items.at(1).kind, Kind::cut);
        // Fed to the cutter and cut partially, so that the receipt hangs on until it is torn off.
        QCOMPARE(ticket.items.at(1).cut, EscPosItem::Cut::partial);
        // The value of a cut is the extra feed sent with it, as in the rows of the decoder test
        // below.
        QCOMPARE(ticket.items.at(1).value, 0);
    }

    // The suite's decoder tells the cuts apart, by the command's own numbers.
    void decoderTellsFullFromPartialCuts_data()
    {
        // The cut kind is stored as an int, so the enum needs no meta-type of its own.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("feed");
        QTest::addColumn<bool>("read");
        const auto cut = [](EscPosItem::Cut kind) { return int(kind); };
        // The length is given because the command ends in a zero byte, which would otherwise end
        // the literal one byte early. The last row needs it for the same reason.
        QTest::newRow("full") << QByteArray("\x1dV\x00", 3) << cut(EscPosItem::Cut::full) << 0 << true;
        QTest::newRow("full, as a digit") << QByteArray("\x1dV0") << cut(EscPosItem::Cut::full) << 0 << true;
        QTest::newRow("partial") << QByteArray("\x1dV\x01") << cut(EscPosItem::Cut::partial) << 0 << true;
        QTest::newRow("partial, as a digit") << QByteArray("\x1dV1") << cut(EscPosItem::Cut::partial) << 0 << true;
        // The letter forms carry one more byte, the feed before the cut, which must come out as
        // the value of the item.
        QTest::newRow("feed, then full") << QByteArray("\x1dVA\x05") << cut(EscPosItem::Cut::full) << 5 << true;
        QTest::newRow("feed, then partial") << QByteArray("\x1dVB\x02") << cut(EscPosItem::Cut::partial) << 2 << true;
        QTest::newRow("no such cut") << QByteArray("\x1dVC\x00", 4) << cut(EscPosItem::Cut::none) << 0 << false;
    }
    void decoderTellsFullFromPartialCuts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, cut);
        QFETCH(int, feed);
        QFETCH(bool, read);
        // Calls the decoder directly, because one row is expected to fail and the helper would log
        // a warning for it.
        const EscPosTicket ticket = EscPosDecoder::decode(bytes);
        QCOMPARE(ticket.error.isEmpty(), read);
        // For a refused command the error is the whole result; the row's cut and feed are not
        // compared.
        if (!read)
            return;
        QCOMPARE(ticket.items.size(), 1);
        QCOMPARE(ticket.items.first().kind, Kind::cut);
        QCOMPARE(int(ticket.items.first().cut), cut);
        QCOMPARE(ticket.items.first().value, feed);
    }

    // The module size is the one asked for, grown where the symbol would be narrower than 30 mm and shrunk where
    // the symbol and its quiet zone of 4 modules would not fit the printable width; error correction M.
    void qrCodeFitsThePaper_data()
    {
        QTest::addColumn<EscPosPaperSize>("paper");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("wanted");
        const QString realistic = "A:501234567*B:999999990*C:PT*D:FS*E:N*F:20260105*G:FS A/15*H:JJ4K5L6M-15*I1:PT"
                                  "*I7:10.98*I8:2.52*N:2.52*O:13.50*Q:abcd*R:0000";
        // Seven bytes make a symbol of 21 modules. At 8 dots it would be 168 dots wide, under the
        // 240 of 30 mm, so it grows to 12 dots: 252 wide, or 348 with the quiet zone, which also
        // fits the 384 dots of 58 mm paper.
        QTest::newRow("short payload grows to 30 mm on 80 mm") << EscPosPaperSize::mm80 << QString("A:1*B:2") << 8;
        QTest::newRow("short payload grows to 30 mm on 58 mm") << EscPosPaperSize::mm58 << QString("A:1*B:2") << 8;
        // These 124 bytes make 49 modules, 57 with the quiet zone. At 8 dots that is 456 and too
        // wide for 384; 7 dots give 399, so 6 remain with 342. On 80 mm paper the 456 dots fit.
        QTest::newRow("realistic payload on 58 mm") << EscPosPaperSize::mm58 << realistic << 8;
        QTest::newRow("realistic payload on 80 mm") << EscPosPaperSize::mm80 << realistic << 8;
        // The symbol has 109 modules, 117 with the quiet zone. 3 dots give 351 of 384 on this
        // paper; on 80 mm paper 4 dots give 468 of 576, as 5 would need 585.
        QTest::newRow("worst case on 58 mm") << EscPosPaperSize::mm58 << worstCaseFiscalPayload() << 8;
        QTest::newRow("worst case on 80 mm") << EscPosPaperSize::mm80 << worstCaseFiscalPayload() << 8;
        QTest::newRow("table preview size on 58 mm") << EscPosPaperSize::mm58 << realistic << 6;
    }
    void qrCodeFitsThePaper()
    {
        QFETCH(EscPosPaperSize, paper);
        QFETCH(QString, payload);
        QFETCH(int, wanted);
        EscPosGenerator generator(paper);
        const EscPosTicket ticket = decoded(generator.qrcode(payload, wanted));
        QCOMPARE(ticket.error, QString());
        const auto codes = ticket.ofKind(Kind::qrCode);
        QCOMPARE(codes.size(), 1);
        const EscPosItem &code = codes.first();
        // The decoder returns the stored payload bytes, which must be the text unchanged: the
        // symbol is what the tax authority's readers see.
        QCOMPARE(code.data, payload.toLatin1());
        QCOMPARE(code.model, 2);
        QCOMPARE(code.state.align, 1);
        QCOMPARE(code.correction, 1); // M
        // The side is taken from libqrencode for the bytes read back, so a wrong size formula in
        // the generator cannot confirm itself. The correction numbers of both agree: 1 is M.
        const int modules = encodedModules(code.data, code.correction);
        QVERIFY(modules > 0);
        const QString size = QStringLiteral("%1 modules of %2 dots").arg(modules).arg(code.moduleSize);
        // The print head has 8 dots to the millimetre, so 30 mm are 240 dots.
        constexpr int thirtyMillimetres = 30 * 8;
        QVERIFY2((modules + 8) * code.moduleSize <= generator.widthDots(), qPrintable(size));
        // The size must also be no larger or smaller than needed: a grown module would miss 30 mm
        // with one dot less, and a shrunk one would leave the paper with one dot more.
        QVERIFY2(modules * code.moduleSize >= thirtyMillimetres, qPrintable(size));
        // As asked, unless 30 mm needs more.
        QVERIFY2(code.moduleSize == wanted || (code.moduleSize > wanted && modules * (code.moduleSize - 1) < thirtyMillimetres)
                     || (code.moduleSize < wanted && (modules + 8) * (code.moduleSize + 1) > generator.widthDots()),
                 qPrintable(size));
    }

    void qrCodeVersionsAgreeWithAnEncoder()
    {
        // The levels 0 to 3 are L, M, Q and H in both numberings. The byte counts sit on edges of
        // the standard's capacities: at M version 1 holds 14 bytes and version 10 holds 213, and
        // 1273 is the most version 40 holds at H.
        for (int level = 0; level < 4; ++level)
            for (int bytes : {1, 14, 15, 100, 213, 214, 500, 1000, 1273}) {
                const auto version = EscPosQrCode::version(bytes, EscPosQrCode::Correction(level));
                QVERIFY(version);
                QCOMPARE(EscPosQrCode::modules(*version), encodedModules(QByteArray(bytes, 'a'), level));
            }
        // Version 40 at the lowest correction holds 2953 bytes, so one more has no version. The
        // generator turns that into an exception instead of printing an unusable code.
        QCOMPARE(EscPosQrCode::version(2954, EscPosQrCode::Correction::low), std::nullopt);
        EscPosGenerator generator(EscPosPaperSize::mm80);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, generator.qrcode(QString(3000, 'x'), 8));
    }

    void rasterImage()
    {
        QImage image(10, 3, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is filled before single ones are set.
        image.fill(Qt::white);
        image.setPixel(0, 0, qRgb(0, 0, 0));
        // A dark grey is printed as black. At x = 9 it also lies in the second byte of its row.
        image.setPixel(9, 0, qRgb(100, 100, 100));
        image.setPixel(4, 1, qRgb(200, 200, 200)); // light grey stays white
        image.setPixel(5, 2, qRgba(0, 0, 0, 0));    // transparent stays white
        image.setPixel(8, 2, qRgb(0, 0, 0));
        EscPosGenerator generator(EscPosPaperSize::mm58);
        const EscPosTicket ticket = decoded(generator.imageRaster(image));
        QCOMPARE(ticket.error, QString());
        const auto rasters = ticket.ofKind(Kind::raster);
        QCOMPARE(rasters.size(), 1);
        // A row is sent in whole bytes, so 10 pixels are padded to 16 dots.
        QCOMPARE(rasters.first().widthDots, 16);
        QCOMPARE(rasters.first().heightDots, 3);
        // Two bytes for each row, the leftmost pixel in the highest bit: x = 0 is 0x80 in the
        // first byte, x = 9 is 0x40 in the second and x = 8 is 0x80 there. The middle row, with
        // only light grey, is empty.
        QCOMPARE(rasters.first().data, QByteArray("\x80\x40\x00\x00\x00\x80", 6));
    }
};

// No window system is needed, as QImage works without a GUI application. The moc file is included
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstEscPosGenerator)
#include "tst_esc_pos_generator.moc"
