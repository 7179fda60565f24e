#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>

// The terminal's own configuration: the back-office endpoints with the active one, the terminal kind, the
// printer, the scale, the voice and assistant options and the interface language. It is one value, stored as
// one JSON object under "app_config" in the settings store, read afresh by every part that needs it.

enum class BiometricLoginMode { automatic, button };
enum class TestCountry { automatic, portugal, brazil };
enum class PrinterType { bluetooth, ip };
enum class PrinterPaperSize { mm58, mm80 };
enum class PosTerminal { mesaZero, restaurante, restaurante2, balcao, varejo, stock, vendedor };
enum class AiMode { disabled, orb5 };
enum class AiModelProfile { rapido, medio, lento };
enum class AiResource { openai, googleSpeech, kav };
enum class VoiceInputMode { button, conversation };
enum class ResponseMode { voiceAndText, textOnly };
enum class ScaleParity { none, odd, even };
enum class ScaleProtocol {
    genericAsciiStable,
    genericAsciiRequest,
    toledoPrix,
    urano,
    filizola,
    cas,
    epelsa,
    dibal,
    bizerba,
    mettlerToledo,
    averyBerkel
};

// The stored names of each enumeration, in declaration order, and the value taken for a missing or unknown name.
template<typename E>
struct EnumInfo;

#define VELTARO_ENUM_INFO(E, fallbackValue, ...)                                                                  \
    template<>                                                                                                    \
    struct EnumInfo<E>                                                                                            \
    {                                                                                                             \
        static constexpr const char *typeName = #E;                                                               \
        static constexpr auto names = std::to_array<const char *>({__VA_ARGS__});                                 \
        static constexpr E fallback = E::fallbackValue;                                                           \
    };

VELTARO_ENUM_INFO(BiometricLoginMode, button, "automatic", "button")
VELTARO_ENUM_INFO(TestCountry, automatic, "automatic", "portugal", "brazil")
VELTARO_ENUM_INFO(PrinterType, bluetooth, "bluetooth", "ip")
VELTARO_ENUM_INFO(PrinterPaperSize, mm58, "mm58", "mm80")
VELTARO_ENUM_INFO(PosTerminal, restaurante, "mesaZero", "restaurante", "restaurante2", "balcao", "varejo", "stock",
                  "vendedor")
VELTARO_ENUM_INFO(AiMode, orb5, "disabled", "orb5")
VELTARO_ENUM_INFO(AiModelProfile, rapido, "rapido", "medio", "lento")
VELTARO_ENUM_INFO(AiResource, googleSpeech, "openai", "googleSpeech", "kav")
VELTARO_ENUM_INFO(VoiceInputMode, button, "button", "conversation")
VELTARO_ENUM_INFO(ResponseMode, voiceAndText, "voiceAndText", "textOnly")
VELTARO_ENUM_INFO(ScaleParity, none, "none", "odd", "even")
VELTARO_ENUM_INFO(ScaleProtocol, genericAsciiStable, "genericAsciiStable", "genericAsciiRequest", "toledoPrix",
                  "urano", "filizola", "cas", "epelsa", "dibal", "bizerba", "mettlerToledo", "averyBerkel")
#undef VELTARO_ENUM_INFO

// The bare stored name of a value ("balcao").
template<typename E>
QString enumName(E value)
{
    return QString::fromLatin1(EnumInfo<E>::names[size_t(value)]);
}

// The value with exactly that name (letter case counts), or none.
template<typename E>
std::optional<E> enumFromName(const QString &name)
{
    const auto &names = EnumInfo<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// The text form shown in logs and messages ("PosTerminal.balcao").
template<typename E>
QString enumText(E value)
{
    return QString::fromLatin1(EnumInfo<E>::typeName) + u'.' + enumName(value);
}

// One back-office endpoint.
struct ApiConfiguration
{
    static constexpr auto defaultId = "api_1";
    static constexpr auto defaultDescription = "POS";
    static constexpr auto unnamedLabel = "Configuração";
    static constexpr auto servicePath = "/service.asmx";
    static constexpr int maxDescriptionLength = 15;

    QString id;
    QString description;
    QString server; // host with an optional port and path; no scheme, no trailing "/", no "/service.asmx"
    bool useHttps = true;

    // Host, port and path of a typed or stored address, without scheme, "/service.asmx" and trailing slashes.
    static QString normalizeServer(const QString &text);
    // An endpoint from a typed or stored address. An address with an http or https scheme sets the flag from
    // the scheme and keeps its host, port and path.
    static ApiConfiguration fromUrl(const QString &address, const std::optional<QString> &description = {},
                                    bool useHttps = true, const std::optional<QString> &id = {});
    // An endpoint from one stored JSON entry; `fallbackId` is given for entries of a stored list.
    static ApiConfiguration fromJson(const nlohmann::ordered_json &entry,
                                     const std::optional<QString> &fallbackId = {});

    ApiConfiguration normalized(const std::optional<QString> &fallbackId = {}) const;
    nlohmann::ordered_json toJson() const;

    QString apiUrl() const;
    QString label() const;

    bool operator==(const ApiConfiguration &) const = default;
};

// The terminal configuration. Build it whole (or with fromJson / copyWith); a change is a new value saved whole.
struct AppConfig
{
    QString server;
    bool useHttps = true;
    bool showUpdates = true;
    // The window fills the terminal's screen (F11 leaves it and enters it again).
    bool fullScreen = true;
    bool allowBiometricLogin = true;
    BiometricLoginMode biometricLoginMode = BiometricLoginMode::button;
    TestCountry testCountry = TestCountry::automatic;
    QList<ApiConfiguration> apiConfigurations;
    QString activeApiId;
    PrinterType printerType = PrinterType::bluetooth;
    PrinterPaperSize printerPaperSize = PrinterPaperSize::mm58;
    std::optional<QString> bluetoothPrinterName;
    std::optional<QString> bluetoothPrinterMac;
    std::optional<QString> printerIp;
    PosTerminal terminal = PosTerminal::restaurante;
    AiMode aiMode = AiMode::orb5;
    AiModelProfile aiModelProfile = AiModelProfile::rapido;
    QString speechLocale;
    AiResource aiResource = AiResource::googleSpeech;
    VoiceInputMode inputMode = VoiceInputMode::button;
    ResponseMode responseMode = ResponseMode::voiceAndText;
    std::optional<QString> ttsVoiceName;
    std::optional<QString> ttsVoiceLocale;
    QString scaleComPort;
    int scaleBaudRate = 9600;
    ScaleParity scaleParity = ScaleParity::none;
    ScaleProtocol scaleProtocol = ScaleProtocol::genericAsciiStable;

    static AppConfig fromJson(const nlohmann::ordered_json &object);
    nlohmann::ordered_json toJson() const;

    // The stored endpoints that have a server, normalised; never empty.
    QList<ApiConfiguration> normalizedApiConfigurations() const;
    ApiConfiguration activeApi() const;
    QString apiUrl() const { return activeApi().apiUrl(); }
    bool isComplete() const;
    bool isPrinterConfigured() const;
    QString normalizedConfiguredLocale() const;

    // A copy whose active endpoint is the one with that id (the current one when no entry has it).
    AppConfig useApi(const QString &id) const;
    AppConfig copyWith(const QString &activeApiId, const QList<ApiConfiguration> &apiConfigurations,
                       const QString &server, bool useHttps) const;

    bool operator==(const AppConfig &) const = default;
};

// Reads and writes the stored configuration. Stateless; create one where it is needed.
class ConfigService
{
public:
    static constexpr auto settingsKey = "app_config";

    // The stored configuration, or none when nothing readable is stored. Never fails.
    QCoro::Task<std::optional<AppConfig>> load() const;
    // Stores the whole configuration. A failed write reaches the caller.
    QCoro::Task<void> save(AppConfig config) const;
    // Makes the endpoint with that id the active one; does nothing when no configuration is stored.
    QCoro::Task<void> selectApi(QString id) const;
};
