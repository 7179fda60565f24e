#include "pos_numbers.h"

#include <QTest>

#include <limits>

using namespace PosNumbers;

class TstPosNumbers : public QObject
{
    Q_OBJECT
private slots:
    void parseMoney_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("thousands point and decimal comma") << "1.234,56" << 1234.56;
        QTest::newRow("blanks around and inside") << " 1 234,5 " << 1234.5;
        QTest::newRow("tab and no-break space inside") << "1\t234\u00a0,5" << 1234.5;
        QTest::newRow("decimal comma") << "1,5" << 1.5;
        QTest::newRow("decimal point") << "1.5" << 1.5;
        QTest::newRow("points dropped whenever a comma is present") << "1,234.56" << 1.23456;
        QTest::newRow("several commas without a point do not read") << "1,234,5" << 0.0;
        QTest::newRow("negative") << "-3,25" << -3.25;
        QTest::newRow("explicit plus") << "+2,5" << 2.5;
        QTest::newRow("exponent") << "1,5e2" << 150.0;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("leading comma") << ",5" << 0.5;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blank") << "   " << 0.0;
        QTest::newRow("lone dash") << "-" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("number followed by letters") << "12abc" << 0.0;
        QTest::newRow("currency sign") << "12,50€" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("infinity") << "-Infinity" << 0.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << 0.0;
        QTest::newRow("overflow to infinity") << "1e400" << 0.0;
        QTest::newRow("finite but out of range") << "1e308" << 0.0;
        QTest::newRow("out of range with a comma") << "-1,5e13" << 0.0;
        QTest::newRow("the largest amount") << "1000000000000,00" << 1e12;
    }
    void parseMoney()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(_parseMoney(text), value);
    }

    void formatMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 2.5 << "2,50";
        QTest::newRow("no thousands separator") << 1234.5 << "1234,50";
        QTest::newRow("zero") << 0.0 << "0,00";
        QTest::newRow("negative zero") << -0.0 << "0,00";
        QTest::newRow("exact half away from zero") << 0.125 << "0,13";
        QTest::newRow("negative exact half away from zero") << -0.125 << "-0,13";
        QTest::newRow("exact half .375") << 2.375 << "2,38";
        QTest::newRow("just below a half stays down") << 1.005 << "1,00"; // 1.005 is 1.00499999... as a double
        // The products below land on a half in double arithmetic; the stored values lie just below / above it.
        QTest::newRow("product rounds up to a half, value below") << 0.015 << "0,01";
        QTest::newRow("product rounds down to a half, value above") << 0.025 << "0,03";
        QTest::newRow("negative, value below the half") << -0.015 << "-0,01";
        QTest::newRow("negative") << -3.0 << "-3,00";
        QTest::newRow("small negative rounds to unsigned zero") << -0.001 << "0,00";
        QTest::newRow("below one cent") << 0.004 << "0,00";
        QTest::newRow("one cent") << 0.01 << "0,01";
        QTest::newRow("large") << 123456789012.34 << "123456789012,34";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0,00";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0,00";
        QTest::newRow("too large to scale") << 1e308 << "0,00";
    }
    void formatMoney()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(_formatMoney(value), text);
    }
};

QTEST_GUILESS_MAIN(TstPosNumbers)
#include "tst_pos_numbers.moc"
