// The number pad on a field: a tap opens it beside the field, its keys edit the field as typing would, OK presses
// Enter in the field, cancel and Esc give the field back its text, a tap elsewhere keeps the value, a keyboard still
// types into the field, and a PIN shows as dots on the pad.

#include "number_pad.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

namespace {

const NumberPadTexts texts{.pad = QStringLiteral("Teclado numérico"),
                           .erase = QStringLiteral("Apagar"),
                           .clear = QStringLiteral("Limpar"),
                           .comma = QStringLiteral("Vírgula decimal"),
                           .ok = QStringLiteral("OK"),
                           .cancel = QStringLiteral("Cancelar")};

// A page with a quantity, a PIN and a key.
struct Page
{
    Page()
    {
        auto *column = new QVBoxLayout(&window);
        quantity = new QLineEdit(QStringLiteral("1"));
        pin = new QLineEdit;
        pin->setEchoMode(QLineEdit::Password);
        pin->setMaxLength(4);
        other = new QPushButton(QStringLiteral("Enviar"));
        column->addWidget(quantity);
        column->addWidget(pin);
        column->addWidget(other);
        column->addStretch();
        NumberPad::attach(quantity, NumberPadState::Kind::decimal, texts);
        NumberPad::attach(pin, NumberPadState::Kind::whole, texts);
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
    }

    QWidget window;
    QLineEdit *quantity;
    QLineEdit *pin;
    QPushButton *other;
};

void tap(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QAbstractButton *padKey(const QString &name)
{
    NumberPad *pad = NumberPad::open();
    return pad ? pad->findChild<QAbstractButton *>(QStringLiteral("number-pad-") + name) : nullptr;
}

// Taps the pad's keys: a digit, "," the comma, "<" erase, "C" clear.
bool tapKeys(const QString &keys)
{
    for (const QChar key : keys) {
        const QString name = key.isDigit() ? QString(key)
                             : key == u','  ? QStringLiteral("comma")
                             : key == u'<'  ? QStringLiteral("erase")
                                            : QStringLiteral("clear");
        QAbstractButton *button = padKey(name);
        if (!button)
            return false;
        tap(button);
    }
    return true;
}

bool padClosed()
{
    return QTest::qWaitFor([] { return !NumberPad::open(); });
}

QString display()
{
    auto *label = NumberPad::open()->findChild<QLabel *>(QStringLiteral("number-pad-display"));
    return label ? label->text() : QString();
}

} // namespace

class TstNumberPad : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        if (NumberPad::open())
            NumberPad::open()->dismiss();
        QVERIFY(padClosed());
    }

    // Tapped, the field opens the pad beside it, below it where there is room; its keys are large and apart.
    void aTapOpensIt()
    {
        Page page;
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        QVERIFY(!NumberPad::open());
        page.quantity->setFocus(); // the keyboard's way in opens nothing
        QVERIFY(!NumberPad::open());
        tap(page.quantity);
        NumberPad *pad = NumberPad::open();
        QVERIFY(pad);
        QCOMPARE(pad->field(), page.quantity);
        QVERIFY(QTest::qWaitForWindowExposed(pad));
        // The field keeps the focus, in its window: a keyboard goes on typing into it.
        QVERIFY(page.window.isActiveWindow());
        QVERIFY(page.quantity->hasFocus());
        QCOMPARE(page.quantity->selectedText(), QStringLiteral("1"));
        const QRect field(page.quantity->mapToGlobal(QPoint()), page.quantity->size());
        QVERIFY(pad->geometry().top() > field.bottom());
        QVERIFY(page.window.geometry().contains(pad->geometry()));
        const QList<QAbstractButton *> keys = pad->findChildren<QAbstractButton *>();
        QCOMPARE(keys.size(), 15); // ten digits, comma, erase, clear, OK, cancel
        for (QAbstractButton *key : keys) {
            QVERIFY2(key->width() >= 44 && key->height() >= 44, qPrintable(key->objectName()));
            QCOMPARE(key->focusPolicy(), Qt::NoFocus);
            QVERIFY(!key->accessibleName().isEmpty());
            for (QAbstractButton *other : keys)
                if (other != key)
                    QVERIFY(!key->geometry().adjusted(-2, -2, 2, 2).intersects(other->geometry()));
        }
        QCOMPARE(padKey(QStringLiteral("erase"))->accessibleName(), texts.erase);
        QCOMPARE(pad->accessibleName(), texts.pad);
    }

    // The keys edit the field as typing would: the screen hears every edit, and the field holds what the pad shows.
    void keysEditTheField()
    {
        Page page;
        QSignalSpy edits(page.quantity, &QLineEdit::textEdited);
        tap(page.quantity);
        QVERIFY(tapKeys(QStringLiteral("3,5")));
        QCOMPARE(page.quantity->text(), QStringLiteral("3,5"));
        QCOMPARE(display(), QStringLiteral("3,5"));
        QCOMPARE(edits.size(), 3);
        QCOMPARE(edits.last().first().toString(), QStringLiteral("3,5"));
        QVERIFY(tapKeys(QStringLiteral("<<C7")));
        QCOMPARE(page.quantity->text(), QStringLiteral("7"));
        // A keyboard still types into the field; the pad follows it.
        QTest::keyClicks(page.quantity, QStringLiteral("2"));
        QCOMPARE(page.quantity->text(), QStringLiteral("72"));
        QCOMPARE(display(), QStringLiteral("72"));
        QVERIFY(tapKeys(QStringLiteral("5")));
        QCOMPARE(page.quantity->text(), QStringLiteral("725"));
    }

    // OK keeps the value and presses Enter in the field; the pad closes.
    void okIsEnter()
    {
        Page page;
        QSignalSpy enter(page.quantity, &QLineEdit::returnPressed);
        tap(page.quantity);
        QVERIFY(tapKeys(QStringLiteral("4")));
        tap(padKey(QStringLiteral("ok")));
        QVERIFY(padClosed());
        QCOMPARE(enter.size(), 1);
        QCOMPARE(page.quantity->text(), QStringLiteral("4"));
    }

    // Cancel and Esc close the pad without change: the field has its text back.
    void closedWithoutChange_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel key") << false;
        QTest::newRow("Esc") << true;
    }
    void closedWithoutChange()
    {
        QFETCH(bool, escape);
        Page page;
        QSignalSpy edits(page.quantity, &QLineEdit::textEdited);
        tap(page.quantity);
        QVERIFY(tapKeys(QStringLiteral("98")));
        if (escape)
            QTest::keyClick(page.quantity, Qt::Key_Escape);
        else
            tap(padKey(QStringLiteral("cancel")));
        QVERIFY(padClosed());
        QCOMPARE(page.quantity->text(), QStringLiteral("1"));
        QCOMPARE(edits.last().first().toString(), QStringLiteral("1"));
    }

    // A tap anywhere else closes the pad and keeps what it made; a tap on another number field opens its own.
    void aTapElsewhereKeepsTheValue()
    {
        Page page;
        tap(page.quantity);
        QVERIFY(tapKeys(QStringLiteral("2,5")));
        tap(page.other);
        QVERIFY(padClosed());
        QCOMPARE(page.quantity->text(), QStringLiteral("2,5"));
        tap(page.quantity);
        QVERIFY(NumberPad::open());
        tap(page.pin);
        QVERIFY(QTest::qWaitFor([&] { return NumberPad::open() && NumberPad::open()->field() == page.pin; }));
        QCOMPARE(page.quantity->text(), QStringLiteral("2,5"));
    }

    // A PIN takes digits only, up to its length, and the pad shows it as the field does: as dots.
    void aPinShowsAsDots()
    {
        Page page;
        tap(page.pin);
        QVERIFY(NumberPad::open());
        QVERIFY(!padKey(QStringLiteral("comma")));
        QVERIFY(tapKeys(QStringLiteral("246813")));
        QCOMPARE(page.pin->text(), QStringLiteral("2468"));
        const QChar mask(page.pin->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, page.pin));
        QCOMPARE(display(), QString(4, mask));
        for (QWidget *child : NumberPad::open()->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<QLabel *>(child);
            const auto *key = qobject_cast<QAbstractButton *>(child);
            QVERIFY(!(label && label->text().contains(QStringLiteral("24"))));
            QVERIFY(!(key && key->text().size() > 1 && key->text().contains(QStringLiteral("24"))));
        }
    }
};

QTEST_MAIN(TstNumberPad)
#include "tst_number_pad.moc"
