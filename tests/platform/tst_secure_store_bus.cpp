// The production secure store where its stores answer on the session bus, with a bus of the test's own: the store
// loads its module and asks it. No store answers on this bus, so the answer is that the store cannot be read, and
// nothing of the desktop the test runs on is touched. With no bus at all the same store answers so without loading
// its module (tst_startup_modules).
#include "loaded_objects.h"
#include "platform_devices.h"
#include "sync_await.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstSecureStoreBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(_folder.isValid());
        // A session bus that starts no services: nothing on it can answer for a secret.
        QFile config(_folder.filePath(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=");
        config.write(_folder.path().toLocal8Bit());
        config.write("</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        _bus.start(daemon, {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY(_bus.waitForStarted());
        QVERIFY(_bus.waitForReadyRead(10000));
        const QByteArray address = _bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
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

    void cleanupTestCase()
    {
        if (_bus.state() != QProcess::NotRunning) {
            _bus.terminate();
            _bus.waitForFinished();
        }
    }

private:
    QTemporaryDir _folder;
    QProcess _bus;
};

QTEST_MAIN(TstSecureStoreBus)
#include "tst_secure_store_bus.moc"
