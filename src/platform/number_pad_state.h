#pragma once

#include <QChar>
#include <QString>

// What the number pad has made of a field's value, key by key. The pad opens on the field's text with that text
// preselected, as a tap on a quantity leaves it: the first digit or comma replaces it, an erase empties it. A
// whole number (a count, a code, a PIN) takes no comma; a decimal takes one separator, written as a comma (a
// point typed on a keyboard counts as the separator too). The field's greatest length holds.
class NumberPadState
{
public:
    enum class Kind { whole, decimal };
    static constexpr QChar comma = u',';

    explicit NumberPadState(Kind kind = Kind::decimal, QString text = {}, int maxLength = -1);

    Kind kind() const { return _kind; }
    bool takesComma() const { return _kind == Kind::decimal; }
    const QString &text() const { return _text; }
    // The text the pad opened on, given back when it closes without change.
    const QString &original() const { return _original; }
    // The text is still the one the pad opened on, preselected: the next key replaces it.
    bool replacing() const { return _replacing; }

    // Each gives whether the text changed; a key the field does not take changes nothing.
    bool digit(int value);
    bool pressComma();
    bool erase();
    bool clear();
    // The field was edited another way (a keyboard): the pad goes on from its text, at its end.
    void follow(const QString &text);

    // The text as the pad shows it: for a secret, one `mask` a character and never a digit.
    QString shown(bool secret, QChar mask) const;

private:
    bool _set(QString text);
    bool _fits(qsizetype length) const { return _maxLength < 0 || length <= _maxLength; }

    Kind _kind;
    QString _original;
    QString _text;
    int _maxLength;
    bool _replacing = true;
};
