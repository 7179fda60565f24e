// The production secure store where its stores answer on the session bus, with a bus of the test's own: the store
// loads its module and asks it. No store answers on this bus, so the answer is that the store cannot be read, and
// nothing of the desktop the test runs on is touched. With no bus at all the same store answers so without loading
// its module (tst_startup_modules).
#include "loaded_objects.h"
#include "platform_devices.h"
#include "private_session_bus.h"
#include "sync_await.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstSecureStoreBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!PrivateSessionBus::available())
            QSKIP("dbus-daemon is not installed");
        const QString failure = _bus.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void withASessionBusTheStoreIsAskedThroughItsModule()
    {
        QVERIFY(!loaded(loadedObjects(), u"libveltaro_secure_store."_s));
        DeferredSecureStore store(u"Veltaro secure store test"_s);
        const SecureStore::Reading reading = syncAwait(store.tryRead(u"pos.auth.password.v1"_s));
        QVERIFY(reading.unreadable);
        QVERIFY(!reading.value);
        QVERIFY(loaded(loadedObjects(), u"libveltaro_secure_store."_s));
    }

    // No secret service runs on this bus, nor can it start one: the store is unavailable, which tells its callers
    // that nothing can have been stored in it (and nothing is there to delete).
    void withoutASecretServiceTheStoreIsUnavailable()
    {
        DeferredSecureStore store(u"Veltaro secure store test"_s);
        const SecureStore::Reading reading = syncAwait(store.tryRead(u"pos.config.pin.hash.v1"_s));
        QVERIFY(reading.unreadable);
        QVERIFY(reading.unavailable);
        try {
            syncAwait(store.write(u"pos.auth.password.x"_s, u"segredo"_s));
            QFAIL("the write went through");
        } catch (const SecureStoreError &failure) {
            QVERIFY(failure.unavailable());
        }
        try {
            syncAwait(store.read(u"pos.auth.password.x"_s));
            QFAIL("the read went through");
        } catch (const SecureStoreError &failure) {
            QVERIFY(failure.unavailable());
        }
        syncAwait(store.remove(u"pos.auth.password.x"_s));
    }

private:
    PrivateSessionBus _bus;
};

QTEST_MAIN(TstSecureStoreBus)
#include "tst_secure_store_bus.moc"
