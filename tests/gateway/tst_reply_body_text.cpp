/*
 * Runs reply bodies through ReplyBodyText twice, once whole through the static decode and once in
 * pieces through begin, take and finish, and holds both to the same expected text. The cuts come
 * from a helper that splits each body at every offset, so no edge case depends on a hand-picked
 * position. A second group asks the same object, after finish, whether the reply says the session
 * expired, and compares that with PosSessionReply on the full text. An empty body is covered on
 * its own, because there neither begin nor take is called.
 */
#include "pos_session_navigation.h"
#include "reply_body_text.h"

#include <QTest>

namespace {

// The body handed over in the pieces cut at `cuts` (rising offsets).
ReplyBodyText &takeInPieces(ReplyBodyText &text, const QByteArray &body, const QByteArray &contentType,
                            const QList<qsizetype> &cuts)
{
    qsizetype from = 0;
    bool begun = false;
    // The body's size is added as the last cut so that the tail is delivered too: for 5 bytes cut
    // at 2, the pieces are bytes 0 to 1 and 2 to 4.
    for (qsizetype cut : cuts + QList<qsizetype>{body.size()}) {
        // Skips cuts that would give an empty piece. With an empty body the only cut is 0, so the
        // object is returned untouched.
        if (cut <= from)
            continue;
        // begin runs once, just before the first piece, and gets the size of the whole body, not
        // of that piece.
        if (!std::exchange(begun, true))
            text.begin(contentType, body.size());
        text.take(QByteArrayView(body).sliced(from, cut - from));
        from = cut;
    }
    return text;
}

// Turns a missing text into a visible word so that QCOMPARE tells "no text" apart from an empty
// text, which a plain value_or of an empty string would merge.
QString shown(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("<none>");
}

// Every way of cutting the body in two, and the body a byte at a time.
QList<QList<qsizetype>> cutsOf(const QByteArray &body)
{
    QList<QList<qsizetype>> all;
    for (qsizetype at = 1; at < body.size(); ++at)
        all.append(QList<qsizetype>{at});
    QList<qsizetype> eachByte;
    for (qsizetype at = 1; at < body.size(); ++at)
        eachByte.append(at);
    // A body of 4 bytes gives {1}, {2}, {3} and {1, 2, 3}. A body of one byte gives a single empty
    // list, which means one piece.
    all.append(eachByte);
    return all;
}

} // namespace

// The text of a body taken in pieces is the text of the body decoded whole, and so is its word on the session,
// wherever the pieces' edges fall.
class TstReplyBodyText : public QObject
{
    Q_OBJECT
private slots:
    void piecesReadAsTheWholeBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected"); // the whole body's text, "<none>" for none

        const QByteArray utf8 = "text/xml; charset=utf-8";
        QTest::newRow("utf-8 of one to four bytes a character")
            << QByteArray("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z") << utf8 << QStringLiteral("aé€\U0001F600z");
        // Only the mark at the very start is dropped; the same three bytes later on stay in the
        // text as U+FEFF.
        QTest::newRow("utf-8 byte-order mark, then one inside")
            << QByteArray("\xef\xbb\xbf<r>\xef\xbb\xbf</r>") << utf8 << QStringLiteral("<r>\uFEFF</r>");
        // The explicit length is needed because the constructor would otherwise stop at the first
        // NUL. The expected text has none of the NULs left.
        QTest::newRow("utf-8 with NULs") << QByteArray("\0<r>\0\0\xc3\xa9\0</r>\0", 14) << utf8
                                         << QStringLiteral("<r>é</r>");
        QTest::newRow("utf-8 cut off inside its last character") << QByteArray("<r>\xe2\x82") << utf8 << "<none>";
        QTest::newRow("utf-8 with a byte that begins no character") << QByteArray("<r>\x80</r>") << utf8 << "<none>";
        QTest::newRow("utf-8 overlong") << QByteArray("<r>\xc0\xae</r>") << utf8 << "<none>";
        QTest::newRow("utf-8 surrogate") << QByteArray("<r>\xed\xa0\x80</r>") << utf8 << "<none>";
        QTest::newRow("latin-1 when none is named, not xml")
            << QByteArray("<r>\xe9\0\xe0</r>", 10) << QByteArray("text/plain") << QStringLiteral("<r>éà</r>");
        // XML whose Content-Type names no charset: the byte-order mark, then the declaration, then UTF-8.
        const QByteArray xml = "text/xml";
        QTest::newRow("xml naming none is utf-8")
            << QByteArray("<r>\xc3\x81gua 0,5L</r>") << xml << QStringLiteral("<r>Água 0,5L</r>");
        QTest::newRow("application/soap+xml naming none is utf-8")
            << QByteArray("<r>\xc3\x81gua</r>") << QByteArray("application/soap+xml; action=Mob")
            << QStringLiteral("<r>Água</r>");
        // Here every second byte is zero as half of a UTF-16 unit, so NULs must not be stripped
        // from the raw bytes before the encoding is known.
        QTest::newRow("xml, utf-16 le by its mark")
            << QByteArray("\xff\xfe<\0r\0>\0\xc1\0g\0<\0/\0r\0>\0", 20) << xml << QStringLiteral("<r>Ág</r>");
        QTest::newRow("xml, utf-16 be by its mark")
            << QByteArray("\xfe\xff\0<\0r\0>\0\xc1\0g\0<\0/\0r\0>", 20) << xml << QStringLiteral("<r>Ág</r>");
        QTest::newRow("xml, utf-8 by its mark")
            << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xc3\x81</r>") << xml
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>Á</r>");
        QTest::newRow("xml, the declaration names ISO-8859-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xc1gua</r>") << xml
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Água</r>");
        QTest::newRow("xml, the declaration names windows-1252 in single quotes")
            << QByteArray("<?xml version='1.0' encoding='windows-1252' standalone='yes'?><r>\x80</r>") << xml
            << QStringLiteral("<?xml version='1.0' encoding='windows-1252' standalone='yes'?><r>€</r>");
        QTest::newRow("xml, a declaration without encoding is utf-8")
            << QByteArray("<?xml version=\"1.0\"?><r>\xc3\x81</r>") << xml
            << QStringLiteral("<?xml version=\"1.0\"?><r>Á</r>");
        // An encoding that is named but unknown gives no text; there is no fall back to UTF-8 as
        // when none is named.
        QTest::newRow("xml, a declaration naming an unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><r/>") << xml << "<none>";
        QTest::newRow("xml, encoding only in the text after the declaration")
            << QByteArray("<?xml version=\"1.0\"?><r>encoding=\"ISO-8859-1\" \xc3\x81</r>") << xml
            << QStringLiteral("<?xml version=\"1.0\"?><r>encoding=\"ISO-8859-1\" Á</r>");
        QTest::newRow("xml, shorter than a mark") << QByteArray("<r>") << xml << QStringLiteral("<r>");
        QTest::newRow("xml, utf-8 naming none and broken") << QByteArray("<r>\xc1gua</r>") << xml << "<none>";
        QTest::newRow("the charset named wins over the declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xc3\x81gua</r>") << utf8
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>Água</r>");
        // Read as Latin-1, each byte is one character: C3 becomes Ã and 81 becomes U+0081, where
        // UTF-8 would give a single Á.
        QTest::newRow("the charset named wins over utf-8")
            << QByteArray("<r>\xc3\x81</r>") << QByteArray("text/xml; charset=ISO-8859-1")
            << QStringLiteral("<r>Ã\u0081</r>");
        QTest::newRow("utf-16, decoded whole")
            << QByteArray("<\0r\0>\0\xe9\0<\0/\0r\0>\0", 16) << QByteArray("text/xml; charset=utf-16le")
            << QStringLiteral("<r>é</r>");
        QTest::newRow("unknown charset") << QByteArray("<r/>") << QByteArray("text/xml; charset=x-none") << "<none>";
    }
    void piecesReadAsTheWholeBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        QCOMPARE(shown(ReplyBodyText::decode(body, contentType)), expected);
        for (const QList<qsizetype> &cuts : cutsOf(body)) {
            ReplyBodyText text;
            QCOMPARE(shown(takeInPieces(text, body, contentType, cuts).finish(contentType)), expected);
        }
    }

    void emptyBody_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        // An empty body still has a text, the empty one, provided its charset can be decoded.
        QTest::newRow("known charset") << QByteArray("text/xml; charset=utf-8") << QString("");
        QTest::newRow("unknown charset") << QByteArray("text/xml; charset=x-none") << "<none>";
        QTest::newRow("xml naming none") << QByteArray("text/xml") << QString("");
    }
    void emptyBody()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        // finish is called without begin, so the content type passed to it has to be enough to
        // settle the result.
        ReplyBodyText text; // no piece came
        QCOMPARE(shown(text.finish(contentType)), expected);
    }

    void sessionWordWhereverThePiecesEnd_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("expired");
        QTest::newRow("message") << "<r>Sessão expirada</r>" << true;
        QTest::newRow("code at the very start") << "POS_SESSION_EXPIRED" << true;
        QTest::newRow("at the very end after everyday ss")
            << QStringLiteral("<r>") + QStringLiteral("passado ").repeated(8) + QStringLiteral("Session invalid</r>")
            << true;
        // The NUL splits the marker word itself, so the marker is found only if NULs are dropped
        // before the search.
        QTest::newRow("after a NUL") << QString("<r>Sess") + QChar(0) + QString("ão terminada</r>") << true;
        // The same words count as plain data when they stand in the description of an escaped row,
        // so this reply must not end the session.
        QTest::newRow("in the data of a row")
            << "<soap:Envelope><soap:Body><MobResponse><MobResult>&lt;NewDataSet&gt;&lt;Table&gt;&lt;Descricao&gt;"
               "Sessão expirada&lt;/Descricao&gt;&lt;/Table&gt;&lt;/NewDataSet&gt;</MobResult></MobResponse>"
               "</soap:Body></soap:Envelope>"
            << false;
        QTest::newRow("cut short") << "<r>sessao terminad</r>" << false;
    }
    void sessionWordWhereverThePiecesEnd()
    {
        QFETCH(QString, reply);
        QFETCH(bool, expired);
        // Fixes the expected answer on the full text first. NULs are removed here because the
        // decoder drops them from the pieces as well.
        QCOMPARE(PosSessionReply::responseHasExpiredSession(QString(reply).remove(QChar(0))), expired);
        const QByteArray contentType = "text/xml; charset=utf-8";
        const QByteArray body = reply.toUtf8();
        for (const QList<qsizetype> &cuts : cutsOf(body)) {
            ReplyBodyText text;
            // The verdict is read only after finish, when the last piece and anything held back at
            // its edge have been taken in.
            QVERIFY(takeInPieces(text, body, contentType, cuts).finish(contentType));
            QCOMPARE(text.saysSessionExpired(), expired);
        }
    }
};

QTEST_GUILESS_MAIN(TstReplyBodyText)
#include "tst_reply_body_text.moc"
