// The number pad's value, key by key: digits replace the field's preselected text and then follow it, one comma
// where the field takes decimals and none where it takes whole numbers, erase and clear, and the field's greatest
// length.

#include "number_pad_state.h"

#include <QTest>

Q_DECLARE_METATYPE(NumberPadState::Kind)

namespace {

// Presses the keys written in `keys`: a digit, "," the comma, "<" erase, "C" clear.
void press(NumberPadState &state, const QString &keys)
{
    for (const QChar key : keys) {
        if (key.isDigit())
            state.digit(key.digitValue());
        else if (key == u',')
            state.pressComma();
        else if (key == u'<')
            state.erase();
        else if (key == u'C')
            state.clear();
    }
}

} // namespace

class TstNumberPadState : public QObject
{
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<NumberPadState::Kind>("kind");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        const auto decimal = NumberPadState::Kind::decimal;
        const auto whole = NumberPadState::Kind::whole;
        QTest::newRow("nothing pressed keeps the field's text") << decimal << -1 << "1" << "" << "1";
        QTest::newRow("digits replace the preselected text") << decimal << -1 << "1" << "35" << "35";
        QTest::newRow("a decimal with its comma") << decimal << -1 << "1" << "3,5" << "3,5";
        QTest::newRow("the comma once") << decimal << -1 << "" << "3,5,2," << "3,52";
        QTest::newRow("a comma first stands after a nought") << decimal << -1 << "1" << ",5" << "0,5";
        QTest::newRow("erase takes the last character") << decimal << -1 << "" << "12,5<<" << "12";
        QTest::newRow("erase on the preselected text empties it") << decimal << -1 << "12,5" << "<" << "";
        QTest::newRow("erase on nothing is nothing") << decimal << -1 << "" << "<<" << "";
        QTest::newRow("clear empties the value") << decimal << -1 << "7" << "12C4" << "4";
        QTest::newRow("clear on the preselected text") << decimal << -1 << "7" << "C" << "";
        QTest::newRow("a whole number refuses the comma") << whole << -1 << "" << "3,5" << "35";
        QTest::newRow("a whole number refuses a comma first") << whole << -1 << "9" << "," << "9";
        QTest::newRow("a PIN stops at its four digits") << whole << 4 << "" << "246813" << "2468";
        QTest::newRow("a full field is replaced all the same") << whole << 4 << "1357" << "2" << "2";
        QTest::newRow("erase makes room again") << whole << 4 << "" << "12345<6" << "1236";
        QTest::newRow("the comma counts towards the length") << decimal << 3 << "" << "1,55" << "1,5";
        QTest::newRow("no room for the comma") << decimal << 2 << "" << "12,3" << "12";
    }
    void keys()
    {
        QFETCH(NumberPadState::Kind, kind);
        QFETCH(int, maxLength);
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        NumberPadState state(kind, field, maxLength);
        QVERIFY(state.replacing());
        press(state, keys);
        QCOMPARE(state.text(), text);
        QCOMPARE(state.original(), field);
    }

    // What a keyboard typed into the field is where the pad goes on from, at its end; a point typed there is the
    // separator, so the comma is refused.
    void followsTheKeyboard_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits after the typed ones") << "12" << "3" << "123";
        QTest::newRow("a point typed is the separator") << "1.5" << ",2" << "1.52";
        QTest::newRow("erase after typing") << "1.5" << "<" << "1.";
    }
    void followsTheKeyboard()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        NumberPadState state(NumberPadState::Kind::decimal, QStringLiteral("1"));
        state.follow(typed);
        QVERIFY(!state.replacing());
        press(state, keys);
        QCOMPARE(state.text(), text);
    }

    // Each key says whether it changed the value; a key refused leaves the field's text preselected.
    void changes()
    {
        NumberPadState state(NumberPadState::Kind::whole, QStringLiteral("5"), 2);
        QVERIFY(!state.pressComma());
        QVERIFY(state.replacing());
        QVERIFY(!state.digit(5)); // "5" replaced by "5": no change, but the next digit follows it
        QVERIFY(!state.replacing());
        QVERIFY(state.digit(1));
        QVERIFY(!state.digit(2));
        QVERIFY(!state.pressComma());
        QVERIFY(state.erase());
        QVERIFY(state.clear());
        QVERIFY(!state.clear());
        QVERIFY(!state.digit(10));
    }

    // A secret shows one mark a character, never a digit.
    void secretShowsMarks()
    {
        NumberPadState state(NumberPadState::Kind::whole, {}, 4);
        press(state, QStringLiteral("2468"));
        QCOMPARE(state.shown(true, u'•'), QStringLiteral("••••"));
        QCOMPARE(state.shown(false, u'•'), QStringLiteral("2468"));
    }
};

QTEST_MAIN(TstNumberPadState)
#include "tst_number_pad_state.moc"
