#pragma once

#include <QString>

// The words of the number pad in the interface language (`PosText::numberPad` gives them): the pad's own name and
// the names of its keys that are not a digit, as a screen reader reads them; `ok` is also the confirm key's caption.
struct NumberPadTexts
{
    QString pad;
    QString erase;
    QString clear;
    QString comma;
    QString ok;
    QString cancel;
};
