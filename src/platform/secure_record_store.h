#pragma once

#include "secure_store.h"

// A secure store over another that keeps a record of any length within the largest secret every platform's store
// takes (SecureStore::maxSecretBytes). A record that fits is stored as it is, under its key. A longer one is stored
// in pieces, each under a key of its own, and under its key a head that names them: how many there are and the
// SHA-256 of the whole record, by which a read checks that the pieces it found belong together. The pieces' keys
// carry the digest, so a write cut short leaves the record it replaces whole. A record stored whole by an earlier
// version is read as it is, and goes into pieces at its next write.
class SecureRecordStore final : public SecureStore
{
public:
    explicit SecureRecordStore(SecureStore &store);

    // A record whose pieces are missing or do not belong together raises FormatException.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<Reading> tryRead(QString key) override;

    // The text that starts a head.
    static constexpr auto headMarker = "veltaro.pieces/1:";

private:
    struct Head
    {
        int count = 0;
        QString digest;
    };
    static std::optional<Head> _head(const QString &stored);
    static QString _pieceKey(const QString &key, const Head &head, int index);
    QCoro::Task<std::optional<QString>> _assemble(QString key, std::optional<QString> stored);
    // The head stored under the key, if a readable one is.
    QCoro::Task<std::optional<Head>> _storedHead(QString key);
    QCoro::Task<void> _removePieces(QString key, Head head, int from);

    SecureStore &_store;
};
