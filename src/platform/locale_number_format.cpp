/*
 * Writes a quantity in two passes: QString::number lays it out with ASCII digits and three
 * decimals, then the locale's separators, digits and sign are put in.
 */
#include "locale_number_format.h"

#include <cmath>

namespace LocaleNumberFormat {

QLocale numberLocale(const LocaleTag &tag)
{
    const QLocale locale(tag.toString());
    if (tag.languageCode.isEmpty() || locale.language() == QLocale::C)
        return QLocale(QLocale::English);
    return locale;
}

QString groupedQuantity(double value, const QLocale &locale)
{
    const QString fixed = QString::number(std::abs(value), 'f', 3);
    const qsizetype point = fixed.indexOf(u'.');
    const QString whole = point < 0 ? fixed : fixed.left(point);
    QString decimals = point < 0 ? QString() : fixed.mid(point + 1);
    // Trailing zeros go: "2.500" keeps "5", and "3.000" keeps nothing and so gets no decimal
    // point.
    while (decimals.endsWith(u'0'))
        decimals.chop(1);

    QString out;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Counted from the right: 1234567 has seven digits, so separators go before indexes 1 and
        // 4.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += locale.groupSeparator();
        out += whole.at(i);
    }
    if (!decimals.isEmpty())
        out += locale.decimalPoint() + decimals;
    const QString zero = locale.zeroDigit();
    if (zero != u"0" && zero.size() == 1) {
        for (auto &ch : out)
            if (ch >= u'0' && ch <= u'9')
                ch = QChar(zero.at(0).unicode() + (ch.unicode() - u'0'));
    }
    // Judged after rounding: -0.0004 becomes "0.000" and is written without a sign.
    const bool isZero = whole.count(u'0') == whole.size() && decimals.isEmpty();
    if (value < 0 && !isZero)
        out = locale.negativeSign() + out;
    return out;
}

} // namespace LocaleNumberFormat
