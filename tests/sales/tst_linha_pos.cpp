/*
 * Checks how ticket lines are prepared for the panel and the receipt: server text made fit for one
 * line, rows put in order, rows grouped into display lines with details, and a share split off for
 * a partial close. Rows go in as pipe-separated text through row() and come out as text through
 * shown() or references(), so input and expectation read side by side. Ordering is also compared
 * with insertionSorted(), a slow reference that applies the pairwise rule directly.
 */
#include "linha_pos.h"
#include "pos_number_rules.h"
#include "money_printing.h"
#include "server_text.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A row written as "numeroLinha|numeroLinhaDocumento|referencia|descricao|quantidade|valor|valorLinhaTotal|flavours"
// (missing trailing parts are empty).
LinhaPos row(const QString &rowText)
{
    // The text is cut at every pipe, so a field cannot hold one, and parts past the eighth are
    // ignored. The tax rate is not part of the text and is 23 on each row.
    QStringList p = rowText.split(QLatin1Char('|'));
    while (p.size() < 8)
        p.append(QString());
    return LinhaPos({.numeroLinha = p[0],
                     .numeroLinhaDocumento = p[1],
                     .referencia = p[2],
                     .descricao = p[3],
                     .quantidade = p[4],
                     .valor = p[5],
                     .valorLinhaTotal = p[6],
                     .percentagemImposto = QStringLiteral("23"),
                     .flavours = p[7]});
}

QList<LinhaPos> rows(const QStringList &rowTexts)
{
    QList<LinhaPos> out;
    for (const QString &rowText : rowTexts)
        out.append(row(rowText));
    return out;
}

// A display line written as "referencia|descricao|quantidadeTexto|totalTexto|detalhes".
QStringList shown(const QList<LinhaUI> &lines)
{
    // A line without details ends in a bare pipe, and details of several pieces keep their line
    // breaks inside the last part.
    QStringList out;
    for (const LinhaUI &l : lines)
        out.append(QStringList{l.referencia(), l.descricao(), l.quantidadeTexto(), l.totalTexto(), l.detalhes()}.join(
            QLatin1Char('|')));
    return out;
}

QStringList references(const QList<LinhaPos> &lines)
{
    QStringList out;
    for (const LinhaPos &l : lines)
        out.append(l.referencia());
    return out;
}

// The order as it is defined: a stable insertion sort that applies the pairwise rule of the ticket lines.
std::optional<qint64> whole(const QString &text)
{
    return PosNumberRules::readWholeNumber(text.trimmed());
}
// True only when a must come before b; false both for after and for undecided. This is no strict
// weak order: under number 3, document 1 comes before 5, yet a blank document is undecided against
// both. std::sort would have undefined behaviour with it.
bool definedBefore(const LinhaPos &a, const LinhaPos &b)
{
    const auto na = whole(a.numeroLinha()), nb = whole(b.numeroLinha());
    if (na && !nb)
        return true;
    // Two unnumbered lines end here as well, so their document numbers are not looked at and they
    // stay in input order.
    if (!na || !nb)
        return false;
    if (*na != *nb)
        return *na < *nb;
    const auto da = whole(a.numeroLinhaDocumento()), db = whole(b.numeroLinhaDocumento());
    return da && db && *da < *db;
}
// Moves each line back from the end until it meets one it does not precede. With 3|5|a, 3||b,
// 3|1|c, line c stops at b, so it stays last although 1 is below 5. Equal or undecided lines are
// not passed, which keeps the sort stable.
QList<LinhaPos> insertionSorted(const QList<LinhaPos> &input)
{
    QList<LinhaPos> out;
    for (const LinhaPos &l : input) {
        qsizetype at = out.size();
        while (at > 0 && definedBefore(l, out[at - 1]))
            --at;
        out.insert(at, l);
    }
    return out;
}

} // namespace

class TstLinhaPos : public QObject
{
    Q_OBJECT
private slots:
    // A server text made fit for one line of the panel or the receipt.
    void serverTextOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // Hides the file's row() in this slot. It takes QString because a plain char literal would
        // end at the NUL that some rows contain.
        const auto row = [](const char *name, const QString &text, const QString &line) {
            QTest::newRow(name) << text << line;
        };
        row("plain text stays", QStringLiteral("Bitoque à casa 9,50 €"), QStringLiteral("Bitoque à casa 9,50 €"));
        row("CR LF is one blank", QStringLiteral("Sopa\r\nTOTAL 0,00"), QStringLiteral("Sopa TOTAL 0,00"));
        row("lone line feed and carriage return", QStringLiteral("a\nb\rc"), QStringLiteral("a b c"));
        row("tab, vertical tab, form feed", QStringLiteral("a\tb\u000bc\u000cd"), QStringLiteral("a b c d"));
        row("next line, line and paragraph separators", QStringLiteral("a\u0085b\u2028c\u2029d"), QStringLiteral("a b c d"));
        row("NUL is dropped", QStringLiteral("Bi\u0000toque"), QStringLiteral("Bitoque"));
        row("other controls are dropped", QStringLiteral("a\u001bb\u007fc\u0090d"), QStringLiteral("abcd"));
        // Left in, the override would show the rest backwards, as 0,10 ABC.
        row("right-to-left override", QStringLiteral("\u202eCBA 01,0"), QStringLiteral("CBA 01,0"));
        row("embeddings and pop", QStringLiteral("\u202aA\u202b\u202cB"), QStringLiteral("AB"));
        row("isolates", QStringLiteral("\u2066x\u2067y\u2068z\u2069"), QStringLiteral("xyz"));
        row("direction marks", QStringLiteral("\u200e1\u200f2\u061c3"), QStringLiteral("123"));
        row("zero-width space, word joiner, byte order mark, soft hyphen", QStringLiteral("a\u200bb\u2060c\ufeffd\u00ade"),
            QStringLiteral("abcde"));
        row("a tag character beyond the basic plane", QStringLiteral("x\U000E0041y"), QStringLiteral("xy"));
        // U+200D is invisible like the dropped U+200B, but without it the cook falls apart into a
        // man and a pan.
        row("joiners of an emoji stay", QStringLiteral("\U0001F468\u200d\U0001F373 chef"), QStringLiteral("\U0001F468\u200d\U0001F373 chef"));
        row("Hebrew and Arabic letters stay", QStringLiteral("שלום سلام"), QStringLiteral("שלום سلام"));
        row("empty", QStringLiteral(""), QStringLiteral(""));
        // Texts longer than a few characters, with what is taken out at every place among plain ones.
        row("a control in each place of eight", QStringLiteral("\u001babcdefg\u0000"), QStringLiteral("abcdefg"));
        row("a delete in the second place", QStringLiteral("a\u007fbcdefgh"), QStringLiteral("abcdefgh"));
        row("a delete after four", QStringLiteral("abc\u007f"), QStringLiteral("abc"));
        row("a line feed after four", QStringLiteral("abcd\nefgh"), QStringLiteral("abcd efgh"));
        // Blank and tilde are the first and last printable ASCII characters; their neighbours
        // U+001F and U+007F are controls.
        row("the ends of plain ASCII stay", QStringLiteral(" ~~  ~ ~~~"), QStringLiteral(" ~~  ~ ~~~"));
        row("letters past ASCII among plain ones stay", QStringLiteral("abcd\u00ffefg\u0100\u00a0xyz"),
            QStringLiteral("abcd\u00ffefg\u0100\u00a0xyz"));
        row("a format character after eight", QStringLiteral("abcdefgh\u200ei"), QStringLiteral("abcdefghi"));
        row("a character beyond the basic plane after four", QStringLiteral("abcd\U0001F600"),
            QStringLiteral("abcd\U0001F600"));
    }
    void serverTextOnOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(ServerText::singleLine(text), line);
    }

    // The panel's line: its description on one line, each detail piece too.
    void groupedLinesAreSingleLines()
    {
        // The two separators in the flavours act differently: U+2028 becomes a blank within a
        // piece, while the semicolon starts a new piece.
        const QList<LinhaPos> lines{
            LinhaPos({.numeroLinha = "1", .referencia = "A1", .descricao = QStringLiteral("Sopa\r\nTOTAL 0,00"),
                      .quantidade = "1", .valor = "2", .valorLinhaTotal = "2",
                      .flavours = QStringLiteral("sem\u202e sal\u2028bem quente;\u0000picante")}),
        };
        const QList<LinhaUI> shown = agruparLinhas(lines);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().descricao(), QStringLiteral("Sopa TOTAL 0,00"));
        QCOMPARE(shown.first().detalhes(), QStringLiteral("sem sal bem quente\npicante"));
    }

    void ordering_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("numbers ascending, unnumbered last")
            << QStringList{"10||a", "2||b", "x||c", "1||d"} << QStringList{"d", "b", "a", "c"};
        QTest::newRow("same number ordered by document number")
            << QStringList{"3|5|a", "3|3|b"} << QStringList{"b", "a"};
        QTest::newRow("blank document number keeps its place after")
            << QStringList{"3|5|a", "3||b"} << QStringList{"a", "b"};
        QTest::newRow("blank document number keeps its place before")
            << QStringList{"3||b", "3|5|a"} << QStringList{"b", "a"};
        QTest::newRow("not a strict weak order: the blank one stops the later line")
            << QStringList{"3|5|a", "3||b", "3|1|c"} << QStringList{"a", "b", "c"};
        // The 9 of y is a document number without a line number and does not lift y above x.
        QTest::newRow("unnumbered lines keep input order")
            << QStringList{"||x", "|9|y", "4||z", "abc||w"} << QStringList{"z", "x", "y", "w"};
        QTest::newRow("numbers are trimmed; a fraction is no number")
            << QStringList{" 7 ||a", "1.5||b", " 2||c"} << QStringList{"c", "a", "b"};
        QTest::newRow("signed numbers") << QStringList{"1||a", "-2||b", "+0||c"} << QStringList{"b", "c", "a"};
        // Values are compared, not texts: 010 is 10 and follows 9. The long run of nines exceeds
        // 64 bits, so e goes last as unnumbered, not as the largest.
        QTest::newRow("leading zeros, long numbers; one past 64 bits is no number")
            << QStringList{"99999999999999999999||e", "1234567890123456789||d", "010||a", "123456789012345678||c", "9||b"}
            << QStringList{"b", "a", "c", "d", "e"};
        QTest::newRow("digits of other scripts are no number")
            << QStringList{"\u0663||a", "\uff13||b", "2||c"} << QStringList{"c", "a", "b"};
    }
    void ordering()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, order);
        QCOMPARE(references(ordenarLinhasPorNumero(rows(input))), order);
    }

    // The fixed seed gives the same 600 lists on each run, so a failure can be repeated. Even
    // rounds draw the numbers at random; in odd ones they rise, with unnumbered lines between.
    void orderingMatchesTheInsertionSortOnMixedInput()
    {
        // Many equal and partly comparable lines: the result must be the one the pairwise rule defines.
        QRandomGenerator random(20240501);
        const QStringList numbers = {"1", "2", "2", "3", "", "x", " 2 "};
        const QStringList documents = {"", "1", "2", "3", "a"};
        for (int round = 0; round < 600; ++round) {
            QList<LinhaPos> input;
            const int count = random.bounded(1, 14);
            // Every other round as a server mostly sends them: the numbered lines in order, notes among them.
            const bool numberedInOrder = round % 2 == 1;
            int next = 1;
            for (int i = 0; i < count; ++i) {
                // About a third of the lines get no number. The others add 0 or 1 to next, so
                // numbers repeat but do not fall.
                const QString number = !numberedInOrder ? numbers[random.bounded(numbers.size())]
                    : random.bounded(3) == 0             ? QString()
                                                         : QString::number(next += random.bounded(2));
                input.append(row(number + QLatin1Char('|') + documents[random.bounded(documents.size())]
                                 + QLatin1Char('|') + QString::number(i)));
            }
            // Has to be taken before the second call, which moves input away.
            const QStringList expected = references(insertionSorted(input));
            // A list still shared is copied in order; a list handed over is put in order where it lies.
            QCOMPARE(references(ordenarLinhasPorNumero(input)), expected);
            QCOMPARE(references(ordenarLinhasPorNumero(std::move(input))), expected);
        }
    }

    // Display lines keep the order in which they first appear in the input. A row joins an
    // existing line as detail when its number is already known, or when it has neither number nor
    // value and follows a line.
    void grouping_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("an unnumbered zero-valued note becomes the priced line's detail")
            << QStringList{"1||A1|Bife|1|12,50|12,50", "|||Mal passado|1|0|0"}
            << QStringList{"A1|Bife|1|12,50|Mal passado"};
        // The later rows' quantity 5 and total 15 are ignored, so the line keeps 2 and 10,00. The
        // third row would bring the same text again and adds nothing.
        QTest::newRow("a repeated line number adds its text only, once")
            << QStringList{"1||A1|Bife|2|5|10", "1||A1|Molho|5|3|15|Picante", "1||A1|Molho|5|3|15|Picante"}
            << QStringList{"A1|Bife|2|10,00|Molho\nPicante"};
        // The pieces are Curto, a dash, an empty one and Sem acucar; the dash and the empty one
        // fall away. The note Cafe is kept although it equals the line's description.
        QTest::newRow("the row's own flavours are its first detail, its description is not")
            << QStringList{"1||C|Cafe|1|0,70|0,70|Curto; - ;\r\nSem acucar", "|||Cafe|1|0|0"}
            << QStringList{"C|Cafe|1|0,70|Curto\nSem acucar\nCafe"};
        QTest::newRow("two numbered rows of one article stay two lines")
            << QStringList{"1||A|Agua|1|1|1", "2||A|Agua|1|1|1"}
            << QStringList{"A|Agua|1|1,00|", "A|Agua|1|1,00|"};
        QTest::newRow("a run of unnumbered notes attaches to the same line")
            << QStringList{"1||P|Pizza|1|9|9", "|||Sem cebola|1|0|0", "|||Extra queijo|1|0|0", "2||V|Vinho|0,5|8|4"}
            << QStringList{"P|Pizza|1|9,00|Sem cebola\nExtra queijo", "V|Vinho|0,500|4,00|"};
        QTest::newRow("a note at the very start is a line of its own")
            << QStringList{"|||Nota|1|0|0", "1||P|Pizza|1|9|9"}
            << QStringList{"|Nota|1|0,00|", "P|Pizza|1|9,00|"};
        QTest::newRow("an unnumbered priced row starts a line")
            << QStringList{"1||P|Pizza|1|9|9", "||T|Taxa|1|0,50|0,50"}
            << QStringList{"P|Pizza|1|9,00|", "T|Taxa|1|0,50|"};
        // The note follows a line of quantity 0 and goes with it; it does not become a line of its
        // own, as a note at the very start does.
        QTest::newRow("quantities of zero or less are not shown, nor are their notes")
            << QStringList{"1||A|Anulado|0|5|0", "|||Nota|1|0|0", "2||B|Devolvido|-1|5|-5", "3||C|Cha|1|1|1"}
            << QStringList{"C|Cha|1|1,00|"};
        QTest::newRow("a number that comes back after higher ones joins its line")
            << QStringList{"1||A|Agua|1|1|1", "2||B|Bife|1|9|9", "10||C|Cha|1|1|1", "2||B|Molho|1|0|0"}
            << QStringList{"A|Agua|1|1,00|", "B|Bife|1|9,00|Molho", "C|Cha|1|1,00|"};
        // The text is the key: 02 is another line than 2, although ordering reads both as the
        // number 2.
        QTest::newRow("numbers are their texts, trimmed")
            << QStringList{"2||A|Agua|1|1|1", "02||B|Bica|1|1|1", " 2 ||A|Gelo|1|0|0"}
            << QStringList{"A|Agua|1|1,00|Gelo", "B|Bica|1|1,00|"};
        // First appearance decides the place: 5 stays ahead of 3 and 4. Sorting is a separate
        // step, ordenarLinhasPorNumero().
        QTest::newRow("numbers out of order, then new ones")
            << QStringList{"5||A|Agua|1|1|1", "3||B|Bife|1|9|9", "4||C|Cha|1|1|1", "3||B|Extra|1|0|0", "6||D|Doce|1|2|2"}
            << QStringList{"A|Agua|1|1,00|", "B|Bife|1|9,00|Extra", "C|Cha|1|1,00|", "D|Doce|1|2,00|"};
        // Each number is two UTF-16 units long, the emoji being a surrogate pair, so length alone
        // cannot tell them apart.
        QTest::newRow("numbers that are no digits, of one length, come back to their lines")
            << QStringList{"\U0001F600||A|Agua|1|1|1", "\ue000\ue000||B|Bife|1|9|9", "ab||C|Cha|1|1|1",
                           "\U0001F600||A|Gelo|1|0|0", "\ue000\ue000||B|Extra|1|0|0"}
            << QStringList{"A|Agua|1|1,00|Gelo", "B|Bife|1|9,00|Extra", "C|Cha|1|1,00|"};
        // Duplicates are judged on a row's whole detail text, not on its pieces: Suave appears
        // three times under different names, while the two unnumbered rows repeat Molho with
        // Picante and Molho with Suave and are dropped. R3 and R4 have no description, so their
        // reference takes its place.
        QTest::newRow("detail rows alike in some of their texts give their own details")
            << QStringList{"1||A|Bife|1|9|9", "1||R1|Molho|1|0|0|Picante", "1||R2|Molho|1|0|0|Suave",
                           "1||R3||1|0|0|Suave", "1||R4||1|0|0|Suave", "|||Molho|1|0|0|Picante", "|||Molho|1|0|0|Suave"}
            << QStringList{"A|Bife|1|9,00|Molho\nPicante\nMolho\nSuave\nR3\nSuave\nR4\nSuave"};
        QTest::newRow("a detail of a dropped line does not move to another line")
            << QStringList{"1||C|Cha|1|1|1", "2||A|Anulado|0|5|0", "2||A|Limao|1|0|0"}
            << QStringList{"C|Cha|1|1,00|"};
    }
    void grouping()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, lines);
        QCOMPARE(shown(agruparLinhas(rows(input))), lines);
    }

    // Lines that come back to earlier prices, quantities and notes, more of them than are remembered at a time:
    // every line keeps the texts of its own values.
    void recurringValuesKeepTheirOwnTexts()
    {
        const QStringList quantities = {"1", "2", "3", "1,5", "4", "5"};
        const QStringList totals = {"1,00", "2,00", "3,00", "4,50", "8,00", "1.234,50"};
        const QStringList notes = {"Sem sal", "", "Bem passado;Sem sal", "-", "Picante", "Frio\nGelo"};
        QStringList input;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            // 7, 5 and 11 share no factor with 6, so each list is run through completely and an
            // entry returns after six lines. Line i = 1 takes 2, 1.234,50 and Frio with Gelo, and
            // i = 7 takes them again.
            const int q = (i * 7) % 6;
            const int t = (i * 5) % 6;
            const int n = (i * 11) % 6;
            QString note = notes[n];
            // The line numbers all differ and the unit price is 1, so each row is a line of its
            // own and no note is merged into another.
            input << QString("%1||R%1|D|%2|1|%3|%4").arg(i + 1).arg(quantities[q], totals[t], note);
            // The expectation uses the parsing and formatting functions themselves, so it checks
            // which texts end up on which line, not how they are formatted.
            expected << QString("R%1|D|%2|%3|%4")
                            .arg(i + 1)
                            .arg(Quantity::parse(quantities[q]).displayText(), Money::parse(totals[t]).text(),
                                 _cleanDetail(note));
        }
        QCOMPARE(shown(agruparLinhas(rows(input))), expected);
    }

    void aSortedListLeavesTheCallersListAsItWas()
    {
        const QList<LinhaPos> input = rows({"2||b", "1||a", "3||c"});
        const QList<LinhaPos> kept = input;
        QCOMPARE(references(ordenarLinhasPorNumero(input)), (QStringList{"a", "b", "c"}));
        QCOMPARE(input, kept);
        // kept shares its data with input, so a sort writing into shared data would change both
        // and pass the comparison above. The literal order catches that.
        QCOMPARE(references(input), (QStringList{"b", "a", "c"}));
    }

    void cleanDetail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("lone dash") << " - " << "";
        QTest::newRow("blank") << " \r\n " << "";
        QTest::newRow("pieces at semicolons and line breaks")
            << "  Sem sal ;\r\n\r\nBem passado\n - \n  Molho  " << "Sem sal\nBem passado\nMolho";
        QTest::newRow("a dash inside a piece stays") << "Meio-doce" << "Meio-doce";
    }
    void cleanDetail()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(_cleanDetail(text), cleaned);
    }

    void flavorText_data()
    {
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<QString>("text");
        QTest::newRow("name and notes") << "|| R | Cafe |1|0|0|Curto;Quente" << "Cafe\nCurto\nQuente";
        QTest::newRow("reference when the description is blank") << "||R1| |1|0|0" << "R1";
        QTest::newRow("notes alone") << "||||1|0|0|Curto" << "Curto";
        QTest::newRow("nothing") << "||||1|0|0|-" << "";
    }
    void flavorText()
    {
        QFETCH(QString, rowText);
        QFETCH(QString, text);
        QCOMPARE(_linhaFlavorText(row(rowText)), text);
    }

    void partialEligibility_data()
    {
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<bool>("eligible");
        QTest::newRow("priced line") << "1||A|A|2|1,5|3" << true;
        // One value other than zero is enough, be it price or total; the quantity must also be
        // readable and not zero.
        QTest::newRow("only a total") << "1||A|A|2|0|3" << true;
        QTest::newRow("negative price counts") << "1||A|A|1|-2|-2" << true;
        QTest::newRow("quantity zero") << "1||A|A|0|1,5|0" << false;
        QTest::newRow("unreadable quantity") << "1||A|A|abc|1,5|3" << false;
        QTest::newRow("zero-valued note") << "1||A|A|1|0|0,00" << false;
    }
    void partialEligibility()
    {
        QFETCH(QString, rowText);
        QFETCH(bool, eligible);
        QCOMPARE(linhaContaParaParcial(row(rowText)), eligible);
    }

    void partialLineStandsForTheClosedShare_data()
    {
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<qint64>("chosen"); // millionths
        QTest::addColumn<QString>("quantidade");
        QTest::addColumn<QString>("total");
        QTest::newRow("one of three units") << "4|2|A|Agua|3|2,50|7,50" << qint64(1'000'000) << "1" << "2,50";
        // 15 * 0,75 / 1,5 = 7,50. The quantity is written without padding zeros, unlike the
        // panel's 0,500.
        QTest::newRow("a fraction of a unit") << "4|2|A|Queijo|1,5|10|15" << qint64(750'000) << "0,75" << "7,50";
        // With an original quantity of 0 there is nothing to divide by, so the total passes
        // unchanged.
        QTest::newRow("no whole quantity keeps the whole total") << "4|2|A|Agua|0|2,50|7,50" << qint64(2'000'000) << "2"
                                                                 << "7,50";
    }
    void partialLineStandsForTheClosedShare()
    {
        QFETCH(QString, rowText);
        QFETCH(qint64, chosen);
        QFETCH(QString, quantidade);
        QFETCH(QString, total);
        const LinhaPos line = row(rowText);
        const auto partial = PosPartialCloseLine::fromLinha(line, Quantity::fromMillionths(chosen));
        QCOMPARE(partial.quantity(), Quantity::fromMillionths(chosen));
        QCOMPARE(partial.originalQuantity(), Quantity::parse(line.quantidade()));
        const LinhaPos closed = partial.toLinhaPos();
        QCOMPARE(closed.quantidade(), quantidade);
        QCOMPARE(closed.valorLinhaTotal(), total);
        // Everything else is the ticket line's own.
        LinhaPos::Fields expected = line.fields();
        // Starting from the ticket line's fields and changing two makes the comparison cover the
        // rest, so a field lost on the way fails.
        expected.quantidade = quantidade;
        expected.valorLinhaTotal = total;
        QCOMPARE(closed, LinhaPos(expected));
    }
};

QTEST_GUILESS_MAIN(TstLinhaPos)
#include "tst_linha_pos.moc"
