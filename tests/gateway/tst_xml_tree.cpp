#include "xml_tree.h"

#include <QTest>

class TstXmlTree : public QObject
{
    Q_OBJECT
private slots:
    void undeclaredPrefixesReadByLocalName()
    {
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

    void malformedGivesNull()
    {
        QVERIFY(!XmlTree::parse(QStringLiteral("<a><b></a>")));
        QVERIFY(!XmlTree::parse(QStringLiteral("")));
        QVERIFY(!XmlTree::parse(QStringLiteral("just text")));
    }
};

QTEST_GUILESS_MAIN(TstXmlTree)
#include "tst_xml_tree.moc"
