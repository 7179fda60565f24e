/*
 * Feeds small XML strings to the XmlTree functions and compares what they return with values
 * worked out by hand. One test parses through XmlTree itself and looks nodes up by local name, one
 * runs innerText() over a table of rows on documents loaded straight into pugixml, and one gives
 * the parser input it must refuse.
 */
#include "xml_tree.h"

#include <QTest>

class TstXmlTree : public QObject
{
    Q_OBJECT
private slots:
    void undeclaredPrefixesReadByLocalName()
    {
        // No prefix here is bound by an xmlns attribute, yet the document must load. The blank
        // between the CDATA and <b> is dropped, so the second row reads "23", not "2 3".
        const auto doc = XmlTree::parse(QStringLiteral(
            "<soap:Envelope><soap:Body><x:Reply a:Status=\"OK\"><x:Row>1</x:Row><Row><![CDATA[2]]> <b>3</b></Row>"
            "</x:Reply></soap:Body></soap:Envelope>"));
        QVERIFY(doc);
        const auto body = XmlTree::firstChild(doc->document_element(), QStringLiteral("Body"));
        QCOMPARE(XmlTree::name(body), QString("soap:Body"));
        const auto reply = XmlTree::firstDescendant(*doc, QStringLiteral("Reply"));
        QCOMPARE(XmlTree::attribute(reply, QStringLiteral("Status")), std::optional<QString>("OK"));
        const auto rows = XmlTree::descendants(*doc, QStringLiteral("Row"));
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(XmlTree::innerText(rows[1]), QString("23"));
        QVERIFY(XmlTree::hasElementChildren(rows[1]));
        QVERIFY(!XmlTree::hasElementChildren(rows[0]));
    }

    // The text inside an element: its texts, CDATA and the texts of the elements inside it, in order.
    void innerTextOfAnElement_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("text");
        QTest::newRow("one text") << "<a>only</a>" << "only";
        QTest::newRow("none") << "<a/>" << "";
        QTest::newRow("a first text, CDATA, an element and a last text") << "<a>x<![CDATA[y]]><b>z</b>w</a>" << "xyzw";
        QTest::newRow("an element first") << "<a><b>z</b>w</a>" << "zw";
        QTest::newRow("white space alone") << "<a><b> </b>y</a>" << " y";
        // 257 nested elements around one letter, so a walk that gives up at a smaller depth loses
        // the text.
        const QString deepest = QString("<a>").repeated(257) + "t" + QString("</a>").repeated(257);
        QTest::newRow("a text below the deepest element") << deepest << "t";
    }
    void innerTextOfAnElement()
    {
        QFETCH(QString, xml);
        QFETCH(QString, text);
        const QByteArray utf8 = xml.toUtf8();
        // As the readers parse: a text of white space alone is kept.
        const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
        pugi::xml_document plain;
        QVERIFY(plain.load_buffer(utf8.constData(), size_t(utf8.size()), options));
        QCOMPARE(XmlTree::innerText(plain.document_element()), text);
        // QString's == takes null and empty as equal, so this separate check pins that an element
        // without text gives a null string.
        QCOMPARE(XmlTree::innerText(plain.document_element()).isNull(), text.isEmpty());
    }

    void malformedGivesNull()
    {
        QVERIFY(!XmlTree::parse(QStringLiteral("<a><b></a>")));
        QVERIFY(!XmlTree::parse(QStringLiteral("")));
        QVERIFY(!XmlTree::parse(QStringLiteral("just text")));
    }
};

QTEST_GUILESS_MAIN(TstXmlTree)
#include "tst_xml_tree.moc"
