#pragma once

#include <QByteArray>
#include <QStringView>

// Printer text in Latin-1, one byte a character. A character Latin-1 lacks (an emoji, a CJK character, "€")
// prints as the substitute "?", so a text never fails to print. Control characters would be taken by the printer
// as commands: a tab or a line break in a text prints as a blank, any other control character as the substitute.
class EscPosTextEncoder
{
public:
    static constexpr char substitute = '?';

    static QByteArray latin1(QStringView text);
};
