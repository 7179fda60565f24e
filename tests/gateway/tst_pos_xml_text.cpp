/*
 * Checks how text is written into XML by three escapers that differ in what they touch: element
 * text keeps quotes and a lone greater-than sign, the attribute form adds the double quote, and
 * the markup form writes all five predefined entities.
 */
#include "pos_xml_text.h"

#include <QTest>

class TstPosXmlText : public QObject
{
    Q_OBJECT
private slots:
    void escapeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ampersand") << "A&B" << "A&amp;B";
        QTest::newRow("entity escaped again") << "&lt;" << "&amp;lt;";
        QTest::newRow("less-than") << "a<b" << "a&lt;b";
        QTest::newRow("quotes and lone greater-than kept") << "O'Neil \"x\" > y" << "O'Neil \"x\" > y";
        QTest::newRow("CDATA end") << "a]]>b" << "a]]&gt;b";
        // Control characters become hexadecimal references with capital digits and no leading
        // zeros, U+0001 as x1 and U+001F as x1F. Tab and U+0085 pass through as they are, though
        // U+009F does not.
        QTest::newRow("control characters") << QString::fromUtf16(u"a\u0001b\u001Fc\u0085d\u009Fe\tf")
                                            << QString::fromUtf16(u"a&#x1;b&#x1F;c\u0085d&#x9F;e\tf");
        QTest::newRow("non-ASCII kept") << QString::fromUtf8("João") << QString::fromUtf8("João");
    }
    void escapeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PosXmlText::escapeText(text), expected);
    }

    void markupWritesEveryEntityAndTheControlCharacters()
    {
        QCOMPARE(PosXmlText::escapeMarkup(QString::fromUtf16(u"a&b<c>d\"e'f\u001Dg")),
                 QString("a&amp;b&lt;c&gt;d&quot;e&apos;f&#x1D;g"));
    }

    void attributeAlsoEscapesDoubleQuote()
    {
        QCOMPARE(PosXmlText::escapeAttribute(QStringLiteral("a\"b&c'")), QString("a&quot;b&amp;c'"));
    }
};

QTEST_GUILESS_MAIN(TstPosXmlText)
#include "tst_pos_xml_text.moc"
