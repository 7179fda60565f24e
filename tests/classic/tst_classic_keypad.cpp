/*
 * Checks the typing rules of the keypad without showing a window. A data row is a list of short
 * action words, which are translated into calls on a fresh keypad; afterwards the texts of three
 * fields and the selection are compared. Keys go to the selected field, so the order of the
 * actions matters, and a row that selects nothing types into the quantity. Separate tests cover
 * the change signal and the reference text, which is set whole.
 */
#include "classic_keypad.h"

#include <QSignalSpy>
#include <QTest>

// Actions: a key for press(), or "@quantity"/"@value"/"@discount"/"@reference" for select(), "*" for
// multiplyTarget(), "next" for selectNextForMesaZero(), "clear" for clear(), "ref=<text>" for setReference().
namespace {
// A name that is not listed ends up as quantity, so "@quantity" needs no branch of its own.
ClassicField fieldNamed(const QString &name)
{
    if (name == u"value")
        return ClassicField::value;
    if (name == u"discount")
        return ClassicField::discount;
    if (name == u"reference")
        return ClassicField::reference;
    return ClassicField::quantity;
}

// The special words are tried first and the rest is pressed as a key. So "*" alone switches the
// field, while "*x" reaches press() and is refused there; likewise "clear" empties all fields,
// while "C" is a key.
void apply(ClassicKeypad &keypad, const QString &action)
{
    if (action.startsWith(u'@'))
        keypad.select(fieldNamed(action.mid(1)));
    else if (action == u"*")
        keypad.multiplyTarget();
    else if (action == u"next")
        keypad.selectNextForMesaZero();
    else if (action == u"clear")
        keypad.clear();
    else if (action.startsWith(u"ref="))
        keypad.setReference(action.mid(4));
    else
        keypad.press(action);
}
} // namespace

class TstClassicKeypad : public QObject
{
    Q_OBJECT
private slots:
    void entry_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("selected");

        // A new 0 followed by 5 becomes 5 in a quantity, while the next row keeps 05 in a value.
        QTest::newRow("leading zero of a quantity is replaced") << QStringList{"0", "5"} << "5" << "" << "" << "quantity";
        QTest::newRow("leading zero of a value is kept") << QStringList{"@value", "0", "5"} << "" << "05" << "" << "value";
        QTest::newRow("comma on empty gives 0,") << QStringList{","} << "0," << "" << "" << "quantity";
        QTest::newRow("second comma refused") << QStringList{"1", ",", ","} << "1," << "" << "" << "quantity";
        QTest::newRow("two decimals at most") << QStringList{"@value", "1", "2", ",", "3", "4", "5"} << "" << "12,34" << "" << "value";
        // The tenth digit is refused at nine characters, but the comma still goes in and makes the
        // text ten long.
        QTest::newRow("nine characters refuse a digit but take a comma")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "1", ","} << "123456789," << "" << "" << "quantity";
        QTest::newRow("discount above 100 refused") << QStringList{"@discount", "1", "0", "1"} << "" << "" << "10" << "discount";
        QTest::newRow("discount 100 accepted") << QStringList{"@discount", "1", "0", "0"} << "" << "" << "100" << "discount";
        // "100," still counts as 100 and is accepted; the 5 would make it 100,5 and go over the
        // limit.
        QTest::newRow("discount 100, then 5 refused") << QStringList{"@discount", "1", "0", "0", ",", "5"} << "" << "" << "100," << "discount";
        QTest::newRow("backspace") << QStringList{"1", "2", "backspace"} << "1" << "" << "" << "quantity";
        QTest::newRow("C clears only the selected field")
            << QStringList{"3", "@value", "4", "C"} << "3" << "" << "" << "value";
        QTest::newRow("clear empties all and keeps the selection")
            << QStringList{"3", "@value", "4", "clear"} << "" << "" << "" << "value";
        // "12" is refused although both characters are digits, because a press stands for one key.
        QTest::newRow("refused keys") << QStringList{"a", "12", ".", "", "*x"} << "" << "" << "" << "quantity";
        QTest::newRow("comma refused in reference") << QStringList{"@reference", ","} << "" << "" << "" << "reference";
        // Multiplying needs a quantity, so an empty one becomes 1 before the selection moves to
        // the value.
        QTest::newRow("multiply from discount with empty quantity")
            << QStringList{"@discount", "*"} << "1" << "" << "" << "value";
        // The first * moves from quantity to value, where the 3 is typed; the second goes back and
        // leaves both texts as they are.
        QTest::newRow("multiply round trip returns to the last selected field")
            << QStringList{"2", "*", "3", "*"} << "2" << "3" << "" << "quantity";
        QTest::newRow("multiply keeps a typed quantity") << QStringList{"4", "*"} << "4" << "" << "" << "value";
        QTest::newRow("next from reference is quantity") << QStringList{"@reference", "next"} << "" << "" << "" << "quantity";
        // The keypad starts on quantity, so the first step leads to value and the second to
        // discount.
        QTest::newRow("next cycles quantity value discount")
            << QStringList{"next", "next"} << "" << "" << "" << "discount";
    }

    void entry()
    {
        QFETCH(QStringList, actions);
        // A new keypad for each row, so its fields start empty and nothing carries over from the
        // row before.
        ClassicKeypad keypad;
        for (const QString &action : actions)
            apply(keypad, action);
        QTEST(keypad.value(ClassicField::quantity), "quantity");
        QTEST(keypad.value(ClassicField::value), "value");
        QTEST(keypad.value(ClassicField::discount), "discount");
        QFETCH(QString, selected);
        QCOMPARE(toString(keypad.selectedField()), QStringLiteral("ClassicField.") + selected);
    }

    void notifiesOnlyAcceptedChanges()
    {
        ClassicKeypad keypad;
        QSignalSpy spy(&keypad, &ClassicKeypad::changed);
        keypad.press(QStringLiteral("backspace")); // accepted though nothing changes
        QCOMPARE(spy.count(), 1);
        keypad.press(QStringLiteral("x"));
        keypad.select(ClassicField::discount);
        keypad.press(QStringLiteral("9"));
        keypad.press(QStringLiteral("9"));
        keypad.press(QStringLiteral("9")); // 999 > 100: refused
        // Backspace, the selection and the first two nines each notify once, which makes 4; "x"
        // and the third nine are refused and stay silent.
        QCOMPARE(spy.count(), 4);
        QCOMPARE(keypad.value(ClassicField::discount), QString("99"));
    }

    void referenceIsFree()
    {
        ClassicKeypad keypad;
        // Setting the text whole skips the rules for keys: letters, a space and a comma are kept,
        // though a comma pressed in this field is refused.
        keypad.setReference(QStringLiteral("A,b 1"));
        QCOMPARE(keypad.value(ClassicField::reference), QString("A,b 1"));
    }
};

// The keypad is tested through its calls and its signal alone, so an application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(TstClassicKeypad)
#include "tst_classic_keypad.moc"
