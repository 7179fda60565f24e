/*
 * Makes a text fit for one line by sorting its code points into keep, blank or drop. singleLine
 * first scans for a prefix that needs no change and returns the text itself when that covers
 * everything. Otherwise it copies the prefix and passes the rest through treatmentOf, one code
 * point at a time.
 */
#include "server_text.h"

#include <QChar>

namespace {

enum class Treatment { keep, blank, drop };

Treatment treatmentOf(char32_t c)
{
    if (c >= 0x20 && c < 0x7f)
        return Treatment::keep;
    switch (c) {
    case U'\t':
    case U'\n':
    case 0x0b: // vertical tab
    case 0x0c: // form feed
    case U'\r':
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return Treatment::blank;
    // Decided before the category test below, because both joiners are Other_Format and would be
    // dropped there.
    case 0x200c: // zero-width non-joiner
    case 0x200d: // zero-width joiner
        return Treatment::keep;
    default:
        break;
    }
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return Treatment::drop;
    // Format characters: the bidirectional controls (U+061C, U+200E/F, U+202A-E, U+2066-9), zero-width spaces,
    // the byte order mark, soft hyphens, tags and the like.
    return QChar::category(c) == QChar::Other_Format ? Treatment::drop : Treatment::keep;
}

} // namespace

QString ServerText::singleLine(const QString &text)
{
    qsizetype first = 0;
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    for (; first < size; ++first) {
        const char16_t c = data[first].unicode();
        if (c >= 0x20 && c < 0x7f)
            continue;
        // A surrogate is half a code point and cannot be classified alone, so the scan stops here
        // and the loop below pairs it.
        if (QChar::isSurrogate(c) || treatmentOf(c) != Treatment::keep)
            break;
    }
    if (first == size)
        return text;

    QString out;
    out.reserve(size);
    out.append(data, first);
    for (qsizetype i = first; i < size; ++i) {
        char32_t c = data[i].unicode();
        qsizetype units = 1;
        // A surrogate without its partner stays a single unit and is kept, as its category is not
        // Other_Format.
        if (QChar::isHighSurrogate(c) && i + 1 < size && data[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(data[i], data[i + 1]);
            units = 2;
        }
        switch (treatmentOf(c)) {
        case Treatment::keep:
            out.append(data + i, units);
            break;
        case Treatment::blank:
            // The CR has already given the blank: CR LF gives one blank, LF LF gives two.
            if (!(c == U'\n' && i > 0 && data[i - 1] == u'\r'))
                out.append(u' ');
            break;
        case Treatment::drop:
            break;
        }
        i += units - 1;
    }
    return out;
}
