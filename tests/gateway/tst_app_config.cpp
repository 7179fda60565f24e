#include "app_config.h"
#include "build_constants.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using json = nlohmann::ordered_json;

namespace {
AppConfig stored(const QString &text)
{
    return AppConfig::fromJson(json::parse(text.toStdString()));
}
const QString defaultHost = QString::fromLatin1(BuildConstants::defaultServerHost);
} // namespace

class TstAppConfig : public QObject
{
    Q_OBJECT
private slots:
    void activeEndpoint_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("useHttps");

        QTest::newRow("empty object") << "{}" << "api_1" << "POS" << defaultHost << true;
        QTest::newRow("legacy apiUrl over http")
            << R"({"apiUrl":"http://h/p/service.asmx"})" << "api_1" << "POS" << "h/p" << false;
        QTest::newRow("legacy server with flag")
            << R"({"server":"legacy.host/app/","useHttps":false})" << "api_1" << "POS" << "legacy.host/app" << false;
        QTest::newRow("list without objects falls back to legacy")
            << R"({"apiConfigurations":[1,"x"],"server":"legacy.host"})" << "api_1" << "POS" << "legacy.host" << true;
        QTest::newRow("active id names the second")
            << R"({"apiConfigurations":[{"id":"a","server":"one"},{"id":"b","description":"Loja","server":"two"}],
                   "activeApiId":"b"})"
            << "b" << "Loja" << "two" << true;
        QTest::newRow("unknown active id gives the first")
            << R"({"apiConfigurations":[{"id":"a","server":"one"},{"id":"b","server":"two"}],"activeApiId":"zz"})"
            << "a" << "POS" << "one" << true;
        QTest::newRow("description of 20 characters keeps 15")
            << R"({"apiConfigurations":[{"id":"a","description":"Restaurante Central","server":"s"}]})"
            << "a" << "Restaurante Cen" << "s" << true;
        QTest::newRow("non-boolean https flag counts as true")
            << R"({"apiConfigurations":[{"id":"a","server":"s","useHttps":"no"}]})" << "a" << "POS" << "s" << true;
    }
    void activeEndpoint()
    {
        QFETCH(QString, stored);
        const AppConfig config = ::stored(stored);
        const ApiConfiguration api = config.activeApi();
        QFETCH(QString, id);
        QFETCH(QString, description);
        QFETCH(QString, server);
        QFETCH(bool, useHttps);
        QCOMPARE(api.id, id);
        QCOMPARE(api.description, description);
        QCOMPARE(api.server, server);
        QCOMPARE(api.useHttps, useHttps);
        // The copied fields describe the active endpoint.
        QCOMPARE(config.activeApiId, id);
        QCOMPARE(config.server, server);
        QCOMPARE(config.useHttps, useHttps);
        QVERIFY(config.isComplete());
        // What is written names the active endpoint again.
        const json out = config.toJson();
        QCOMPARE(QString::fromStdString(out["activeApiId"].get<std::string>()), id);
    }

    void entriesWithoutIdTakeTheirPosition()
    {
        const AppConfig config = stored(R"({"apiConfigurations":[{"id":"main","server":"a"},{"server":"b"},
                                             {"id":"  ","server":"c"}]})");
        QStringList ids;
        for (const auto &api : config.normalizedApiConfigurations())
            ids << api.id;
        QCOMPARE(ids, QStringList({"main", "api_2", "api_3"}));
    }

    void fallbacks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<PosTerminal>("terminal");
        QTest::addColumn<AiResource>("aiResource");
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<bool>("showUpdates");

        QTest::newRow("nothing stored")
            << "{}" << PosTerminal::restaurante << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("terminal by its name") << R"({"terminal":"balcao"})" << PosTerminal::balcao
                                              << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("terminal name in other letter case") << R"({"terminal":"Balcao"})" << PosTerminal::restaurante
                                                            << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("unknown terminal") << R"({"terminal":"caixa"})" << PosTerminal::restaurante
                                          << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("assistant resource with spaces and capitals")
            << R"({"aiResource":"  OPENAI "})" << PosTerminal::restaurante << AiResource::openai << 9600 << true;
        QTest::newRow("baud rate as whole-number text") << R"({"scaleBaudRate":"19200"})" << PosTerminal::restaurante
                                                       << AiResource::googleSpeech << 19200 << true;
        QTest::newRow("baud rate as other text") << R"({"scaleBaudRate":"fast"})" << PosTerminal::restaurante
                                                 << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("baud rate as a real number") << R"({"scaleBaudRate":4800.0})" << PosTerminal::restaurante
                                                    << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("flag stored as text counts as missing")
            << R"({"showUpdates":"false"})" << PosTerminal::restaurante << AiResource::googleSpeech << 9600 << true;
        QTest::newRow("flag stored as boolean") << R"({"showUpdates":false})" << PosTerminal::restaurante
                                                << AiResource::googleSpeech << 9600 << false;
    }
    void fallbacks()
    {
        QFETCH(QString, stored);
        QFETCH(PosTerminal, terminal);
        QFETCH(AiResource, aiResource);
        QFETCH(int, baudRate);
        QFETCH(bool, showUpdates);
        const AppConfig config = ::stored(stored);
        QCOMPARE(enumText(config.terminal), enumText(terminal));
        QCOMPARE(enumText(config.aiResource), enumText(aiResource));
        QCOMPARE(config.scaleBaudRate, baudRate);
        QCOMPARE(config.showUpdates, showUpdates);
    }

    void speechLocaleByTheLanguageCatalogue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("locale");
        QTest::newRow("missing") << "{}" << "pt-PT";
        QTest::newRow("legacy alias") << R"({"speechLocale":"en-uk"})" << "en-GB";
        QTest::newRow("regional variant") << R"({"speechLocale":"es_MX"})" << "es-419";
        QTest::newRow("outside the catalogue") << R"({"speechLocale":"fr-LU"})" << "pt-PT";
    }
    void speechLocaleByTheLanguageCatalogue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, locale);
        const AppConfig config = ::stored(stored);
        QCOMPARE(config.speechLocale, locale);
        QCOMPARE(QString::fromStdString(config.toJson()["speechLocale"].get<std::string>()), locale);
    }

    void toJsonWritesExactlyTheStoredKeysInOrder()
    {
        // A configuration stored before the full-screen setting existed fills the screen.
        QVERIFY(stored("{}").fullScreen);
        const json out = stored("{}").toJson();
        QStringList keys;
        for (const auto &item : out.items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, QStringList({"apiUrl", "server", "useHttps", "showUpdates", "fullScreen", "allowBiometricLogin",
                                    "biometricLoginMode", "testCountry", "apiConfigurations", "activeApiId",
                                    "printerType", "printerPaperSize", "bluetoothPrinterName", "bluetoothPrinterMac",
                                    "printerIp", "terminal", "aiMode", "aiModelProfile", "speechLocale", "aiResource",
                                    "inputMode", "responseMode", "ttsVoiceName", "ttsVoiceLocale", "scaleComPort",
                                    "scaleBaudRate", "scaleParity", "scaleProtocol"}));
        QStringList entryKeys;
        for (const auto &item : out["apiConfigurations"][0].items())
            entryKeys << QString::fromStdString(item.key());
        QCOMPARE(entryKeys, QStringList({"id", "description", "server", "useHttps"}));
        QVERIFY(out["printerIp"].is_null());
        QVERIFY(out["scaleBaudRate"].is_number_integer());
        QCOMPARE(QString::fromStdString(out["apiUrl"].get<std::string>()),
                 "https://" + defaultHost + "/service.asmx");
    }

    void storedFormReadsBackUnchanged()
    {
        AppConfig config;
        config.apiConfigurations = {{"api_1", "Sala", "10.0.0.5:8443/pos", false}, {"api_2", "Bar", "bar.host", true}};
        config.activeApiId = "api_2";
        config.server = "bar.host";
        config.useHttps = true;
        config.showUpdates = false;
        config.fullScreen = false;
        config.allowBiometricLogin = false;
        config.biometricLoginMode = BiometricLoginMode::automatic;
        config.testCountry = TestCountry::brazil;
        config.printerType = PrinterType::ip;
        config.printerPaperSize = PrinterPaperSize::mm80;
        config.bluetoothPrinterName = " Printer ";
        config.printerIp = "192.168.1.50";
        config.terminal = PosTerminal::vendedor;
        config.aiMode = AiMode::disabled;
        config.aiModelProfile = AiModelProfile::lento;
        config.speechLocale = "pt-PT";
        config.aiResource = AiResource::kav;
        config.inputMode = VoiceInputMode::conversation;
        config.responseMode = ResponseMode::textOnly;
        config.ttsVoiceName = "Joana";
        config.scaleComPort = "COM3";
        config.scaleBaudRate = 4800;
        config.scaleParity = ScaleParity::even;
        config.scaleProtocol = ScaleProtocol::averyBerkel;

        const AppConfig back = AppConfig::fromJson(json::parse(config.toJson().dump()));
        QVERIFY(back == config);
        QVERIFY(back.isPrinterConfigured());
        QCOMPARE(back.apiUrl(), QString("https://bar.host/service.asmx"));
        QCOMPARE(back.useApi("api_1").apiUrl(), QString("http://10.0.0.5:8443/pos/service.asmx"));
    }

    void fromUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("useHttps");

        QTest::newRow("scheme with port keeps the port") << "https://host:8443/app" << false << "host:8443/app" << true;
        QTest::newRow("no scheme keeps the port") << "host:8443/app" << false << "host:8443/app" << false;
        QTest::newRow("http scheme, service file in capitals")
            << "HTTP://host/App/SERVICE.ASMX" << true << "host/App" << false;
        QTest::newRow("user part, query and fragment dropped")
            << "https://user:secret@host:9000/app?x=1#top" << false << "host:9000/app" << true;
        QTest::newRow("trailing slashes and blanks") << "  https://host///  " << false << "host" << true;
        QTest::newRow("empty address gives the default host") << "   " << true << defaultHost << true;
    }
    void fromUrl()
    {
        QFETCH(QString, address);
        QFETCH(bool, flag);
        QFETCH(QString, server);
        QFETCH(bool, useHttps);
        const auto api = ApiConfiguration::fromUrl(address, QString(), flag, QString());
        QCOMPARE(api.server, server);
        QCOMPARE(api.useHttps, useHttps);
        QCOMPARE(api.id, QString("api_1"));
        QCOMPARE(api.description, QString("POS"));
    }

    void normalizeServer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("server");
        QTest::newRow("upper-case scheme and service file") << " HTTPS://Host/Path/Service.ASMX " << "Host/Path";
        QTest::newRow("several trailing slashes") << "host/p///" << "host/p";
        QTest::newRow("port and path kept") << "host:8080/a/b" << "host:8080/a/b";
        QTest::newRow("only one scheme removed") << "http://https://x" << "https://x";
    }
    void normalizeServer()
    {
        QFETCH(QString, text);
        QFETCH(QString, server);
        QCOMPARE(ApiConfiguration::normalizeServer(text), server);
    }

    void endpointWithoutServerIsIncomplete()
    {
        AppConfig config;
        config.apiConfigurations = {{"api_1", "POS", "  /  ", true}};
        QVERIFY(!config.isComplete());
        QCOMPARE(config.normalizedApiConfigurations().size(), 1);
        QCOMPARE(config.activeApi().label(), QString("POS"));
        QCOMPARE((ApiConfiguration{"x", "  ", "h", true}).label(), QString("Configuração"));
    }

    void loadOfUnreadableGivesNone_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("blank") << QVariant(QStringLiteral("  "));
        QTest::newRow("not json") << QVariant(QStringLiteral("not json"));
        QTest::newRow("json array") << QVariant(QStringLiteral("[1,2]"));
        QTest::newRow("json text") << QVariant(QStringLiteral("\"app\""));
        QTest::newRow("a list") << QVariant(QStringList{"{}"});
    }
    void loadOfUnreadableGivesNone()
    {
        QFETCH(QVariant, value);
        TestContext context;
        if (value.isValid())
            context.settings.values.insert("app_config", value);
        QVERIFY(!syncAwait(ConfigService().load()).has_value());
    }

    void saveLoadAndSelectApi()
    {
        TestContext context;
        ConfigService service;
        syncAwait(service.selectApi("api_2"));
        QVERIFY(!context.settings.values.contains("app_config")); // nothing stored: nothing written

        AppConfig config = stored(R"({"apiConfigurations":[{"server":"a"},{"server":"b:81/x","useHttps":false}],
                                      "terminal":"stock"})");
        syncAwait(service.save(config));
        QCOMPARE(syncAwait(service.load())->activeApi().server, QString("a"));

        syncAwait(service.selectApi("api_2"));
        auto loaded = syncAwait(service.load());
        QCOMPARE(loaded->activeApiId, QString("api_2"));
        QCOMPARE(loaded->apiUrl(), QString("http://b:81/x/service.asmx"));
        QCOMPARE(loaded->terminal, PosTerminal::stock);

        syncAwait(service.selectApi("none-such")); // keeps the current one
        QCOMPARE(syncAwait(service.load())->activeApiId, QString("api_2"));
    }
};

QTEST_MAIN(TstAppConfig)
#include "tst_app_config.moc"
