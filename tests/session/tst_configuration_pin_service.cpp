/*
 * Fixes the rules of the configuration PIN: a salt and digest in the secure store, a count of
 * wrong tries and a lock time in the plain settings. Each test of the stored PIN builds a
 * TestContext, calls the service through syncAwait and then reads the context's maps directly, so
 * storage format and answers are checked together. The service is given no store or clock, so the
 * context has to exist before it is used. Time passes only where a test advances the clock, which
 * makes the lock times exact.
 */
#include "configuration_pin_service.h"
#include "secure_store.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"

#include <QRegularExpression>
#include <QTest>

using namespace std::chrono;

namespace QTest {
// Lets a failed QCOMPARE print the status by name. It must stand before the first comparison of
// statuses, and it returns a qstrdup() copy because Qt Test frees the text with delete[].
template<>
char *toString(const ConfigurationPinStatus &status)
{
    return qstrdup(qPrintable(toText(status)));
}
} // namespace QTest

namespace {
// The service's own key constants as QString, for lookups in the maps. Salt and digest live in the
// secure store; the failure count and the lock time live in the settings.
const QString saltKey = QString::fromLatin1(ConfigurationPinService::saltKey);
const QString hashKey = QString::fromLatin1(ConfigurationPinService::hashKey);
const QString failedKey = QString::fromLatin1(ConfigurationPinService::failedKey);
const QString lockKey = QString::fromLatin1(ConfigurationPinService::lockUntilKey);
} // namespace

class TstConfigurationPinService : public QObject
{
    Q_OBJECT
private slots:
    void storedDigestFromAnEarlierInstallVerifies()
    {
        TestContext ctx;
        // Digest of "abc:1234" as any earlier install wrote it.
        ctx.secureStore.values[saltKey] = QStringLiteral("abc");
        // A fixed digest ties the service to the form salt, colon, PIN. Changing that form or the
        // hash would make PINs already stored on terminals fail, and this test with them.
        ctx.secureStore.values[hashKey] = QStringLiteral("1755a2d5b309d75bede226f2b6cf858bb14287b917e76ad3b943de0dda4683fb");
        ConfigurationPinService service;
        QCOMPARE(syncAwait(service.verify(QStringLiteral("1234"))).status, ConfigurationPinStatus::valid);
        // One differing digit must be refused, so the match above is not a blanket yes.
        QCOMPARE(syncAwait(service.verify(QStringLiteral("1235"))).status, ConfigurationPinStatus::invalid);
    }

    void setPinWritesAFreshSaltEachTime()
    {
        TestContext ctx;
        ConfigurationPinService service;
        syncAwait(service.setPin(QStringLiteral("4821")));
        // Both values are copied now, because the second setPin() below overwrites them under the
        // same keys.
        const QString firstSalt = ctx.secureStore.values.value(saltKey);
        const QString firstHash = ctx.secureStore.values.value(hashKey);
        QCOMPARE(syncAwait(service.verify(QStringLiteral("4821"))).status, ConfigurationPinStatus::valid);

        syncAwait(service.setPin(QStringLiteral("4821")));
        const QString secondSalt = ctx.secureStore.values.value(saltKey);
        // Sixteen characters from an alphabet of 64 carry 6 bits each, so the salt has room for 96
        // bits.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{16}$")).match(firstSalt).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(firstHash).hasMatch());
        QVERIFY(secondSalt != firstSalt);
        // The PIN is the same both times, so the digest can differ only because the new salt goes
        // into it.
        QVERIFY(ctx.secureStore.values.value(hashKey) != firstHash);
        QCOMPARE(syncAwait(service.verify(QStringLiteral("4821"))).status, ConfigurationPinStatus::valid);
        // Salt is written before the digest, so a half-finished change never pairs a new digest with an old salt.
        QCOMPARE(ctx.secureStore.writeLog, (QStringList{saltKey, hashKey, saltKey, hashKey}));
    }

    void setPinRefusesMalformedPins_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("letter") << "12a4";
        QTest::newRow("three digits") << "123";
        QTest::newRow("five digits") << "12345";
        QTest::newRow("empty") << "";
        // These characters are digits to Unicode, and QChar::isDigit() would take them; a PIN is
        // limited to ASCII 0 to 9.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢٣٤");
    }
    void setPinRefusesMalformedPins()
    {
        QFETCH(QString, pin);
        TestContext ctx;
        ConfigurationPinService service;
        QVERIFY(!ConfigurationPinService::isValidPin(pin));
        try {
            syncAwait(service.setPin(pin));
            // Reached only if setPin() returned normally. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("a malformed PIN was accepted");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), QStringLiteral("O PIN deve ter exatamente 4 dígitos."));
        }
        // The PIN is checked before the first write, so a refused one leaves no salt behind.
        QVERIFY(ctx.secureStore.values.isEmpty());
    }

    void fourWrongThenRightResetsTheCount()
    {
        TestContext ctx;
        ConfigurationPinService service;
        syncAwait(service.setPin(QStringLiteral("1111")));
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(syncAwait(service.verify(QStringLiteral("2222"))).status, ConfigurationPinStatus::invalid);
            // The count is saved after each wrong try and runs 1, 2, 3, 4, one short of the lock.
            QCOMPARE(ctx.settings.values.value(failedKey).toLongLong(), qint64(i));
        }
        const auto result = syncAwait(service.verify(QStringLiteral("1111")));
        QCOMPARE(result.status, ConfigurationPinStatus::valid);
        QCOMPARE(result.remaining.count(), 0);
        // Success removes the key rather than storing zero, so the four tries that follow start
        // from nothing. Had the old count stayed at 4, the first of them would lock.
        QVERIFY(!ctx.settings.values.contains(failedKey));
        // A fresh run of four wrong PINs does not lock.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(syncAwait(service.verify(QStringLiteral("2222"))).status, ConfigurationPinStatus::invalid);
    }

    void fifthWrongLocksForThirtySecondsByTheClock()
    {
        TestContext ctx;
        ConfigurationPinService service;
        syncAwait(service.setPin(QStringLiteral("1111")));
        for (int i = 0; i < 4; ++i)
            syncAwait(service.verify(QStringLiteral("0000")));
        // The fifth wrong try is itself answered as locked, not as invalid, with the full 30000 ms
        // remaining.
        const auto locked = syncAwait(service.verify(QStringLiteral("0000")));
        QCOMPARE(locked.status, ConfigurationPinStatus::locked);
        QCOMPARE(locked.remaining.count(), 30000);
        // Starting the lock ends the run of failures. An absent key also converts to 0, so this
        // holds whether the count was zeroed or removed.
        QCOMPARE(ctx.settings.values.value(failedKey).toLongLong(), qint64(0));
        const qint64 nowMs = duration_cast<milliseconds>(ctx.clock.now).count();
        // The lock is stored as the moment it ends, not as a duration, so the time left can be
        // worked out from the clock at each check.
        QCOMPARE(ctx.settings.values.value(lockKey).toLongLong(), nowMs + 30000);

        // The right PIN within the lock is still refused, with the time left, and nothing is counted.
        ctx.clock.advance(seconds(12) + milliseconds(300));
        const auto stillLocked = syncAwait(service.verify(QStringLiteral("1111")));
        QCOMPARE(stillLocked.status, ConfigurationPinStatus::locked);
        // 30000 - 12300 = 17700 ms: a try during the lock neither extends it nor restarts it.
        QCOMPARE(stillLocked.remaining.count(), 17700);
        QCOMPARE(ctx.settings.values.value(failedKey).toLongLong(), qint64(0));

        // Once the lock has passed, the first check clears it and is judged normally.
        ctx.clock.advance(seconds(18));
        // 12.3 s and 18 s make 30.3 s since the lock began, just past its end.
        QCOMPARE(syncAwait(service.verify(QStringLiteral("0000"))).status, ConfigurationPinStatus::invalid);
        QVERIFY(!ctx.settings.values.contains(lockKey));
        // This is failure number one of a new run; the five before the lock no longer count.
        QCOMPARE(ctx.settings.values.value(failedKey).toLongLong(), qint64(1));
        QCOMPARE(syncAwait(service.verify(QStringLiteral("1111"))).status, ConfigurationPinStatus::valid);
    }

    void halfStoredPin_data()
    {
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << QString() << QString() << false;
        // Either half alone makes isEnabled() answer true, while verify() needs both and answers
        // notConfigured. Callers therefore cannot take an enabled PIN to be one that can be
        // checked.
        QTest::newRow("digest without salt") << QString() << QStringLiteral("ab") << true;
        QTest::newRow("salt without digest") << QStringLiteral("cd") << QString() << true;
    }
    void halfStoredPin()
    {
        QFETCH(QString, salt);
        QFETCH(QString, hash);
        QFETCH(bool, enabled);
        TestContext ctx;
        // An empty column leaves the key out altogether, so the rows test a missing entry and not
        // an empty one.
        if (!salt.isEmpty())
            ctx.secureStore.values[saltKey] = salt;
        if (!hash.isEmpty())
            ctx.secureStore.values[hashKey] = hash;
        ConfigurationPinService service;
        QCOMPARE(syncAwait(service.isEnabled()), enabled);
        QCOMPARE(syncAwait(service.verify(QStringLiteral("1234"))).status, ConfigurationPinStatus::notConfigured);
        // With nothing to compare against, the try is not a wrong PIN and must not move the
        // terminal towards a lock.
        QVERIFY(!ctx.settings.values.contains(failedKey));
    }

    void disableRemovesThePinAndTheLock()
    {
        TestContext ctx;
        ConfigurationPinService service;
        syncAwait(service.setPin(QStringLiteral("1111")));
        // Five wrong tries start a lock, so disable() has an entry in the settings to remove
        // besides the PIN itself.
        for (int i = 0; i < 5; ++i)
            syncAwait(service.verify(QStringLiteral("0000")));
        syncAwait(service.disable());
        QVERIFY(ctx.secureStore.values.isEmpty());
        // The whole map is empty, so neither the count nor the lock survives to greet the next PIN
        // that is set.
        QVERIFY(ctx.settings.values.isEmpty());
        QVERIFY(!syncAwait(service.isEnabled()));
    }

    void storeFailuresReachTheCaller()
    {
        TestContext ctx;
        ConfigurationPinService service;
        // Stored while the store still works, so the failures below come from the flags and not
        // from a missing PIN.
        syncAwait(service.setPin(QStringLiteral("1111")));
        ctx.secureStore.failReads = true;
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, syncAwait(service.isEnabled()));
        // A failed read must throw rather than be answered as invalid or notConfigured, which
        // would pass a store failure off as a judgement on the PIN. The macro also accepts a type
        // derived from the one named.
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(service.verify(QStringLiteral("1111"))));
        // Reads work again, so the next failure can come only from the write.
        ctx.secureStore.failReads = false;
        ctx.secureStore.failWrites = true;
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(service.setPin(QStringLiteral("2222"))));
    }

    // Where no secure store answers at all, no PIN can have been stored: the configuration has none. Setting one
    // fails as the store does.
    void withoutAnyStoreThereIsNoPin()
    {
        TestContext ctx;
        ctx.secureStore.unavailable = true;
        ConfigurationPinService service;
        // A store that is absent means no PIN, whereas one that is present but fails to read
        // throws, as the test above shows.
        QVERIFY(!syncAwait(service.isEnabled()));
        try {
            syncAwait(service.setPin(QStringLiteral("2222")));
            QFAIL("a PIN was set");
        } catch (const SecureStoreError &failure) {
            // The flag lets a caller tell a missing store from one that refused the operation.
            QVERIFY(failure.unavailable());
        }
        // Has no assertion of its own: disabling without a store has to finish quietly, since an
        // exception escaping here would fail the test.
        syncAwait(service.disable());
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << "abcd" << "abcd" << true;
        QTest::newRow("last differs") << "abcd" << "abce" << false;
        QTest::newRow("first differs") << "xbcd" << "abcd" << false;
        // Differing lengths must compare as unequal even though the shared characters all match.
        // These rows check the answer only, not the time it takes.
        QTest::newRow("prefix") << "abc" << "abcd" << false;
        QTest::newRow("both empty") << "" << "" << true;
    }
    void constantTimeEquals()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(ConfigurationPinService::_constantTimeEquals(a, b), equal);
    }

    void statusTextForm()
    {
        // The text carries the type name before the value, and toString() above prints this same
        // form in failure messages.
        QCOMPARE(toText(ConfigurationPinStatus::notConfigured), QStringLiteral("ConfigurationPinStatus.notConfigured"));
        QCOMPARE(toText(ConfigurationPinStatus::locked), QStringLiteral("ConfigurationPinStatus.locked"));
    }
};

QTEST_MAIN(TstConfigurationPinService)
#include "tst_configuration_pin_service.moc"
