// The login's roads that depend on the terminal rather than on the server, through the whole program as an operator
// takes them: its messages in the language the screen shows, and a terminal without a key ring (the production
// secure store, with no session bus, or with one on which no secret service answers: VELTARO_TEST_SESSION_BUS set
// to "private" starts such a bus for the test).

#include "flow_steps.h"
#include "platform_devices.h"
#include "pos_text.h"
#include "private_session_bus.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Flows;

namespace {
// The message of the alert on screen, once one is.
QString alertText()
{
    auto *box = await<QMessageBox>(QStringLiteral("alert"));
    return box ? box->text() : QString();
}
} // namespace

class TstFlowsLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error()));
        QVERIFY(_folder.isValid());
        if (qEnvironmentVariable("VELTARO_TEST_SESSION_BUS") == u"private") {
            if (!PrivateSessionBus::available())
                QSKIP("dbus-daemon is not installed");
            const QString failure = _bus.start();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        } else {
            // A bus address that leads nowhere: the terminal has no session bus.
            qputenv("DBUS_SESSION_BUS_ADDRESS",
                    QByteArray("unix:path=") + _folder.filePath(QStringLiteral("no-bus")).toLocal8Bit());
        }
    }

    // With no configured language, the login's messages are in the language its form shows, which the screen
    // resolved from the device's locale (a regional locale that no language names exactly).
    void messagesInTheLanguageOfTheScreen_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("emptyLogin");
        QTest::addColumn<QString>("connectionError");
        QTest::newRow("en_AU") << "en_AU" << "Sign in" << "ID or PIN cannot be empty" << "Failed to connect to server";
        QTest::newRow("es_AR") << "es_AR" << "Entrar" << "El ID o el PIN no pueden estar vacíos"
                               << "Error al conectar con el servidor";
        QTest::newRow("de_LU") << "de_LU" << "Anmelden" << "ID oder PIN darf nicht leer sein"
                               << "Verbindung zum Server fehlgeschlagen";
        QTest::newRow("fr_LU") << "fr_LU" << "Se connecter" << "L'ID ou le PIN ne peut pas être vide"
                               << "Échec de la connexion au serveur";
    }
    void messagesInTheLanguageOfTheScreen()
    {
        QFETCH(QString, locale);
        QFETCH(QString, signIn);
        QFETCH(QString, emptyLogin);
        QFETCH(QString, connectionError);
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        program.configured = false;
        program.deviceLocale = LocaleTag::parse(locale);
        QVERIFY2(program.start(), qPrintable(onScreen()));
        auto *signInButton = await(QStringLiteral("login-sign-in"));
        QVERIFY(signInButton);
        QCOMPARE(signInButton->accessibleName(), signIn);

        // Nothing typed; then a login with no server configured.
        QVERIFY(press(QStringLiteral("login-sign-in")));
        QCOMPARE(alertText(), emptyLogin);
        QVERIFY(press(QStringLiteral("alert-ok")));
        QVERIFY(waitUntil([] { return !shown(QStringLiteral("alert")); }));
        program.logIn();
        QCOMPARE(alertText(), connectionError);
        picture(QStringLiteral("login-") + locale);
        QVERIFY(press(QStringLiteral("alert-ok")));
        QVERIFY(day.office.requests().isEmpty());
    }

    // A terminal whose key ring is missing: its configuration has no PIN and opens, a PIN cannot be set there (the
    // dialog says why), and the login goes on to the sale after saying once that it will not be remembered.
    void aTerminalWithoutAKeyRing()
    {
        FlowBackOffice day;
        DeferredSecureStore store(QStringLiteral("Veltaro flows test"));
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        program.secureStore = &store;
        QVERIFY2(program.start(), qPrintable(onScreen()));
        const PosText pt = PosText::fromCode(QStringLiteral("pt-PT"));

        QVERIFY(press(QStringLiteral("login-settings")));
        QVERIFY2(await(QStringLiteral("printer-ip")), qPrintable(onScreen()));
        QVERIFY(!shown(QStringLiteral("unlock-settings")));
        auto *protect = await<QCheckBox>(QStringLiteral("protect-settings"));
        QVERIFY(protect);
        protect->setFocus();
        QTest::keyClick(protect, Qt::Key_Space);
        type(QStringLiteral("pin-new-field"), QStringLiteral("2468"));
        type(QStringLiteral("pin-confirm-field"), QStringLiteral("2468"));
        QVERIFY(press(QStringLiteral("pin-confirm")));
        QVERIFY(waitUntil([] {
            auto *error = shown<QLabel>(QStringLiteral("pin-error"));
            return error && !error->text().isEmpty();
        }));
        QCOMPARE(shown<QLabel>(QStringLiteral("pin-error"))->text(), pt.config(QStringLiteral("pinStoreUnavailable")));
        picture(QStringLiteral("key-ring-pin"));
        QVERIFY(press(QStringLiteral("pin-cancel")));
        QVERIFY(waitUntil([] {
            auto *protect = shown<QCheckBox>(QStringLiteral("protect-settings"));
            return protect && protect->isEnabled() && !protect->isChecked();
        }));
        QVERIFY(press(QStringLiteral("save")));
        QVERIFY2(await(QStringLiteral("login-user")), qPrintable(onScreen()));

        program.logIn();
        QCOMPARE(alertText(), pt._value(QStringLiteral("loginNotRemembered")));
        picture(QStringLiteral("key-ring-login"));
        QVERIFY(press(QStringLiteral("alert-ok")));
        QVERIFY2(await(QStringLiteral("classic-pos-screen"), 20s), qPrintable(onScreen()));
        QVERIFY(!shown(QStringLiteral("alert")));
        QCOMPARE(day.office.requests().first().operation, QStringLiteral("Access"));
    }

private:
    QTemporaryDir _folder;
    PrivateSessionBus _bus;
};

QTEST_MAIN(TstFlowsLogin)
#include "tst_flows_login.moc"
