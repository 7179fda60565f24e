/*
 * Replays an ESC/POS stream on a small model of the printer and gathers what it would do as a list
 * of items. EscPosDecoder::decode makes one Reader, whose run() calls _step() while bytes remain
 * and no error is set; _step() hands ESC and GS commands to their handlers and collects other
 * bytes into the current line. The handlers share the read position, the print state and the
 * ticket, and on success move the position past their command. The EscPosTicket methods search the
 * finished items.
 */
#include "esc_pos_decoder.h"

#include <iconv.h>

#include <array>

namespace {

// The printer's table 16 is Windows-1252; its characters are read back with the C library's converter, not with
// the program's own table.
constexpr int cp1252Table = 16;

QChar cp1252Character(unsigned char byte)
{
    // Built on the first call and kept, so the converter is opened once. Byte 0x80, for example,
    // becomes U+20AC, the euro sign.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> out{};
        // With the byte order named, iconv writes no byte order mark, which would not fit beside
        // the character in one two-byte unit.
        iconv_t converter = iconv_open("UTF-16LE", "CP1252");
        for (int b = 0; b < 256; ++b) {
            char in = char(b);
            char16_t unit = 0xfffd;
            char *inAt = &in;
            char *outAt = reinterpret_cast<char *>(&unit);
            size_t inLeft = 1;
            size_t outLeft = sizeof unit;
            // A byte the converter refuses, or every byte when it could not be opened, reads as
            // U+FFFD.
            if (converter == iconv_t(-1) || iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == size_t(-1))
                unit = 0xfffd;
            out[b] = QChar(unit);
        }
        if (converter != iconv_t(-1))
            iconv_close(converter);
        return out;
    }();
    return table[byte];
}

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char LF = 0x0a;

using Kind = EscPosItem::Kind;

class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : _bytes(bytes) {}

    EscPosTicket run()
    {
        while (_at < _bytes.size() && _ticket.error.isEmpty())
            _step();
        // Only a line feed moves a line into the ticket, so text left over here would otherwise
        // vanish from the result.
        if (!_line.bytes.isEmpty() && _ticket.error.isEmpty())
            _ticket.error = QStringLiteral("text without a line feed at the end: %1").arg(_line.text);
        return _ticket;
    }

private:
    // Checks that `count` bytes remain from the start of the command, its ESC or GS included; it
    // moves nothing.
    bool _need(qsizetype count)
    {
        if (_at + count <= _bytes.size())
            return true;
        _ticket.error = QStringLiteral("stream ends inside a command at %1").arg(_at);
        return false;
    }
    int _byte(qsizetype offset) const { return quint8(_bytes.at(_at + offset)); }
    void _fail(const QString &what) { _ticket.error = QStringLiteral("%1 at offset %2").arg(what).arg(_at); }
    // Callers change _state first, so the item holds the state as it is after the command. This
    // call moves _at, so parameters read through _byte() must be fetched before it.
    void _command(Kind kind, int value, qsizetype length)
    {
        EscPosItem item{kind};
        item.value = value;
        item.state = _state;
        _ticket.items.append(item);
        _at += length;
    }

    void _step()
    {
        const char c = _bytes.at(_at);
        if (c == LF) {
            _line.kind = Kind::line;
            // A line takes the state of its first character; an empty line has none and takes the
            // current one.
            _line.state = _lineState ? *_lineState : _state;
            _ticket.items.append(_line);
            _line = EscPosItem{Kind::line};
            _lineState.reset();
            ++_at;
            return;
        }
        if (c == ESC)
            return _escape();
        if (c == GS)
            return _group();
        // Bytes from 0x80 up are text; without the cast a signed char would make them negative,
        // and they would count as control bytes.
        if (quint8(c) < 0x20 || quint8(c) == 0x7f)
            return _fail(QStringLiteral("control byte 0x%1").arg(quint8(c), 2, 16, QLatin1Char('0')));
        if (!_lineState)
            _lineState = _state;
        // Read back in the table the printer has selected: Windows-1252 for table 16, else Latin-1.
        const QString character =
            QString(_state.codeTable == cp1252Table ? cp1252Character(quint8(c)) : QChar(quint8(c)));
        // States are compared, not commands: bold switched on and off again with no text between
        // starts no new run.
        if (_line.spans.isEmpty() || !(_line.spans.last().state == _state))
            _line.spans.append({QString(), _state});
        _line.spans.last().text += character;
        _line.text += character;
        _line.bytes += c;
        ++_at;
    }

    void _escape()
    {
        if (!_need(2))
            return;
        const char op = _bytes.at(_at + 1);
        if (op == '@') {
            _state = {};
            return _command(Kind::reset, 0, 2);
        }
        if (!_need(3))
            return;
        const int n = _byte(2);
        switch (op) {
        case 't':
            _state.codeTable = n;
            return _command(Kind::codeTable, n, 3);
        case 'M':
            _state.font = n & 1;
            return _command(Kind::font, n, 3);
        case 'E':
            _state.bold = (n & 1) != 0;
            return _command(Kind::bold, n, 3);
        case 'a':
            // A line has one alignment, fixed at its first character, so a change is accepted only
            // between lines.
            if (!_line.bytes.isEmpty())
                return _fail(QStringLiteral("alignment inside a line"));
            _state.align = n;
            return _command(Kind::align, n, 3);
        case 'd':
            if (!_line.bytes.isEmpty())
                return _fail(QStringLiteral("feed inside a line"));
            return _command(Kind::feed, n, 3);
        case 'J':
            if (!_line.bytes.isEmpty())
                return _fail(QStringLiteral("feed inside a line"));
            return _command(Kind::dotFeed, n, 3);
        default:
            return _fail(QStringLiteral("unknown ESC %1").arg(QChar(op)));
        }
    }

    void _group()
    {
        if (!_need(2))
            return;
        const char op = _bytes.at(_at + 1);
        if (op == '!') {
            if (!_need(3))
                return;
            const int n = _byte(2);
            // The low four bits hold the height less one, the high four the width less one: 0x10
            // gives height 1 and width 2.
            _state.height = (n & 0x0f) + 1;
            _state.width = ((n >> 4) & 0x0f) + 1;
            return _command(Kind::size, n, 3);
        }
        if (op == 'V') {
            // GS V m: 0 or 48 a full cut, 1 or 49 a partial cut; GS V m n: 65 feeds n and cuts in full, 66 feeds n
            // and cuts partially.
            if (!_need(3))
                return;
            const int m = _byte(2);
            const bool withFeed = m == 65 || m == 66;
            if (!withFeed && m != 0 && m != 1 && m != 48 && m != 49)
                return _fail(QStringLiteral("unknown cut %1").arg(m));
            if (withFeed && !_need(4))
                return;
            const bool partial = m == 1 || m == 49 || m == 66;
            // The feed is read while _at still points at GS; after the call the cut is the last
            // item, ready to get its kind.
            _command(Kind::cut, withFeed ? _byte(3) : 0, withFeed ? 4 : 3);
            _ticket.items.last().cut = partial ? EscPosItem::Cut::partial : EscPosItem::Cut::full;
            return;
        }
        if (op == '(')
            return _qr();
        if (op == 'v')
            return _raster();
        return _fail(QStringLiteral("unknown GS %1").arg(QChar(op)));
    }

    void _qr()
    {
        if (!_need(7) || _bytes.at(_at + 2) != 'k' || _bytes.at(_at + 5) != '1')
            return _fail(QStringLiteral("unknown GS ( command"));
        // The length, low byte first, counts what follows it, so it includes the '1' and the
        // function byte. With length 3, one parameter byte is left and the whole command takes 8
        // bytes.
        const qsizetype length = _byte(3) | (_byte(4) << 8);
        if (length < 2 || !_need(5 + length))
            return;
        const char function = _bytes.at(_at + 6);
        const QByteArray parameters = _bytes.mid(_at + 7, length - 2);
        const auto first = [&parameters] { return parameters.isEmpty() ? 0 : int(quint8(parameters.at(0))); };
        switch (function) {
        case 'A':
            _qrCode.model = first() - '0';
            break;
        case 'C':
            _qrCode.moduleSize = first();
            break;
        case 'E':
            _qrCode.correction = first() - '0';
            break;
        case 'P':
            _qrCode.data = parameters.mid(1);
            break;
        case 'Q': {
            // A copy, so the stored data and settings stay for a further print. Only this function
            // adds an item; the others fill _qrCode.
            EscPosItem item = _qrCode;
            item.kind = Kind::qrCode;
            item.state = _state;
            _ticket.items.append(item);
            break;
        }
        default:
            return _fail(QStringLiteral("unknown QR function %1").arg(QChar(function)));
        }
        _at += 5 + length;
    }

    void _raster()
    {
        if (!_need(8) || _bytes.at(_at + 2) != '0')
            return _fail(QStringLiteral("unknown GS v command"));
        const int rowBytes = _byte(4) | (_byte(5) << 8);
        const int height = _byte(6) | (_byte(7) << 8);
        // Widened before multiplying: two counts of up to 65535 would overflow an int.
        const qsizetype size = qsizetype(rowBytes) * height;
        if (!_need(8 + size))
            return;
        EscPosItem item{Kind::raster};
        item.widthDots = rowBytes * 8;
        item.heightDots = height;
        item.state = _state;
        item.image = QImage(item.widthDots, height, QImage::Format_Mono);
        item.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Row by row, because QImage pads its scan lines to a multiple of four bytes: 3 bytes of
        // data sit in a line of 4.
        for (int y = 0; y < height; ++y)
            std::memcpy(item.image.scanLine(y), _bytes.constData() + _at + 8 + qsizetype(y) * rowBytes, rowBytes);
        item.data = _bytes.mid(_at + 8, size);
        _ticket.items.append(item);
        _at += 8 + size;
    }

    // Not a copy: the bytes must outlive the Reader, as they do in decode().
    const QByteArray &_bytes;
    qsizetype _at = 0;
    EscPosTicket _ticket;
    EscPosPrintState _state;
    EscPosItem _line{Kind::line};
    std::optional<EscPosPrintState> _lineState;
    EscPosItem _qrCode{Kind::qrCode};
};

} // namespace

QList<EscPosItem> EscPosTicket::ofKind(EscPosItem::Kind kind) const
{
    QList<EscPosItem> out;
    for (const EscPosItem &item : items)
        if (item.kind == kind)
            out.append(item);
    return out;
}

QStringList EscPosTicket::texts() const
{
    QStringList out;
    for (const EscPosItem &item : items)
        if (item.kind == Kind::line)
            out.append(item.text);
    return out;
}

// Passing the last result plus one as `from` finds the next item of that kind.
qsizetype EscPosTicket::indexOf(EscPosItem::Kind kind, qsizetype from) const
{
    for (qsizetype i = from; i < items.size(); ++i)
        if (items.at(i).kind == kind)
            return i;
    return -1;
}

EscPosTicket EscPosDecoder::decode(const QByteArray &bytes)
{
    return Reader(bytes).run();
}
