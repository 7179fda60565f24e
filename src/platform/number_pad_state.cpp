/*
 * Edits a field's text key by key: `digit` and `pressComma` build the next text and check its
 * length, and each accepted key goes through `_set`, which stores the text and ends the
 * preselection.
 */
#include "number_pad_state.h"

#include <utility>

// `_original` is declared before `_text`, so it copies `text` before the move takes it.
NumberPadState::NumberPadState(Kind kind, QString text, int maxLength)
    : _kind(kind), _original(text), _text(std::move(text)), _maxLength(maxLength)
{
}

bool NumberPadState::digit(int value)
{
    if (value < 0 || value > 9)
        return false;
    const QString base = _replacing ? QString() : _text;
    if (!_fits(base.size() + 1))
        return false;
    return _set(base + QChar(u'0' + value));
}

bool NumberPadState::pressComma()
{
    if (!takesComma())
        return false;
    const QString base = _replacing ? QString() : _text;
    if (base.contains(comma) || base.contains(u'.'))
        return false;
    // A comma first stands after a nought, as the amount is read.
    const QString next = base.isEmpty() ? QStringLiteral("0") + comma : base + comma;
    if (!_fits(next.size()))
        return false;
    return _set(next);
}

bool NumberPadState::erase()
{
    return _set(_replacing ? QString() : _text.chopped(_text.isEmpty() ? 0 : 1));
}

bool NumberPadState::clear()
{
    return _set(QString());
}

void NumberPadState::follow(const QString &text)
{
    _text = text;
    _replacing = false;
}

QString NumberPadState::shown(bool secret, QChar mask) const
{
    return secret ? QString(_text.size(), mask) : _text;
}

bool NumberPadState::_set(QString text)
{
    // Typing 5 over a preselected "5" reports no change yet still ends the preselection, so a
    // second 5 gives "55".
    const bool changed = text != _text;
    _text = std::move(text);
    _replacing = false;
    return changed;
}
