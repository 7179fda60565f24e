#pragma once

#include <QString>

// Speech recognisers write the numbers they hear as words ("forty five"), while the lines dictated on the stock
// screen read a quantity in digits, a connecting word and a reference ("45 do L50"). For a locale whose language
// has a rule here (English), this writes the words so: a run of number words becomes its digits ("forty five" 45,
// "twelve hundred" 1200, "one hundred and five" 105, "two point five" 2.5), numbers said one after another are
// written together, as a code is read out ("one two three four" 1234, "twelve thirty four" 1234), spelled letters
// just before a number join it in capitals ("l fifty" L50, "p o r twelve" POR12), and the connecting word "of"
// after a number becomes "do", the one the line reader knows. Other words, and the words of other languages, are
// left as they are.
QString spokenNumbersAsDigits(const QString &words, const QString &localeId);
