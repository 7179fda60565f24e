/*
 * Stores a value that is too large for one secret as numbered pieces plus a head, and joins them
 * again on reading. Both read methods fetch the text under the key and hand it to the same
 * assembly step, which returns a whole record unchanged or follows its head. A write puts the new
 * record in place before it deletes the pieces of the one it replaced, and a removal deletes the
 * text under the key before its pieces. The head is the only way to find the pieces, so it has to
 * be read before it is overwritten or removed.
 */
#include "secure_record_store.h"

#include "platform_logging.h"

#include <QCryptographicHash>
#include <QStringList>

namespace {
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The UTF-8 of a record cut into pieces of at most `limit` bytes, never inside a character.
QStringList pieces(const QByteArray &bytes, qsizetype limit)
{
    QStringList out;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // With a limit of 2560 and a two-byte character at offsets 2559 and 2560, the cut moves
        // back to 2559 and the next piece starts there. The limit must be at least 4, the longest
        // UTF-8 character, or the cut could fall back to the start and the loop would not advance.
        qsizetype end = std::min(start + limit, bytes.size());
        while (end < bytes.size() && end > start && (quint8(bytes.at(end)) & 0xC0) == 0x80)
            --end; // a continuation byte: the character starts before the cut
        out << QString::fromUtf8(bytes.mid(start, end - start));
        start = end;
    }
    return out;
}

FormatException incomplete()
{
    return FormatException(QStringLiteral("Registo do armazenamento seguro incompleto."));
}
} // namespace

SecureRecordStore::SecureRecordStore(SecureStore &store) : _store(store) {}

std::optional<SecureRecordStore::Head> SecureRecordStore::_head(const QString &stored)
{
    const QString marker = QString::fromLatin1(headMarker);
    if (!stored.startsWith(marker))
        return std::nullopt;
    // After the marker come the count and the digest: "3:" and 64 characters give a head of three
    // pieces. A text with the marker but another shape throws instead of passing for a whole
    // record.
    const QStringList fields = stored.mid(marker.size()).split(u':');
    bool counted = false;
    const int count = fields.value(0).toInt(&counted);
    if (fields.size() != 2 || !counted || count < 1 || fields.at(1).size() != 64)
        throw incomplete();
    return Head{count, fields.at(1)};
}

QString SecureRecordStore::_pieceKey(const QString &key, const Head &head, int index)
{
    // The first 16 of the digest's 64 characters go into the key, so piece 0 of "k" is stored
    // under "k.piece.", those 16 characters and ".0". A change here would leave the pieces already
    // stored unreachable.
    return key + QStringLiteral(".piece.") + head.digest.left(16) + u'.' + QString::number(index);
}

QCoro::Task<std::optional<QString>> SecureRecordStore::_assemble(QString key, std::optional<QString> stored)
{
    if (!stored)
        co_return std::nullopt;
    const std::optional<Head> head = _head(*stored);
    if (!head)
        co_return stored; // stored whole
    QByteArray bytes;
    for (int index = 0; index < head->count; ++index) {
        const std::optional<QString> piece = co_await _store.read(_pieceKey(key, *head, index));
        if (!piece)
            throw incomplete();
        // Each piece holds whole characters, so turning it back into UTF-8 gives the bytes that
        // were cut, and the digest can be compared over the joined bytes.
        bytes += piece->toUtf8();
    }
    if (sha256Hex(bytes) != head->digest) {
        qCWarning(lcPlatform) << "secure record in pieces that do not belong together";
        throw incomplete();
    }
    co_return QString::fromUtf8(bytes);
}

QCoro::Task<std::optional<QString>> SecureRecordStore::read(QString key)
{
    std::optional<QString> stored = co_await _store.read(key);
    co_return co_await _assemble(std::move(key), std::move(stored));
}

QCoro::Task<SecureStore::Reading> SecureRecordStore::tryRead(QString key)
{
    auto headRead = _store.tryRead(key);
    Reading reading = co_await headRead;
    if (reading.unreadable)
        co_return reading;
    try {
        // The head was readable, but a piece may still fail to read; that becomes an unreadable
        // result too. Missing or mismatched pieces raise FormatException, which passes through to
        // the caller.
        reading.value = co_await _assemble(std::move(key), std::move(reading.value));
    } catch (const SecureStoreError &failure) {
        co_return Reading{std::nullopt, true, failure.unavailable()};
    }
    co_return reading;
}

QCoro::Task<void> SecureRecordStore::write(QString key, QString value)
{
    // The record written before, whose pieces go once the new one is in place.
    const std::optional<Head> earlier = co_await _storedHead(key);

    const QByteArray bytes = value.toUtf8();
    std::optional<Head> head;
    // The limit counts UTF-8 bytes, not characters: 2560 bytes are stored whole, while 2561 bytes
    // of ASCII become pieces of 2560 and 1.
    if (bytes.size() <= maxSecretBytes) {
        co_await _store.write(key, value);
    } else {
        const QStringList parts = pieces(bytes, maxSecretBytes);
        head = Head{int(parts.size()), sha256Hex(bytes)};
        for (int index = 0; index < parts.size(); ++index)
            co_await _store.write(_pieceKey(key, *head, index), parts.at(index));
        // The head goes last: if writing a piece throws, the key still holds the earlier record
        // and no head points to an incomplete set.
        co_await _store.write(key, QString::fromLatin1(headMarker) + QString::number(head->count) + u':' + head->digest);
    }
    if (earlier) {
        // Equal digest starts mean equal piece keys, so the new pieces have overwritten the old
        // ones and must stay. Rewriting the same three-piece text starts the deletion at 3 and
        // removes nothing; otherwise it starts at 0.
        const bool samePieces = head && head->digest.left(16) == earlier->digest.left(16);
        co_await _removePieces(key, *earlier, samePieces ? head->count : 0);
    }
}

QCoro::Task<void> SecureRecordStore::remove(QString key)
{
    // Read first, because the pieces cannot be named once the head is gone. An interruption after
    // the next step leaves stray pieces, not a head without them.
    const std::optional<Head> head = co_await _storedHead(key);
    co_await _store.remove(key);
    if (head)
        co_await _removePieces(key, *head, 0);
}

QCoro::Task<std::optional<SecureRecordStore::Head>> SecureRecordStore::_storedHead(QString key)
{
    // An unreadable store or a malformed head counts as no earlier pieces, so a damaged record can
    // still be replaced or removed.
    auto read = _store.tryRead(std::move(key));
    const Reading found = co_await read;
    if (!found.value)
        co_return std::nullopt; // nothing stored, or nothing readable: no pieces to delete after it
    try {
        co_return _head(*found.value);
    } catch (const FormatException &) {
        co_return std::nullopt; // a head that names nothing readable
    }
}

QCoro::Task<void> SecureRecordStore::_removePieces(QString key, Head head, int from)
{
    for (int index = from; index < head.count; ++index)
        co_await _store.remove(_pieceKey(key, head, index));
}
