/*
 * Drives the manual screen through its real widgets, found by object name, and compares what they
 * show with the texts of the screen's own locale. One test shows the screen alone; the other two
 * put it on a navigator above the login route and read the stack of route names after a click or a
 * key press.
 */
#include "config_screen.h"
#include "config_test_support.h"
#include "manual_screen.h"
#include "pos_locale_controller.h"
#include "pos_text.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

class TstManualScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before each test function, so a locale chosen in one test does not carry
    // over to the next.
    void init() { PosLocaleController::followDevice(); }

    void showsTheIntroductionAndSixSteps()
    {
        ConfigFixture world;
        ManualScreen manual;
        manual.resize(700, 1300);
        manual.show();
        const PosText text = PosText::of(&manual);
        QCOMPARE(manual.findChild<QLabel *>("manual-title")->text(), text.manualTitle());
        QCOMPARE(manual.findChild<QLabel *>("manual-intro")->text(), text.manualIntro());
        const QStringList titles{text.manualSetupTitle(), text.manualApiTitle(), text.manualPrinterTitle(),
                                 text.manualLoginTitle(), text.manualAiTitle(), text.manualTicketTitle()};
        // Object names count from 1 and the list from 0: i = 0 looks up manual-step-1-title and
        // expects the number label to read 1.
        for (int i = 0; i < titles.size(); ++i) {
            const QString step = QStringLiteral("manual-step-%1").arg(i + 1);
            QCOMPARE(manual.findChild<QLabel *>(step + "-number")->text(), QString::number(i + 1));
            QCOMPARE(manual.findChild<QLabel *>(step + "-title")->text(), titles[i]);
            QVERIFY(!manual.findChild<QLabel *>(step + "-body")->text().isEmpty());
            QVERIFY(titles[i] != u"manualSetupTitle"); // a real text, not the key
        }
        QCOMPARE(manual.findChild<QPushButton *>("manual-open-settings")->text(), text.openSettings());
        const QString folder = QDir::temp().filePath(QStringLiteral("veltaro-screens"));
        QDir().mkpath(folder);
        // The result of save() is not checked, so a folder that cannot be written does not fail
        // the test.
        manual.grab().save(folder + QStringLiteral("/manual.png"));
    }

    void settingsOpenOverTheManualAndBackReturns()
    {
        ConfigFixture world;
        world.setPin();
        auto &navigator = *world.context.navigator;
        navigator.resize(900, 700);
        navigator.show();
        navigator.pushNamed(QStringLiteral("/login"));
        navigator.push(new ManualScreen, QStringLiteral("/manual"));
        QTest::mouseClick(navigator.top()->findChild<QPushButton *>("manual-open-settings"), Qt::LeftButton);
        // The whole stack is compared, bottom first: the manual must stay under the settings,
        // since that is what the back button uncovers.
        QCOMPARE(navigator.routeNames(), (QStringList{"/login", "/manual", "/config"}));
        auto *config = qobject_cast<ConfigScreen *>(navigator.top());
        QVERIFY(config);
        QTRY_COMPARE(config->findChild<QStackedWidget *>("config-pages")->currentWidget()->objectName(),
                     QStringLiteral("config-locked"));
        // Comparing the whole list also catches a second request for the PIN.
        QTRY_COMPARE(world.pins.opened, QStringList{"verify"});
        QTest::mouseClick(config->findChild<QPushButton *>("locked-back"), Qt::LeftButton);
        QCOMPARE(navigator.routeNames(), (QStringList{"/login", "/manual"}));

        QTest::mouseClick(navigator.top()->findChild<QToolButton *>("manual-back"), Qt::LeftButton);
        QCOMPARE(navigator.routeNames(), QStringList{"/login"});
    }

    void escapeLeavesTheManual()
    {
        ConfigFixture world;
        auto &navigator = *world.context.navigator;
        navigator.resize(900, 700);
        navigator.show();
        // The key press below goes to the window and not to a widget, so the window must be active
        // first.
        QVERIFY(QTest::qWaitForWindowActive(&navigator));
        navigator.pushNamed(QStringLiteral("/login"));
        navigator.push(new ManualScreen, QStringLiteral("/manual"));
        auto *back = navigator.top()->findChild<QToolButton *>("manual-back");
        QVERIFY(back);
        QCOMPARE(back->toolTip(), QStringLiteral("Voltar"));
        QCOMPARE(back->accessibleName(), QStringLiteral("Voltar"));
        QTest::keyClick(navigator.windowHandle(), Qt::Key_Escape);
        QCOMPARE(navigator.routeNames(), QStringList{"/login"});
    }
};

QTEST_MAIN(TstManualScreen)
#include "tst_manual_screen.moc"
