#include "reply_body_text.h"

#include <QList>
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

QByteArray charsetOrLatin1(const QByteArray &contentType)
{
    return charsetOf(contentType).value_or(QByteArrayLiteral("ISO-8859-1"));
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
    const qsizetype ahead = qsizetype(std::clamp<qint64>(announcedLength, 0, mostReservedAhead));
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForName(charsetOrLatin1(contentType).constData());
    // These two decode piece by piece exactly as whole; the others are decoded whole, at the end.
    if (encoding == QStringConverter::Utf8 || encoding == QStringConverter::Latin1) {
        _decoder = std::make_unique<Decoder>(*encoding);
        _text.reserve(ahead + 1); // UTF-8 and ISO-8859-1 never give more characters than bytes
    } else {
        const QByteArray charset = charsetOrLatin1(contentType);
        _known = QStringDecoder(charset.constData()).isValid();
        if (_known)
            _gathered.reserve(ahead);
    }
}

void ReplyBodyText::take(QByteArrayView piece)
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
    if (!_decoder) {
        if (!_known)
            return std::nullopt;
        std::optional<QString> text = decode(std::exchange(_gathered, {}), contentType);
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
    QStringDecoder decoder(charsetOrLatin1(contentType).constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    if (text.contains(QChar(u'\0')))
        dropNuls(text, 0);
    return text;
}
