#include "esc_pos_text_encoder.h"

#include <QString>

namespace {

char byteOf(char32_t code)
{
    if (code == U'\t' || code == U'\n' || code == U'\r')
        return ' ';
    if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code > 0xff)
        return EscPosTextEncoder::substitute;
    return char(code);
}

bool needsComposition(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0300)
            return true;
    return false;
}

} // namespace

QByteArray EscPosTextEncoder::latin1(QStringView text)
{
    // A letter written with a combining accent ("e" and U+0301) is composed first, so that it prints as the one
    // Latin-1 character it stands for.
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
        out.append(byteOf(code));
    }
    return out;
}
