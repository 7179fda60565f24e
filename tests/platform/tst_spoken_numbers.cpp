/*
 * Checks that spokenNumbersAsDigits turns English number words in dictated text into digits and
 * leaves text heard in another language as it is. Each row of english_data pairs a heard text with
 * its written form, and english compares the two under three spellings of an English locale. The
 * rows also fix where one number ends and the next begins, and when "of" becomes "do".
 */
#include "spoken_numbers.h"

#include <QTest>

class TstSpokenNumbers : public QObject
{
    Q_OBJECT
private slots:
    void english_data();
    void english();
    void otherLanguagesAsHeard();
};

void TstSpokenNumbers::english_data()
{
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("written");
    QTest::newRow("a dictated line") << "forty five of l fifty" << "45 do L50";
    // Twelve times a hundred gives 1200, the single letters run together as capitals, and twelve
    // and thirty four are joined on to them as 1234.
    QTest::newRow("twelve hundred, a code read out") << "twelve hundred of p o r twelve thirty four colour zero"
                                                     << "1200 do POR1234 colour 0";
    QTest::newRow("digits one by one") << "three of x one two three four" << "3 do X1234";
    QTest::newRow("hundreds and thousands") << "one thousand two hundred and five" << "1205";
    QTest::newRow("a hundred") << "a hundred of b seven" << "100 do B7";
    QTest::newRow("a thousand and twenty") << "a thousand and twenty" << "1020";
    QTest::newRow("decimals") << "two point five of abc" << "2.5 do abc";
    QTest::newRow("decimals read digit by digit") << "one point two five" << "1.25";
    QTest::newRow("zero is said alone") << "one zero five" << "105";
    // Twelve cannot be added to twenty, so a second number starts and the two are written without
    // a space: 2012, not 32.
    QTest::newRow("teens do not follow tens") << "twenty twelve" << "2012";
    QTest::newRow("units after units") << "five five" << "55";
    QTest::newRow("hundred once in a group") << "five hundred hundred" << "500 hundred";
    QTest::newRow("and not before a number") << "one hundred and then" << "100 and then";
    QTest::newRow("point not before a number") << "five point" << "5 point";
    // No number stands before "of" here, so it is kept, while "l fifty" is still joined as L50.
    QTest::newRow("of not after a number") << "speed of l fifty" << "speed of L50";
    QTest::newRow("a letter alone stays") << "give me a box" << "give me a box";
    QTest::newRow("capitals from the engine") << "Forty Five of L Fifty" << "45 do L50";
    QTest::newRow("spaces") << "  forty   five  " << "45";
    QTest::newRow("no words") << "" << "";
    QTest::newRow("millions") << "two million three thousand" << "2003000";
}

void TstSpokenNumbers::english()
{
    QFETCH(QString, heard);
    QFETCH(QString, written);
    QCOMPARE(spokenNumbersAsDigits(heard, QStringLiteral("en-US")), written);
    // Every English locale reads so.
    QCOMPARE(spokenNumbersAsDigits(heard, QStringLiteral("en")), written);
    QCOMPARE(spokenNumbersAsDigits(heard, QStringLiteral("en_GB")), written);
}

void TstSpokenNumbers::otherLanguagesAsHeard()
{
    QCOMPARE(spokenNumbersAsDigits(QStringLiteral("quarenta e cinco do L cinquenta"), QStringLiteral("pt-PT")),
             QStringLiteral("quarenta e cinco do L cinquenta"));
    // English words under a Portuguese locale stay too, so the locale decides and not the words.
    QCOMPARE(spokenNumbersAsDigits(QStringLiteral("forty five of l fifty"), QStringLiteral("pt-PT")),
             QStringLiteral("forty five of l fifty"));
}

QTEST_GUILESS_MAIN(TstSpokenNumbers)
#include "tst_spoken_numbers.moc"
