#include "pos_error.h"
#include "pos_reply_fields.h"

#include <QTest>

namespace {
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

    void emptyAndMalformedReplies()
    {
        QVERIFY(PosReplyFields::parse(QStringLiteral("  ")).isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatException, PosReplyFields::parse(QStringLiteral("Internal error")));
    }
};

QTEST_GUILESS_MAIN(TstPosReplyFields)
#include "tst_pos_reply_fields.moc"
