/*
 * Checks, as tables of cases, how dictated or typed stock lines are split into items and how
 * quantity text is made fit to send or to use for a scan. Each slot ending in _data fills the
 * rows, and Qt Test then runs the slot of the same name once per row, where QFETCH reads the
 * columns by name. Expected items are flattened to one string each, so that a mismatch shows all
 * the compared parts together.
 */
#include "stock_voice_item.h"

#include <QTest>

using namespace std::chrono_literals;

class TstStockVoiceItems : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void idsNumberTheReading();
    void sendQuantity_data();
    void sendQuantity();
    void scanQuantity_data();
    void scanQuantity();
};

// Each expected item as "quantity|reference|rest|label".
void TstStockVoiceItems::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    // The semicolon splits the text. In "1200 do por1234 cor 0" the word after the connector is
    // the reference, what follows is the rest, and the label joins the two with a middle dot.
    QTest::newRow("two lines, the second with a rest")
        << "45 do L50; 1200 do por1234 cor 0"
        << QStringList{"45|L50||L50", "1200|por1234|cor 0|por1234 · cor 0"};
    QTest::newRow("decimal comma, connecting word in capitals") << "2,5 DA abc" << QStringList{"2.5|abc||abc"};
    QTest::newRow("the one-letter connector") << "3 d x1" << QStringList{"3|x1||x1"};
    QTest::newRow("line breaks separate, de and dos connect")
        << "45 de L50\n1200 dos por1234" << QStringList{"45|L50||L50", "1200|por1234||por1234"};
    QTest::newRow("blank lines and blanks around separators")
        << "  1 das A ;\n\n ; 2 do   B   c   d  " << QStringList{"1|A||A", "2|B|c d|B · c d"};
    QTest::newRow("no reference") << "3 do" << QStringList{};
    QTest::newRow("no quantity") << "do L50" << QStringList{};
    QTest::newRow("no blanks") << "45L50" << QStringList{};
    QTest::newRow("a word that is not a connector") << "45 of L50" << QStringList{};
    QTest::newRow("only separators") << " ; \n ; " << QStringList{};
    // These are digits to Unicode, so a check by character class instead of 0 to 9 would let this
    // row through.
    QTest::newRow("non-ASCII digits are no quantity") << QString::fromUtf8("٤٥ do L50") << QStringList{};
    // A line that cannot be read is left out without costing the one after it.
    QTest::newRow("understood and not understood lines mixed") << "45L50; 7 do Z" << QStringList{"7|Z||Z"};
}

void TstStockVoiceItems::read()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QStringList got;
    // The time given here goes into the ids, which the joined text leaves out.
    for (const auto &item : readStockVoiceItems(text, 5us))
        got << QStringList{item.quantity, item.reference, item.rest, item.label()}.join(u'|');
    QCOMPARE(got, items);
}

void TstStockVoiceItems::idsNumberTheReading()
{
    const auto items = readStockVoiceItems(QStringLiteral("1 do a; 2 do b"), 1700000000123456us);
    // QCOMPARE leaves the test on a mismatch, so the at() calls below never run on a shorter list.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).id, QStringLiteral("1700000000123456-0"));
    QCOMPARE(items.at(1).id, QStringLiteral("1700000000123456-1"));
}

void TstStockVoiceItems::sendQuantity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("sent");
    QTest::newRow("empty gives the fallback") << "" << "1" << "1";
    QTest::newRow("decimal comma") << " 2,5 " << "0" << "2.5";
    // Fallback and expected text differ here, so the row fails if zero is taken for missing input.
    QTest::newRow("zero stays zero") << "0" << "1" << "0";
    QTest::newRow("letters give the fallback") << "abc" << "0" << "0";
    // Qt's own number parsing accepts "inf", so a successful conversion alone is not enough to
    // pass this row.
    QTest::newRow("infinity is no number") << "inf" << "1" << "1";
}

void TstStockVoiceItems::sendQuantity()
{
    QFETCH(QString, text);
    QFETCH(QString, fallback);
    QFETCH(QString, sent);
    QCOMPARE(stockQuantityText(text, fallback), sent);
}

void TstStockVoiceItems::scanQuantity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quantity");
    // Unlike the quantity to send, a scan turns zero into 1.
    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("negative") << "-2" << "1";
    QTest::newRow("letters") << "abc" << "1";
    QTest::newRow("empty") << "" << "1";
    QTest::newRow("whole with decimals") << "3,0" << "3";
    QTest::newRow("leading zeros") << "007" << "7";
    QTest::newRow("fraction") << "0,25" << "0.25";
    QTest::newRow("fraction with point") << " 1.5 " << "1.5";
}

void TstStockVoiceItems::scanQuantity()
{
    QFETCH(QString, text);
    QFETCH(QString, quantity);
    QCOMPARE(stockScanQuantity(text), quantity);
}

QTEST_GUILESS_MAIN(TstStockVoiceItems)
#include "tst_stock_voice_items.moc"
