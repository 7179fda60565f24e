#include "pos_translation_assets.h"

#include "app_context.h"
#include "asset_source.h"
#include "json_text.h"
#include "localization_logging.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"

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
    Translations translations;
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

Json parse(const QByteArray &bytes, const QString &path)
{
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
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

Translations decodeTranslations(const QByteArray &bytes)
{
    const QString path = QString::fromLatin1(PosTranslationAssets::translationsPath);
    const Json root = parse(bytes, path);
    requireObject(root, path, u"o conteúdo"_s);
    Translations translations;
    for (const auto &[code, sections] : root.items()) {
        const QString language = keyText(code);
        requireObject(sections, path, language);
        Language decoded;
        for (const auto &[section, texts] : sections.items())
            decoded.insert(keyText(section), decodeTexts(texts, path, language + u'.' + keyText(section)));
        translations.insert(language, std::move(decoded));
    }
    return translations;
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

    // The three reads run side by side; each task starts as it is made.
    auto translationsRead = source->load(QString::fromLatin1(translationsPath));
    auto namesRead = source->load(QString::fromLatin1(languageNamesPath));
    auto keysRead = source->load(QString::fromLatin1(messageKeysPath));

    std::exception_ptr failure;
    QByteArray translationsBytes, namesBytes, keysBytes;
    try {
        translationsBytes = co_await std::move(translationsRead);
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

    maps().translations = decodeTranslations(translationsBytes);
    maps().languageNames = decodeLanguageNames(namesBytes);
    maps().messageKeys = decodeMessageKeys(keysBytes);
    qCDebug(lcLocalization) << "translation assets loaded:" << maps().translations.size() << "languages,"
                            << maps().languageNames.size() << "name lists," << maps().messageKeys.size()
                            << "message keys";
}

std::optional<QString> PosTranslationAssets::text(const QString &code, const QString &section, const QString &key)
{
    const QString c = PosLocaleCatalog::translationCode(code);
    const Translations &translations = maps().translations;
    if (const Language *language = translations.find(c)) {
        if (const Section *texts = language->find(section)) {
            if (const QString *found = texts->find(key))
                return *found;
        }
    }
    if (const Language *language = translations.find(c.section(u'-', 0, 0))) {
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
    const Language *language = maps().translations.find(PosLocaleCatalog::translationCode(code));
    if (!language)
        return all;
    for (const QString &section : language->keys()) {
        const Section &texts = *language->find(section);
        for (const QString &key : texts.keys())
            all.append(*texts.find(key));
    }
    return all;
}
