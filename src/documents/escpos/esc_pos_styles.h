#pragma once

#include <QString>

#include <optional>

// The records of the ESC/POS command builder: paper, fonts, alignment, the style of a text and a column of a row.

// The receipt papers and their printable width in dots (8 dots a millimetre).
enum class EscPosPaperSize { mm58, mm80 };

// Font A is 12 dots wide a character, font B 9.
enum class EscPosFont { a, b };

enum class EscPosAlign { left, center, right };

// How a text prints. `codeTable` names the character table to select before it ("CP1252"); none keeps the one
// the printer has. Height and width are the character multipliers, 1 to 8.
struct EscPosStyles
{
    EscPosFont font = EscPosFont::a;
    bool bold = false;
    EscPosAlign align = EscPosAlign::left;
    int height = 1;
    int width = 1;
    std::optional<QString> codeTable = {};

    bool operator==(const EscPosStyles &) const = default;
};

// One column of a row: its share of the paper out of 12 units, its text and its style. The style's alignment
// places the text inside the column.
struct EscPosColumn
{
    int width = 12;
    QString text = {};
    EscPosStyles styles = {};
};
