#include "pos_error.h"
#include "pos_reply_fields.h"

#include <QTest>

#include <functional>
#include <utility>

namespace {
// What a reading of rows and table gives, written out: each row's fields, then the table's, or the kind and text of
// its failure.
QString outcome(const std::function<std::pair<QList<PosSoapRow>, PosReplyFields>()> &read)
{
    try {
        const auto [rows, fields] = read();
        QStringList out;
        for (const PosSoapRow &row : rows) {
            QStringList texts;
            for (const auto &[name, text] : row.entries())
                texts << name + u'=' + text;
            out << "row " + texts.join(u'|');
        }
        for (const auto &[name, text] : fields.entries())
            out << "field " + name + u'=' + text;
        return out.join(u'\n');
    } catch (const FormatException &failure) {
        return QStringLiteral("FormatException: ") + failure.message();
    } catch (const StateError &failure) {
        return QStringLiteral("StateError: ") + failure.message();
    }
}

QString soapResult(const QString &result)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse>"
                          "<MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(result);
}

QString escaped(QString xml)
{
    return xml.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}
} // namespace

class TstPosReplyFields : public QObject
{
    Q_OBJECT
private slots:
    void firstNonZeroValueWins_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero yields to a later value") << "<r><a>0</a><b><a>5,00</a></b></r>" << "a" << "5,00";
        QTest::newRow("first real value stays") << "<r><a>5,00</a><a>7,00</a></r>" << "a" << "5,00";
        QTest::newRow("zero with decimals yields") << "<r><a>0,00</a><a>12,30</a></r>" << "a" << "12,30";
        QTest::newRow("zero ATCUD yields") << "<r><ATCUD>ATCUD:0</ATCUD><ATCUD>ABCD-12</ATCUD></r>" << "ATCUD" << "ABCD-12";
        QTest::newRow("only zeros keep the first") << "<r><a>0</a><a>0,00</a></r>" << "a" << "0";
        QTest::newRow("prefix dropped, text trimmed") << "<s:r><s:Status> OK </s:Status></s:r>" << "Status" << "OK";
    }
    void firstNonZeroValueWins()
    {
        QFETCH(QString, reply);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(PosReplyFields::parse(reply).value(name), expected);
    }

    // Zero-like: upper-cased, every "ATCUD" and ":" removed, trimmed: empty or a decimal number equal to zero. Plain
    // numbers and texts no number holds on both sides, and the shapes only the whole reading settles.
    void zeroLike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("zeroLike");
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("zero with decimal comma") << "0,00" << true;
        QTest::newRow("signed zeros") << "-0.0" << true;
        QTest::newRow("plus zero") << "+0" << true;
        QTest::newRow("fifteen zero digits") << "0000000000.00000" << true;
        QTest::newRow("sixteen zero digits") << "0000000000000000" << true;
        QTest::newRow("a cent") << "0,01" << false;
        QTest::newRow("a late digit past fifteen") << "0.0000000000000001" << false;
        QTest::newRow("a number") << "12,30" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << " \t " << true;
        QTest::newRow("zero within blanks") << " 0 " << true;
        QTest::newRow("zero blank zero") << "0 0" << false;
        QTest::newRow("zero ATCUD") << "ATCUD:0" << true;
        QTest::newRow("zero ATCUD in lower case") << "atcud:0,0" << true;
        QTest::newRow("only ATCUD") << "ATCUD:" << true;
        QTest::newRow("colons between zeros") << "0:0" << true;
        QTest::newRow("zero exponent") << "0e5" << true;
        QTest::newRow("leading point") << ".0" << true;
        QTest::newRow("a real ATCUD") << "ATCUD:ABCD1234-77" << false;
        QTest::newRow("letters") << "ART1" << false;
        QTest::newRow("a letter before zero") << "x0" << false;
        QTest::newRow("not ASCII") << "Café" << false;
        QTest::newRow("lone comma") << "," << false;
        QTest::newRow("lone sign") << "-" << false;
        QTest::newRow("two separators") << "0,0,0" << false;
    }
    void zeroLike()
    {
        QFETCH(QString, text);
        QFETCH(bool, zeroLike);
        QCOMPARE(PosReplyFields::isZeroLike(text), zeroLike);
    }

    void replacedNameKeepsItsPlace()
    {
        const auto fields = PosReplyFields::parse(QStringLiteral("<r><a>0</a><b>x</b><a>3</a></r>"));
        QCOMPARE(fields.entries(), (QList<PosReplyFields::Entry>{{"a", "3"}, {"b", "x"}}));
    }

    void nestedTextIsReadTwoLevelsDeep()
    {
        const QString level2 = QStringLiteral("<d><Deep>2</Deep></d>");
        const QString level1 = QStringLiteral("<c><Mid>1</Mid><Inner>") + escaped(level2) + QStringLiteral("</Inner></c>");
        const QString reply = QStringLiteral("<Envelope><MobResult>") + escaped(level1) + QStringLiteral("</MobResult></Envelope>");
        const auto fields = PosReplyFields::parse(reply);
        QCOMPARE(fields.value("Mid"), QString("1"));
        QCOMPARE(fields.value("Deep"), QString("2"));

        const QString level3 = QStringLiteral("<e><Deeper>3</Deeper></e>");
        const QString deeper2 = QStringLiteral("<d><Inner2>") + escaped(level3) + QStringLiteral("</Inner2></d>");
        const QString deeper1 = QStringLiteral("<c><Inner>") + escaped(deeper2) + QStringLiteral("</Inner></c>");
        const auto third = PosReplyFields::parse(QStringLiteral("<r><x>") + escaped(deeper1) + QStringLiteral("</x></r>"));
        QVERIFY(third.contains("Inner2"));
        QVERIFY(!third.contains("Deeper"));
    }

    void brokenNestedTextIsSkipped()
    {
        const auto fields = PosReplyFields::parse(QStringLiteral("<r><a>1</a><x>&lt;broken&gt;</x><b>2</b></r>"));
        QCOMPARE(fields.value("a"), QString("1"));
        QCOMPARE(fields.value("b"), QString("2"));
    }

    // The rows and the table read at once are what each reading gives alone, and a reply that one of them refuses
    // fails as it fails: the usual table, which one pass reads, and every other shape, which each reads in turn.
    void rowsAndTableReadAtOnce_data()
    {
        QTest::addColumn<QString>("reply");
        const QString header = "<Table><Talao>9</Talao><Tipo_Documento>FS</Tipo_Documento><Numero_Documento>77"
                               "</Numero_Documento><Valor_Total>0,00</Valor_Total><ATCUD>0</ATCUD></Table>";
        const QString lines = "<Table><Talao>9</Talao><Referencia>A1</Referencia><Quantidade>2</Quantidade>"
                              "<Valor_Total>3,00</Valor_Total></Table>"
                              "<Table><Talao>9</Talao><Referencia>B2</Referencia><Descricao/></Table>";
        const QString taxes = "<Table><Taxa>23</Taxa><Incidencia>2,44</Incidencia><Impostos>0,56</Impostos></Table>";
        const QString table = "<NewDataSet>" + header + lines + taxes + "</NewDataSet>";
        QTest::newRow("the usual table, escaped in the result") << soapResult(escaped(table));
        QTest::newRow("the result as the whole reply") << "<string>" + escaped(table) + "</string>";
        QTest::newRow("the table as elements of the result") << soapResult(table);
        QTest::newRow("the table in CDATA") << soapResult("<![CDATA[" + table + "]]>");
        QTest::newRow("fields beside the result")
            << "<r><Serie>A</Serie><MobResult>" + escaped(table) + "</MobResult><Hash>h</Hash></r>";
        QTest::newRow("a document in a field, one level further")
            << soapResult(escaped("<NewDataSet>" + header + "<Table><Talao>9</Talao><Obs>"
                                  + escaped("<X><Hash>abc</Hash><Serie>B</Serie></X>") + "</Obs></Table></NewDataSet>"));
        QTest::newRow("a document three levels down")
            << soapResult(escaped("<D><Table><Talao>1</Talao><Obs>"
                                  + escaped("<E><Carga>" + escaped("<F><Hash>deep</Hash></F>") + "</Carga></E>")
                                  + "</Obs></Table></D>"));
        QTest::newRow("a table escaped twice") << soapResult(escaped(escaped(table)));
        QTest::newRow("a name twice in a row")
            << soapResult(escaped("<D><Table><Talao>1</Talao><Total>0</Total><Total>4</Total></Table></D>"));
        QTest::newRow("no rows") << soapResult(escaped("<D><Estado>OK</Estado></D>"));
        QTest::newRow("a fault") << "<e><b><Fault><faultstring>boom</faultstring></Fault></b></e>";
        QTest::newRow("nested text that is broken")
            << soapResult(escaped("<D><Table><Talao>1</Talao><Obs>&lt;x&gt;</Obs></Table></D>"));
        QTest::newRow("not well-formed") << "<r><Talao>1</r>";
        QTest::newRow("not XML") << "Erro interno";
        QTest::newRow("blank") << "  ";
    }
    void rowsAndTableReadAtOnce()
    {
        QFETCH(QString, reply);
        const QString atOnce = outcome([&] {
            PosRowsAndFields read = readPosSoapRowsAndFields(reply);
            return std::pair(read.rows, read.fields);
        });
        const QString inTurn = outcome([&] {
            QList<PosSoapRow> rows = readPosSoapRows(reply);
            return std::pair(rows, PosReplyFields::parse(reply));
        });
        QCOMPARE(atOnce, inTurn);
    }

    void emptyAndMalformedReplies()
    {
        QVERIFY(PosReplyFields::parse(QStringLiteral("  ")).isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatException, PosReplyFields::parse(QStringLiteral("Internal error")));
    }
};

QTEST_GUILESS_MAIN(TstPosReplyFields)
#include "tst_pos_reply_fields.moc"
