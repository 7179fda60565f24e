/*
 * Turns the raw bytes of a mail message into a tree of MimePart values. parseMime() splits headers
 * from body, unfolds the headers, then either decodes the body or cuts a multipart at its boundary
 * and calls itself on each piece. The accessors look values up in the stored headers on every
 * call, and parseMime() itself relies on them for the media type, boundary and transfer encoding,
 * so the headers must be filled in first. Encoded words stay as sent until text(), fileName() or
 * decodeHeaderText() decodes them.
 */
#include "mime_message.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QByteArray decodeQuotedPrintable(const QByteArray &text, bool headerForm)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (headerForm && c == '_') {
            out += ' ';
        } else if (c == '=' && text.mid(i + 1, 2) == "\r\n") {
            // Together with the loop's own step this skips all three characters of "=\r\n".
            i += 2; // soft line break
        } else if (c == '=' && i + 2 < text.size()) {
            // "=41" becomes "A". When the two characters are not a hexadecimal number, the "=" is
            // kept and they are read again as plain text.
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
    if (charset.compare("utf-8", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset.constData());
    // An unknown charset falls back to Latin-1, which maps every byte to one character and so
    // cannot fail.
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QByteArray decodeBody(const QByteArray &body, const QByteArray &encoding)
{
    const QByteArray kind = encoding.trimmed().toLower();
    if (kind == "base64")
        return QByteArray::fromBase64(QByteArray(body).replace("\r\n", ""));
    if (kind == "quoted-printable")
        return decodeQuotedPrintable(body, false);
    // Other encodings, and a part that names none, leave the body as it came.
    return body;
}

} // namespace

QByteArray MimePart::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    // A missing header and an empty one look the same here; headerCount() tells them apart.
    return {};
}

int MimePart::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

QString MimePart::text(const QByteArray &name) const
{
    return decodeHeaderText(header(name));
}

QByteArray MimePart::mediaType() const
{
    // "Multipart/Mixed; boundary=x" gives "multipart/mixed". Without the header the result is
    // empty, and parseMime() then treats the part as a single body.
    return header("Content-Type").split(';').first().trimmed().toLower();
}

QByteArray MimePart::parameter(const QByteArray &headerName, const QByteArray &parameter) const
{
    const QList<QByteArray> fields = header(headerName).split(';');
    // Field 0 is the header's main value, so parameters start at 1. Only the first "=" separates
    // name from value, so a boundary such as "a=b" stays whole.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray field = fields.at(i).trimmed();
        const qsizetype equals = field.indexOf('=');
        if (equals < 0 || field.left(equals).trimmed().compare(parameter, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = field.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
            value.replace("\\\"", "\"").replace("\\\\", "\\");
        }
        return value;
    }
    return {};
}

QString MimePart::fileName() const
{
    QByteArray name = parameter("Content-Disposition", "filename");
    if (name.isEmpty())
        name = parameter("Content-Type", "name");
    return decodeHeaderText(name);
}

QString decodeHeaderText(const QByteArray &value)
{
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)"));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype at = 0;
    bool afterWord = false;
    auto matches = word.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString between = text.mid(at, match.capturedStart() - at);
        // Blanks between two encoded words only separate them and are dropped: "=?utf-8?Q?a?=
        // =?utf-8?Q?b?=" gives "ab", while a plain "b" after the first word gives "a b".
        if (!(afterWord && between.trimmed().isEmpty()))
            out += between;
        const QByteArray charset = match.captured(1).toLatin1();
        const QByteArray payload = match.captured(3).toLatin1();
        const QByteArray bytes = match.captured(2).toUpper() == u"B" ? QByteArray::fromBase64(payload)
                                                                     : decodeQuotedPrintable(payload, true);
        out += decodeCharset(bytes, charset);
        at = match.capturedEnd();
        afterWord = true;
    }
    out += text.mid(at);
    return out;
}

MimePart parseMime(const QByteArray &message)
{
    MimePart part;
    // The first blank line ends the headers. Without one the whole message is read as headers and
    // the body stays empty.
    qsizetype split = message.indexOf("\r\n\r\n");
    const QByteArray head = split < 0 ? message : message.left(split);
    const QByteArray rest = split < 0 ? QByteArray() : message.mid(split + 4);

    for (const QByteArray &line : head.split('\n')) {
        const QByteArray clean = line.endsWith('\r') ? line.chopped(1) : line;
        if (clean.isEmpty())
            continue;
        if ((clean.startsWith(' ') || clean.startsWith('\t')) && !part.headers.isEmpty()) {
            part.headers.last().second += clean; // unfolded: the line break goes, the blank stays
            continue;
        }
        const qsizetype colon = clean.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped. Later colons stay in the
        // value.
        if (colon > 0)
            part.headers.append({clean.left(colon).trimmed(), clean.mid(colon + 1).trimmed()});
    }

    if (!part.mediaType().startsWith("multipart/")) {
        part.body = decodeBody(rest, part.header("Content-Transfer-Encoding"));
        return part;
    }
    const QByteArray boundary = "--" + part.parameter("Content-Type", "boundary");
    // The added line break lets a boundary at the very start of the body match the same pattern as
    // the others. Text before the first boundary is passed over.
    const QByteArray body = "\r\n" + rest;
    qsizetype at = body.indexOf("\r\n" + boundary);
    while (at >= 0) {
        // With boundary "b" and the body "\r\n--b\r\nX\r\n--b--", at is 0 and start is 5, then 7
        // past the line break; next is 8, so the part is "X". The second round finds "--" at 13
        // and stops.
        qsizetype start = at + 2 + boundary.size();
        if (body.mid(start, 2) == "--")
            break;
        start = body.indexOf("\r\n", start);
        if (start < 0)
            break;
        start += 2;
        const qsizetype next = body.indexOf("\r\n" + boundary, start);
        // A part counts only when another boundary follows it, and the line break before that
        // boundary is not part of its content.
        if (next < 0)
            break;
        part.parts.append(parseMime(body.mid(start, next - start)));
        at = next;
    }
    return part;
}
