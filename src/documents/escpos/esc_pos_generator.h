#pragma once

#include "esc_pos_capability_profile.h"
#include "esc_pos_qr_code.h"
#include "esc_pos_styles.h"
#include "esc_pos_text_encoder.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Builds the bytes of ESC/POS commands for one paper and printer profile. Each call returns the bytes of one
// step; the caller joins them in the order of the calls. The generator remembers the style the printer was last
// told, so a style command is only sent when a setting changes. Text goes out in the character table it prints with:
// CP1252 when that table is selected, else Latin-1 (EscPosTextEncoder).
class EscPosGenerator
{
public:
    static constexpr int fontAWidthDots = 12;
    static constexpr int fontBWidthDots = 9;
    static constexpr int dotsPerMillimetre = 8;

    explicit EscPosGenerator(EscPosPaperSize paper,
                             const EscPosCapabilityProfile &profile = EscPosCapabilityProfile::defaultProfile());

    EscPosPaperSize paper() const { return _paper; }
    // Printable width: 384 dots on 58 mm paper, 576 on 80 mm.
    int widthDots() const;
    // Characters of a font on a line: 32 or 48 in font A, 42 or 64 in font B (fewer for wider characters).
    int charsPerLine(EscPosFont font, int width = 1) const;

    // Initialises the printer: every style back to the printer's default.
    QByteArray reset();
    // A text on lines of at most `maxCharsPerLine` characters (the font's line by default), each ended by a line
    // feed; a longer text breaks at its last blank within the limit, or is cut. An empty text gives one empty line.
    QByteArray text(const QString &text, const EscPosStyles &styles = {}, std::optional<int> maxCharsPerLine = {});
    // Columns side by side on the 12-unit grid. A text longer than its column goes on under itself, broken at
    // " / " between two languages and at its blanks; only a word longer than the column is cut.
    QByteArray row(const QList<EscPosColumn> &columns);
    // A rule of `ch` over the whole line of font A.
    QByteArray hr(QChar ch = QLatin1Char('-'));
    QByteArray feed(int lines);
    // Feeds the paper to the cutter and cuts it partially, leaving a small hinge so the receipt does not fall.
    QByteArray cut();
    // A QR code drawn by the printer. The module size is `moduleSize`, or larger where the symbol would be
    // narrower than `EscPosQrCode::minimumMillimetres`, and smaller where the symbol with its quiet zone would not fit the
    // paper. Data too long for any QR code raises an ArgumentError.
    QByteArray qrcode(const QString &data, int moduleSize,
                      EscPosQrCode::Correction correction = EscPosQrCode::Correction::medium,
                      EscPosAlign align = EscPosAlign::center);
    // A black and white picture of the image: a pixel is black when it is darker than middle grey and mostly
    // opaque.
    QByteArray imageRaster(const QImage &image, EscPosAlign align = EscPosAlign::center);

private:
    struct PrinterState
    {
        EscPosFont font = EscPosFont::a;
        bool bold = false;
        EscPosAlign align = EscPosAlign::left;
        int height = 1;
        int width = 1;
        std::optional<int> codeTable = {};
    };

    void _setStyles(QByteArray &out, const EscPosStyles &styles);
    void _setAlign(QByteArray &out, EscPosAlign align);
    int _tableId(const QString &name);
    EscPosCodePage _pageOf(std::optional<int> table) const;

    EscPosPaperSize _paper;
    EscPosCapabilityProfile _profile;
    PrinterState _state;
    // The last code table looked up in the profile, by name.
    QString _codeTableName;
    int _codeTableId = 0;
    std::optional<int> _cp1252Id;
};
