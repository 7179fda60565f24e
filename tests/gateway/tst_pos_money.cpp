/*
 * Checks money and quantity values that are held as whole millionths, from the text they are read
 * from to the text they are written as. Reading turns text into an exact integer or refuses it,
 * arithmetic works on such values, and writing rounds them half away from zero to the places asked
 * for. Most expectations are therefore integers or texts, which leave no room for a tolerance.
 * Tables supply the cases, and the slot of the same name without _data runs once for each row.
 */
#include "pos_money.h"

#include <QTest>

#include <limits>

// Millionths of an amount, to write the expected values of the table as decimals.
constexpr qint64 operator""_m(unsigned long long millionths)
{
    // The conversion comes before any minus sign, so -1_m negates a signed value and gives -1 and
    // not a huge unsigned number.
    return qint64(millionths);
}

class TstPosMoney : public QObject
{
    Q_OBJECT
private slots:
    // The last column is also what the fallback reading must give, so a row that does not read has
    // 0 there.
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<qint64>("millionths");
        // Once a comma is present it is the decimal sign and the points are dropped: "1.234,56"
        // becomes 1234,56, or 1,234,560,000 millionths.
        QTest::newRow("thousands point and decimal comma") << "1.234,56" << true << 1'234'560'000_m;
        QTest::newRow("blanks around and inside") << " 1 234,5 " << true << 1'234'500'000_m;
        QTest::newRow("tab and no-break space inside") << "1\t234\u00a0,5" << true << 1'234'500'000_m;
        QTest::newRow("decimal comma") << "1,5" << true << 1'500'000_m;
        QTest::newRow("decimal point") << "1.5" << true << 1'500'000_m;
        QTest::newRow("several thousands points and a comma") << "1.234.567,89" << true << 1'234'567'890'000_m;
        // The same rule applied to a text with the signs the other way round: dropping the point
        // leaves "1,23456", so the result is 1.23456 and not 1234.56.
        QTest::newRow("points dropped whenever a comma is present") << "1,234.56" << true << 1'234'560_m;
        QTest::newRow("several commas without a point do not read") << "1,234,5" << false << 0_m;
        // Without a comma a point is the decimal sign, and a number cannot have two of them.
        QTest::newRow("several points without a comma do not read") << "1.234.567" << false << 0_m;
        QTest::newRow("negative") << "-3,25" << true << -3'250'000_m;
        QTest::newRow("explicit plus") << "+2,5" << true << 2'500'000_m;
        QTest::newRow("exponent") << "1,5e2" << true << 150'000'000_m;
        QTest::newRow("negative exponent") << "125E-3" << true << 125'000_m;
        QTest::newRow("trailing point") << "5." << true << 5'000'000_m;
        QTest::newRow("leading comma") << ",5" << true << 500'000_m;
        QTest::newRow("leading zeros") << "007,50" << true << 7'500'000_m;
        QTest::newRow("exact to the millionth") << "0,000001" << true << 1_m;
        // The seventh decimal decides the rounding: 0,0000005 is half a millionth and goes to 1,
        // its negative goes to -1, and the 0.49 of a millionth in 2,00000049 is dropped.
        QTest::newRow("half a millionth rounds away from zero") << "0,0000005" << true << 1_m;
        QTest::newRow("negative half a millionth") << "-0,0000005" << true << -1_m;
        QTest::newRow("below half a millionth") << "2,00000049" << true << 2'000'000_m;
        QTest::newRow("three decimals stay exact") << "1,005" << true << 1'005'000_m;
        QTest::newRow("negative zero") << "-0,00" << true << 0_m;
        // Blank text reads successfully as zero, unlike "-" or ",", which have a sign or separator
        // but no digit and are refused.
        QTest::newRow("empty is zero") << "" << true << 0_m;
        QTest::newRow("blank is zero") << "   " << true << 0_m;
        QTest::newRow("lone dash") << "-" << false << 0_m;
        QTest::newRow("lone comma") << "," << false << 0_m;
        QTest::newRow("letters") << "abc" << false << 0_m;
        QTest::newRow("number followed by letters") << "12abc" << false << 0_m;
        QTest::newRow("currency sign") << "12,50€" << false << 0_m;
        // These are digits to Unicode, and QChar::isDigit accepts them, so the reading has to
        // limit itself to 0 to 9.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢") << false << 0_m;
        QTest::newRow("exponent without digits") << "1e" << false << 0_m;
        QTest::newRow("two signs") << "+-1" << false << 0_m;
        QTest::newRow("inf") << "inf" << false << 0_m;
        QTest::newRow("infinity") << "-Infinity" << false << 0_m;
        QTest::newRow("nan") << "nan" << false << 0_m;
        QTest::newRow("hexadecimal") << "0x10" << false << 0_m;
        QTest::newRow("huge exponent") << "1e400" << false << 0_m;
        // A double can hold 1e308, so being finite is not a sufficient test; the limit on the
        // amount has to be applied as well.
        QTest::newRow("finite but out of range") << "1e308" << false << 0_m;
        QTest::newRow("out of range with a comma") << "-1,5e13" << false << 0_m;
        // An exponent that is far too small leaves a value that rounds to zero and still reads,
        // whereas one that is far too large is refused.
        QTest::newRow("tiny exponent is zero") << "1e-400" << true << 0_m;
        // The exponent itself has twenty digits and does not fit in a 64-bit integer, so
        // collecting it must not overflow into a small, acceptable number.
        QTest::newRow("exponent with many digits") << "1e99999999999999999999" << false << 0_m;
        // The limit of 1,000,000,000,000 is itself allowed on both sides of zero. It is 10^18
        // millionths, which leaves room below the qint64 maximum of about 9.22 * 10^18.
        QTest::newRow("the largest amount") << "1000000000000,00" << true << 1'000'000'000'000'000'000_m;
        QTest::newRow("the largest negative amount") << "-1000000000000" << true << -1'000'000'000'000'000'000_m;
        // The excess is a tenth of a millionth and would vanish in rounding, yet the text is
        // refused: the limit holds for the number as written, not for the rounded one.
        QTest::newRow("just above the largest amount") << "1000000000000,0000001" << false << 0_m;
        QTest::newRow("twenty digits") << "12345678901234567890" << false << 0_m;
        // Around the plain shape the server mostly writes (sign, up to twelve digits, one separator, up to six
        // decimals), which is read without the general reading's copy: both sides of each of its bounds.
        QTest::newRow("twelve digits and six decimals") << "999999999999,999999" << true << 999'999'999'999'999'999_m;
        QTest::newRow("negative twelve digits and six decimals") << "-999999999999.999999" << true
                                                                 << -999'999'999'999'999'999_m;
        QTest::newRow("thirteen digits beyond the largest amount") << "1000000000001" << false << 0_m;
        // Thirteen digits, but the leading zero keeps the value below the limit, so the count of
        // digits alone must not cause a refusal.
        QTest::newRow("thirteen digits with a leading zero") << "0999999999999,5" << true << 999'999'999'999'500'000_m;
        // One decimal more than is stored: 123,456.5 millionths round to 123,457.
        QTest::newRow("seven decimals round half away from zero") << "0,1234565" << true << 123'457_m;
        QTest::newRow("negative seven decimals round half away") << "-1.1234565" << true << -1'123'457_m;
        QTest::newRow("six decimals exact") << "1,123456" << true << 1'123'456_m;
        QTest::newRow("decimal point alone") << "1234.50" << true << 1'234'500'000_m;
        QTest::newRow("plus sign and digits") << "+12" << true << 12'000'000_m;
        QTest::newRow("sign and leading comma") << "-,25" << true << -250'000_m;
        QTest::newRow("sign and trailing comma") << "-7," << true << -7'000'000_m;
        QTest::newRow("sign and separator alone") << "-," << false << 0_m;
        // A point is dropped wherever it stands before the comma, without checking for groups of
        // three, so "1.5,25" is 15,25.
        QTest::newRow("a point before the comma is dropped") << "1.5,25" << true << 15'250'000_m;
        QTest::newRow("two separators") << "1,5,2" << false << 0_m;
        QTest::newRow("blank at the end") << "12,5 " << true << 12'500'000_m;
        QTest::newRow("sign after the digits") << "12-" << false << 0_m;
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(qint64, millionths);
        const auto read = Money::read(text);
        // The optional tells a text that reads as zero from one that does not read; the fallback
        // below gives 0 for both.
        QCOMPARE(read.has_value(), reads);
        if (read)
            QCOMPARE(read->millionths(), millionths);
        // The reading with its fallback gives 0 for what does not read; a quantity reads the same way.
        QCOMPARE(Money::parse(text).millionths(), millionths);
        QCOMPARE(Quantity::parse(text).millionths(), millionths);
    }

    // Nothing but blanks gives no value at all. Unreadable text still counts as given and comes
    // out as zero, the same as a written "0", so a caller cannot tell those two apart.
    void given()
    {
        QCOMPARE(Money::given(u" \t "), std::nullopt);
        QCOMPARE(Money::given(u"0"), Money());
        QCOMPARE(Money::given(u"abc"), Money());
        QCOMPARE(Money::given(u" 2,5 "), Money::fromCents(250));
    }

    void readPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("millionths");
        QTest::newRow("decimal comma") << "12,5" << 12'500'000_m;
        QTest::newRow("decimal point") << " 12.5 " << 12'500'000_m;
        QTest::newRow("blanks inside") << "1 234,5" << 1'234'500'000_m;
        // The stricter reading takes either sign as the decimal one but drops no points, so two
        // separators make the text unreadable and give 0, where Money::parse would give 1234,56.
        QTest::newRow("no thousands point dropped") << "1.234,56" << 0_m;
        QTest::newRow("blank") << "" << 0_m;
        QTest::newRow("letters") << "x" << 0_m;
    }
    void readPlain()
    {
        QFETCH(QString, text);
        QFETCH(qint64, millionths);
        QCOMPARE(Money::parsePlain(text).millionths(), millionths);
    }

    void write_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("server");
        // The suffix on the values of this column serves only to make them qint64: Qt Test
        // requires a value to have exactly the type of its column, and these numbers are cents.
        QTest::addColumn<qint64>("cents");
        QTest::newRow("two decimals") << "2,5" << "2,50" << "2.50" << 250_m;
        QTest::newRow("no thousands separator") << "1.234,5" << "1234,50" << "1234.50" << 123450_m;
        QTest::newRow("zero") << "0" << "0,00" << "0.00" << 0_m;
        QTest::newRow("negative zero") << "-0" << "0,00" << "0.00" << 0_m;
        // 0,125 is 12.5 cents, an exact half, and goes away from zero to 13; the negative row goes
        // to -13.
        QTest::newRow("exact half away from zero") << "0,125" << "0,13" << "0.13" << 13_m;
        QTest::newRow("negative exact half away from zero") << "-0,125" << "-0,13" << "-0.13" << -13_m;
        QTest::newRow("exact half .375") << "2,375" << "2,38" << "2.38" << 238_m;
        // The nearest double to 1.005 lies slightly below it and would round to 1,00. In
        // millionths it is 1,005,000, a true half, so 1,01 is right.
        QTest::newRow("written half rounds away") << "1,005" << "1,01" << "1.01" << 101_m;
        QTest::newRow("just below a half") << "1,004999" << "1,00" << "1.00" << 100_m;
        QTest::newRow("half a cent above rounds up") << "12,496" << "12,50" << "12.50" << 1250_m;
        QTest::newRow("blanks inside") << " 12 ,5 " << "12,50" << "12.50" << 1250_m;
        QTest::newRow("unreadable is zero") << "abc" << "0,00" << "0.00" << 0_m;
        // Text beyond the limit falls back to zero and is not capped at the largest amount,
        // whereas arithmetic does stop at a limit.
        QTest::newRow("beyond any amount is zero") << "1e300" << "0,00" << "0.00" << 0_m;
        QTest::newRow("negative") << "-3" << "-3,00" << "-3.00" << -300_m;
        // The sign must be settled after rounding, or -0,001 would be written as "-0,00".
        QTest::newRow("small negative rounds to unsigned zero") << "-0,001" << "0,00" << "0.00" << 0_m;
        QTest::newRow("below one cent") << "0,004" << "0,00" << "0.00" << 0_m;
        QTest::newRow("one cent") << "0,01" << "0,01" << "0.01" << 1_m;
        QTest::newRow("large") << "123456789012,34" << "123456789012,34" << "123456789012.34" << 12345678901234_m;
        QTest::newRow("the largest amount") << "1e12" << "1000000000000,00" << "1000000000000.00"
                                            << 100000000000000_m;
    }
    void write()
    {
        QFETCH(QString, text);
        QFETCH(QString, screen);
        QFETCH(QString, server);
        QFETCH(qint64, cents);
        const Money money = Money::parse(text);
        QCOMPARE(money.text(), screen);
        QCOMPARE(money.serverText(), server);
        QCOMPARE(money.cents(), cents);
        // Going through cents loses the finer decimals, but the screen text shows two places, so
        // it must come out the same.
        QCOMPARE(Money::fromCents(cents).text(), screen);
    }

    // With no places there is no separator either, and 2,5 becomes "3". Six places is the
    // precision held, so nothing is rounded there. A negative value that rounds to zero loses its
    // sign.
    void fixedPlaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("written");
        QTest::newRow("none") << "2,5" << 0 << "3";
        QTest::newRow("none, negative half") << "-2,5" << 0 << "-3";
        QTest::newRow("three") << "0,3334" << 3 << "0,333";
        QTest::newRow("three, half") << "0,0005" << 3 << "0,001";
        QTest::newRow("six") << "0,000001" << 6 << "0,000001";
        QTest::newRow("zero with three") << "-0,0004" << 3 << "0,000";
    }
    void fixedPlaces()
    {
        QFETCH(QString, text);
        QFETCH(int, places);
        QFETCH(QString, written);
        QCOMPARE(Money::parse(text).fixed(places), written);
    }

    // The two texts differ for fractions: the display form has exactly three decimals, the partial
    // form drops the zeros at the end, so 2,5 is "2,500" in one and "2,5" in the other. A whole
    // quantity has no decimals in either.
    void quantities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("partial");
        QTest::newRow("whole") << "2" << "2" << "2";
        QTest::newRow("whole with decimals written") << "2,000" << "2" << "2";
        QTest::newRow("within a millionth of a whole") << "2,00000001" << "2" << "2";
        // Wholeness is judged on the millionths held, not on the rounded text. 2,000001 is not
        // whole and shows "2,000", while 2,00000001 in the row above was already rounded to 2 when
        // it was read.
        QTest::newRow("a millionth off a whole") << "2,000001" << "2,000" << "2";
        QTest::newRow("half") << "2,5" << "2,500" << "2,5";
        QTest::newRow("third") << "0,3333333" << "0,333" << "0,333";
        QTest::newRow("three decimals") << "0,125" << "0,125" << "0,125";
        QTest::newRow("quarter") << "0.25" << "0,250" << "0,25";
        // Dropping zeros has to stop at the separator, or 10 would turn into 1.
        QTest::newRow("ten keeps its zero") << "10" << "10" << "10";
        QTest::newRow("hundred keeps its zeros") << "100,0" << "100" << "100";
        QTest::newRow("negative whole") << "-2" << "-2" << "-2";
        QTest::newRow("tiny negative") << "-0,00000001" << "0" << "0";
        // -400 millionths are not a whole quantity, so the display keeps three decimals, and the
        // sign disappears as both texts round to zero.
        QTest::newRow("negative fraction rounding to zero") << "-0,0004" << "0,000" << "0";
    }
    void quantities()
    {
        QFETCH(QString, text);
        QFETCH(QString, display);
        QFETCH(QString, partial);
        const Quantity quantity = Quantity::parse(text);
        QCOMPARE(quantity.displayText(), display);
        QCOMPARE(quantity.partialText(), partial);
    }

    // Rounding to cents belongs at the end. A price of 0,4065 rounded first to 0,41 would give
    // 102,50 for 250 pieces instead of 101,63.
    void arithmetic_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("product");
        QTest::newRow("whole quantity") << "2,35" << "3" << "7,05";
        QTest::newRow("weighed quantity") << "12,99" << "0,347" << "4,51"; // 4.50753
        QTest::newRow("product on a written half") << "0,335" << "3" << "1,01"; // 1.005
        QTest::newRow("negative price") << "-1,50" << "2" << "-3,00";
        QTest::newRow("negative quantity") << "1,50" << "-2" << "-3,00";
        QTest::newRow("price of four decimals") << "0,4065" << "250" << "101,63"; // 101.625
        QTest::newRow("zero quantity") << "9,99" << "0" << "0,00";
    }
    void arithmetic()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, product);
        // Both factors are in millionths, so their raw product has to be divided by a million:
        // 12,990,000 times 347,000 gives 4,507,530 millionths, written as 4,51.
        QCOMPARE((Money::parse(price) * Quantity::parse(quantity)).text(), product);
    }

    // The share is total times part over whole, as in 12,00 * 0,25 / 1,5 = 2,00. Shares written to
    // the cent need not add up to the total again: three times 3,33 is 9,99.
    void share_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("share");
        QTest::newRow("half of the line") << "10,00" << "1" << "2" << "5,00";
        QTest::newRow("a third rounds to the cent") << "10,00" << "1" << "3" << "3,33";
        QTest::newRow("two thirds") << "10,00" << "2" << "3" << "6,67";
        QTest::newRow("all of it") << "7,45" << "3" << "3" << "7,45";
        QTest::newRow("weighed part") << "12,00" << "0,25" << "1,5" << "2,00";
        // A whole of zero would mean dividing by zero. For zero and for negative values the full
        // amount is returned and the part is ignored.
        QTest::newRow("no whole quantity gives the whole amount") << "7,45" << "1" << "0" << "7,45";
        QTest::newRow("negative whole quantity gives the whole amount") << "7,45" << "1" << "-2" << "7,45";
    }
    void share()
    {
        QFETCH(QString, total);
        QFETCH(QString, part);
        QFETCH(QString, whole);
        QFETCH(QString, share);
        QCOMPARE(Money::parse(total).share(Quantity::parse(part), Quantity::parse(whole)).text(), share);
    }

    void sumsAreExact()
    {
        // Ten lines of 0,10 are 1,00 exactly, and a thousand lines of 0,01 are 10,00.
        Money ten;
        // Each step adds exactly 100,000 millionths. Ten additions of 0.1 in doubles end just
        // below 1, and the equality check after the loop would show that.
        for (int i = 0; i < 10; ++i)
            ten += Money::parse(u"0,10");
        QCOMPARE(ten, Money::whole(1));
        Money thousand;
        for (int i = 0; i < 1000; ++i)
            thousand += Money::fromCents(1);
        QCOMPARE(thousand.text(), QStringLiteral("10,00"));
        QCOMPARE((ten - Money::parse(u"0,30")).text(), QStringLiteral("0,70"));
        QCOMPARE((-ten).text(), QStringLiteral("-1,00"));
        QVERIFY(Money::parse(u"0,01") > Money());
        QVERIFY(Money::parse(u"-0,01") < Money());
    }

    void saturatesInsteadOfWrapping()
    {
        const Money largest = Money::parse(u"1000000000000");
        Money sum;
        // Nine times 10^18 still fits in a qint64 and the tenth addition does not. The ten
        // additions after that check that the sum stays at the maximum once it has got there.
        for (int i = 0; i < 20; ++i)
            sum += largest;
        QCOMPARE(sum.millionths(), std::numeric_limits<qint64>::max());
        // The raw product is 10^36, far beyond 64 bits, so the overflow has to be found before the
        // result is narrowed. The sign of the product chooses which end of the range is used.
        QCOMPARE((largest * Quantity::parse(u"1000000000000")).millionths(), std::numeric_limits<qint64>::max());
        QCOMPARE((-largest * Quantity::parse(u"1000000000000")).millionths(), std::numeric_limits<qint64>::min());
        // Rounding to cents this close to the maximum could overflow if a half were added first,
        // and such a wrap would show up as a minus sign.
        QVERIFY(!sum.text().startsWith(u'-'));
    }

    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 12.5 << "12,50";
        // The sum in doubles is slightly more than 0.3 and is rounded to 300,000 millionths.
        // Infinity and nan have no such integer and give zero.
        QTest::newRow("to the nearest millionth") << 0.1 + 0.2 << "0,30";
        QTest::newRow("negative") << -3.0 << "-3,00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0,00";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0,00";
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Money::fromDouble(value).text(), text);
        // The text hides whatever is below a cent, so the value is also compared with the one read
        // back from the expected text. QCOMPARE allows doubles a tiny relative difference.
        QCOMPARE(Money::fromDouble(value).toDouble(), Money::parse(text).toDouble());
    }
};

// The guiless form creates a QCoreApplication, which is enough for code that works on text and
// numbers and lets the test run without a display.
QTEST_GUILESS_MAIN(TstPosMoney)
#include "tst_pos_money.moc"
