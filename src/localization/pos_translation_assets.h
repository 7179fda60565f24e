#pragma once

#include "ordered_map.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The three translation files shipped with the program, read once at start-up: texts of further languages and
// texts that take precedence over the built-in ones, the names of languages per display language, and the
// message keys of the Portuguese literals. Until they are read every look-up gives none. The whole translations
// file is checked when it is read; a language's texts are decoded from it at the language's first look-up.
class PosTranslationAssets
{
public:
    static constexpr auto translationsPath = "assets/pos_translations.json";
    static constexpr auto languageNamesPath = "assets/pos_language_names.json";
    static constexpr auto messageKeysPath = "assets/pos_message_keys.json";

    // Reads the three files through AppContext::assets and replaces the maps. Fails (StateError from the
    // asset source, FormatException for a file that is not JSON or not of the expected shape) when a file
    // cannot be read, leaving every map as it was; a decoding failure leaves the maps decoded before it
    // replaced.
    static QCoro::Task<void> load();

    // The text of a key in a section for a language code, falling back to the code's language part.
    static std::optional<QString> text(const QString &code, const QString &section, const QString &key);
    // The name of the catalogue language `code` in the display language `displayCode`.
    static std::optional<QString> languageName(const QString &displayCode, const QString &code);
    // The message key of a Portuguese literal.
    static std::optional<QString> messageKey(const QString &text);
    // Literal -> message key, in the file's order.
    static QList<std::pair<QString, QString>> messageKeys();
    // Every text of every section of one language, section by section in file order; no language-part
    // fallback.
    static QStringList texts(const QString &code);
};
