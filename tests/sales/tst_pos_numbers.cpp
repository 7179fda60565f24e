/*
 * Runs PosNumbers::readDecimal over accepted and refused texts and checks the optional it returns.
 * A refused text must give an empty optional, so zero is never confused with a failed reading.
 */
#include "pos_numbers.h"

#include <QTest>

#include <optional>

using namespace PosNumbers;

// The plain decimal reading: C notation only, within the largest amount.
class TstPosNumbers : public QObject
{
    Q_OBJECT
private slots:
    void readDecimal_data()
    {
        // Where reads is false, the 0.0 under value only fills the column and is not compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal point") << "1.5" << true << 1.5;
        QTest::newRow("negative") << "-3.25" << true << -3.25;
        QTest::newRow("explicit plus") << "+2.5" << true << 2.5;
        QTest::newRow("exponent") << "1.5e2" << true << 150.0;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        // The limit itself is still accepted: 1e12 reads, while -1.5e13 below does not.
        QTest::newRow("the largest amount") << "1000000000000.00" << true << 1e12;
        QTest::newRow("a decimal comma does not read") << "1,5" << false << 0.0;
        QTest::newRow("a thousands point and a comma do not read") << "1.234,56" << false << 0.0;
        QTest::newRow("two points do not read") << "1.234.5" << false << 0.0;
        QTest::newRow("blanks around do not read") << " 1.5 " << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("lone dash") << "-" << false << 0.0;
        QTest::newRow("number followed by letters") << "12abc" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
        // 1e400 is beyond what a double can hold; 1e308 in the next row fits in one, so only a
        // check of the range can refuse it.
        QTest::newRow("overflow to infinity") << "1e400" << false << 0.0;
        QTest::newRow("finite but out of range") << "1e308" << false << 0.0;
        QTest::newRow("out of range negative") << "-1.5e13" << false << 0.0;
    }
    void readDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, value);
        const std::optional<double> read = PosNumbers::readDecimal(text);
        // A failed QCOMPARE leaves the function, so the optional is dereferenced only when it
        // holds a value. QCOMPARE allows doubles a tiny relative difference.
        QCOMPARE(read.has_value(), reads);
        if (reads)
            QCOMPARE(*read, value);
    }
};

QTEST_GUILESS_MAIN(TstPosNumbers)
#include "tst_pos_numbers.moc"
