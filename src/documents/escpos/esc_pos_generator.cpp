#include "esc_pos_generator.h"

#include "esc_pos_text_encoder.h"
#include "pos_error.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char LF = 0x0a;
constexpr int gridUnits = 12;

QByteArray command(std::initializer_list<char> parts)
{
    return QByteArray(parts.begin(), qsizetype(parts.size()));
}

int clampMultiplier(int value)
{
    return std::clamp(value, 1, 8);
}

// The pieces of an encoded text that fit lines of `max` characters: a break at the last blank within the limit,
// else a cut; the blanks at a break are dropped.
QList<QByteArray> lineSplit(const QByteArray &text, int max)
{
    if (text.size() <= max)
        return {text};
    QList<QByteArray> pieces;
    qsizetype at = 0;
    while (at < text.size()) {
        if (text.size() - at <= max) {
            pieces.append(text.mid(at));
            break;
        }
        qsizetype end = at + max;
        qsizetype blank = text.lastIndexOf(' ', end);
        if (blank > at) {
            pieces.append(text.mid(at, blank - at));
            at = blank;
        } else {
            pieces.append(text.mid(at, max));
            at = end;
        }
        while (at < text.size() && text.at(at) == ' ')
            ++at;
    }
    return pieces;
}

// The lines of a row's cell of `max` characters. A text that fits stays whole; a longer one breaks first at
// " / " between the two languages of a caption, each further part starting with "/ ", then at its blanks; only a
// word longer than the cell is cut.
QList<QByteArray> cellSplit(const QByteArray &text, int max)
{
    if (text.size() <= max)
        return {text};
    static const QByteArray between = " / ";
    QList<QByteArray> lines;
    qsizetype at = 0;
    for (;;) {
        const qsizetype next = text.indexOf(between, at);
        const QByteArray part = text.mid(at, next < 0 ? -1 : next - at);
        lines.append(lineSplit(at == 0 ? part : "/ " + part, max));
        if (next < 0)
            return lines;
        at = next + between.size();
    }
}

void qrFunction(QByteArray &out, char function, const QByteArray &parameters)
{
    const qsizetype length = parameters.size() + 2;
    out.append(GS).append('(').append('k').append(char(length & 0xff)).append(char((length >> 8) & 0xff));
    out.append('1').append(function).append(parameters);
}

} // namespace

EscPosGenerator::EscPosGenerator(EscPosPaperSize paper, const EscPosCapabilityProfile &profile)
    : _paper(paper), _profile(profile)
{
    try {
        _cp1252Id = _profile.codePageId(QStringLiteral("CP1252"));
    } catch (const ArgumentError &) {
        _cp1252Id.reset(); // a profile without the table: texts go out in Latin-1
    }
}

int EscPosGenerator::_tableId(const QString &name)
{
    // The styles of a ticket share one name text, so the same data usually settles it.
    if (_codeTableName.constData() != name.constData() && _codeTableName != name) {
        _codeTableId = _profile.codePageId(name);
        _codeTableName = name;
    }
    return _codeTableId;
}

EscPosCodePage EscPosGenerator::_pageOf(std::optional<int> table) const
{
    return table && table == _cp1252Id ? EscPosCodePage::cp1252 : EscPosCodePage::latin1;
}

int EscPosGenerator::widthDots() const
{
    return _paper == EscPosPaperSize::mm80 ? 576 : 384;
}

int EscPosGenerator::charsPerLine(EscPosFont font, int width) const
{
    const int dots = font == EscPosFont::b ? fontBWidthDots : fontAWidthDots;
    return widthDots() / (dots * clampMultiplier(width));
}

QByteArray EscPosGenerator::reset()
{
    _state = {};
    return command({ESC, '@'});
}

void EscPosGenerator::_setAlign(QByteArray &out, EscPosAlign align)
{
    if (_state.align == align)
        return;
    _state.align = align;
    out.append(ESC).append('a').append(char(align));
}

void EscPosGenerator::_setStyles(QByteArray &out, const EscPosStyles &styles)
{
    if (styles.codeTable) {
        const int id = _tableId(*styles.codeTable);
        if (_state.codeTable != id) {
            _state.codeTable = id;
            out.append(ESC).append('t').append(char(id));
        }
    }
    if (_state.font != styles.font) {
        _state.font = styles.font;
        out.append(ESC).append('M').append(char(styles.font));
    }
    if (_state.bold != styles.bold) {
        _state.bold = styles.bold;
        out.append(ESC).append('E').append(char(styles.bold ? 1 : 0));
    }
    const int height = clampMultiplier(styles.height);
    const int width = clampMultiplier(styles.width);
    if (_state.height != height || _state.width != width) {
        _state.height = height;
        _state.width = width;
        out.append(GS).append('!').append(char(((width - 1) << 4) | (height - 1)));
    }
}

QByteArray EscPosGenerator::text(const QString &text, const EscPosStyles &styles, std::optional<int> maxCharsPerLine)
{
    const int max = std::max(1, maxCharsPerLine.value_or(charsPerLine(styles.font, styles.width)));
    QByteArray out;
    // The text is encoded for the table it prints with, which its styles may change.
    _setStyles(out, styles);
    _setAlign(out, styles.align);
    for (const QByteArray &line : lineSplit(EscPosTextEncoder::encode(text, _pageOf(_state.codeTable)), max))
        out.append(line).append(LF);
    return out;
}

QByteArray EscPosGenerator::row(const QList<EscPosColumn> &columns)
{
    struct Cell
    {
        const EscPosColumn *column;
        int chars;
        QList<QByteArray> pieces;
    };
    QList<Cell> cells;
    cells.reserve(columns.size());
    int units = 0;
    qsizetype lines = 1;
    // The table each column prints with: its own, or the one the columns before it left.
    std::optional<int> table = _state.codeTable;
    for (const EscPosColumn &column : columns) {
        const int perLine = charsPerLine(column.styles.font, column.styles.width);
        const int start = perLine * units / gridUnits;
        units += column.width;
        const int chars = std::max(1, perLine * units / gridUnits - start);
        QList<QByteArray> pieces;
        if (column.styles.codeTable)
            table = _tableId(*column.styles.codeTable);
        const QByteArray encoded = EscPosTextEncoder::encode(column.text, _pageOf(table));
        if (!encoded.isEmpty())
            pieces = cellSplit(encoded, chars);
        lines = std::max(lines, pieces.size());
        cells.append({&column, chars, std::move(pieces)});
    }

    QByteArray out;
    for (qsizetype line = 0; line < lines; ++line) {
        _setAlign(out, EscPosAlign::left);
        for (const Cell &cell : cells) {
            _setStyles(out, cell.column->styles);
            const QByteArray piece = line < cell.pieces.size() ? cell.pieces.at(line) : QByteArray();
            const qsizetype free = cell.chars - piece.size();
            const qsizetype before = cell.column->styles.align == EscPosAlign::right    ? free
                                     : cell.column->styles.align == EscPosAlign::center ? free / 2
                                                                                        : 0;
            out.append(QByteArray(before, ' ')).append(piece).append(QByteArray(free - before, ' '));
        }
        out.append(LF);
    }
    return out;
}

QByteArray EscPosGenerator::hr(QChar ch)
{
    const int length = charsPerLine(EscPosFont::a);
    return text(QString(length, ch), {}, length);
}

QByteArray EscPosGenerator::feed(int lines)
{
    return command({ESC, 'd', char(std::clamp(lines, 0, 255))});
}

QByteArray EscPosGenerator::cut()
{
    // GS V 66 0 (function B, "B"): feed to the cutting position, then a partial cut; 65 ("A") would cut in full.
    return command({GS, 'V', 'B', 0});
}

QByteArray EscPosGenerator::qrcode(const QString &data, int moduleSize, EscPosQrCode::Correction correction,
                                   EscPosAlign align)
{
    const QByteArray bytes = EscPosTextEncoder::latin1(data);
    const auto size = EscPosQrCode::fittingModuleSize(int(bytes.size()), correction, moduleSize, widthDots(),
                                                      EscPosQrCode::minimumMillimetres * dotsPerMillimetre);
    if (!size)
        throw ArgumentError(QStringLiteral("O código QR é demasiado longo para imprimir."), QStringLiteral("data"),
                            data.left(40));
    // Blank paper of the quiet zone's height above and below the symbol (ESC J feeds that many dots), so that the
    // lines around it keep their distance.
    const char quietDots = char(EscPosQrCode::quietZoneModules * *size);
    QByteArray out;
    _setAlign(out, align);
    out.append(command({ESC, 'J', quietDots}));
    qrFunction(out, 'A', command({'2', 0}));                       // model 2
    qrFunction(out, 'C', QByteArray(1, char(*size)));               // module size
    qrFunction(out, 'E', QByteArray(1, char('0' + int(correction)))); // error correction
    qrFunction(out, 'P', QByteArray(1, '0') + bytes);               // store the data
    qrFunction(out, 'Q', QByteArray(1, '0'));                       // print it
    out.append(command({ESC, 'J', quietDots}));
    return out;
}

QByteArray EscPosGenerator::imageRaster(const QImage &image, EscPosAlign align)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    const int rowBytes = (width + 7) / 8;
    QByteArray out;
    _setAlign(out, align);
    out.append(GS).append('v').append('0').append(char(0));
    out.append(char(rowBytes & 0xff)).append(char((rowBytes >> 8) & 0xff));
    out.append(char(height & 0xff)).append(char((height >> 8) & 0xff));
    const qsizetype dataStart = out.size();
    out.append(QByteArray(qsizetype(rowBytes) * height, 0));
    char *data = out.data() + dataStart;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) >= 128 && qGray(pixel) < 128)
                data[qsizetype(y) * rowBytes + x / 8] |= char(0x80 >> (x % 8));
        }
    }
    return out;
}
