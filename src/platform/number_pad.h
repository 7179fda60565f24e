#pragma once

#include "number_pad_state.h"
#include "number_pad_texts.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>

class QLabel;
class QPushButton;

// The program's own number pad, for the fields that take a number on a touch terminal (a count, an amount, a PIN):
// a tap on such a field opens it beside the field. Its keys edit the field as typing would, so that the field always
// holds what the pad shows: the digits, a decimal comma where the field takes decimals, erase and clear; OK leaves
// the value and presses Enter in the field, as the keyboard's Enter would; the cancel key (and Esc) gives the field
// back the text it had when the pad opened. A tap anywhere else closes the pad and keeps the value. The pad takes no
// focus: a keyboard types into the field as before, and the pad follows what it types. A secret field (a PIN) shows
// on the pad as dots, as the field shows it.
class NumberPad final : public QFrame
{
    Q_OBJECT
public:
    // Gives `field` the pad, for the kind of number it takes; the texts are the interface's. Given again, the
    // field's pad takes the new texts (the page's language changed).
    static void attach(QLineEdit *field, NumberPadState::Kind kind, const NumberPadTexts &texts);
    // The pad open now, if any.
    static NumberPad *open();

    NumberPad(QLineEdit *field, NumberPadState::Kind kind, const NumberPadTexts &texts);
    ~NumberPad() override;

    QLineEdit *field() const { return _field; }
    const NumberPadState &state() const { return _state; }

    // The field's text changed by other means: the pad shows it and goes on from it.
    void follow();
    // OK: the value stays and the field gets Enter.
    void confirm();
    // Closes the pad, giving the field the text it had when the pad opened.
    void cancel();
    // Closes the pad, leaving the value as it is.
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *_key(const QString &name, const QString &caption, const QString &accessibleName);
    void _apply(bool changed);
    void _write(const QString &text);
    void _show();
    void _place();

    QPointer<QLineEdit> _field;
    NumberPadState _state;
    QLabel *_display;
    bool _writing = false;
    bool _closing = false;
};
