/*
 * Turns the stored configuration, one JSON text in the settings store, into an AppConfig and back.
 * Reading is lenient: a missing, mistyped or unknown value becomes a default instead of failing
 * the whole load, and addresses pass through normalizeServer so that scheme, service path and
 * closing slashes do not pile up when apiUrl is built. The list of API entries is the main source
 * of the connection; the server and useHttps of AppConfig mirror the active entry and stand in
 * when the list has nothing usable. ConfigService loads, changes and saves the configuration as a
 * whole, so switching the active API rewrites the full text.
 */
#include "app_config.h"

#include "app_context.h"
#include "build_constants.h"
#include "gateway_logging.h"
#include "pos_locale_catalog.h"
#include "settings_store.h"

#include <QUrl>

using json = nlohmann::ordered_json;

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

// The text form of a stored value: a text as it is, any other value as its JSON text; none when the key is
// missing or holds null.
std::optional<QString> textForm(const json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return fromStd(it->get<std::string>());
    // A number or boolean stored where text is expected is still usable: an id stored as 7 reads
    // as "7".
    return fromStd(it->dump());
}

// Accepts only a real JSON boolean. The text "false" or the number 0 gives none, so the caller's
// value_or decides, and for the flags read in this code that default is true.
std::optional<bool> boolValue(const json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

// Reads an enum by its stored name; a missing key, a null and a name that enumFromName does not
// know all end in the enum's own fallback.
template<typename E>
E enumValue(const json &object, const char *key)
{
    const auto name = textForm(object, key);
    if (!name)
        return EnumInfo<E>::fallback;
    return enumFromName<E>(*name).value_or(EnumInfo<E>::fallback);
}

// Unlike enumValue, ignores surrounding spaces and letter case. The position in the names table is
// cast straight to the enum, so the table must list the names in the order of the enumerators,
// counted from 0.
AiResource aiResourceValue(const json &object)
{
    const auto name = textForm(object, "aiResource");
    if (!name)
        return EnumInfo<AiResource>::fallback;
    const QString wanted = name->trimmed();
    const auto &names = EnumInfo<AiResource>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return AiResource(i);
    return EnumInfo<AiResource>::fallback;
}

// Trims the text and makes a blank one none, so an empty stored value and a missing one look the
// same afterwards.
std::optional<QString> blankToNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Takes a JSON integer or a text holding one: 19200 and "19200" both give 19200. Null, a boolean,
// a fraction or other text gives 9600.
int baudRateValue(const json &object)
{
    constexpr int fallback = 9600;
    const auto it = object.find("scaleBaudRate");
    if (it == object.end())
        return fallback;
    if (it->is_number_integer()) {
        const auto n = it->get<long long>();
        // The range is checked before narrowing to int, since the cast would otherwise change the
        // value: 3000000000 gives 9600.
        return (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) ? int(n) : fallback;
    }
    if (it->is_number_float())
        return fallback;
    const auto text = textForm(object, "scaleBaudRate");
    if (!text)
        return fallback;
    bool ok = false;
    const int n = text->toInt(&ok);
    return ok ? n : fallback;
}

// None is written as null rather than left out; textForm reads null as none again, so the value
// survives a save and a load.
json optionalText(const std::optional<QString> &text)
{
    return text ? json(toStd(*text)) : json(nullptr);
}

// The language code the configuration stores, in the catalogue's canonical form (its fallback language for a
// missing or unknown code).
QString normalizeLocaleCode(const std::optional<QString> &code)
{
    return PosLocaleCatalog::normalizeConfiguredCode(code.value_or(QString()));
}

bool startsWithNoCase(const QString &text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

// ----- ApiConfiguration -----

QString ApiConfiguration::normalizeServer(const QString &text)
{
    QString s = text.trimmed();
    for (const auto scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (startsWithNoCase(s, scheme)) {
            s = s.mid(scheme.size());
            // One scheme at most is removed.
            break;
        }
    }
    const QLatin1String service(servicePath);
    if (s.endsWith(service, Qt::CaseInsensitive))
        s.chop(service.size());
    while (s.endsWith(u'/'))
        s.chop(1);
    // Trimmed a second time because cutting the scheme or the slashes can expose spaces: "pos /"
    // leaves "pos " at this point.
    return s.trimmed();
}

ApiConfiguration ApiConfiguration::fromUrl(const QString &address, const std::optional<QString> &description,
                                           bool useHttps, const std::optional<QString> &id)
{
    QString server = address.trimmed();
    bool https = useHttps;
    const QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme must be compared, not merely present: "pos:8080" parses as a URL whose scheme is
    // "pos". Such an address is kept as it was given and useHttps stands.
    if (url.isValid() && (scheme == u"http" || scheme == u"https")) {
        https = scheme == u"https";
        // Host, an explicit port and the path; the user part, query and fragment are not kept.
        server = url.adjusted(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                     .toString();
        // Without its scheme the URL text still starts with the slashes of the host part,
        // "//pos:8080", which normalizeServer would not remove from the front.
        if (server.startsWith(u"//"))
            server = server.mid(2);
    }

    ApiConfiguration api;
    const QString trimmedId = id.value_or(QString()).trimmed();
    api.id = trimmedId.isEmpty() ? QString::fromLatin1(defaultId) : trimmedId;
    const QString trimmedDescription = description.value_or(QString()).trimmed();
    api.description = trimmedDescription.isEmpty() ? QString::fromLatin1(defaultDescription) : trimmedDescription;
    api.server = normalizeServer(server);
    if (api.server.isEmpty())
        api.server = QString::fromLatin1(BuildConstants::defaultServerHost);
    api.useHttps = https;
    // The last pass also cuts the description to its maximum length.
    return api.normalized();
}

ApiConfiguration ApiConfiguration::fromJson(const json &entry, const std::optional<QString> &fallbackId)
{
    // The key "server" comes first, and "apiUrl" is looked at only when "server" is missing or
    // null; an empty "server" text still counts as present.
    const QString address =
        textForm(entry, "server").value_or(textForm(entry, "apiUrl").value_or(QString()));
    std::optional<QString> id = textForm(entry, "id");
    // The fallback id replaces a blank id here, before fromUrl would give the entry the shared
    // default id.
    if (fallbackId && id.value_or(QString()).trimmed().isEmpty())
        id = fallbackId;
    return fromUrl(address, textForm(entry, "description"), boolValue(entry, "useHttps").value_or(true), id);
}

// Returns a cleaned copy. Unlike fromUrl, it fills in only the id: a blank server or description
// stays blank, so callers must still check the server.
ApiConfiguration ApiConfiguration::normalized(const std::optional<QString> &fallbackId) const
{
    ApiConfiguration api;
    api.id = id.trimmed();
    if (api.id.isEmpty())
        api.id = fallbackId.value_or(QString::fromLatin1(defaultId));
    api.description = description.trimmed().left(maxDescriptionLength);
    api.server = normalizeServer(server);
    api.useHttps = useHttps;
    return api;
}

json ApiConfiguration::toJson() const
{
    const ApiConfiguration api = normalized();
    json out = json::object();
    out["id"] = toStd(api.id);
    out["description"] = toStd(api.description);
    out["server"] = toStd(api.server);
    out["useHttps"] = api.useHttps;
    return out;
}

QString ApiConfiguration::apiUrl() const
{
    // The server is normalized again because the field can be set directly; a value that already
    // carries a scheme or the service path would otherwise get them twice.
    return (useHttps ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://") +
           normalizeServer(server) + QLatin1String(servicePath);
}

QString ApiConfiguration::label() const
{
    const QString trimmed = description.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8(unnamedLabel) : trimmed;
}

// ----- AppConfig -----

AppConfig AppConfig::fromJson(const json &input)
{
    // Static so that the reference below has something lasting to bind to when the input is not an
    // object; every setting then takes its default.
    static const json empty = json::object();
    const json &object = input.is_object() ? input : empty;
    AppConfig config;

    const auto list = object.find("apiConfigurations");
    if (list != object.end() && list->is_array()) {
        int position = 0;
        for (const auto &entry : *list) {
            // Counts skipped entries too, so a generated id follows the place in the stored array:
            // in [object, 5, object] a third entry without an id becomes "api_3".
            ++position;
            if (entry.is_object())
                config.apiConfigurations.append(
                    ApiConfiguration::fromJson(entry, QStringLiteral("api_%1").arg(position)));
        }
    }
    // With no usable entry, the top-level address makes a single one. The list is therefore never
    // empty from here on, which first() below relies on.
    if (config.apiConfigurations.isEmpty()) {
        const QString address =
            textForm(object, "server").value_or(textForm(object, "apiUrl").value_or(QString()));
        config.apiConfigurations.append(ApiConfiguration::fromUrl(address, QString::fromLatin1("POS"),
                                                                  boolValue(object, "useHttps").value_or(true),
                                                                  QString::fromLatin1(ApiConfiguration::defaultId)));
    }

    // Picks the first entry whose id equals the stored one; with no stored id or no match, the
    // first of the list.
    const auto storedActive = textForm(object, "activeApiId");
    ApiConfiguration active = config.apiConfigurations.first();
    if (storedActive) {
        for (const auto &api : std::as_const(config.apiConfigurations)) {
            if (api.id == *storedActive) {
                active = api;
                break;
            }
        }
    }
    config.server = active.server;
    config.useHttps = active.useHttps;
    // Takes the id of the entry really chosen, so a stored id that matches nothing is not carried
    // on.
    config.activeApiId = active.id;

    config.showUpdates = boolValue(object, "showUpdates").value_or(true);
    config.fullScreen = boolValue(object, "fullScreen").value_or(true);
    config.allowBiometricLogin = boolValue(object, "allowBiometricLogin").value_or(true);
    config.biometricLoginMode = enumValue<BiometricLoginMode>(object, "biometricLoginMode");
    config.testCountry = enumValue<TestCountry>(object, "testCountry");
    config.printerType = enumValue<PrinterType>(object, "printerType");
    config.printerPaperSize = enumValue<PrinterPaperSize>(object, "printerPaperSize");
    // Printer texts are kept as stored, blanks included; isPrinterConfigured does the trimming.
    // The voice texts further down go through blankToNone instead.
    config.bluetoothPrinterName = textForm(object, "bluetoothPrinterName");
    config.bluetoothPrinterMac = textForm(object, "bluetoothPrinterMac");
    config.printerIp = textForm(object, "printerIp");
    config.terminal = enumValue<PosTerminal>(object, "terminal");
    config.aiMode = enumValue<AiMode>(object, "aiMode");
    config.aiModelProfile = enumValue<AiModelProfile>(object, "aiModelProfile");
    config.speechLocale = normalizeLocaleCode(textForm(object, "speechLocale"));
    config.aiResource = aiResourceValue(object);
    config.inputMode = enumValue<VoiceInputMode>(object, "inputMode");
    config.responseMode = enumValue<ResponseMode>(object, "responseMode");
    config.ttsVoiceName = blankToNone(textForm(object, "ttsVoiceName"));
    config.ttsVoiceLocale = blankToNone(textForm(object, "ttsVoiceLocale"));
    config.scaleComPort = textForm(object, "scaleComPort").value_or(QString());
    config.scaleBaudRate = baudRateValue(object);
    config.scaleParity = enumValue<ScaleParity>(object, "scaleParity");
    config.scaleProtocol = enumValue<ScaleProtocol>(object, "scaleProtocol");
    return config;
}

json AppConfig::toJson() const
{
    // The connection is written from the active entry, not from the server, useHttps and
    // activeApiId members, so the top-level values agree with the saved list even when those
    // members are out of step.
    const ApiConfiguration active = activeApi();
    json apis = json::array();
    for (const auto &api : normalizedApiConfigurations())
        apis.push_back(api.toJson());

    json out = json::object();
    out["apiUrl"] = toStd(active.apiUrl());
    out["server"] = toStd(active.server);
    out["useHttps"] = active.useHttps;
    out["showUpdates"] = showUpdates;
    out["fullScreen"] = fullScreen;
    out["allowBiometricLogin"] = allowBiometricLogin;
    out["biometricLoginMode"] = toStd(enumName(biometricLoginMode));
    out["testCountry"] = toStd(enumName(testCountry));
    out["apiConfigurations"] = std::move(apis);
    out["activeApiId"] = toStd(active.id);
    out["printerType"] = toStd(enumName(printerType));
    out["printerPaperSize"] = toStd(enumName(printerPaperSize));
    out["bluetoothPrinterName"] = optionalText(bluetoothPrinterName);
    out["bluetoothPrinterMac"] = optionalText(bluetoothPrinterMac);
    out["printerIp"] = optionalText(printerIp);
    out["terminal"] = toStd(enumName(terminal));
    out["aiMode"] = toStd(enumName(aiMode));
    out["aiModelProfile"] = toStd(enumName(aiModelProfile));
    out["speechLocale"] = toStd(normalizedConfiguredLocale());
    out["aiResource"] = toStd(enumName(aiResource));
    out["inputMode"] = toStd(enumName(inputMode));
    out["responseMode"] = toStd(enumName(responseMode));
    out["ttsVoiceName"] = optionalText(ttsVoiceName);
    out["ttsVoiceLocale"] = optionalText(ttsVoiceLocale);
    out["scaleComPort"] = toStd(scaleComPort);
    out["scaleBaudRate"] = scaleBaudRate;
    out["scaleParity"] = toStd(enumName(scaleParity));
    out["scaleProtocol"] = toStd(enumName(scaleProtocol));
    return out;
}

// Drops entries without a server and cleans the rest. The result has at least one entry, which
// activeApi needs for first().
QList<ApiConfiguration> AppConfig::normalizedApiConfigurations() const
{
    QList<ApiConfiguration> out;
    for (const auto &api : apiConfigurations)
        if (!ApiConfiguration::normalizeServer(api.server).isEmpty())
            out.append(api.normalized());
    if (out.isEmpty())
        out.append(ApiConfiguration{QString::fromLatin1(ApiConfiguration::defaultId),
                                    QString::fromLatin1(ApiConfiguration::defaultDescription), server, useHttps}
                       .normalized());
    return out;
}

// Finds the entry by trimmed id among the normalized ones, the first winning when ids repeat. A
// blank or unknown id, or the id of an entry dropped for its blank server, gives the first entry.
ApiConfiguration AppConfig::activeApi() const
{
    const auto list = normalizedApiConfigurations();
    const QString wanted = activeApiId.trimmed();
    if (!wanted.isEmpty())
        for (const auto &api : list)
            if (api.id == wanted)
                return api;
    return list.first();
}

bool AppConfig::isComplete() const
{
    return !ApiConfiguration::normalizeServer(activeApi().server).trimmed().isEmpty();
}

bool AppConfig::isPrinterConfigured() const
{
    // Bluetooth is judged by its MAC, every other printer type by the IP; the printer's name plays
    // no part.
    const auto &address = printerType == PrinterType::bluetooth ? bluetoothPrinterMac : printerIp;
    return address && !address->trimmed().isEmpty();
}

QString AppConfig::normalizedConfiguredLocale() const
{
    return normalizeLocaleCode(speechLocale);
}

// Returns a changed copy and leaves this object as it is. An unknown id keeps the API that is
// active now, though the list in the copy is still the normalized one, without entries lacking a
// server.
AppConfig AppConfig::useApi(const QString &id) const
{
    const auto list = normalizedApiConfigurations();
    ApiConfiguration chosen = activeApi();
    for (const auto &api : list) {
        if (api.id == id) {
            chosen = api;
            break;
        }
    }
    return copyWith(chosen.id, list, chosen.server, chosen.useHttps);
}

// Replaces the four connection values together, because server and useHttps must match the active
// id. The speech locale is normalized on the way; all other settings are copied unchanged.
AppConfig AppConfig::copyWith(const QString &newActiveApiId, const QList<ApiConfiguration> &newApiConfigurations,
                              const QString &newServer, bool newUseHttps) const
{
    AppConfig copy = *this;
    copy.activeApiId = newActiveApiId;
    copy.apiConfigurations = newApiConfigurations;
    copy.server = newServer;
    copy.useHttps = newUseHttps;
    copy.speechLocale = normalizeLocaleCode(speechLocale);
    return copy;
}

// ----- ConfigService -----

QCoro::Task<std::optional<AppConfig>> ConfigService::load() const
{
    // None covers nothing stored, a failed read and unusable text alike; the last two also leave a
    // warning in the log.
    std::optional<QString> text;
    try {
        text = co_await AppContext::instance().settings->getString(QString::fromLatin1(settingsKey));
    } catch (const std::exception &error) {
        qCWarning(lcGateway) << "the stored configuration could not be read:" << error.what();
        co_return std::nullopt;
    }
    if (!text || text->trimmed().isEmpty())
        co_return std::nullopt;
    // With exceptions off, malformed text comes back as a discarded value, which the next check
    // must catch before the object is used.
    const json object = json::parse(toStd(*text), nullptr, /*allow_exceptions*/ false);
    if (object.is_discarded() || !object.is_object()) {
        qCWarning(lcGateway) << "the stored configuration is not a JSON object";
        co_return std::nullopt;
    }
    co_return AppConfig::fromJson(object);
}

// Takes the configuration by value, so the coroutine works on its own copy. A failure of the store
// is not caught here and reaches whoever awaits the task, unlike in load.
QCoro::Task<void> ConfigService::save(AppConfig config) const
{
    const QString text = fromStd(config.toJson().dump());
    co_await AppContext::instance().settings->setValue(QString::fromLatin1(settingsKey), text);
}

// Loads, switches and saves in that order. With no readable configuration nothing is written, so
// no default one is created; an unknown id still saves, with the active API unchanged. The service
// must outlive the task, since save is called on it after the first wait.
QCoro::Task<void> ConfigService::selectApi(QString id) const
{
    const auto config = co_await load();
    if (!config)
        co_return;
    co_await save(config->useApi(id));
}
