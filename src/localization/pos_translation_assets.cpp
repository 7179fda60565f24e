#include "pos_translation_assets.h"

#include "app_context.h"
#include "asset_source.h"
#include "json_text.h"
#include "localization_logging.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"

#include <QSet>

#include <exception>
#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

using Section = TextMap;
using Language = OrderedMap<Section>;
using Translations = OrderedMap<Language>;
using LanguageNames = OrderedMap<TextMap>;

struct Maps
{
    // The translations file, compressed, and the languages it holds. A language's texts are decoded from it when it
    // is first looked up: the program needs one or two of them, and every language decoded would be kept for good.
    // The file is kept compressed for the languages not looked up yet (a fifth of its 200 KB), as the asset source
    // gives it packed: the program's resources give it where it lies in the program, without a copy.
    QByteArray translationsPacked;
    QSet<QString> languagesInFile;
    Translations translations; // the languages decoded so far
    LanguageNames languageNames;
    TextMap messageKeys;
};

Maps &maps()
{
    static Maps instance;
    return instance;
}

QString keyText(const std::string &key)
{
    return QString::fromStdString(key);
}

Json parse(const QByteArray &bytes, const QString &path, const Json::parser_callback_t &keep = nullptr)
{
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd(), keep);
    } catch (const Json::exception &error) {
        qCWarning(lcLocalization) << path << "is not JSON:" << error.what();
        throw FormatException(u"O ficheiro %1 não é JSON válido."_s.arg(path));
    }
}

void requireObject(const Json &value, const QString &path, const QString &where)
{
    if (!value.is_object()) {
        qCWarning(lcLocalization) << path << ":" << where << "is not an object";
        throw FormatException(u"O ficheiro %1 não tem a forma esperada: %2 não é um objeto."_s.arg(path, where));
    }
}

TextMap decodeTexts(const Json &object, const QString &path, const QString &where)
{
    requireObject(object, path, where);
    TextMap texts;
    for (const auto &[key, value] : object.items())
        texts.insert(keyText(key), jsonText(value));
    return texts;
}

// The parser's depth of a key: 1 for a language, 2 for a section, 3 for a text.
constexpr int languageDepth = 1;
constexpr int textDepth = 3;

// Checks the shape of the whole file (an object of languages, each an object of sections, each an object) without
// keeping its texts, and gives the languages it holds.
QSet<QString> languagesOf(const QByteArray &bytes)
{
    const QString path = QString::fromLatin1(PosTranslationAssets::translationsPath);
    const Json root = parse(bytes, path, [](int depth, Json::parse_event_t event, Json &) {
        return !(event == Json::parse_event_t::key && depth >= textDepth);
    });
    requireObject(root, path, u"o conteúdo"_s);
    QSet<QString> languages;
    for (const auto &[code, sections] : root.items()) {
        const QString language = keyText(code);
        requireObject(sections, path, language);
        for (const auto &[section, texts] : sections.items())
            requireObject(texts, path, language + u'.' + keyText(section));
        languages.insert(language);
    }
    return languages;
}

// The texts of one language of a file whose shape languagesOf has accepted.
Language decodeLanguage(const QByteArray &bytes, const QString &language)
{
    const QString path = QString::fromLatin1(PosTranslationAssets::translationsPath);
    const std::string wanted = language.toStdString();
    const Json root = parse(bytes, path, [&wanted](int depth, Json::parse_event_t event, Json &parsed) {
        return !(event == Json::parse_event_t::key && depth == languageDepth && parsed.get_ref<const std::string &>() != wanted);
    });
    Language decoded;
    if (const auto sections = root.find(wanted); sections != root.end()) {
        for (const auto &[section, texts] : sections->items())
            decoded.insert(keyText(section), decodeTexts(texts, path, language + u'.' + keyText(section)));
    }
    return decoded;
}

// The decoded texts of a language, decoding it on its first look-up; nullptr for a language the file lacks.
const Language *languageTexts(const QString &code)
{
    Maps &all = maps();
    if (const Language *decoded = all.translations.find(code))
        return decoded;
    if (!all.languagesInFile.contains(code))
        return nullptr;
    all.translations.insert(code, decodeLanguage(qUncompress(all.translationsPacked), code));
    return all.translations.find(code);
}

LanguageNames decodeLanguageNames(const QByteArray &bytes)
{
    const QString path = QString::fromLatin1(PosTranslationAssets::languageNamesPath);
    const Json root = parse(bytes, path);
    requireObject(root, path, u"o conteúdo"_s);
    LanguageNames names;
    for (const auto &[display, byCode] : root.items())
        names.insert(keyText(display), decodeTexts(byCode, path, keyText(display)));
    return names;
}

TextMap decodeMessageKeys(const QByteArray &bytes)
{
    const QString path = QString::fromLatin1(PosTranslationAssets::messageKeysPath);
    const Json root = parse(bytes, path);
    requireObject(root, path, u"o conteúdo"_s);
    TextMap keys;
    for (const auto &[literal, key] : root.items())
        keys.insert(keyText(literal), key.is_string() ? jsonText(key) : QString::fromStdString(key.dump()));
    return keys;
}

} // namespace

QCoro::Task<void> PosTranslationAssets::load()
{
    AssetSource *source = AppContext::instance().assets;
    ResourceAssetSource resources;
    if (!source)
        source = &resources;

    // The three reads run side by side; each task starts as it is made. The translations come packed, as they are
    // kept (the program's resources hold them so).
    auto translationsRead = source->loadPacked(QString::fromLatin1(translationsPath));
    auto namesRead = source->load(QString::fromLatin1(languageNamesPath));
    auto keysRead = source->load(QString::fromLatin1(messageKeysPath));

    std::exception_ptr failure;
    QByteArray translationsPacked, namesBytes, keysBytes;
    try {
        translationsPacked = co_await std::move(translationsRead);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        namesBytes = co_await std::move(namesRead);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        keysBytes = co_await std::move(keysRead);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcLocalization) << "translation assets could not be read:" << errorText(failure);
        std::rethrow_exception(failure);
    }

    QSet<QString> languages = languagesOf(qUncompress(translationsPacked));
    maps().translationsPacked = std::move(translationsPacked);
    maps().languagesInFile = std::move(languages);
    maps().translations = {};
    maps().languageNames = decodeLanguageNames(namesBytes);
    maps().messageKeys = decodeMessageKeys(keysBytes);
    qCDebug(lcLocalization) << "translation assets loaded:" << maps().languagesInFile.size() << "languages,"
                            << maps().languageNames.size() << "name lists," << maps().messageKeys.size()
                            << "message keys";
}

std::optional<QString> PosTranslationAssets::text(const QString &code, const QString &section, const QString &key)
{
    const QString c = PosLocaleCatalog::translationCode(code);
    if (const Language *language = languageTexts(c)) {
        if (const Section *texts = language->find(section)) {
            if (const QString *found = texts->find(key))
                return *found;
        }
    }
    if (const Language *language = languageTexts(c.section(u'-', 0, 0))) {
        if (const Section *texts = language->find(section))
            return texts->value(key);
    }
    return std::nullopt;
}

std::optional<QString> PosTranslationAssets::languageName(const QString &displayCode, const QString &code)
{
    const QString d = PosLocaleCatalog::translationCode(displayCode);
    const QString c = PosLocaleCatalog::normalizeConfiguredCode(code);
    const LanguageNames &names = maps().languageNames;
    for (const QString &display : {d, d.section(u'-', 0, 0), u"en"_s}) {
        if (const TextMap *byCode = names.find(display)) {
            if (const QString *name = byCode->find(c))
                return *name;
        }
    }
    return std::nullopt;
}

std::optional<QString> PosTranslationAssets::messageKey(const QString &text)
{
    return maps().messageKeys.value(text);
}

QList<std::pair<QString, QString>> PosTranslationAssets::messageKeys()
{
    const TextMap &keys = maps().messageKeys;
    QList<std::pair<QString, QString>> list;
    list.reserve(keys.size());
    for (const QString &literal : keys.keys())
        list.append({literal, *keys.find(literal)});
    return list;
}

QStringList PosTranslationAssets::texts(const QString &code)
{
    QStringList all;
    const Language *language = languageTexts(PosLocaleCatalog::translationCode(code));
    if (!language)
        return all;
    for (const QString &section : language->keys()) {
        const Section &texts = *language->find(section);
        for (const QString &key : texts.keys())
            all.append(*texts.find(key));
    }
    return all;
}
