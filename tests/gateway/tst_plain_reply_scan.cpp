#include "plain_reply_scan.h"
#include "pos_error.h"
#include "pos_soap_rows.h"

#include <QTest>

namespace {

// A table read as the server answers it: the table escaped into the result of a SOAP envelope.
QString envelope(const QString &table)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse "
           "xmlns=\"http://tempuri.org/\"><MobResult>"
        + table.toHtmlEscaped() + "</MobResult></MobResponse></soap:Body></soap:Envelope>";
}

QString tableOf(const QString &rows)
{
    return envelope("<NewDataSet>" + rows + "</NewDataSet>");
}

using Rows = QList<QList<QPair<QString, QString>>>;

Rows pairsOf(const QList<PosSoapRow> &rows)
{
    Rows out;
    for (const PosSoapRow &row : rows) {
        QList<QPair<QString, QString>> fields;
        for (const auto &[name, value] : row.entries())
            fields.append({name, value});
        out.append(fields);
    }
    return out;
}

// The rows as the tree reader reads them: a comment after the document changes nothing in it, but the scan leaves
// such a reply to the tree reader.
Rows treeRows(const QString &reply, const PosRowRules &rules = PosRowRules::replyRows())
{
    const QString commented = reply + "<!-- -->";
    if (PlainReplyScan::rows(commented, rules))
        qFatal("the scan read a reply meant for the tree reader");
    return pairsOf(readPosSoapRows(commented, rules));
}

const QString line = "<Table><Numero_Linha>1</Numero_Linha><Referencia>CAFE</Referencia><Descricao>Café</Descricao>"
                     "<Quantidade>2</Quantidade><Valor>0,70</Valor><Lei></Lei></Table>";
const QString note = "<Table><Numero_Linha></Numero_Linha><Referencia></Referencia><Descricao>Para levar</Descricao>"
                     "<Quantidade>1</Quantidade></Table>";

} // namespace

class TstPlainReplyScan : public QObject
{
    Q_OBJECT
private slots:
    // Replies of the usual shape are scanned, and give what the tree reader gives.
    void readsWhatTheTreeReads_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("rows");

        QTest::newRow("ticket lines and their notes") << tableOf(line + note + line + line + note) << 5;
        QTest::newRow("a row without a marking field is no row")
            << tableOf(line + "<Table><Numero_Linha>2</Numero_Linha><Descricao>x</Descricao></Table>" + line) << 2;
        QString indented = "<NewDataSet>\r\n";
        for (int i = 0; i < 3; ++i)
            indented += "  <Table>\r\n    <Talao>" + QString::number(i) + "</Talao>\r\n    <Descricao>Prato</Descricao>"
                        "\r\n  </Table>\r\n";
        indented += "</NewDataSet>\r\n";
        QTest::newRow("indented table, its line ends written as references")
            << envelope(indented).replace("\r", "&#xD;") << 3;
        QTest::newRow("indented table, raw line ends and unescaped closing brackets")
            << envelope(indented).replace("&gt;", ">") << 3;
        QTest::newRow("empty and self-closing fields")
            << tableOf("<Table><Referencia >A</Referencia><Lei/><Flavours></Flavours><Descricao>   </Descricao >"
                       "<Nota /></Table>")
            << 1;
        QString shapes;
        for (int i = 0; i < 12; ++i) // more kinds of rows than the scan keeps, and the first kind again
            shapes += QString("<Table><Referencia>R</Referencia><Campo%1>%1</Campo%1></Table>").arg(i % 11);
        QTest::newRow("rows of many kinds") << tableOf(shapes) << 12;
        QString wide = "<Table>";
        for (int i = 0; i < 24; ++i)
            wide += QString("<F%1>%1</F%1>").arg(i);
        wide += "<Referencia>W</Referencia></Table>";
        QTest::newRow("rows wider than the names kept in order") << tableOf(wide + wide + line) << 3;
        QTest::newRow("a long table whose later rows are shorter than the first")
            << tableOf(line.repeated(80) + note.repeated(300)) << 380;
        const QString longNote = QString(note).replace("Para levar", QString("Para levar ").repeated(200));
        QTest::newRow("a long table whose later rows are far longer than the first")
            << tableOf(note.repeated(70) + longNote.repeated(40)) << 110;
        // Rows of a kind met before are read by the markup of the first: each way a row can differ from it.
        const QString plainLine = "<Table><Numero_Linha>7</Numero_Linha><Referencia>CAFE</Referencia>"
                                  "<Descricao>Cafe</Descricao><Lei></Lei><Quantidade>2</Quantidade></Table>";
        const QStringList others = {
            "<Table><Numero_Linha>8</Numero_Linha><Referencia>CHA</Referencia><Descricao>Ch\u00e1 &amp;amp; bolo"
            "</Descricao><Lei></Lei><Quantidade>1</Quantidade></Table>",
            "<Table><Numero_Linha>8</Numero_Linha><Referencia>CHA</Referencia><Descricao>Cha</Descricao><Lei/>"
            "<Quantidade>1</Quantidade></Table>",
            "<Table><Numero_Linha>8</Numero_Linha><Referencia >CHA</Referencia><Descricao>Cha</Descricao><Lei></Lei>"
            "<Quantidade>1</Quantidade></Table>",
            "<Table><Numero_Linha>8</Numero_Linha>\n  <Referencia>CHA</Referencia><Descricao>Cha</Descricao>"
            "<Lei></Lei><Quantidade>1</Quantidade></Table>",
            "<Table><Numero_Linha> 8 </Numero_Linha><Referencia>CHA</Referencia><Descricao>Ch\u00e1 de lim\u00e3o com "
            "mel e gengibre \U0001F600 fresco</Descricao><Lei>  </Lei><Quantidade>1</Quantidade></Table>",
            "<Empresa><Numero_Linha>8</Numero_Linha><Referencia>CHA</Referencia><Descricao>Cha</Descricao><Lei></Lei>"
            "<Quantidade>1</Quantidade></Empresa>",
            "<Table><Numero_Linha>8</Numero_Linha><Referencia>CHA</Referencia><Descricao>Cha</Descricao><Lei></Lei>"
            "<Quantidade>1</Quantidade><Obs>x</Obs></Table>",
            "<Table><Numero_Linha>8</Numero_Linha><Referencia>CHA</Referencia><Descricao>Cha</Descricao>"
            "<Lei></Lei></Table>",
            "<Table><Referencia>CHA</Referencia><Numero_Linha>8</Numero_Linha><Descricao>Cha</Descricao><Lei></Lei>"
            "<Quantidade>1</Quantidade></Table>",
            "<Table><Numero_Linha>8</Numero_Linha><Referencia>CHA</Referencia><Descricao>a &gt; b</Descricao>"
            "<Lei></Lei><Quantidade>1</Quantidade></Table>",
        };
        QString kinds = plainLine + plainLine;
        for (const QString &other : others)
            kinds += other + plainLine;
        QTest::newRow("rows of a kind met before, each differing from it in one way")
            << tableOf(kinds) << 2 + 2 * int(others.size());
        QTest::newRow("rows of a kind met before, indented, closing brackets unescaped")
            << envelope("<NewDataSet>\r\n  " + (plainLine + "\r\n  ").repeated(3) + others[4] + "\r\n</NewDataSet>")
                   .replace("&gt;", ">").replace("\r", "&#xD;")
            << 4;
        QTest::newRow("rows of a kind met before, their texts with tabs, line ends and characters from U+8000 on")
            << tableOf(plainLine
                       + QString(plainLine).replace(">Cafe<", ">Caf\u00e9\tcom\nleite \uac00\uff21\U0001F600 \uffee<")
                       + QString(plainLine).replace(">CAFE<", ">\u9999\t\t12345678\n<"))
            << 3;
        QString ownKinds;
        for (int i = 0; i < 40; ++i)
            ownKinds += QString("<Table><Referencia>R</Referencia><F%1>%1</F%1></Table>").arg(i);
        QTest::newRow("many rows each of a kind of its own, then rows of one kind")
            << tableOf(ownKinds + plainLine.repeated(20)) << 60;
        QTest::newRow("an empty table") << tableOf({}) << 0;
        QTest::newRow("a bare result named string")
            << "<string>" + QString("<D>" + line + "</D>").toHtmlEscaped() + "</string>" << 1;
        QTest::newRow("white space around the envelope's elements")
            << "\n<r a='1' b = \"2\">\n <return>\n" + QString("<D>" + line + "</D>").toHtmlEscaped()
                   + "\n </return>\n</r >\n"
            << 1;
    }
    void readsWhatTheTreeReads()
    {
        QFETCH(QString, reply);
        QFETCH(int, rows);
        const std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(reply);
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), rows);
        QCOMPARE(pairsOf(*scanned), treeRows(reply));
    }

    // The new texts of a row read by the markup of a row before it lie in one allocation: each is still a string of
    // its own, ended by a NUL as any string is, and changing one changes no other.
    void textsOfARowAreStringsOfTheirOwn()
    {
        QString table;
        for (int i = 0; i < 4; ++i)
            table += QString("<Table><Numero_Linha>%1</Numero_Linha><Referencia>R%1</Referencia><Descricao>Prato %1 "
                             "do dia</Descricao></Table>")
                         .arg(i);
        std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(tableOf(table));
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), 4);
        for (const PosSoapRow &row : *scanned)
            for (const auto &[name, text] : row.entries())
                QCOMPARE(text.utf16()[text.size()], u'\0');

        QString number = scanned->at(2).value("Numero_Linha");
        QString reference = scanned->at(2).value("Referencia");
        number.append("00");
        number[0] = u'x';
        reference.replace(0, 1, "S");
        reference.resize(40, u'z');
        QCOMPARE(number, QString("x00"));
        QCOMPARE(reference, "S2" + QString(38, u'z'));
        QCOMPARE(pairsOf(*scanned), treeRows(tableOf(table)));

        // A string left alone of its row's texts is changed where it lies, or moved, as any string alone.
        QString first = scanned->at(3).value("Numero_Linha");
        QString last = scanned->at(1).value("Descricao");
        scanned.reset();
        first.append(" e mais");
        last.append(" grande");
        QCOMPARE(first, QString("3 e mais"));
        QCOMPARE(last, QString("Prato 1 do dia grande"));
        QCOMPARE(first.utf16()[first.size()], u'\0');
        QCOMPARE(last.utf16()[last.size()], u'\0');
    }

    // The rows of a reply share blocks of texts: a change to one row stays in that row, apart from the others, its
    // copy and a row kept once the others are gone.
    void rowsOfAReplyChangeApart_data()
    {
        QTest::addColumn<int>("changed");
        QTest::newRow("the first row") << 0;
        QTest::newRow("a row in the middle") << 2;
        QTest::newRow("the last row") << 4;
    }
    void rowsOfAReplyChangeApart()
    {
        QFETCH(int, changed);
        QString table;
        for (int i = 0; i < 5; ++i)
            table += QString("<Table><Referencia>R%1</Referencia><Preco>%1</Preco></Table>").arg(i);
        std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(tableOf(table));
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), 5);
        Rows expected = pairsOf(*scanned);

        const PosSoapRow copy = scanned->at(changed);
        (*scanned)[changed].set("Preco", "99");
        (*scanned)[changed].set("Nota", "sem sal");
        expected[changed] = {{"Referencia", QString("R%1").arg(changed)}, {"Preco", "99"}, {"Nota", "sem sal"}};
        QCOMPARE(pairsOf(*scanned), expected);
        QCOMPARE(pairsOf({copy}), (Rows{{{"Referencia", QString("R%1").arg(changed)},
                                         {"Preco", QString::number(changed)}}}));

        PosSoapRow kept = scanned->at(4 - changed);
        scanned.reset();
        kept.set("Preco", "7");
        kept.set("Nota", "com gelo");
        kept.set("Extra", "1");
        const QString reference = QString("R%1").arg(4 - changed);
        QCOMPARE(pairsOf({kept}), (Rows{{{"Referencia", reference}, {"Preco", "7"}, {"Nota", "com gelo"},
                                         {"Extra", "1"}}}));
        QCOMPARE(kept.value("Referencia"), reference);
        QCOMPARE(copy.value("Preco"), QString::number(changed));
    }

    // Once the rows are gone, a text kept of them is held by nothing else: whether it was new in its row, repeated
    // by every row, read field by field in the first rows, or one of a reply long enough for many blocks of texts.
    void aTextKeptOfGoneRowsIsHeldAlone_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");

        QTest::newRow("a new text of a row read by its kind's markup") << 8 << 5 << "Descricao" << "Prato 5 do dia";
        QTest::newRow("a text every row repeats") << 8 << 6 << "Quantidade" << "1";
        QTest::newRow("a text of the first row") << 8 << 0 << "Referencia" << "R0";
        QTest::newRow("a repeated text, kept of the first row") << 8 << 0 << "Quantidade" << "1";
        QTest::newRow("a new text, late in a long reply") << 3000 << 2990 << "Descricao" << "Prato 2990 do dia";
        QTest::newRow("a repeated text, late in a long reply") << 3000 << 2999 << "Quantidade" << "1";
    }
    void aTextKeptOfGoneRowsIsHeldAlone()
    {
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QString table;
        for (int i = 0; i < rows; ++i)
            table += QString("<Table><Numero_Linha>%1</Numero_Linha><Referencia>R%1</Referencia><Descricao>Prato %1 "
                             "do dia</Descricao><Quantidade>1</Quantidade></Table>")
                         .arg(i);
        std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(tableOf(table));
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), rows);
        QString kept = scanned->at(row).value(field);
        QVERIFY(!kept.isDetached());
        scanned.reset();
        QCOMPARE(kept, text);
        QVERIFY(kept.isDetached());
    }

    // Asked for the reply's flat table as well, the scan gives the table the tree's reading gives, beside the same
    // rows: for the usual replies above, and for the shapes where the table's own rules tell.
    void gathersTheTableOfLeaves_data()
    {
        readsWhatTheTreeReads_data();
        const auto row = [](const QString &fields) { return "<Table>" + fields + "</Table>"; };
        QTest::newRow("a zero yields to a later value of its name, in a later row")
            << tableOf(row("<Talao>1</Talao><Total>0,00</Total><Serie>A</Serie>")
                       + row("<Talao>1</Talao><Serie>B</Serie><Total>5,00</Total>"))
            << 2;
        QTest::newRow("zero-like ATCUDs and totals, then real ones")
            << tableOf(row("<Talao>1</Talao><ATCUD>ATCUD:0</ATCUD><Valor_Total>-0</Valor_Total>")
                       + row("<Talao>1</Talao><ATCUD> ATCUD:AB12-3 </ATCUD><Valor_Total>0</Valor_Total>")
                       + row("<Talao>1</Talao><ATCUD>0</ATCUD><Valor_Total>12,30</Valor_Total>"))
            << 3;
        QTest::newRow("only zeros: the first stays")
            << tableOf(row("<Referencia>A</Referencia><Total>0</Total>") + row("<Referencia>B</Referencia><Total>0,00</Total>"))
            << 2;
        QTest::newRow("rows without a marking field give their leaves too")
            << tableOf(row("<Talao>9</Talao><Numero_Documento>77</Numero_Documento>") + line
                       + row("<Taxa>23</Taxa><Incidencia>1,30</Incidencia><Impostos>0,30</Impostos>")
                       + row("<Taxa>6</Taxa><Incidencia>2,00</Incidencia><Impostos>0,12</Impostos>"))
            << 2;
        QTest::newRow("texts escaped twice, closing brackets and spaces")
            << tableOf(row("<Referencia> a &amp;amp; b </Referencia><Descricao>1 &gt; 0 &quot;x&quot;</Descricao>"
                           "<Obs>\u00a0n\u00e3o\u00a0</Obs><Lei>   </Lei><Flavours/>"))
            << 1;
    }
    void gathersTheTableOfLeaves()
    {
        QFETCH(QString, reply);
        QFETCH(int, rows);
        PosReplyFields fields;
        const std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(reply, PosRowRules::replyRows(), fields);
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), rows);
        QCOMPARE(pairsOf(*scanned), treeRows(reply));
        QCOMPARE(fields.entries(), PosReplyFields::parse(reply).entries());
    }

    // The table's leaves come in the order their names were first met, each with its first text that is not
    // zero-like; the result element comes after them, as the text of the elements around it is read first, or
    // before them when it is the whole reply.
    void tableOfLeavesInItsOrder()
    {
        const QString table = "<D><Table><Talao>1</Talao><Total>0</Total></Table>"
                              "<Table><Talao>2</Talao><Total>3,00</Total><Lei/></Table></D>";
        using Entries = QList<PosReplyFields::Entry>;
        PosReplyFields fields;
        QVERIFY(PlainReplyScan::rows(envelope(table), PosRowRules::replyRows(), fields));
        QCOMPARE(fields.entries(), (Entries{{"Talao", "1"}, {"Total", "3,00"}, {"MobResult", table}}));
        QVERIFY(PlainReplyScan::rows("<string>\n " + table.toHtmlEscaped() + "&#13;</string>", PosRowRules::replyRows(),
                                     fields));
        QCOMPARE(fields.entries(), (Entries{{"string", table}, {"Talao", "1"}, {"Total", "3,00"}}));
    }

    // The names met: the elements around the table (local names), its root and its rows, each once, rows that are no
    // rows of the rules' included; and every field's name once, in the order met. A reply left to the tree leaves
    // them as they were.
    void namesMet()
    {
        const QString table = "<D><Table><Talao>1</Talao><Total>0</Total></Table><Extra><Obs>x</Obs></Extra>"
                              "<Table><Talao>2</Talao><Total>3,00</Total><Lei/></Table></D>";
        const QString reply = envelope(table); // the names of the elements are views into it
        PlainReplyScan::Names names;
        const auto rows = PlainReplyScan::rows(reply, PosRowRules::replyRows(), names);
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        QStringList elements;
        for (const QStringView element : names.elements)
            elements.append(element.toString());
        elements.sort();
        QCOMPARE(elements, (QStringList{"Body", "D", "Envelope", "Extra", "MobResponse", "MobResult", "Table"}));
        QCOMPARE(names.fields, (QStringList{"Talao", "Total", "Obs", "Lei"}));

        PlainReplyScan::Names untouched{{}, {"kept"}};
        QVERIFY(!PlainReplyScan::rows(envelope(table) + "<!-- -->", PosRowRules::replyRows(), untouched));
        QCOMPARE(untouched.fields, QStringList{"kept"});
    }

    // A text holding a "<" may carry a document, or begin one that the texts after it end: the rows are scanned,
    // the table is left to the tree's reading, and the table given stays as it was.
    void leavesTablesWithMarkupToTheTree_data()
    {
        QTest::addColumn<QString>("reply");
        const auto withField = [](const QString &field) {
            return tableOf("<Table><Referencia>R</Referencia>" + field + "</Table>");
        };
        QTest::newRow("a text that is a document") << withField("<Obs>&lt;x&gt;&lt;Hash&gt;h&lt;/Hash&gt;&lt;/x&gt;</Obs>");
        QTest::newRow("a text that begins one") << tableOf("<Table><Obs>&lt;x</Obs><Referencia>/&gt;</Referencia></Table>");
        QTest::newRow("a \"<\" inside a text") << withField("<Obs>1 &lt; 2</Obs>");
    }
    void leavesTablesWithMarkupToTheTree()
    {
        QFETCH(QString, reply);
        QVERIFY(PlainReplyScan::rows(reply));
        PosReplyFields fields{{"kept", "1"}};
        QVERIFY(!PlainReplyScan::rows(reply, PosRowRules::replyRows(), fields));
        QCOMPARE(fields, (PosReplyFields{{"kept", "1"}}));
    }

    // A field's text with both levels of escaping undone and its ends trimmed as QString trims.
    void textsOfFields_data()
    {
        QTest::addColumn<QString>("written"); // as the table writes it, before the envelope escapes the table
        QTest::addColumn<QString>("text");

        QTest::newRow("the five escaped characters") << "a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;"
                                                     << "a & b <c> \"d\" 'e'";
        QTest::newRow("an escape that only looks like one") << "&amp;lt;" << "&lt;";
        QTest::newRow("spaces at the ends") << "  Bife \t" << "Bife";
        QTest::newRow("unicode spaces at the ends") << "\u00a0Bife\u3000" << "Bife";
        QTest::newRow("spaces inside kept") << "Bife  grelhado" << "Bife  grelhado";
        QTest::newRow("escaped spaces at the ends") << "&amp; " << "&";
        QTest::newRow("beyond the basic plane") << "Caf\u00e9 \U0001F600" << "Caf\u00e9 \U0001F600";
        QTest::newRow("white space only") << " \n " << "";
        QTest::newRow("tabs and line ends inside") << "a\tb\nc\t\td" << "a\tb\nc\t\td";
        QTest::newRow("characters from U+8000 on") << "\uac00\uff21 \u9999\uffee" << "\uac00\uff21 \u9999\uffee";
        QTest::newRow("a pair of surrogates across eight characters") << "1234567\U0001F600 89" << "1234567\U0001F600 89";
    }
    void textsOfFields()
    {
        QFETCH(QString, written);
        QFETCH(QString, text);
        // The table is escaped by hand: `written` holds the escapes of the table's own level.
        const QString table = "<NewDataSet><Table><Referencia>R</Referencia><Descricao>" + written
            + "</Descricao></Table></NewDataSet>";
        QString escaped = table;
        escaped.replace("&", "&amp;").replace("<", "&lt;");
        const QString reply = "<r><MobResult>" + escaped + "</MobResult></r>";
        const std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(reply);
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), 1);
        QCOMPARE(scanned->first().value("Descricao"), text);
        QCOMPARE(pairsOf(*scanned), treeRows(reply));
    }

    // Whatever the scan could read otherwise than the tree reader is left to it.
    void leavesTheRestToTheTree_data()
    {
        QTest::addColumn<QString>("reply");

        const auto withField = [](const QString &field) {
            return tableOf("<Table><Referencia>R</Referencia>" + field + "</Table>");
        };
        QTest::newRow("a name twice in a row") << withField("<Referencia>S</Referencia>");
        QTest::newRow("an element inside a field") << withField("<Descricao><b>x</b></Descricao>");
        QTest::newRow("a field beside the rows") << tableOf("<Total>3</Total>" + line);
        QTest::newRow("an element of no fields among the rows") << tableOf(line + "<Table></Table>");
        QTest::newRow("a comment in the table") << withField("<!-- x --><Descricao>x</Descricao>");
        QTest::newRow("CDATA in a field") << withField("<Descricao><![CDATA[x]]></Descricao>");
        QTest::newRow("an attribute on a row") << tableOf("<Table n=\"1\"><Referencia>R</Referencia></Table>");
        QTest::newRow("a prefixed field name") << withField("<a:Descricao>x</a:Descricao>");
        QTest::newRow("white space inside an empty element's end") << withField("<Descricao/ >");
        QTest::newRow("a field named as an XML_ part") << withField("<XML_1>x</XML_1>");
        QTest::newRow("a field that may carry a document") << withField("<GetResult>x</GetResult>");
        QTest::newRow("a SOAP fault in the table") << withField("<Fault>x</Fault>");
        QTest::newRow("a character reference in a text") << withField("<Descricao>&#233;</Descricao>");
        QTest::newRow("a line end the parser would change") << withField("<Descricao>a\rb</Descricao>");
        QTest::newRow("a NUL in a text") << withField(QString("<Descricao>a") + QChar(0) + "b</Descricao>");
        QTest::newRow("half of a surrogate pair") << withField(QString("<Descricao>a") + QChar(0xD800) + "</Descricao>");
        // The same in a row of a kind met before, which is read by the markup of the rows before it.
        const auto afterItsKind = [&withField](const QString &text) {
            const QString kind = "<Table><Referencia>R</Referencia><Descricao>plain</Descricao></Table>";
            return tableOf(kind + kind
                           + QString("<Table><Referencia>R</Referencia><Descricao>" + text + "</Descricao></Table>"));
        };
        QTest::newRow("a line end in a row of a kind met before") << afterItsKind("a long text\rb");
        QTest::newRow("a NUL in a row of a kind met before") << afterItsKind(QString("a long text") + QChar(0) + "b");
        QTest::newRow("half of a surrogate pair in a row of a kind met before")
            << afterItsKind(QString("a long text") + QChar(0xDC00) + "b");
        QTest::newRow("an element inside a field of a row of a kind met before") << afterItsKind("<b>x</b>");
        QTest::newRow("a character reference in a row of a kind met before") << afterItsKind("&#233;");
        QTest::newRow("text after the table") << envelope("<D>" + line + "</D>x");
        QTest::newRow("two tables") << envelope("<D>" + line + "</D><D>" + line + "</D>");
        QTest::newRow("a declaration inside the table") << envelope("<?xml version=\"1.0\"?><D>" + line + "</D>");
        QTest::newRow("a table escaped twice") << envelope(QString("<D>" + line + "</D>").toHtmlEscaped());
        QTest::newRow("a table in CDATA") << "<r><MobResult><![CDATA[<D>" + line + "</D>]]></MobResult></r>";
        QTest::newRow("rows written as elements") << "<r><MobResult><D>" + line + "</D></MobResult></r>";
        QTest::newRow("a header beside the body")
            << "<e><h/><b><MobResult>" + QString("<D>" + line + "</D>").toHtmlEscaped() + "</MobResult></b></e>";
        QTest::newRow("a result element that carries no document")
            << "<r><Mob>" + QString("<D>" + line + "</D>").toHtmlEscaped() + "</Mob></r>";
        QTest::newRow("a SOAP fault") << "<e><b><Fault><faultstring>POS_SESSION_EXPIRED</faultstring></Fault></b></e>";
        QTest::newRow("an envelope element that does not end") << envelope("<D>" + line + "</D>").chopped(3);
        QTest::newRow("a table that does not end") << envelope("<D>" + line);
        QTest::newRow("an end tag of another name") << envelope("<D>" + line + "</E>");
        QTest::newRow("not XML") << "Servidor indisponível";
        QTest::newRow("empty") << QString();
    }
    void leavesTheRestToTheTree()
    {
        QFETCH(QString, reply);
        QVERIFY(!PlainReplyScan::rows(reply));
    }

    // Under the ticket's rules (rows are the Table and Empresa elements), a leaf of plain text beside the rows is
    // passed over, as the tree reader passes over it.
    void ticketRulesPassOverAPlainLeaf_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("rows");
        QTest::newRow("the version a lean read names after the rows")
            << tableOf(line + note + line + "<POS_Get_Version>1.00</POS_Get_Version>") << 3;
        QTest::newRow("a leaf before and between the rows")
            << tableOf("<Total>3,50 </Total>" + line + "<Estado>A</Estado>" + line) << 2;
        QTest::newRow("a leaf alone") << tableOf("<POS_Get_Version>00.1</POS_Get_Version>") << 0;
    }
    void ticketRulesPassOverAPlainLeaf()
    {
        QFETCH(QString, reply);
        QFETCH(int, rows);
        const PosRowRules &rules = PosRowRules::ticketRows();
        const std::optional<QList<PosSoapRow>> scanned = PlainReplyScan::rows(reply, rules);
        QVERIFY(scanned);
        QCOMPARE(scanned->size(), rows);
        QCOMPARE(pairsOf(*scanned), treeRows(reply, rules));
        // With the flat table asked for as well, the leaf belongs in it: the reply is left to the tree reader.
        PosReplyFields fields;
        QVERIFY(!PlainReplyScan::rows(reply, rules, fields));
    }

    // A leaf beside the rows that the tree reader might read as something is left to it under the ticket's rules.
    void ticketRulesLeaveOtherLeavesToTheTree_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("a leaf that carries a document")
            << tableOf("<Doc>" + QString("<D>" + line + "</D>").toHtmlEscaped() + "</Doc>" + line);
        QTest::newRow("a leaf with an escaped character") << tableOf("<Nota>a &amp; b</Nota>" + line);
        QTest::newRow("an XML_ part beside the rows") << tableOf("<XML_1>x</XML_1>" + line);
        QTest::newRow("a row name holding text") << tableOf("<Table>x</Table>" + line);
        QTest::newRow("a leaf whose text begins with white space") << tableOf("<V> 1</V>" + line);
        QTest::newRow("a NUL in a leaf") << tableOf(QString("<V>a") + QChar(0) + "b</V>" + line);
        // The same in a row read by the markup of a row before it, the character early in a text or far into it.
        const auto secondLineWith = [](const QString &text) {
            return tableOf(line + QString(line).replace("Caf\u00e9", text));
        };
        for (const QString &text : {QString("a\rb"), QString("a") + QChar(0) + "b", QString("a") + QChar(0xD800) + "b",
                                    QString("a") + QChar(0xDC00) + "b", QString("a\U0001F600") + QChar(0xDE00),
                                    QString("Prato do dia\r"), QString("Prato do dia ") + QChar(0xDBFF)}) {
            QTest::newRow(qPrintable("a row of a kind met before, its text " + text.toUtf8().toPercentEncoding()))
                << secondLineWith(text);
        }
        QTest::newRow("a leaf that does not end") << tableOf("<V>1</W>" + line);
    }
    void ticketRulesLeaveOtherLeavesToTheTree()
    {
        QFETCH(QString, reply);
        QVERIFY(!PlainReplyScan::rows(reply, PosRowRules::ticketRows()));
    }

    // What some of those replies read as, through the tree reader.
    void treeReadsWhatTheScanLeaves()
    {
        const auto descricao = [](const QString &field) {
            const QList<PosSoapRow> rows = readPosSoapRows(tableOf("<Table><Referencia>R</Referencia>" + field + "</Table>"));
            return rows.size() == 1 ? rows.first().value("Descricao") : QString("(%1 rows)").arg(rows.size());
        };
        QCOMPARE(descricao("<Descricao>&#233;</Descricao>"), QString("\u00e9"));
        QCOMPARE(descricao("<Descricao>a\rb</Descricao>"), QString("a\nb"));
        QCOMPARE(descricao(QString("<Descricao>a") + QChar(0xD800) + "</Descricao>"), QString("a\ufffd"));
        QCOMPARE(readPosSoapRows(tableOf("<Table><Referencia>R</Referencia><Referencia>S</Referencia></Table>"))
                     .first()
                     .value("Referencia"),
                 QString("S"));
        QVERIFY_THROWS_EXCEPTION(
            FormatException,
            readPosSoapRows("<e><b><Fault><faultstring>POS_SESSION_EXPIRED</faultstring></Fault></b></e>"));
    }
};

QTEST_GUILESS_MAIN(TstPlainReplyScan)
#include "tst_plain_reply_scan.moc"
