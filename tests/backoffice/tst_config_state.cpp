/*
 * Tests the state behind the configuration screen without building its page: loading, editing,
 * endpoint handling, saving, voices, leaving and the PIN lock. A test fills the fakes of a
 * ConfigFixture, calls opened() to start a state and wait for it, calls the state's methods, then
 * compares the form, the stored settings, the messages shown and the routes. Fakes that affect
 * loading must be set before opened(); faults meant for a later step are switched on after it.
 * Coroutines are run to their end with syncAwait, or held as a task where the moment in between
 * matters.
 */
#include "build_constants.h"
#include "config_screen_state.h"
#include "config_test_support.h"
#include "navigator.h"
#include "pos_locale_controller.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// Taken from the same constant as the default endpoint, so the tests do not depend on its value.
QString host()
{
    return QString::fromLatin1(BuildConstants::defaultServerHost);
}

// Builds one entry of "apiConfigurations" as it stands in the stored JSON.
nlohmann::ordered_json endpoint(const char *id, const char *description, const char *server, bool https = true)
{
    return {{"id", id}, {"description", description}, {"server", server}, {"useHttps", https}};
}

// A state that has loaded (and, when asked, has no PIN dialog pending).
std::unique_ptr<_ConfigScreenState> opened()
{
    auto state = std::make_unique<_ConfigScreenState>();
    state->start();
    // Only the form and the voices are waited for. The paired printers and the first PIN dialog
    // may still be under way, so tests that need them poll with QTRY.
    if (!QTest::qWaitFor([&] { return !state->loading() && !state->voicesLoading(); }, 2000))
        qWarning("the configuration screen did not finish loading");
    return state;
}

// Expected messages are looked up through the state itself, so they are in the language it uses at
// that moment.
QString cfg(const _ConfigScreenState &state, const char *key)
{
    return state._strings().config(QString::fromLatin1(key));
}
} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot of the
// same name. Every row gets a new fixture and a new state.
class TstConfigState : public QObject
{
    Q_OBJECT
private slots:
    // The configured language lives outside the fixture and several tests change it, so it is
    // reset before each test and row.
    void init() { PosLocaleController::followDevice(); }

    void firstRun_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<TestCountry>("testCountry");
        // Only BR gives the Brazilian variant; any other country, such as FR, falls back to
        // Portugal.
        QTest::newRow("device in Brazil") << "BR" << TestCountry::brazil;
        QTest::newRow("device in Portugal") << "PT" << TestCountry::portugal;
        QTest::newRow("device elsewhere") << "FR" << TestCountry::portugal;
    }
    void firstRun()
    {
        QFETCH(QString, country);
        ConfigFixture world;
        // Must be set before opened(), because the default is chosen while the state loads.
        world.context.deviceLocale.currentTag.countryCode = country;
        auto state = opened();
        QTEST(state->form().testCountry, "testCountry");
        QCOMPARE(state->form().apiConfigurations, (QList<ApiConfiguration>{{"api_1", "POS", host(), true}}));
        QCOMPARE(state->form().activeApiId, std::optional<QString>("api_1"));
        QCOMPARE(state->form().description, QStringLiteral("POS"));
        QCOMPARE(state->form().server, host());
        QCOMPARE(state->form().scaleBaudRate, QStringLiteral("9600"));
        QVERIFY(!state->isProtected());
        // Filling the form with defaults must not write them: a configuration exists only once the
        // user has saved.
        QVERIFY(world.nothingStored());
    }

    void loadsStoredConfiguration()
    {
        ConfigFixture world;
        // The second endpoint is active, so the form has to show "Sede" and not the first entry.
        // The short language "pt" must come out as pt-PT, and the numeric baud rate as text.
        world.store({{"apiConfigurations",
                      {endpoint("api_1", "Loja", "loja.example"), endpoint("api_2", "Sede", "sede.example/pos", false)}},
                     {"activeApiId", "api_2"},
                     {"speechLocale", "pt"},
                     {"scaleBaudRate", 19200},
                     {"terminal", "balcao"},
                     {"printerType", "ip"},
                     {"bluetoothPrinterName", "Old name"}});
        auto state = opened();
        const auto &form = state->form();
        QCOMPARE(form.activeApiId, std::optional<QString>("api_2"));
        QCOMPARE(form.description, QStringLiteral("Sede"));
        QCOMPARE(form.server, QStringLiteral("sede.example/pos"));
        QCOMPARE(form.languageCode, QStringLiteral("pt-PT"));
        QCOMPARE(form.scaleBaudRate, QStringLiteral("19200"));
        QCOMPARE(form.terminal, PosTerminal::balcao);
        // No address was stored, which the form shows as an empty field.
        QCOMPARE(form.printerIp, QString());
        QCOMPARE(world.printers.reads, 0); // IP printer: the paired list is not read
    }

    void saveValidatesTheActiveEndpoint_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("description");
        // An empty storedServer marks a row whose save must be refused; the two error columns hold
        // translation keys, empty where no error is expected.
        QTest::addColumn<QString>("storedServer");
        QTest::addColumn<QString>("serverError");
        QTest::addColumn<QString>("descriptionError");
        QTest::newRow("scheme and service file in capitals")
            << "HTTPS://host/path/service.asmx" << "Loja" << "host/path" << "" << "";
        QTest::newRow("trailing slashes") << "host/path//" << "Loja" << "host/path" << "" << "";
        QTest::newRow("another scheme") << "ftp://host" << "Loja" << "" << "serverOnly" << "";
        // Once the blanks and the scheme are taken off nothing is left, so this counts as a
        // missing server and not as a wrong one.
        QTest::newRow("no server") << "  https:// " << "Loja" << "" << "serverRequired" << "";
        QTest::newRow("blank description") << "host" << "   " << "" << "" << "descriptionRequired";
    }
    void saveValidatesTheActiveEndpoint()
    {
        QFETCH(QString, server);
        QFETCH(QString, description);
        QFETCH(QString, storedServer);
        QFETCH(QString, serverError);
        QFETCH(QString, descriptionError);
        ConfigFixture world;
        auto state = opened();
        // The setters take the entry as typed; cleaning and checking it are left to the save.
        state->setServer(server);
        state->setDescription(description);
        syncAwait(state->_save());
        if (storedServer.isEmpty()) {
            QVERIFY(world.nothingStored());
            // An empty expected key compares with an empty text, so each row also proves that the
            // other field shows no error.
            QCOMPARE(state->serverError().value_or(QString()), serverError.isEmpty() ? QString() : cfg(*state, qPrintable(serverError)));
            QCOMPARE(state->descriptionError().value_or(QString()),
                     descriptionError.isEmpty() ? QString() : cfg(*state, qPrintable(descriptionError)));
            QCOMPARE(state->form().server, server); // the form keeps the entry
            // A refused save must not leave the screen, so no login page has been made.
            QCOMPARE(world.loginPages, 0);
        } else {
            QCOMPARE(world.stored()->activeApi().server, storedServer);
        }
    }

    void addSkipsTakenIds()
    {
        ConfigFixture world;
        // Two endpoints with a gap: counting on from the size would give api_3, which is taken.
        // The new id is api_4, and the free api_2 is not used either. The description takes the
        // same number.
        world.store({{"apiConfigurations", {endpoint("api_1", "A", "a.example"), endpoint("api_3", "C", "c.example")}}});
        auto state = opened();
        state->_addApi();
        const auto list = state->_updatedApiConfigurations();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.last(), (ApiConfiguration{"api_4", "API 4", host(), true}));
        QCOMPARE(state->form().activeApiId, std::optional<QString>("api_4"));
        QCOMPARE(state->form().description, QStringLiteral("API 4"));
    }

    void deleteNeedsTwoEndpoints()
    {
        ConfigFixture world;
        auto state = opened();
        // The last endpoint cannot be deleted; the call changes nothing.
        state->_deleteApi(QStringLiteral("api_1"));
        QCOMPARE(state->form().apiConfigurations.size(), 1);

        state->_addApi();
        // The added endpoint is the active one. Deleting it must make the remaining one active and
        // put its fields back in the form.
        state->_deleteApi(QStringLiteral("api_2"));
        QCOMPARE(state->form().apiConfigurations.size(), 1);
        QCOMPARE(state->form().activeApiId, std::optional<QString>("api_1"));
        QCOMPARE(state->form().description, QStringLiteral("POS"));
    }

    void editsSurviveSwitchingAndAreSaved()
    {
        ConfigFixture world;
        // All three start without HTTPS, so the save shows which entries the editing touched.
        world.store({{"apiConfigurations",
                      {endpoint("api_1", "A", "a.example", false), endpoint("api_2", "B", "b.example", false),
                       endpoint("api_3", "C", "c.example", false)}},
                     {"activeApiId", "api_1"}});
        auto state = opened();
        state->setDescription(QStringLiteral("Balcão"));
        state->setServer(QStringLiteral("https://a2.example/"));
        // The form holds the fields of one endpoint at a time, so switching has to put the edits
        // back into the list before loading the next.
        state->_selectApi(QStringLiteral("api_2"));
        QCOMPARE(state->form().description, QStringLiteral("B"));
        state->setDescription(QStringLiteral("Bar"));
        state->_selectApi(QStringLiteral("api_1"));
        QCOMPARE(state->form().description, QStringLiteral("Balcão"));
        // The scheme and the trailing slash are already gone after switching away and back, before
        // any save.
        QCOMPARE(state->form().server, QStringLiteral("a2.example"));

        syncAwait(state->_save());
        const auto saved = world.stored()->apiConfigurations;
        // Both endpoints that were active during the editing come out with HTTPS on, api_2 even
        // though only its description was changed. api_3 was never selected and keeps its stored
        // value.
        QCOMPARE(saved, (QList<ApiConfiguration>{{"api_1", "Balcão", "a2.example", true},
                                                 {"api_2", "Bar", "b.example", true},
                                                 {"api_3", "C", "c.example", false}}));
    }

    void saveStoresTheWholeConfigurationAndShowsAFreshLogin()
    {
        ConfigFixture world;
        auto &navigator = *world.context.navigator;
        // This makes login-1, and the page above it stands for screens opened later. The save has
        // to clear both and show a new login page.
        navigator.pushNamed(QStringLiteral("/login"));
        navigator.push(new QLabel(QStringLiteral("manual")), QStringLiteral("/manual"));
        auto state = opened();
        state->setTerminal(PosTerminal::vendedor);
        state->setPrinterType(PrinterType::ip);
        state->setPrinterIp(QStringLiteral("  10.0.0.7:9100  "));
        state->setScaleComPort(QStringLiteral(" COM3 "));
        // An emptied baud field is no error: it is saved as the default 9600.
        state->setScaleBaudRate(QString());
        state->setFullScreen(false);
        syncAwait(state->_save());

        // The raw text is parsed here as well, so that what was written is compared with what
        // loading makes of it.
        const auto json = nlohmann::ordered_json::parse(
            world.context.settings.values.value(QString::fromLatin1(ConfigService::settingsKey)).toString().toStdString());
        const auto saved = world.stored();
        QVERIFY(saved);
        QCOMPARE(AppConfig::fromJson(json), *saved);
        QCOMPARE(saved->terminal, PosTerminal::vendedor);
        QVERIFY(!saved->fullScreen);
        QCOMPARE(saved->printerIp, std::optional<QString>("10.0.0.7:9100"));
        QCOMPARE(saved->scaleComPort, QStringLiteral("COM3"));
        QCOMPARE(saved->scaleBaudRate, 9600);
        QCOMPARE(saved->speechLocale, QStringLiteral("pt-PT"));
        // Saving also puts the chosen language into effect for the program.
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>("pt-PT"));
        QCOMPARE(navigator.routeNames(), QStringList{"/login"});
        // The second page made by the route: the old login page is not reused, as it was built
        // with the former configuration.
        QCOMPARE(navigator.top()->objectName(), QStringLiteral("login-2"));
    }

    void failedWriteKeepsTheForm()
    {
        ConfigFixture world;
        auto &navigator = *world.context.navigator;
        navigator.push(new QLabel(QStringLiteral("config")), QStringLiteral("/config"));
        auto state = opened();
        state->setDescription(QStringLiteral("Caixa 2"));
        // Switched on after loading, so that only the save fails.
        world.context.settings.failWrites = true;
        syncAwait(state->_save());

        QVERIFY(world.nothingStored());
        QCOMPARE(navigator.routeNames(), QStringList{"/config"});
        // The wording is left open; it only has to be one message with some text.
        QCOMPARE(world.context.presenter.snacks().size(), 1);
        QVERIFY(!world.context.presenter.snacks().first().isEmpty());
        // A flag left set would keep the screen in its saving state after the error.
        QVERIFY(!state->saving());
        QCOMPARE(state->form().description, QStringLiteral("Caixa 2"));

        // The same state saves again without the user having to type anything anew.
        world.context.settings.failWrites = false;
        syncAwait(state->_save());
        QCOMPARE(world.stored()->activeApi().description, QStringLiteral("Caixa 2"));
        QCOMPARE(navigator.routeNames(), QStringList{"/login"});
    }

    void incompleteConfigurationIsNotStored()
    {
        ConfigFixture world;
        auto state = opened();
        AppConfig incomplete; // no endpoint with a server
        // Calls the last step directly, past the checks on the form fields, to show that it
        // refuses an unusable configuration by itself.
        syncAwait(state->_store(incomplete));
        QVERIFY(world.nothingStored());
        QCOMPARE(world.context.presenter.snacks(), QStringList{cfg(*state, "requiredConfig")});
        QCOMPARE(world.loginPages, 0);
    }

    void bluetoothPrinterNameComesFromThePairedList_data()
    {
        QTest::addColumn<QString>("chosenMac");
        QTest::addColumn<std::optional<QString>>("savedName");
        // The name is found by address: 02 belongs to Kitchen. For 09 there is no entry, so the
        // name is dropped and the address kept.
        QTest::newRow("listed") << "AA:BB:CC:00:00:02" << std::optional<QString>("Kitchen");
        QTest::newRow("not listed") << "AA:BB:CC:00:00:09" << std::optional<QString>();
    }
    void bluetoothPrinterNameComesFromThePairedList()
    {
        QFETCH(QString, chosenMac);
        ConfigFixture world;
        world.printers.paired = {{"Counter", "AA:BB:CC:00:00:01"}, {"Kitchen", "AA:BB:CC:00:00:02"}};
        // The stored name matches no paired printer, so a stale name that got through would show.
        world.store({{"bluetoothPrinterName", "Stored"}, {"bluetoothPrinterMac", chosenMac.toStdString()}});
        auto state = opened();
        // The save looks the name up in this list, so both printers must have arrived first.
        QTRY_COMPARE(state->pairedPrinters().size(), 2);
        syncAwait(state->_save());
        QTEST(world.stored()->bluetoothPrinterName, "savedName");
        QCOMPARE(world.stored()->bluetoothPrinterMac, std::optional<QString>(chosenMac));
    }

    void pairedListFailureKeepsTheList()
    {
        ConfigFixture world;
        world.printers.paired = {{"Counter", "AA:BB:CC:00:00:01"}};
        auto state = opened();
        QTRY_COMPARE(state->pairedPrinters().size(), 1);
        // The first read has worked; only the reload fails, and it must not empty the list.
        world.printers.fail = true;
        syncAwait(state->_loadPairedPrinters());
        QCOMPARE(state->pairedPrinters().size(), 1);
        // The loading flag has to drop on the failure path too.
        QVERIFY(!state->printersLoading());
        QCOMPARE(world.context.presenter.snacks(), QStringList{cfg(*state, "printerListError")});
    }

    void voicesOfTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<SpeechVoice>>("installed");
        QTest::addColumn<QStringList>("offered");
        const QList<SpeechVoice> portuguese{{"Rita", "pt_BR"}, {"Joana", "pt-PT"}, {"Ana", "pt-PT"}, {"Tom", "en-GB"}};
        // Ana comes before Joana although she was installed later, and Rita's other region is
        // dropped because exact matches exist. An id is the locale, two colons and the name.
        QTest::newRow("exact region only, by name") << "pt-PT" << portuguese << QStringList{"pt-PT::Ana", "pt-PT::Joana"};
        // With no pt-PT voice, another region of the same language is better than none. The
        // underscore is accepted as a separator and kept in the id; the English voice is still
        // left out.
        QTest::newRow("other region when none exact")
            << "pt-PT" << QList<SpeechVoice>{{"Rita", "pt_BR"}, {"Tom", "en-GB"}} << QStringList{"pt_BR::Rita"};
        QTest::newRow("no voice of the language") << "pt-PT" << QList<SpeechVoice>{{"Tom", "en-GB"}} << QStringList{};
        // A voice without a name or without a locale is skipped. The third entry loses its outer
        // blanks and matches en-GB regardless of case, but its id keeps the lower-case spelling.
        QTest::newRow("blank entries skipped")
            << "en-GB" << QList<SpeechVoice>{{" ", "en-GB"}, {"Amy", ""}, {" Tom ", " en-gb "}} << QStringList{"en-gb::Tom"};
        // es-ES-x-lu begins with the wanted region and counts as an exact match, which leaves
        // es-MX out.
        QTest::newRow("longer tag of the region") << "es-ES"
                                                  << QList<SpeechVoice>{{"Lucia", "es-ES-x-lu"}, {"Diego", "es-MX"}}
                                                  << QStringList{"es-ES-x-lu::Lucia"};
    }
    void voicesOfTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QList<SpeechVoice>, installed);
        ConfigFixture world;
        world.speech.installed = installed;
        // Stored before the state starts, so that the first voice load already uses this language.
        world.store({{"speechLocale", language.toStdString()}});
        auto state = opened();
        QStringList ids;
        for (const auto &voice : state->voices())
            ids << voice.id();
        QTEST(ids, "offered");
    }

    void failedVoiceListKeepsThePreviousOne()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}};
        auto state = opened();
        QCOMPARE(state->voices().size(), 1);
        // Only the second load fails. The voices of the first must stay, and without the loading
        // flag hanging.
        world.speech.failVoices = true;
        syncAwait(state->_loadVoices());
        QCOMPARE(state->voices().size(), 1);
        QVERIFY(!state->voicesLoading());
    }

    void staleVoiceLoadIsDropped()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}, {"Tom", "en-GB"}};
        auto state = opened();
        // The English load is given 50 ms and the Portuguese one after it none, so the load
        // started first ends last.
        world.speech.voicesDelay = 50ms;
        state->setLanguageCode(QStringLiteral("en-GB"));
        world.speech.voicesDelay = 0ms;
        state->setLanguageCode(QStringLiteral("pt-PT"));
        QTRY_VERIFY(!state->voicesLoading());
        // 80 ms is longer than the slow load takes, so a late result would have replaced the list
        // with Tom by now.
        QTest::qWait(80); // the first, slower load ends now
        QCOMPARE(state->voices(), (QList<_VoiceOption>{{"Joana", "pt-PT"}}));
    }

    void sampleSpeaksWithTheChosenLanguageAndVoice()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}};
        // Keeps the sample running long enough for voicePlaying() to be seen as true.
        world.speech.speakDuration = 40ms;
        auto state = opened();
        state->_selectVoice(QStringLiteral("pt-PT::Joana"));
        // A QCoro task starts at once and runs to its first wait, so the flag is already set
        // before the task is awaited. The task can only be moved, hence the std::move below.
        auto task = state->_previewVoice();
        QVERIFY(state->voicePlaying());
        syncAwait(std::move(task));
        QVERIFY(!state->voicePlaying());
        const QString sentence = QStringLiteral("Olá. Esta é a voz escolhida para o assistente.");
        // The order matters: waiting for completion is turned on first, so that the call ends with
        // the speech, and the language is set before the voice. The last entry marks the end of
        // the speech.
        QCOMPARE(world.speech.calls, (QStringList{"completion:on", "volume:1", "language:pt-PT", "voice:Joana|pt-PT",
                                                  "speak:" + sentence, "spoken:" + sentence}));
        QVERIFY(world.context.presenter.snacks().isEmpty());
    }

    // One row for each step of the sample that can fail; all must end in the same single message.
    void sampleFailureShowsVoiceError_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("language") << "language";
        QTest::newRow("voice") << "voice";
        QTest::newRow("speaking") << "speak";
    }
    void sampleFailureShowsVoiceError()
    {
        QFETCH(QString, failing);
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}};
        // At most one fault is on in each row. Listing the voices is not among them, so Joana can
        // still be selected.
        world.speech.failLanguage = failing == u"language";
        world.speech.failVoice = failing == u"voice";
        world.speech.failSpeak = failing == u"speak";
        auto state = opened();
        state->_selectVoice(QStringLiteral("pt-PT::Joana"));
        syncAwait(state->_previewVoice());
        QCOMPARE(world.context.presenter.snacks(), QStringList{cfg(*state, "voiceError")});
        // A failed step must also end the playing state, or the sample could not be started again.
        QVERIFY(!state->voicePlaying());
    }

    void voiceSample_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("sentence");
        // Only the language part of the tag decides, so es-419 and de-CH get the Spanish and
        // German sentences. A language without a sentence gets the Portuguese one.
        QTest::newRow("Latin American Spanish") << "es-419" << "Hola. Esta es la voz elegida para el asistente.";
        QTest::newRow("Swiss German") << "de-CH" << "Hallo. Dies ist die ausgewählte Stimme für den Assistenten.";
        QTest::newRow("unknown tag") << "ja-JP" << "Olá. Esta é a voz escolhida para o assistente.";
    }
    void voiceSample()
    {
        QFETCH(QString, tag);
        // A static function of the tag alone, so no fixture or state is needed.
        QTEST(_ConfigScreenState::_voiceSample(tag), "sentence");
    }

    void textOnlyFixesResourceAndInputMode()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}};
        auto state = opened();
        // Both values differ from the ones text-only answers impose, so the change further down
        // can be seen.
        state->setAiResource(AiResource::openai);
        state->setInputMode(VoiceInputMode::conversation);
        QVERIFY(!state->_voiceReadingEnabled()); // openai does not read aloud
        QCOMPARE(state->_effectiveInputMode(), VoiceInputMode::conversation);

        state->setResponseMode(ResponseMode::textOnly);
        // Choosing another resource or input mode while answers are text only must have no effect.
        state->setAiResource(AiResource::googleSpeech);
        state->setInputMode(VoiceInputMode::conversation);
        QCOMPARE(state->_effectiveAiResource(), AiResource::kav);
        QCOMPARE(state->_effectiveInputMode(), VoiceInputMode::button);
        QVERIFY(!state->_voiceReadingEnabled());
        syncAwait(state->_previewVoice());
        // With reading off, the sample returns without a single call to the speech engine, not
        // even to set the volume.
        QVERIFY(world.speech.calls.isEmpty());

        state->setResponseMode(ResponseMode::voiceAndText);
        // Neither openai nor the later googleSpeech choice comes back with the voice: the imposed
        // resource stays until the user chooses again.
        QCOMPARE(state->_effectiveAiResource(), AiResource::kav);
        state->setResponseMode(ResponseMode::textOnly);
        syncAwait(state->_save());
        // The stored values are the imposed ones, not those set earlier.
        QCOMPARE(world.stored()->aiResource, AiResource::kav);
        QCOMPARE(world.stored()->inputMode, VoiceInputMode::button);
    }

    void storedVoiceThatIsNotInstalledIsKept()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}};
        // This voice is missing from the installed list, as when the settings were made with other
        // voices present.
        world.store({{"ttsVoiceName", "Gone"}, {"ttsVoiceLocale", "pt-PT"}});
        auto state = opened();
        // An empty id means that no listed voice is selected. The save must not take this for a
        // choice and wipe the stored name.
        QCOMPARE(state->_selectedVoiceId(), QString());
        syncAwait(state->_save());
        QCOMPARE(world.stored()->ttsVoiceName, std::optional<QString>("Gone"));
    }

    void changingTheLanguageClearsTheVoice()
    {
        ConfigFixture world;
        world.speech.installed = {{"Joana", "pt-PT"}, {"Amy", "en-GB"}};
        world.store({{"ttsVoiceName", "Joana"}, {"ttsVoiceLocale", "pt-PT"}});
        auto state = opened();
        QCOMPARE(state->_selectedVoiceId(), QStringLiteral("pt-PT::Joana"));
        state->setLanguageCode(QStringLiteral("en-GB"));
        // The interface changes language as soon as it is chosen, before any save.
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>("en-GB"));
        // The change starts a new voice load, which is waited for so that the save sees the
        // English list.
        QTRY_COMPARE(state->voices(), (QList<_VoiceOption>{{"Amy", "en-GB"}}));
        syncAwait(state->_save());
        // The old voice belongs to the other language, so it is removed and not carried over.
        QCOMPARE(world.stored()->ttsVoiceName, std::optional<QString>());
        QCOMPARE(world.stored()->speechLocale, QStringLiteral("en-GB"));
    }

    // Leaving without saving: a form as it was loaded goes at once; a changed one asks, keeps editing on "no", and on
    // "yes" goes without storing anything and with the program's interface language as it was before the form.
    void leavingWithoutSaving()
    {
        ConfigFixture world;
        world.store({{"speechLocale", "pt-PT"}, {"printerType", "ip"}, {"printerIp", "10.0.0.5"}});
        // This is the language to return to when the changes are given up.
        PosLocaleController::useConfiguredCode(QStringLiteral("pt-PT"));
        // The raw stored value is kept, so the comparison at the end notices any write at all.
        const QVariant before = world.context.settings.values.value(QString::fromLatin1(ConfigService::settingsKey));
        auto state = opened();
        QVERIFY(!state->hasUnsavedChanges());
        QVERIFY(syncAwait(state->_confirmLeave()));
        // Nothing was changed, so leaving is allowed without a question.
        QVERIFY(world.context.presenter.shown.isEmpty());

        state->setPrinterIp(QStringLiteral("10.0.0.9"));
        state->setLanguageCode(QStringLiteral("en-GB"));
        QVERIFY(state->hasUnsavedChanges());
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>("en-GB"));
        // The first answer stays on the form, the second leaves it.
        world.context.presenter.confirmAnswers = {false, true};
        QVERIFY(!syncAwait(state->_confirmLeave())); // keep editing
        QCOMPARE(state->form().printerIp, QStringLiteral("10.0.0.9"));
        // Staying must not undo the language already chosen in the form.
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>("en-GB"));
        QVERIFY(syncAwait(state->_confirmLeave()));
        // Two questions for two attempts; the earlier leave without changes added none.
        QCOMPARE(world.context.presenter.shown.size(), 2);
        QCOMPARE(world.context.presenter.shown.last().message, state->_strings().ui(QStringLiteral("configLeaveQuestion")));
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>("pt-PT"));
        QCOMPARE(world.context.settings.values.value(QString::fromLatin1(ConfigService::settingsKey)), before);
    }

    void opensLockedAndAsksForThePin()
    {
        ConfigFixture world;
        world.setPin();
        // The dialog that opens by itself is cancelled; the second, asked for by the test, gets
        // the right PIN.
        world.pins.verifyAnswers = {false, true};
        auto state = opened();
        QVERIFY(state->locked());
        // The first dialog may open after loading has ended, so its opening is waited for before
        // the lock is checked again.
        QTRY_COMPARE(world.pins.opened, QStringList{"verify"});
        QVERIFY(state->locked()); // cancelled
        syncAwait(state->_unlockConfiguration());
        QVERIFY(!state->locked());
        QCOMPARE(world.pins.opened, (QStringList{"verify", "verify"}));
    }

    // A store that is there and cannot be read may hold a PIN: the screen stays locked. Where no store answers at
    // all, no PIN can have been stored: the screen opens, and asks for no PIN.
    void unreadablePinState_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("locked");
        QTest::newRow("a store that refuses reads") << false << true;
        QTest::newRow("no secret service") << true << false;
    }
    void unreadablePinState()
    {
        QFETCH(bool, unavailable);
        QFETCH(bool, locked);
        ConfigFixture world;
        // The PIN is written while the store still works, and the fault is switched on before the
        // state starts. Each row sets exactly one of the two faults.
        world.setPin();
        world.context.secureStore.failReads = !unavailable;
        world.context.secureStore.unavailable = unavailable;
        auto state = opened();
        QCOMPARE(state->locked(), locked);
        if (!locked)
            QVERIFY(world.pins.opened.isEmpty());
    }

    void backgroundLocks_data()
    {
        QTest::addColumn<AppLifecycleState>("lifecycle");
        QTest::addColumn<bool>("withPin");
        QTest::addColumn<bool>("locks");
        // The first three rows take the program out of sight and lock it. Losing focus or coming
        // back does not, and without a PIN there is nothing to lock with.
        QTest::newRow("paused") << AppLifecycleState::paused << true << true;
        QTest::newRow("hidden") << AppLifecycleState::hidden << true << true;
        QTest::newRow("detached") << AppLifecycleState::detached << true << true;
        QTest::newRow("inactive (focus lost)") << AppLifecycleState::inactive << true << false;
        QTest::newRow("resumed") << AppLifecycleState::resumed << true << false;
        QTest::newRow("hidden without a PIN") << AppLifecycleState::hidden << false << false;
    }
    void backgroundLocks()
    {
        QFETCH(AppLifecycleState, lifecycle);
        QFETCH(bool, withPin);
        QFETCH(bool, locks);
        ConfigFixture world;
        if (withPin)
            world.setPin();
        // Only the dialog at the start has an answer. Another one would be refused and would show
        // in the count below.
        world.pins.verifyAnswers = {true};
        auto state = opened();
        // With a PIN this waits for the first dialog to unlock the form; without one the state is
        // already open.
        QTRY_VERIFY(!state->locked());
        state->setDescription(QStringLiteral("Unsaved"));
        state->didChangeAppLifecycleState(lifecycle);
        QCOMPARE(state->locked(), locks);
        QCOMPARE(world.pins.opened.size(), withPin ? 1 : 0); // locking does not open the dialog by itself
        // Locking only covers the form; what was typed but not saved stays.
        QCOMPARE(state->form().description, QStringLiteral("Unsaved"));
    }

    void pinSwitch_data()
    {
        QTest::addColumn<bool>("withPin");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("protectedAfter");
        QTest::addColumn<bool>("pinStoredAfter");
        // When turning on, the answer goes to the creation dialog; when turning off, to the PIN
        // check. A cancelled dialog leaves the switch and the store as they were.
        QTest::newRow("turning on, created") << false << true << true << true;
        QTest::newRow("turning on, cancelled") << false << false << false << false;
        QTest::newRow("turning off, right PIN") << true << true << false << false;
        QTest::newRow("turning off, cancelled") << true << false << true << true;
    }
    void pinSwitch()
    {
        QFETCH(bool, withPin);
        QFETCH(bool, answer);
        ConfigFixture world;
        if (withPin)
            world.setPin();
        // With a PIN, the first true is used up by the dialog at the start and the second entry
        // answers the switch. Without one, no check is asked for and the creation script is used.
        world.pins.verifyAnswers = {true, answer};
        world.pins.createAnswers = {answer};
        auto state = opened();
        QTRY_VERIFY(!state->locked());
        syncAwait(state->_setConfigurationPinEnabled(!withPin));
        QTEST(state->isProtected(), "protectedAfter");
        QVERIFY(!state->locked());
        QVERIFY(!state->pinBusy());
        // Asks the service anew, so that the stored PIN is compared and not just the state's own
        // flag.
        QTEST(syncAwait(ConfigurationPinService().isEnabled()), "pinStoredAfter");
    }

    void pinThatCannotBeRemovedStaysOn()
    {
        ConfigFixture world;
        world.setPin();
        world.pins.verifyAnswers = {true, true};
        auto state = opened();
        QTRY_VERIFY(!state->locked());
        // Writes fail only once the form is open. The PIN check still succeeds, so it is the
        // removal that fails.
        world.context.secureStore.failWrites = true;
        syncAwait(state->_setConfigurationPinEnabled(false));
        // The PIN is still stored, so the switch must go on showing it, and the user is told once.
        QVERIFY(state->isProtected());
        QCOMPARE(world.context.presenter.snacks().size(), 1);
    }

    void changePinWithCancelledCreationKeepsTheOldPin()
    {
        ConfigFixture world;
        world.setPin(QStringLiteral("1234"));
        world.pins.verifyAnswers = {true, true};
        world.pins.createAnswers = {false};
        auto state = opened();
        QTRY_VERIFY(!state->locked());
        // Set after the form is unlocked, so that the change pauses inside its dialogs and
        // pinBusy() can be checked while it runs.
        world.pins.delay = 20ms;
        auto task = state->_changeConfigurationPin();
        QVERIFY(state->pinBusy());
        syncAwait(std::move(task));
        // The first check unlocked the form. The change asks for the old PIN again and only then
        // for a new one.
        QCOMPARE(world.pins.opened, (QStringList{"verify", "verify", "create"}));
        QVERIFY(state->isProtected());
        QVERIFY(!state->pinBusy());
        // The old PIN must still be accepted: it is not removed before a new one has been stored.
        QCOMPARE(syncAwait(ConfigurationPinService().verify(QStringLiteral("1234"))).status,
                 ConfigurationPinStatus::valid);
    }
};

QTEST_MAIN(TstConfigState)
#include "tst_config_state.moc"
