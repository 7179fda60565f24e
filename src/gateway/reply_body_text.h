#pragma once

#include "http_client.h"
#include "pos_session_navigation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

class QStringDecoder;

// The text of a reply's body as the transport reads it: decoded by the charset its Content-Type names; when it names
// none, an XML body by its byte-order mark, else by the encoding of its XML declaration, else as UTF-8, and any other
// body as ISO-8859-1. Without NUL characters, and none when the charset is unknown or the body does not decode. It is
// taken as the body comes in: a body in UTF-8 or ISO-8859-1 is decoded, cleared of NULs and looked through for the
// session's end piece by piece, whatever the pieces' edges cut (a character's bytes, a marker), so that little is
// left to do once the last byte has come; a body in another charset is gathered and decoded whole at the end. Both
// give what decoding the whole body at once gives.
class ReplyBodyText final : public HttpBodyReceiver
{
public:
    ReplyBodyText();
    ~ReplyBodyText() override;
    ReplyBodyText(const ReplyBodyText &) = delete;
    ReplyBodyText &operator=(const ReplyBodyText &) = delete;

    void begin(const QByteArray &contentType, qint64 announcedLength) override;
    void take(QByteArrayView piece) override;

    // The text once the whole body has come; `contentType` is the reply's (for a body that brought no piece).
    std::optional<QString> finish(const QByteArray &contentType);
    // Whether the text that finish gave says that the session has expired
    // (PosSessionReply::responseHasExpiredSession).
    bool saysSessionExpired();

    // The whole body decoded at once, as above.
    static std::optional<QString> decode(const QByteArray &body, const QByteArray &contentType);

private:
    class Decoder;

    void _start(const QByteArray &charset);
    void _takeDecided(QByteArrayView piece);
    static std::optional<QString> _decodeWhole(const QByteArray &body, const QByteArray &charset);

    QByteArray _contentType;
    qsizetype _ahead = 0;              // the room to take ahead for the body
    QByteArray _charset;               // empty until the body's first bytes have told it
    QByteArray _head;                  // the first bytes, while they are read for the charset

    std::unique_ptr<Decoder> _decoder; // none when the body is gathered
    bool _known = true;                // false for a charset that no decoder knows
    QByteArray _gathered;              // the body of a charset decoded at the end
    QString _text;
    PosSessionReply::ExpiryCheck _expiry;
};
