/*
 * Rewrites number words in recognised English text as digits, and leaves text in other languages
 * as it is but for its spacing. englishAsDigits() goes through the words from left to right; where
 * a number starts, NumberReader reads as many words as belong to it and returns the position to go
 * on from. cardinal() reads one number, and digits() writes neighbouring ones together: "add two b
 * twelve" becomes "add 2 B12".
 */
#include "spoken_numbers.h"

#include "speech_model.h"

#include <QHash>
#include <QStringList>

#include <limits>

namespace {

// These words add their value to a number. "hundred" and the scale words multiply what stands
// before them instead, so they are kept apart and start no number alone.
const QHash<QString, int> &smallNumbers()
{
    static const QHash<QString, int> words{
        {QStringLiteral("zero"), 0},     {QStringLiteral("one"), 1},        {QStringLiteral("two"), 2},
        {QStringLiteral("three"), 3},    {QStringLiteral("four"), 4},       {QStringLiteral("five"), 5},
        {QStringLiteral("six"), 6},      {QStringLiteral("seven"), 7},      {QStringLiteral("eight"), 8},
        {QStringLiteral("nine"), 9},     {QStringLiteral("ten"), 10},       {QStringLiteral("eleven"), 11},
        {QStringLiteral("twelve"), 12},  {QStringLiteral("thirteen"), 13},  {QStringLiteral("fourteen"), 14},
        {QStringLiteral("fifteen"), 15}, {QStringLiteral("sixteen"), 16},   {QStringLiteral("seventeen"), 17},
        {QStringLiteral("eighteen"), 18}, {QStringLiteral("nineteen"), 19}, {QStringLiteral("twenty"), 20},
        {QStringLiteral("thirty"), 30},  {QStringLiteral("forty"), 40},     {QStringLiteral("fifty"), 50},
        {QStringLiteral("sixty"), 60},   {QStringLiteral("seventy"), 70},   {QStringLiteral("eighty"), 80},
        {QStringLiteral("ninety"), 90},
    };
    return words;
}

const QHash<QString, qint64> &scaleWords()
{
    static const QHash<QString, qint64> words{{QStringLiteral("thousand"), 1000}, {QStringLiteral("million"), 1000000}};
    return words;
}

bool isHundred(const QString &word)
{
    return word == u"hundred";
}

bool isSpelledLetter(const QString &word)
{
    return word.size() == 1 && word.front() >= u'a' && word.front() <= u'z';
}

// Reads the words of the utterance, lower case, from a position on.
class NumberReader
{
public:
    explicit NumberReader(QStringList words) : _words(std::move(words)) {}

    qsizetype size() const { return _words.size(); }
    const QString &at(qsizetype i) const { return _words.at(i); }

    // Whether a number is said from `i` on.
    bool startsNumber(qsizetype i) const
    {
        if (i >= size())
            return false;
        if (smallNumbers().contains(at(i)))
            return true;
        // "a" counts only before "hundred", "thousand" or "million"; elsewhere it stays an article
        // or a spelled letter.
        return at(i) == u"a" && i + 1 < size() && (isHundred(at(i + 1)) || scaleWords().contains(at(i + 1)));
    }

    // One cardinal number from `i` on ("one hundred and five"): its value and the position after it. `i` must
    // start a number.
    std::pair<qint64, qsizetype> cardinal(qsizetype i) const
    {
        qint64 total = 0;
        qint64 group = 0; // below the last thousand or million
        // Scales must fall: "two million three thousand" is 2003000, but in "two thousand three
        // million" the number ends at 2003 and "million" is left over.
        qint64 lastScale = std::numeric_limits<qint64>::max();
        bool any = false;
        // Whether the group can take a number word of the given value below a hundred.
        const auto canTake = [&](int value) {
            if (!any)
                return true;
            // After a full hundred or a scale any small number fits. After 20, 30 and so on only 1
            // to 9 does: "twenty one" is 21, while "twenty twelve" is 20 and 12.
            const qint64 low = group % 100;
            if (low == 0)
                return group > 0 || total > 0;
            return value < 10 && low >= 20 && low % 10 == 0;
        };
        while (i < size()) {
            const QString &word = at(i);
            if (!any && word == u"a" && startsNumber(i)) {
                // Only the "a" is taken here, as a one; the next round multiplies it, so "a
                // hundred" gives 100.
                group = 1;
                any = true;
                ++i;
                continue;
            }
            if (const auto small = smallNumbers().constFind(word); small != smallNumbers().cend()) {
                const int value = *small;
                if (value == 0) {
                    // Zero is said alone: "one zero five" are three numbers.
                    if (any)
                        break;
                    return {0, i + 1};
                }
                if (!canTake(value))
                    break;
                group += value;
                any = true;
                ++i;
                continue;
            }
            // Up to 99 hundreds are taken, so "twelve hundred" is 1200.
            if (isHundred(word) && any && group > 0 && group < 100) {
                group *= 100;
                ++i;
                continue;
            }
            if (const auto scale = scaleWords().constFind(word);
                scale != scaleWords().cend() && any && group > 0 && group < 1000 && *scale < lastScale) {
                total += group * *scale;
                group = 0;
                lastScale = *scale;
                ++i;
                continue;
            }
            // "one hundred and five": the "and" belongs to the number when a number word it can take follows.
            if (word == u"and" && any && group % 100 == 0 && (group > 0 || total > 0) && i + 1 < size()) {
                // Without a number word above zero after it the "and" is left unread, so "one
                // hundred and milk" keeps it.
                const auto next = smallNumbers().constFind(at(i + 1));
                if (next != smallNumbers().cend() && *next > 0) {
                    ++i;
                    continue;
                }
            }
            break;
        }
        return {total + group, i};
    }

    // The numbers said one after another from `i` on, written together, with the decimals after a "point":
    // the digits and the position after them. `i` must start a number.
    std::pair<QString, qsizetype> digits(qsizetype i) const
    {
        QString written;
        // cardinal() takes at least one word wherever startsNumber() holds, so the loop ends.
        // "nineteen eighty five" is read as 19 and 85 and written "1985".
        while (startsNumber(i)) {
            const auto [value, next] = cardinal(i);
            written += QString::number(value);
            i = next;
        }
        // The "point" is taken only between numbers: "one point two five" gives "1.25", while
        // "three point blank" keeps the word.
        if (i + 1 < size() && at(i) == u"point" && startsNumber(i + 1)) {
            written += u'.';
            ++i;
            while (startsNumber(i)) {
                const auto [value, next] = cardinal(i);
                written += QString::number(value);
                i = next;
            }
        }
        return {written, i};
    }

private:
    QStringList _words;
};

bool isNumberText(const QString &text)
{
    return !text.isEmpty() && text.front().isDigit();
}

QString englishAsDigits(const QString &words)
{
    const QStringList original = words.split(u' ', Qt::SkipEmptyParts);
    // lower and original keep the same positions, so words that are not converted go out as they
    // were written.
    QStringList lower;
    for (const QString &word : original)
        lower << word.toLower();
    const NumberReader reader(lower);
    QStringList out;
    qsizetype i = 0;
    while (i < reader.size()) {
        if (reader.startsNumber(i)) {
            const auto [written, next] = reader.digits(i);
            out << written;
            i = next;
            continue;
        }
        qsizetype letters = i;
        // The run stops at an "a" that starts a number, so "b a hundred" gives "B100".
        while (letters < reader.size() && isSpelledLetter(reader.at(letters)) && !reader.startsNumber(letters))
            ++letters;
        // Letters with no number after them stay words: the run is dropped and only its first
        // letter goes out below in this round.
        if (letters > i && reader.startsNumber(letters)) {
            QString code;
            for (qsizetype k = i; k < letters; ++k)
                code += reader.at(k).toUpper();
            const auto [written, next] = reader.digits(letters);
            out << code + written;
            i = next;
            continue;
        }
        // A code such as "B12" starts with a letter, so an "of" after it stays.
        if (reader.at(i) == u"of" && !out.isEmpty() && isNumberText(out.last()))
            out << QStringLiteral("do");
        else
            out << original.at(i);
        ++i;
    }
    return out.join(u' ');
}

} // namespace

QString spokenNumbersAsDigits(const QString &words, const QString &localeId)
{
    const QString simplified = words.simplified();
    if (speechLanguage(localeId) == u"en")
        return englishAsDigits(simplified);
    return simplified;
}
