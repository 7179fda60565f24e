/*
 * Checks where the login pair of each server is kept: the password in the secure store and the
 * user name in the plain settings, both under keys ending in a hash of the server's address. Most
 * tests save a configuration, work through CredentialStore and then look into the two maps of the
 * TestContext. They also cover the move of an older pair stored without a scope, and the rule that
 * reads answer a failing store with empty text while writes throw. The active configuration is
 * looked up at each call, so saving another one switches the pair in use.
 */
#include "app_config.h"
#include "app_context.h"
#include "build_constants.h"
#include "credential_store.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"

#include <QCryptographicHash>
#include <QTest>

namespace {
// Works out the expected scope independently of the store: lower-case hex of the SHA-256 of the
// UTF-8 text.
QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Saves a configuration with one server and makes it the active one, replacing what an earlier
// call saved. The id is api_1 every time, so two servers can be told apart by their address but
// not by their id.
void configure(const QString &address, bool useHttps = true)
{
    AppConfig config = AppConfig::fromJson(nlohmann::ordered_json::object());
    const auto api = ApiConfiguration::fromUrl(address, QStringLiteral("Loja"), useHttps, QStringLiteral("api_1"));
    // Server and scheme flag are taken from the parsed entry, not from the arguments, so the
    // top-level values agree with the list.
    config = config.copyWith(api.id, {api}, api.server, api.useHttps);
    syncAwait(ConfigService().save(config));
}

// A secure store that cannot be read, which says so through `tryRead`; `read` and the writes are only recorded.
class UnreadableSecureStore final : public SecureStore
{
public:
    // Answers like a store that lacks the key. A caller using this instead of tryRead() could not
    // tell missing from unreadable, so the call is recorded for the test to find.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        reads << key;
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString) override
    {
        writes << key;
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        writes << key;
        co_return;
    }
    QCoro::Task<Reading> tryRead(QString key) override
    {
        tried << key;
        // No value, with the unreadable flag set: the one answer that tells the caller the entry
        // may still exist.
        co_return Reading{std::nullopt, true};
    }

    // Keys in the order they were asked for, one list per kind of call; writes also takes the
    // removals.
    QStringList reads;
    QStringList tried;
    QStringList writes;
};
} // namespace

class TstCredentialStore : public QObject
{
    Q_OBJECT
private slots:
    void legacyPairMovesIntoTheActiveScope_data()
    {
        QTest::addColumn<QString>("securePassword");   // "pos.auth.password.v1"
        QTest::addColumn<QString>("settingsPassword"); // "password"
        QTest::addColumn<QString>("settingsUser");     // "username"
        QTest::addColumn<QString>("expectedUser");
        QTest::addColumn<QString>("expectedPassword");
        QTest::newRow("secure password and user") << "s3cret" << "" << "ana" << "ana" << "s3cret";
        QTest::newRow("password in plain settings") << "" << "plain" << "rui" << "rui" << "plain";
        // When both old places hold a password, the secure one is moved and the plain one is
        // deleted all the same.
        QTest::newRow("secure one wins over plain one") << "s3cret" << "plain" << "ana" << "ana" << "s3cret";
        QTest::newRow("password without user") << "s3cret" << "" << "" << "" << "s3cret";
        // A user name alone is not carried over, whereas the row above shows that a password alone
        // is.
        QTest::newRow("user without password is dropped") << "" << "" << "ana" << "" << "";
    }
    void legacyPairMovesIntoTheActiveScope()
    {
        QFETCH(QString, securePassword);
        QFETCH(QString, settingsPassword);
        QFETCH(QString, settingsUser);
        QFETCH(QString, expectedUser);
        QFETCH(QString, expectedPassword);
        TestContext ctx;
        configure(QStringLiteral("pos.example.test"));
        // Empty columns leave the key unset, so each row begins with just the entries it names.
        if (!securePassword.isEmpty())
            ctx.secureStore.values[QStringLiteral("pos.auth.password.v1")] = securePassword;
        if (!settingsPassword.isEmpty())
            ctx.settings.values[QStringLiteral("password")] = settingsPassword;
        if (!settingsUser.isEmpty())
            ctx.settings.values[QStringLiteral("username")] = settingsUser;

        CredentialStore store;
        // The user name is asked for first, so this read alone has to bring the old pair into the
        // scope; the password read then finds it there.
        QCOMPARE(syncAwait(store.readUsername(&ctx.settings)), expectedUser);
        QCOMPARE(syncAwait(store.readPassword(&ctx.settings)), expectedPassword);

        // The old entries must be gone from both stores in every row, including the one where
        // nothing was carried over.
        QVERIFY(!ctx.secureStore.values.contains(QStringLiteral("pos.auth.password.v1")));
        QVERIFY(!ctx.settings.values.contains(QStringLiteral("password")));
        QVERIFY(!ctx.settings.values.contains(QStringLiteral("username")));
        // No password is left in the plain settings store under any key.
        for (auto it = ctx.settings.values.cbegin(); it != ctx.settings.values.cend(); ++it)
            QVERIFY2(expectedPassword.isEmpty() || !it.value().toString().contains(expectedPassword), qPrintable(it.key()));
    }

    void scopedPasswordIsNeverOverwrittenByALegacyOne()
    {
        TestContext ctx;
        configure(QStringLiteral("pos.example.test"));
        CredentialStore store;
        // The scoped pair is written first and the old entries are planted afterwards, so the next
        // read meets both at once.
        syncAwait(store.writeCredentials(QStringLiteral("ana"), QStringLiteral("new")));
        ctx.secureStore.values[QStringLiteral("pos.auth.password.v1")] = QStringLiteral("old");
        ctx.settings.values[QStringLiteral("username")] = QStringLiteral("legacy");
        QCOMPARE(syncAwait(store.readPassword(&ctx.settings)), QStringLiteral("new"));
        QCOMPARE(syncAwait(store.readUsername(&ctx.settings)), QStringLiteral("ana"));
        // The old password is removed although it was not used, so it cannot come back if the
        // scoped one is later deleted.
        QVERIFY(!ctx.secureStore.values.contains(QStringLiteral("pos.auth.password.v1")));
    }

    void writeKeepsThePasswordInTheSecureStoreOnly()
    {
        TestContext ctx;
        configure(QStringLiteral("pos.example.test"));
        CredentialStore store;
        syncAwait(store.writeCredentials(QStringLiteral("ana"), QStringLiteral("p&ss")));
        // The bare host is expanded to a full address with https and the service file before it is
        // hashed.
        const QString scope = sha256(QStringLiteral("https://pos.example.test/service.asmx"));
        QCOMPARE(ctx.secureStore.values.value(QStringLiteral("pos.auth.password.") + scope), QStringLiteral("p&ss"));
        QCOMPARE(ctx.settings.values.value(QStringLiteral("pos.auth.username.") + scope).toString(), QStringLiteral("ana"));
        // Walks all the settings, the saved configuration included, so a password copied under an
        // unexpected key is found too.
        for (auto it = ctx.settings.values.cbegin(); it != ctx.settings.values.cend(); ++it)
            QVERIFY2(!it.value().toString().contains(QStringLiteral("p&ss")), qPrintable(it.key()));
    }

    void equivalentAddressesShareOneScope_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("useHttps");
        QTest::newRow("http with trailing slash") << "http://h/" << false;
        QTest::newRow("https bare") << "https://h" << true;
        QTest::newRow("no scheme, service file") << "h/service.asmx" << true;
        QTest::newRow("no scheme, plain http flag") << "h" << false;
    }
    void equivalentAddressesShareOneScope()
    {
        QFETCH(QString, address);
        QFETCH(bool, useHttps);
        TestContext ctx;
        configure(address, useHttps);
        CredentialStore store;
        QCOMPARE(syncAwait(store._scope()), sha256(QStringLiteral("https://h/service.asmx")));
    }

    void endpointsKeepTheirOwnPairs()
    {
        TestContext ctx;
        CredentialStore store;
        configure(QStringLiteral("one.test"));
        syncAwait(store.writeCredentials(QStringLiteral("ana"), QStringLiteral("a1")));
        configure(QStringLiteral("two.test"));
        // The second server has no pair yet and must answer empty, not with the first server's
        // user.
        QCOMPARE(syncAwait(store.readUsername(&ctx.settings)), QString());
        syncAwait(store.writeCredentials(QStringLiteral("rui"), QStringLiteral("r2")));
        // Back on the first server, its pair is intact, so the write for the second went under
        // other keys.
        configure(QStringLiteral("one.test"));
        QCOMPARE(syncAwait(store.readUsername(&ctx.settings)), QStringLiteral("ana"));
        QCOMPARE(syncAwait(store.readPassword(&ctx.settings)), QStringLiteral("a1"));
    }

    void withoutConfigurationTheDefaultServerScopes()
    {
        TestContext ctx;
        CredentialStore store;
        const QString expected = sha256(QStringLiteral("https://") + QString::fromUtf8(BuildConstants::defaultServerHost)
                                        + QStringLiteral("/service.asmx"));
        // No configuration was saved here, so the scope comes from the host built into the
        // program.
        QCOMPARE(syncAwait(store._scope()), expected);
        // An address with a scheme that is not supported gives no endpoint, and the text "null" is
        // hashed in its place. The scope stays a valid key and matches no real address.
        QCOMPARE(CredentialStore::scopeForEndpoint(QStringLiteral("ftp://h")), sha256(QStringLiteral("null")));
    }

    void readsNeverFailWritesDo()
    {
        TestContext ctx;
        configure(QStringLiteral("pos.example.test"));
        CredentialStore store;
        syncAwait(store.writeCredentials(QStringLiteral("ana"), QStringLiteral("pw")));
        ctx.secureStore.failReads = true;
        QCOMPARE(syncAwait(store.readPassword(&ctx.settings)), QString());
        // The user name lies in the plain settings and could still be read, yet it is withheld
        // while the secure store fails, so the pair is not answered by halves.
        QCOMPARE(syncAwait(store.readUsername(&ctx.settings)), QString());
        ctx.secureStore.failReads = false;
        ctx.secureStore.failWrites = true;
        // A write reports its failure, because a caller told nothing would believe the login had
        // been kept.
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(store.writeCredentials(QStringLiteral("ana"), QStringLiteral("x"))));
    }

    void aFailedReadIsAnsweredAsUnreadable()
    {
        TestContext ctx;
        ctx.secureStore.values.insert(QStringLiteral("k"), QStringLiteral("v"));
        SecureStore &store = ctx.secureStore;
        SecureStore::Reading found = syncAwait(store.tryRead(QStringLiteral("k")));
        QCOMPARE(found.value, std::optional<QString>(QStringLiteral("v")));
        QVERIFY(!found.unreadable);
        found = syncAwait(store.tryRead(QStringLiteral("absent")));
        // A missing key and a failed read both come without a value; only the unreadable flag
        // separates them.
        QVERIFY(!found.value);
        QVERIFY(!found.unreadable);
        // The key "k" is still stored, so the change in the answer comes from the failing read
        // alone.
        ctx.secureStore.failReads = true;
        found = syncAwait(store.tryRead(QStringLiteral("k")));
        QVERIFY(!found.value);
        QVERIFY(found.unreadable);
    }

    void anUnreadableStoreIsAskedWithoutFailingAndLeftAsItWas()
    {
        TestContext ctx;
        configure(QStringLiteral("pos.example.test"));
        const QString scope = sha256(QStringLiteral("https://pos.example.test/service.asmx"));
        // A scoped user name and an old plain password are both in place: one could be answered
        // and the other moved, if the secure store could be read.
        ctx.settings.values.insert(QString::fromLatin1(CredentialStore::usernamePrefix) + scope, QStringLiteral("ana"));
        ctx.settings.values.insert(QString::fromLatin1(CredentialStore::legacyPassword), QStringLiteral("old"));
        UnreadableSecureStore unreadable;
        // The context holds a plain pointer to this local store and does not own it, so it has to
        // be pointed back before the store is destroyed.
        AppContext::instance().secureStore = &unreadable;
        CredentialStore store;
        const QString password = syncAwait(store.readPassword(&ctx.settings));
        const QString username = syncAwait(store.readUsername(&ctx.settings));
        // Restored before the first comparison, since a failing QCOMPARE returns at once and would
        // leave the context pointing at a destroyed object.
        AppContext::instance().secureStore = &ctx.secureStore;
        QCOMPARE(password, QString());
        QCOMPARE(username, QString());
        // Nothing went through read(), so the store was asked only by way of tryRead(), which
        // reports the failure without throwing.
        QCOMPARE(unreadable.reads, QStringList());
        // No write or removal was tried either: the move of the old password is put off while the
        // store cannot be read.
        QCOMPARE(unreadable.writes, QStringList());
        QVERIFY(!unreadable.tried.isEmpty());
        // The old password is still in the settings. Deleting it without having stored it
        // elsewhere would lose the login for good.
        QVERIFY(ctx.settings.values.contains(QString::fromLatin1(CredentialStore::legacyPassword)));
    }
};

QTEST_MAIN(TstCredentialStore)
#include "tst_credential_store.moc"
