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
    for (qsizetype cut : cuts + QList<qsizetype>{body.size()}) {
        if (cut <= from)
            continue;
        if (!std::exchange(begun, true))
            text.begin(contentType, body.size());
        text.take(QByteArrayView(body).sliced(from, cut - from));
        from = cut;
    }
    return text;
}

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
        QTest::newRow("utf-8 byte-order mark, then one inside")
            << QByteArray("\xef\xbb\xbf<r>\xef\xbb\xbf</r>") << utf8 << QStringLiteral("<r>\uFEFF</r>");
        QTest::newRow("utf-8 with NULs") << QByteArray("\0<r>\0\0\xc3\xa9\0</r>\0", 14) << utf8
                                         << QStringLiteral("<r>é</r>");
        QTest::newRow("utf-8 cut off inside its last character") << QByteArray("<r>\xe2\x82") << utf8 << "<none>";
        QTest::newRow("utf-8 with a byte that begins no character") << QByteArray("<r>\x80</r>") << utf8 << "<none>";
        QTest::newRow("utf-8 overlong") << QByteArray("<r>\xc0\xae</r>") << utf8 << "<none>";
        QTest::newRow("utf-8 surrogate") << QByteArray("<r>\xed\xa0\x80</r>") << utf8 << "<none>";
        QTest::newRow("latin-1 when none is named")
            << QByteArray("<r>\xe9\0\xe0</r>", 10) << QByteArray("text/xml") << QStringLiteral("<r>éà</r>");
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
        QTest::newRow("known charset") << QByteArray("text/xml; charset=utf-8") << QString("");
        QTest::newRow("unknown charset") << QByteArray("text/xml; charset=x-none") << "<none>";
    }
    void emptyBody()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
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
        QTest::newRow("after a NUL") << QString("<r>Sess") + QChar(0) + QString("ão terminada</r>") << true;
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
        QCOMPARE(PosSessionReply::responseHasExpiredSession(QString(reply).remove(QChar(0))), expired);
        const QByteArray contentType = "text/xml; charset=utf-8";
        const QByteArray body = reply.toUtf8();
        for (const QList<qsizetype> &cuts : cutsOf(body)) {
            ReplyBodyText text;
            QVERIFY(takeInPieces(text, body, contentType, cuts).finish(contentType));
            QCOMPARE(text.saysSessionExpired(), expired);
        }
    }
};

QTEST_GUILESS_MAIN(TstReplyBodyText)
#include "tst_reply_body_text.moc"
