/*
 * Drives the configuration page through its widgets. Each test sets up a ConfigFixture, opens the
 * page with _open, looks controls up by object name, and compares what they show with the state's
 * form or with what was stored. The fixture is declared before the page in each test, so the page
 * is destroyed first, while the fakes still exist. Expected captions mostly come from the page's
 * own translation table, so they follow the language in use. Three tests also write PNG pictures
 * to the temporary folder.
 */
#include "config_screen.h"
#include "config_screen_state.h"
#include "config_test_support.h"
#include "pos_locale_controller.h"
#include "pos_scale_service.h"
#include "widget_actions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {
// Entries are read by index, so comparing the result checks their order as well as their texts.
QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}
} // namespace

// QTest runs only the private slots as tests. The helpers stand above that section so that they
// are not taken for tests.
class TstConfigScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConfigScreen> _open(ConfigFixture &world)
    {
        auto screen = std::make_unique<ConfigScreen>();
        screen->resize(900, 1400);
        screen->show();
        // The voices load under a flag of their own, so both flags must drop. A timeout only
        // warns: the test then goes on, and its own comparisons decide. The list of paired
        // printers is not waited for.
        if (!QTest::qWaitFor([&] { return !screen->state()->loading() && !screen->state()->voicesLoading(); }, 2000))
            qWarning("the configuration screen did not finish loading");
        return screen;
    }
    template<typename T>
    static T *child(QWidget *screen, const char *name)
    {
        // findChild returns null for a wrong name or type. Callers use the pointer unchecked, so
        // the warning is what names the culprit before a crash.
        auto *found = screen->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }
    static QString page(ConfigScreen *screen)
    {
        // child() also finds widgets on a page that is not on top, so lock tests ask the stack
        // which page is current.
        return child<QStackedWidget>(screen, "config-pages")->currentWidget()->objectName();
    }
    static void grab(QWidget *widget, const QString &name)
    {
        // A picture of the same name is overwritten, and a failed write does not fail the test
        // because the result of save() is not looked at.
        const QString folder = QDir::temp().filePath(QStringLiteral("veltaro-screens"));
        QDir().mkpath(folder);
        widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

private slots:
    // The language controller is used through static calls, so a language set by one test would
    // reach the next. QTest calls init() before each test function and each data row.
    void init() { PosLocaleController::followDevice(); }

    void descriptionTakesFifteenCharacters()
    {
        ConfigFixture world;
        auto screen = _open(world);
        auto *description = child<QLineEdit>(screen.get(), "api-description");
        // The field starts with the first-run description "POS". Left in place, it would take
        // three of the fifteen characters.
        description->clear();
        // Sixteen letters are typed; the last one, P, must be refused.
        QTest::keyClicks(description, QStringLiteral("ABCDEFGHIJKLMNOP"));
        QCOMPARE(description->text(), QStringLiteral("ABCDEFGHIJKLMNO"));
        QCOMPARE(screen->state()->form().description, QStringLiteral("ABCDEFGHIJKLMNO"));
        QCOMPARE(child<QLabel>(screen.get(), "api-description-counter")->text(), QStringLiteral("15/15 caracteres"));
    }

    void endpointControls()
    {
        ConfigFixture world;
        auto screen = _open(world);
        auto *remove = child<QToolButton>(screen.get(), "api-delete");
        auto *active = child<QComboBox>(screen.get(), "api-active");
        // With a single endpoint there is nothing to delete or choose, so a plain label stands in
        // for the drop-down. isHidden() asks about the widget itself, whatever its parents'
        // visibility.
        QVERIFY(!remove->isEnabled());
        QVERIFY(active->isHidden());
        QVERIFY(!child<QLabel>(screen.get(), "api-single")->isHidden());

        // The added endpoint becomes the active one, so the typing below edits "API 2" and not
        // "POS".
        QTest::mouseClick(child<QPushButton>(screen.get(), "api-add"), Qt::LeftButton);
        QVERIFY(remove->isEnabled());
        QVERIFY(!active->isHidden());
        const QString host = screen->state()->form().server;
        QCOMPARE(items(active), (QStringList{"POS · " + host, "API 2 · " + host}));
        // Keys are typed after the host already in the field, which makes the server host/caixa.
        QTest::keyClicks(child<QLineEdit>(screen.get(), "api-server"), QStringLiteral("/caixa"));
        QCOMPARE(child<QLabel>(screen.get(), "api-preview")->text(),
                 QStringLiteral("Vai usar: https://%1/caixa/service.asmx").arg(host));
        // The drop-down entry follows the typing before anything is saved.
        QCOMPARE(items(active).last(), "API 2 · " + host + "/caixa");
    }

    void dropDownsInOrder()
    {
        ConfigFixture world;
        auto screen = _open(world);
        const PosText text = screen->state()->_strings();
        QStringList terminals;
        // The order of these keys is the expected order of the drop-down.
        for (const char *key : {"terminal0", "terminal1", "terminal2", "terminal3", "terminal4", "stock", "salesperson"})
            terminals << text.config(QString::fromLatin1(key));
        QCOMPARE(items(child<QComboBox>(screen.get(), "terminal")), terminals);
        QCOMPARE(child<QComboBox>(screen.get(), "terminal")->currentIndex(), 1); // restaurante

        QStringList protocols;
        for (const auto &row : PosScaleService::protocols())
            protocols << text.config(row.translationKey);
        // The expected list is built from the same table as the drop-down, so a lost row would go
        // unnoticed without this fixed count.
        QCOMPARE(protocols.size(), 11);
        QCOMPARE(items(child<QComboBox>(screen.get(), "scale-protocol")), protocols);
        QCOMPARE(protocols.first(), text.config(QStringLiteral("scaleProtocolGenericAsciiStable")));
    }

    void printerPickerAndAddress()
    {
        ConfigFixture world;
        world.printers.paired = {{"Counter", "AA:BB:CC:00:00:01"}, {"Kitchen", "AA:BB:CC:00:00:02"}};
        auto screen = _open(world);
        auto *paired = child<QComboBox>(screen.get(), "printer-paired");
        // The paired list may arrive after _open returns, hence the retry.
        QTRY_COMPARE(items(paired), (QStringList{"Counter (AA:BB:CC:00:00:01)", "Kitchen (AA:BB:CC:00:00:02)"}));
        // No printer is stored, and none is picked on the user's behalf.
        QCOMPARE(paired->currentIndex(), -1);
        paired->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by
        // the user, so the test emits it.
        emit paired->activated(1);
        grab(screen.get(), QStringLiteral("config-bluetooth"));

        QTest::mouseClick(child<QPushButton>(screen.get(), "printer-type-ip"), Qt::LeftButton);
        QVERIFY(child<QWidget>(screen.get(), "printer-bluetooth")->isHidden());
        // The blanks around the address must be gone after saving, while the port stays.
        QTest::keyClicks(child<QLineEdit>(screen.get(), "printer-ip"), QStringLiteral("  192.168.1.50:9100 "));
        // The baud field refuses letters, so the default stays as it was.
        QTest::keyClicks(child<QLineEdit>(screen.get(), "scale-baud"), QStringLiteral("x"));
        QCOMPARE(child<QLineEdit>(screen.get(), "scale-baud")->text(), QStringLiteral("9600"));
        QTest::mouseClick(child<QPushButton>(screen.get(), "save"), Qt::LeftButton);
        const auto saved = world.stored();
        QVERIFY(saved);
        QCOMPARE(saved->printerType, PrinterType::ip);
        QCOMPARE(saved->printerIp, std::optional<QString>("192.168.1.50:9100"));
        // Switching to an IP printer hides the Bluetooth choice but does not discard it: the
        // second entry, Kitchen, is still saved.
        QCOMPARE(saved->bluetoothPrinterMac, std::optional<QString>("AA:BB:CC:00:00:02"));
        QCOMPARE(saved->bluetoothPrinterName, std::optional<QString>("Kitchen"));
    }

    void voiceControls()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}, {"Rita", "pt-BR"}};
        // The sample has to last a little, or the disabled button could not be seen between the
        // click and the end.
        world.speech.speakDuration = 40ms;
        auto screen = _open(world);
        const PosText text = screen->state()->_strings();
        auto *voice = child<QComboBox>(screen.get(), "reading-voice");
        auto *sample = child<QPushButton>(screen.get(), "voice-sample");
        // The automatic entry comes first. Rita is left out because Joana matches the region
        // exactly.
        QCOMPARE(items(voice), (QStringList{text.config(QStringLiteral("automaticDevice")), "Joana · pt-PT"}));

        QTest::mouseClick(sample, Qt::LeftButton);
        QVERIFY(!sample->isEnabled());
        QCOMPARE(sample->text(), text.config(QStringLiteral("playing")));
        QTRY_VERIFY(sample->isEnabled());
        QVERIFY(world.speech.calls.contains(QStringLiteral("spoken:Olá. Esta é a voz escolhida para o assistente.")));

        world.speech.failSpeak = true;
        QTest::mouseClick(sample, Qt::LeftButton);
        // The button must come back after a failure too, or the sample could not be tried again.
        QTRY_VERIFY(sample->isEnabled());
        QCOMPARE(world.context.presenter.snacks(), QStringList{text.config(QStringLiteral("voiceError"))});

        // Text-only answers fix the resource to kav and the input to the button, and leave nothing
        // to read aloud, so the voice controls go grey.
        QTest::mouseClick(child<QPushButton>(screen.get(), "response-mode-textOnly"), Qt::LeftButton);
        QVERIFY(child<QPushButton>(screen.get(), "ai-resource-kav")->isChecked());
        QVERIFY(!child<QPushButton>(screen.get(), "ai-resource-openai")->isEnabled());
        QVERIFY(child<QPushButton>(screen.get(), "input-mode-button")->isChecked());
        QVERIFY(!child<QPushButton>(screen.get(), "input-mode-conversation")->isEnabled());
        QVERIFY(!voice->isEnabled());
        QVERIFY(!sample->isEnabled());
    }

    void screenshotsOfTheForm()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}};
        auto screen = _open(world);
        // A second endpoint makes the drop-down and the delete button appear in the picture.
        screen->state()->_addApi();
        grab(screen.get(), QStringLiteral("config-form"));
        QCOMPARE(unnamedInputs(screen.get()).join(u','), QString()); // each input named by its caption
        auto *scroll = child<QScrollArea>(screen.get(), "config-form");
        for (const char *section : {"api-section", "printer", "scale", "voice-ai", "terminal-section", "security", "updates"}) {
            // The cards share one object name and differ only in their sectionName property. A
            // name without a card gives no picture and no failure.
            for (auto *card : screen->findChildren<QFrame *>(QStringLiteral("section")))
                if (card->property("sectionName").toString() == QLatin1String(section))
                    grab(card, QStringLiteral("config-section-") + QLatin1String(section));
        }
        QVERIFY(scroll);
    }

    void pinLock()
    {
        ConfigFixture world;
        world.setPin();
        // The first answer is for the dialog that opens by itself, the second for the unlock
        // button.
        world.pins.verifyAnswers = {false, true};
        auto screen = _open(world);
        QCOMPARE(page(screen.get()), QStringLiteral("config-locked"));
        QTRY_COMPARE(world.pins.opened, QStringList{"verify"});
        grab(screen.get(), QStringLiteral("config-locked"));
        QCOMPARE(page(screen.get()), QStringLiteral("config-locked"));
        QTest::mouseClick(child<QPushButton>(screen.get(), "unlock-settings"), Qt::LeftButton);
        QTRY_COMPARE(page(screen.get()), QStringLiteral("config-form"));

        auto *description = child<QLineEdit>(screen.get(), "api-description");
        description->clear();
        QTest::keyClicks(description, QStringLiteral("Unsaved"));
        // Losing focus does not lock; minimising does.
        QGuiApplication::instance()->sendEvent(screen.get(), new QEvent(QEvent::WindowDeactivate));
        QCOMPARE(page(screen.get()), QStringLiteral("config-form"));
        screen->showMinimized();
        QCOMPARE(page(screen.get()), QStringLiteral("config-locked"));
        QCOMPARE(world.pins.opened.size(), 2); // the dialog waits for the button
        screen->showNormal();
        // Both earlier answers are used up, and an empty script answers false, so a new one is
        // needed to unlock again.
        world.pins.verifyAnswers = {true};
        QTest::mouseClick(child<QPushButton>(screen.get(), "unlock-settings"), Qt::LeftButton);
        QTRY_COMPARE(page(screen.get()), QStringLiteral("config-form"));
        // The pointer dates from before the lock: the form is kept behind the locked page with its
        // text, not built anew.
        QCOMPARE(description->text(), QStringLiteral("Unsaved"));
        QVERIFY(!child<QPushButton>(screen.get(), "change-pin")->isHidden());
    }

    void minimisingWithoutAPinChangesNothing()
    {
        ConfigFixture world;
        auto screen = _open(world);
        screen->showMinimized();
        QCOMPARE(page(screen.get()), QStringLiteral("config-form"));
        QVERIFY(world.pins.opened.isEmpty());
    }
};

// The macro supplies main(), so this suite is a program of its own. The .moc include below is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstConfigScreen)
#include "tst_config_screen.moc"
