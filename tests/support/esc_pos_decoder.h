#pragma once

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads an ESC/POS byte stream back into what the printer would do: its commands in order and the text lines it
// would print, each line with the style its characters had. Only the commands the receipt builder sends are
// known; anything else stops the reading with an error naming the offset.
struct EscPosPrintState
{
    int font = 0; // 0 font A, 1 font B
    bool bold = false;
    int align = 0; // 0 left, 1 centre, 2 right
    int height = 1;
    int width = 1;
    std::optional<int> codeTable = {};

    bool operator==(const EscPosPrintState &) const = default;
};

// A run of characters of one style inside a line.
struct EscPosSpan
{
    QString text;
    EscPosPrintState state;
};

struct EscPosItem
{
    enum class Kind { reset, codeTable, font, bold, align, size, feed, dotFeed, cut, qrCode, raster, line };

    // How a cut leaves the paper: cut through, or held by a small hinge.
    enum class Cut { none, full, partial };

    Kind kind;
    int value = 0; // code table, font, bold, alignment, lines or dots fed, or the feed before a cut (GS V 65/66 n)
    Cut cut = Cut::none;

    // A line: its text (read back in the selected table: Windows-1252 for table 16, else Latin-1) and its runs;
    // `align` is the alignment it printed with.
    QString text = {};
    QByteArray bytes = {};
    QList<EscPosSpan> spans = {};

    // A QR code: its stored data, module size, error-correction level (0 L to 3 H) and model.
    QByteArray data = {};
    int moduleSize = 0;
    int correction = -1;
    int model = 0;

    // A raster image: width and height in dots, one bit a dot, black set. `image` shows it.
    int widthDots = 0;
    int heightDots = 0;
    QImage image = {};

    // For a line, a QR code or a raster image: the state it printed with.
    EscPosPrintState state = {};
};

struct EscPosTicket
{
    QList<EscPosItem> items;
    QString error; // empty when every byte was read

    QList<EscPosItem> ofKind(EscPosItem::Kind kind) const;
    QList<EscPosItem> lines() const { return ofKind(EscPosItem::Kind::line); }
    // The text of every printed line, in order.
    QStringList texts() const;
    // The index of the first item of that kind, or -1.
    qsizetype indexOf(EscPosItem::Kind kind, qsizetype from = 0) const;
};

class EscPosDecoder
{
public:
    static EscPosTicket decode(const QByteArray &bytes);
};
