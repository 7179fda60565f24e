// The program started as main composes it, up to its login form: the login form reads the stored login through the
// production secure store (which, with no session bus here, answers without loading its module: tst_secure_store_bus
// has a bus), and nothing of the heavier platform libraries (the network, speech, Bluetooth, mail, the
// camera, the web engine, speech recognition) may be loaded by then; each of those is a module that the program loads on first use.
// Nor may an image plugin that no picture of the start needs (JPEG, ICO).
//
// This binary links no implementation of those ports, so whatever of them is in the process was loaded by the
// program itself.
#include "asset_source.h"
#include "clock.h"
#include "device_locale.h"
#include "fakes.h"
#include "loaded_objects.h"
#include "main_window.h"
#include "platform_devices.h"
#include "pos_fiscal_data.h"
#include "program.h"
#include "settings_store.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// The program's secure store, with the keys asked for recorded.
class RecordingSecureStore final : public SecureStore
{
public:
    explicit RecordingSecureStore(SecureStore &store) : _store(store) {}
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        asked << key;
        co_return co_await _store.read(std::move(key));
    }
    QCoro::Task<Reading> tryRead(QString key) override
    {
        asked << key;
        co_return co_await _store.tryRead(std::move(key));
    }
    QCoro::Task<void> write(QString key, QString value) override { co_await _store.write(std::move(key), std::move(value)); }
    QCoro::Task<void> remove(QString key) override { co_await _store.remove(std::move(key)); }

    QStringList asked;

private:
    SecureStore &_store;
};
} // namespace

class TstStartupModules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The secure store's first use looks for the session bus: this one leads nowhere, so that the test
        // neither starts a bus nor touches the secrets of the desktop it runs on (the read fails, and the login
        // form appears empty, as it does on a machine without a session bus).
        QVERIFY(_folder.isValid());
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + _folder.filePath(QStringLiteral("no-bus")).toLocal8Bit());
    }

    void theLoginFormAsksTheSecureStoreAndLoadsNoDeviceModule()
    {
        Program::useProgramFonts();
        QSettingsStore settings(_folder.filePath(QStringLiteral("settings.ini")));
        DeferredSecureStore programStore(QStringLiteral("Veltaro start-up test"));
        RecordingSecureStore secureStore(programStore);
        SystemClock clock;
        SystemDeviceLocale deviceLocale;
        FakeUrlOpener urlOpener;
        ResourceAssetSource assets;
        DeferredSmtpClient smtp;
        FakeFileSharer fileSharer;
        Program program({.settings = &settings,
                         .secureStore = &secureStore,
                         .clock = &clock,
                         .deviceLocale = &deviceLocale,
                         .urlOpener = &urlOpener,
                         .assets = &assets,
                         .smtpClient = &smtp,
                         .fileSharer = &fileSharer});
        program.start();
        program.window().show();
        const auto formShown = [&] {
            auto *form = program.window().findChild<QWidget *>(QStringLiteral("login-form"));
            return form && form->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(formShown(), 20000);

        const QStringList objects = loadedObjects();
        // The form has asked the secure store for the stored login; with no bus to reach a store on, the store's
        // module (and the desktop libraries it brings) is not loaded to learn that nothing answers.
        QVERIFY(!secureStore.asked.isEmpty());
        QVERIFY2(!loaded(objects, QStringLiteral("libveltaro_secure_store.")), qPrintable(objects.join(u' ')));
        QStringList early;
        for (const QString &library : {u"libsecret-1."_s, u"libgio-2.0."_s, u"libveltaro_network."_s,
                                      u"libveltaro_devices."_s, u"libQt6TextToSpeech."_s, u"libQt6Bluetooth."_s,
                                      u"libcurl"_s, u"libveltaro_camera_scanner."_s, u"libQt6Multimedia"_s,
                                      u"libveltaro_speech_recognizer."_s, u"libpocketsphinx."_s,
                                      u"libveltaro_web_view."_s, u"libQt6WebEngine"_s,
                                      // The pictures of the splash and the login are PNGs, read as such.
                                      u"libqjpeg."_s, u"libjpeg."_s, u"libqico."_s})
            if (loaded(objects, library))
                early << library;
        QVERIFY2(early.isEmpty(), qPrintable(u"loaded at start-up: "_s + early.join(u", "_s)));
        // Nor are the tables of the readers that the login form does not use made yet.
        QVERIFY(!PosFiscalParser::aliasesMade());

        // The form is drawn in the program's font alone: no other font is opened to look for a sign it lacks.
        program.window().grab();
        QStringList otherFonts;
        for (const QString &file : mappedFiles())
            if ((file.endsWith(u".ttf"_s) || file.endsWith(u".otf"_s) || file.endsWith(u".ttc"_s))
                && !file.section(u'/', -1).startsWith(u"Roboto-"_s))
                otherFonts << file;
        QVERIFY2(otherFonts.isEmpty(), qPrintable(u"fonts opened for the login form: "_s + otherFonts.join(u", "_s)));

        // The fiscal picks make their names for the first document they read.
        QCOMPARE(PosFiscalParser::parse(u"<r><Numero_Documento>FT 1/2</Numero_Documento></r>"_s).numeroDocumento(),
                 std::optional<QString>(u"FT 1/2"_s));
        QVERIFY(PosFiscalParser::aliasesMade());
    }

private:
    QTemporaryDir _folder;
};

QTEST_MAIN(TstStartupModules)
#include "tst_startup_modules.moc"
