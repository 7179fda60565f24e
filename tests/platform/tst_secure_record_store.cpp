// Records of any length kept within the largest secret a platform's store takes: the store below is the test store,
// which refuses a longer secret as the Windows credential store does.
#include "fakes.h"
#include "pos_error.h"
#include "secure_record_store.h"
#include "sync_await.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString key = u"pos.close.pending.0123"_s;

// `count` characters of `unit` repeated (a multi-byte unit makes pieces whose cuts fall inside characters).
QString textOf(const QString &unit, qsizetype count)
{
    QString text;
    while (text.size() < count)
        text += unit;
    // The count is in UTF-16 units, not bytes. For example, 4,000 units of "ab😀" are 1,000 repeats
    // of four units (the emoji takes two) and six UTF-8 bytes, which makes 6,000 bytes.
    return text.left(count);
}

// A store that takes every write but the one under `refused`.
class RefusingStore final : public SecureStore
{
public:
    // Only a reference is held, so the inner store has to outlive this one; tests can look into it
    // to see what got through.
    explicit RefusingStore(MemorySecureStore &inner) : _inner(inner) {}
    QCoro::Task<std::optional<QString>> read(QString k) override { co_return co_await _inner.read(std::move(k)); }
    QCoro::Task<void> write(QString k, QString value) override
    {
        if (k == refused)
            throw writeFailure();
        co_await _inner.write(std::move(k), std::move(value));
    }
    QCoro::Task<void> remove(QString k) override { co_await _inner.remove(std::move(k)); }
    // Empty until a test sets it, and no record is kept under an empty key, so at first every
    // write passes.
    QString refused;

private:
    MemorySecureStore &_inner;
};
} // namespace

class TstSecureRecordStore : public QObject
{
    Q_OBJECT
private slots:
    void theTestStoreRefusesWhatWindowsRefuses()
    {
        MemorySecureStore store;
        // The limit counts UTF-8 bytes: as many ASCII letters as the limit fit, while 1,281
        // letters of two bytes each do not.
        syncAwait(store.write(key, QString(SecureStore::maxSecretBytes, u'a')));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, syncAwait(store.write(key, QString(1281, u'é')))); // 2,562 bytes
    }

    void everyRecordIsKeptWithinTheLimitAndReadBackWhole_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("entries"); // keys in the store below
        // An empty record still takes an entry, which is what tells it apart from a record that
        // was never written.
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("short") << u"{\"fingerprint\":\"ab\"}"_s << 1;
        QTest::newRow("exactly the limit") << textOf(u"x"_s, SecureStore::maxSecretBytes) << 1;
        // A record within the limit is one entry under its own key. A longer one becomes pieces
        // plus a head that names them, so one byte too many gives two pieces and a head: three
        // entries.
        QTest::newRow("one byte over") << textOf(u"x"_s, SecureStore::maxSecretBytes + 1) << 3;
        // 10,240 bytes fill four pieces, and the head is the fifth entry.
        QTest::newRow("10 KB of ASCII") << textOf(u"{\"linha\":12}"_s, 10240) << 5;
        QTest::newRow("two-byte characters across the cut") << textOf(u"aç"_s, 3000) << 3;       // 4,500 bytes
        QTest::newRow("four-byte characters across the cuts") << textOf(u"ab😀"_s, 4000) << 4;  // 6,000 bytes
    }
    void everyRecordIsKeptWithinTheLimitAndReadBackWhole()
    {
        QFETCH(QString, record);
        QFETCH(int, entries);
        MemorySecureStore below;
        SecureRecordStore store(below);
        syncAwait(store.write(key, record));
        QCOMPARE(below.values.size(), entries);
        // Checked on every entry, the head included, and in bytes, since a piece cut by character
        // count could pass the limit with multi-byte text.
        for (const QString &stored : std::as_const(below.values))
            QVERIFY(stored.toUtf8().size() <= SecureStore::maxSecretBytes);
        QCOMPARE(syncAwait(store.read(key)), std::optional<QString>(record));
        const SecureStore::Reading reading = syncAwait(store.tryRead(key));
        QVERIFY(!reading.unreadable);
        QCOMPARE(reading.value, std::optional<QString>(record));

        syncAwait(store.remove(key));
        // Removing the record has to take its pieces too, not just the entry under its key.
        QVERIFY(below.values.isEmpty());
        QCOMPARE(syncAwait(store.read(key)), std::nullopt);
    }

    void aRewriteLeavesNoPiecesOfTheRecordBefore_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("long, then longer") << 6000 << 9000;
        QTest::newRow("long, then short") << 9000 << 100;
        QTest::newRow("short, then long") << 100 << 9000;
    }
    void aRewriteLeavesNoPiecesOfTheRecordBefore()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        MemorySecureStore below;
        SecureRecordStore store(below);
        syncAwait(store.write(key, textOf(u"1"_s, first)));
        syncAwait(store.write(key, textOf(u"2"_s, second)));
        QCOMPARE(syncAwait(store.read(key)), std::optional<QString>(textOf(u"2"_s, second)));
        // The new record is all 2s, so a run of eight 1s can only be text of the old one. A
        // shorter run would prove less, as a lone 1 might belong to a head.
        for (const QString &stored : std::as_const(below.values))
            QVERIFY(!stored.contains(QString(8, u'1')));
    }

    // A record an earlier version stored whole, longer than the limit (the Linux key ring took it): read as it is,
    // and in pieces after its next write.
    void aRecordStoredWholeBeforeIsStillRead()
    {
        MemorySecureStore below;
        const QString earlier = textOf(u"{\"response\":\"x\"}"_s, 9853);
        // Put straight into the map, since the test store's write would refuse a value this long.
        below.values.insert(key, earlier);
        SecureRecordStore store(below);
        QCOMPARE(syncAwait(store.read(key)), std::optional<QString>(earlier));
        syncAwait(store.write(key, earlier + u'!'));
        // More than one entry means the whole value under the key has given way to a head with
        // pieces beside it.
        QVERIFY(below.values.size() > 1);
        QCOMPARE(syncAwait(store.read(key)), std::optional<QString>(earlier + u'!'));
    }

    void piecesThatDoNotBelongTogetherAreNotTakenForTheRecord_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a piece changed") << u"changed"_s;
        QTest::newRow("a piece missing") << u"missing"_s;
        QTest::newRow("a piece of another record") << u"other"_s;
        QTest::newRow("a head that names nothing") << u"head"_s;
    }
    void piecesThatDoNotBelongTogetherAreNotTakenForTheRecord()
    {
        QFETCH(QString, damage);
        MemorySecureStore below;
        SecureRecordStore store(below);
        syncAwait(store.write(key, textOf(u"abc"_s, 8000)));
        QString piece;
        // Pieces are found by the end of their key, so the test need not know how the rest of it
        // is made.
        for (auto it = below.values.cbegin(); it != below.values.cend(); ++it)
            if (it.key().endsWith(u".1"_s))
                piece = it.key();
        // Without this, a change in how pieces are named would leave the damage on an empty key
        // and the record intact.
        QVERIFY(!piece.isEmpty());
        // The letter z replaces one character, so the length stays the same and only a check of
        // the content can notice.
        if (damage == u"changed")
            below.values[piece].replace(0, 1, u'z');
        else if (damage == u"missing")
            below.values.remove(piece);
        else if (damage == u"other") {
            // The other record has the same key and length and differs only in its letters, so its
            // piece fits in place and number but not in content.
            MemorySecureStore elsewhere;
            SecureRecordStore other(elsewhere);
            syncAwait(other.write(key, textOf(u"abd"_s, 8000)));
            for (auto it = elsewhere.values.cbegin(); it != elsewhere.values.cend(); ++it)
                if (it.key().endsWith(u".1"_s))
                    below.values[piece] = it.value();
        } else {
            // The marker makes this value a head, not a record stored whole, so it has to fail
            // instead of being returned as text.
            below.values[key] = QString::fromLatin1(SecureRecordStore::headMarker) + u"two:"_s;
        }
        // Damage is reported as a FormatException, apart from a missing record (nullopt) and a
        // store that cannot be read (SecureStoreError).
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(store.read(key)));
    }

    // A write cut short before its head leaves the record it was to replace as it was.
    void aWriteCutShortKeepsTheRecordBefore()
    {
        MemorySecureStore below;
        RefusingStore refusing(below);
        SecureRecordStore store(refusing);
        syncAwait(store.write(key, textOf(u"1"_s, 7000)));
        // The head is kept under the record's own key, so the new pieces are written and only the
        // head fails. The old record can survive this only if the new pieces neither overwrite nor
        // remove the old ones before the new head is in place.
        refusing.refused = key;
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, syncAwait(store.write(key, textOf(u"2"_s, 7000))));
        QCOMPARE(syncAwait(store.read(key)), std::optional<QString>(textOf(u"1"_s, 7000)));
    }

    void aStoreThatCannotBeReadSaysSo_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("no store answers") << true;
        QTest::newRow("the store refuses") << false;
    }
    void aStoreThatCannotBeReadSaysSo()
    {
        QFETCH(bool, unavailable);
        MemorySecureStore below;
        // Exactly one of the two flags is set in each row, so the failures are told apart: no
        // store at all, or a store that answers with an error.
        below.unavailable = unavailable;
        below.failReads = !unavailable;
        SecureRecordStore store(below);
        const SecureStore::Reading reading = syncAwait(store.tryRead(key));
        QVERIFY(reading.unreadable);
        QCOMPARE(reading.unavailable, unavailable);
        // tryRead reports the failure in its result, while read throws it. It is caught here by
        // hand because the exception's own unavailable() has to be compared too.
        try {
            syncAwait(store.read(key));
            QFAIL("read");
        } catch (const SecureStoreError &failure) {
            QCOMPARE(failure.unavailable(), unavailable);
        }
    }
};

QTEST_MAIN(TstSecureRecordStore)
#include "tst_secure_record_store.moc"
