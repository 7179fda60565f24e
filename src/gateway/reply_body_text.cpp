#include "reply_body_text.h"

#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The charset parameter of a Content-Type ("text/xml; charset=utf-8"), or none.
std::optional<QByteArray> charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// Whether a Content-Type names XML ("text/xml", "application/xml", "application/soap+xml").
bool namesXml(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').constFirst().trimmed().toLower();
    return type == "text/xml" || type == "application/xml" || type.endsWith("+xml");
}

// How many bytes of an XML body are looked at for its declaration at most.
constexpr qsizetype declarationReach = 512;

// The charset of an XML body whose Content-Type names none, from its first bytes: the byte-order mark, else the
// encoding its XML declaration names, else UTF-8. None while `head` is too short to tell and more of the body may
// come (`whole` false).
std::optional<QByteArray> xmlCharset(QByteArrayView head, bool whole)
{
    constexpr QByteArrayView declarationStart("<?xml");
    if (!whole && head.size() < 4)
        return std::nullopt;
    if (const auto marked = QStringConverter::encodingForData(head))
        return QByteArray(QStringConverter::nameForEncoding(*marked));
    if (!head.startsWith(declarationStart)) {
        if (!whole && declarationStart.startsWith(head))
            return std::nullopt;
        return QByteArrayLiteral("UTF-8");
    }
    const qsizetype end = head.indexOf(QByteArrayView("?>"));
    if (end < 0)
        return whole || head.size() >= declarationReach ? std::optional(QByteArrayLiteral("UTF-8")) : std::nullopt;
    static const QRegularExpression encoding(
        QStringLiteral("^<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch named = encoding.match(QString::fromLatin1(head.first(end)));
    return named.hasMatch() ? named.captured(1).toLatin1() : QByteArrayLiteral("UTF-8");
}

// The charset a body is decoded by: the one its Content-Type names; for XML that names none, the one its first
// bytes give (xmlCharset); else ISO-8859-1.
std::optional<QByteArray> charsetFor(const QByteArray &contentType, QByteArrayView head, bool whole)
{
    if (auto named = charsetOf(contentType))
        return named;
    if (namesXml(contentType))
        return xmlCharset(head, whole);
    return QByteArrayLiteral("ISO-8859-1");
}

// XML has no NUL character; a raw one in a server text would end the reading of the whole reply there. It is
// dropped, and the text around it kept.
void dropNuls(QString &text, qsizetype from)
{
    QChar *const begin = text.data();
    QChar *const end = std::remove(begin + from, begin + text.size(), QChar(u'\0'));
    text.truncate(end - begin);
}

// The most room taken ahead for the text of a body that announces its length; a longer one grows as it comes.
constexpr qint64 mostReservedAhead = qint64(16) * 1024 * 1024;

} // namespace

// A decoder that can say whether it holds the first bytes of a character the body has not finished yet: the
// whole body decoded at once counts such an ending as undecodable.
class ReplyBodyText::Decoder final : public QStringDecoder
{
public:
    using QStringDecoder::QStringDecoder;
    bool midCharacter() const { return state.remainingChars != 0; }
};

ReplyBodyText::ReplyBodyText() = default;

ReplyBodyText::~ReplyBodyText() = default;

void ReplyBodyText::begin(const QByteArray &contentType, qint64 announcedLength)
{
    _contentType = contentType;
    _ahead = qsizetype(std::clamp<qint64>(announcedLength, 0, mostReservedAhead));
    if (const auto charset = charsetFor(contentType, {}, false))
        _start(*charset);
}

// The charset is known: a body in UTF-8 or ISO-8859-1 is decoded from here on as it comes, any other is gathered.
void ReplyBodyText::_start(const QByteArray &charset)
{
    _charset = charset;
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(charset.constData());
    // These two decode piece by piece exactly as whole; the others are decoded whole, at the end.
    if (encoding == QStringConverter::Utf8 || encoding == QStringConverter::Latin1) {
        _decoder = std::make_unique<Decoder>(*encoding);
        _text.reserve(_ahead + 1); // UTF-8 and ISO-8859-1 never give more characters than bytes
    } else {
        _known = QStringDecoder(charset.constData()).isValid();
        if (_known)
            _gathered.reserve(_ahead);
    }
}

void ReplyBodyText::take(QByteArrayView piece)
{
    if (_charset.isEmpty()) {
        // The first bytes say how the body is written; they are kept until they do.
        _head.append(piece);
        const auto charset = charsetFor(_contentType, _head, false);
        if (!charset)
            return;
        _start(*charset);
        _takeDecided(std::exchange(_head, {}));
        return;
    }
    _takeDecided(piece);
}

void ReplyBodyText::_takeDecided(QByteArrayView piece)
{
    if (!_decoder) {
        if (_known)
            _gathered.append(piece);
        return;
    }
    const qsizetype from = _text.size();
    _text.resize(from + _decoder->requiredSpace(piece.size()));
    const QChar *const end = _decoder->appendToBuffer(_text.data() + from, piece);
    _text.truncate(end - _text.constData());
    // In these charsets a NUL character comes from a zero byte, and only from one.
    if (std::memchr(piece.data(), 0, size_t(piece.size())))
        dropNuls(_text, from);
    _expiry.grown(_text);
}

std::optional<QString> ReplyBodyText::finish(const QByteArray &contentType)
{
    if (_charset.isEmpty()) {
        // No piece came, or too few to tell the charset before the end.
        if (_contentType.isEmpty())
            _contentType = contentType;
        const QByteArray head = std::exchange(_head, {});
        _start(charsetFor(_contentType, head, true).value_or(QByteArrayLiteral("UTF-8")));
        _takeDecided(head);
    }
    if (!_decoder) {
        if (!_known)
            return std::nullopt;
        std::optional<QString> text = _decodeWhole(std::exchange(_gathered, {}), _charset);
        if (text)
            _text = *text;
        return text;
    }
    if (_decoder->hasError() || _decoder->midCharacter())
        return std::nullopt;
    return _text;
}

bool ReplyBodyText::saysSessionExpired()
{
    return _expiry.expired(_text);
}

std::optional<QString> ReplyBodyText::decode(const QByteArray &body, const QByteArray &contentType)
{
    return _decodeWhole(body, charsetFor(contentType, body, true).value_or(QByteArrayLiteral("UTF-8")));
}

std::optional<QString> ReplyBodyText::_decodeWhole(const QByteArray &body, const QByteArray &charset)
{
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    if (text.contains(QChar(u'\0')))
        dropNuls(text, 0);
    return text;
}
