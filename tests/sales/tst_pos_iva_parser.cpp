/*
 * Feeds reply texts to PosIvaParser::parse and compares the rows it returns, with the table lying
 * directly in the reply, escaped as text inside it, or escaped twice. Most checks go through each
 * row's toString, so one expected string states all five fields. A second group reads the same
 * reply with and without a trailing XML comment and requires equal rows. The last tests cover
 * equality of records and the exception for XML that is not well formed.
 */
#include "pos_error.h"
#include "pos_iva_summary.h"

#include <QTest>

namespace {

// Mixes a decimal comma, a decimal point and an empty Lei, because the expected rows carry each
// field as the text received: 10,00 and 5.00 stay as written.
const QString dataset = QStringLiteral(
    "<NewDataSet>"
    "<Table><Impostos>IVA23</Impostos><Incidencia>10,00</Incidencia><Taxa>23</Taxa><Lei></Lei><Valor>2,30</Valor></Table>"
    "<Table><Impostos>ISE</Impostos><Incidencia>5.00</Incidencia><Taxa>0</Taxa><Lei>M07 Artigo 9.</Lei>"
    "<Valor>0</Valor></Table>"
    "</NewDataSet>");

// The text goes in as it is, so the caller picks the case: the raw dataset becomes child elements
// of MobResult, the escaped one becomes its text.
QString soapReply(const QString &resultText)
{
    return QStringLiteral("<soap:Envelope><soap:Body><MobResponse><MobResult>%1</MobResult></MobResponse>"
                          "</soap:Body></soap:Envelope>")
        .arg(resultText);
}

QStringList texts(const QList<PosIvaSummary> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out.append(row.toString());
    return out;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data only supplies the rows for the
// slot of the same name.
class TstPosIvaParser : public QObject
{
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("rows");
        const QStringList two = {
            "PosIvaSummary(imposto=IVA23, incidencia=10,00, taxa=23, lei=, valor=2,30)",
            "PosIvaSummary(imposto=ISE, incidencia=5.00, taxa=0, lei=M07 Artigo 9., valor=0)",
        };
        QTest::newRow("dataset directly in the reply") << soapReply(dataset) << two;
        QTest::newRow("dataset escaped in the result") << soapReply(dataset.toHtmlEscaped()) << two;
        // The table's < is written &amp;lt; here. Reading the reply gives the Wrap element as
        // text, and reading the text of Inner gives the table, so two nested texts must be opened.
        QTest::newRow("escaped twice over two elements")
            << soapReply(("<Wrap><Inner>" + dataset.toHtmlEscaped() + "</Inner></Wrap>").toHtmlEscaped()) << two;
        // Lei does not make a row by itself, while in the next case Valor alone does.
        QTest::newRow("only a law text is no row")
            << "<R><Table><Lei>M07</Lei></Table></R>" << QStringList{};
        QTest::newRow("only an amount is a row")
            << "<R><Table><Valor>1,00</Valor></Table></R>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=, lei=, valor=1,00)"};
        QTest::newRow("names in other case, prefixes dropped")
            << "<R><t:Table><t:IMPOSTO>IVA</t:IMPOSTO><taxa>6</taxa><VALOR>0,60</VALOR></t:Table></R>"
            << QStringList{"PosIvaSummary(imposto=IVA, incidencia=, taxa=6, lei=, valor=0,60)"};
        // Two rules meet: Imposto wins over the earlier imposto because its case matches exactly,
        // and between two children both named Taxa the first, 13, is kept.
        QTest::newRow("first of two equal children, exact names before loose ones")
            << "<R><Table><imposto>loose</imposto><Taxa>13</Taxa><Taxa>23</Taxa><Imposto>exact</Imposto></Table></R>"
            << QStringList{"PosIvaSummary(imposto=exact, incidencia=, taxa=13, lei=, valor=)"};
        // The text of Bad unescapes to <a><b></a>, which is not well formed. Inside a nested text
        // this drops only that text; in the reply itself it throws, as malformedReplyFails checks.
        QTest::newRow("broken nested text is skipped, rows before it stay")
            << "<R><Table><Taxa>23</Taxa></Table><Bad>&lt;a&gt;&lt;b&gt;&lt;/a&gt;</Bad></R>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=23, lei=, valor=)"};
        // The nested texts are A/B, then C/D, then the table. The table would be the third text to
        // open, one more than in the case escaped twice, so no row comes back.
        QTest::newRow("third level not read")
            << soapReply(("<A><B>" + ("<C><D>" + dataset.toHtmlEscaped() + "</D></C>").toHtmlEscaped() + "</B></A>")
                             .toHtmlEscaped())
            << QStringList{};
        // Blanks alone count as an empty reply and give an empty list, not an exception.
        QTest::newRow("empty reply") << "  " << QStringList{};
    }
    void rows()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, rows);
        QCOMPARE(texts(PosIvaParser::parse(reply)), rows);
    }

    // The usual reply, a table escaped in an envelope, is read without building a tree where that gives the same
    // rows; the same reply with a comment after it is read as a tree, and must give what the reply gives.
    void usualReplyReadsAsTheTree_data()
    {
        // Holds the table unescaped; the test escapes it and puts it in the envelope.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("rows of the usual names")
            << dataset << QStringList{"PosIvaSummary(imposto=IVA23, incidencia=10,00, taxa=23, lei=, valor=2,30)",
                                      "PosIvaSummary(imposto=ISE, incidencia=5.00, taxa=0, lei=M07 Artigo 9., valor=0)"};
        QTest::newRow("a name in another case")
            << "<D><Table><TAXA>6</TAXA><valor>0,60</valor></Table></D>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=6, lei=, valor=0,60)"};
        // A blank exact match must not hide the loose one: Taxa holds only a space, so the rate
        // comes from taxa, 13.
        QTest::newRow("a blank field is none, the loose name after it counts")
            << "<D><Table><Taxa> </Taxa><taxa>13</taxa></Table></D>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=13, lei=, valor=)"};
        QTest::newRow("a blank rate beside a law text is no row")
            << "<D><Table><Taxa></Taxa><Lei>M07</Lei></Table><Table><Taxa>23</Taxa></Table></D>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=23, lei=, valor=)"};
        QTest::newRow("rows of other names beside the summary's")
            << "<D><Table><Talao>9</Talao></Table><Table><Taxa>23</Taxa><Talao>9</Talao></Table></D>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=23, lei=, valor=)"};
        // The text inside Valor is 6, so D has a Valor field and becomes a row; Valor has a Taxa
        // child and becomes another. The outer element's row comes first.
        QTest::newRow("rows named like a field make the table's root a row")
            << "<D><Valor><Taxa>6</Taxa></Valor></D>"
            << QStringList{"PosIvaSummary(imposto=, incidencia=, taxa=, lei=, valor=6)",
                           "PosIvaSummary(imposto=, incidencia=, taxa=6, lei=, valor=)"};
    }
    void usualReplyReadsAsTheTree()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, rows);
        const QString reply = soapReply(table.toHtmlEscaped());
        // The expected rows are checked before the two readings are compared, since two readings
        // wrong in the same way would still be equal.
        QCOMPARE(texts(PosIvaParser::parse(reply)), rows);
        QCOMPARE(PosIvaParser::parse(reply), PosIvaParser::parse(reply + "<!-- -->"));
    }

    void envelopeNamedLikeAFieldIsARow()
    {
        // Imposto encloses the whole result here, so Envelope gets a row whose imposto is the
        // complete unescaped table. With the table's own two rows that makes three, and the
        // envelope's row is first.
        const QString reply = "<Envelope><Imposto><MobResult>" + dataset.toHtmlEscaped() + "</MobResult></Imposto></Envelope>";
        const QList<PosIvaSummary> rows = PosIvaParser::parse(reply);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().imposto(), dataset);
        QCOMPARE(rows, PosIvaParser::parse(reply + "<!-- -->"));
    }

    void escapedAndDirectGiveEqualRecords()
    {
        QCOMPARE(PosIvaParser::parse(soapReply(dataset.toHtmlEscaped())), PosIvaParser::parse(dataset));
    }

    void malformedReplyFails()
    {
        // Table is still open when R closes.
        QVERIFY_THROWS_EXCEPTION(FormatException, PosIvaParser::parse("<R><Table></R>"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstPosIvaParser)
#include "tst_pos_iva_parser.moc"
