#pragma once

#include <QByteArray>
#include <QStringView>

// The character tables the printer text is encoded for: Latin-1 when no table is chosen, or CP1252, the table the
// receipts select (Latin-1 with the euro sign, dashes, curly quotes and the other letters of 0x80 to 0x9F).
enum class EscPosCodePage { latin1, cp1252 };

// Printer text, one byte a character, in the table the printer prints it with. A character the table lacks (an
// emoji, a CJK character, "€" in Latin-1) prints as the substitute "?", so a text never fails to print. Control
// characters would be taken by the printer as commands: a tab or a line break in a text prints as a blank, any
// other control character as the substitute.
class EscPosTextEncoder
{
public:
    static constexpr char substitute = '?';

    static QByteArray encode(QStringView text, EscPosCodePage page);
    static QByteArray latin1(QStringView text) { return encode(text, EscPosCodePage::latin1); }
};
