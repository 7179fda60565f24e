#include "esc_pos_text_encoder.h"

#include <QString>

#include <algorithm>
#include <array>

namespace {

struct Cp1252Byte
{
    char16_t code;
    unsigned char byte;
};

// The characters CP1252 puts in 0x80 to 0x9F, by code point (0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned).
// Above 0x9F the table is Latin-1.
constexpr std::array<Cp1252Byte, 27> cp1252High = {{
    {0x0152, 0x8c}, {0x0153, 0x9c}, {0x0160, 0x8a}, {0x0161, 0x9a}, {0x0178, 0x9f}, {0x017d, 0x8e}, {0x017e, 0x9e},
    {0x0192, 0x83}, {0x02c6, 0x88}, {0x02dc, 0x98}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92},
    {0x201a, 0x82}, {0x201c, 0x93}, {0x201d, 0x94}, {0x201e, 0x84}, {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95},
    {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8b}, {0x203a, 0x9b}, {0x20ac, 0x80}, {0x2122, 0x99},
}};

char cp1252Byte(char32_t code)
{
    const auto found = std::lower_bound(cp1252High.begin(), cp1252High.end(), code,
                                        [](const Cp1252Byte &entry, char32_t c) { return entry.code < c; });
    if (found != cp1252High.end() && found->code == code)
        return char(found->byte);
    return EscPosTextEncoder::substitute;
}

char byteOf(char32_t code, EscPosCodePage page)
{
    if (code == U'\t' || code == U'\n' || code == U'\r')
        return ' ';
    // C0 and C1 controls and DEL are never printed as themselves.
    if (code < 0x20 || (code >= 0x7f && code < 0xa0))
        return EscPosTextEncoder::substitute;
    if (code <= 0xff)
        return char(code);
    return page == EscPosCodePage::cp1252 ? cp1252Byte(code) : EscPosTextEncoder::substitute;
}

bool needsComposition(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0300)
            return true;
    return false;
}

} // namespace

QByteArray EscPosTextEncoder::encode(QStringView text, EscPosCodePage page)
{
    // A letter written with a combining accent ("e" and U+0301) is composed first, so that it prints as the one
    // character of the table it stands for.
    QString composed;
    if (needsComposition(text)) {
        composed = text.toString().normalized(QString::NormalizationForm_C);
        text = composed;
    }
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        out.append(byteOf(code, page));
    }
    return out;
}
