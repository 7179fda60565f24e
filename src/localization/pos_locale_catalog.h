#pragma once

#include "device_locale.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A locale with its language and country in their current form: deprecated language subtags replaced by
// their preferred values ("iw" -> "he", "in" -> "id", "ji" -> "yi", "jw" -> "jv", "mo" -> "ro", the deprecated
// three-letter codes) and deprecated region codes by theirs (BU, DD, FX, TP, YD, ZR -> MM, DE, FR, TL, YE, CD).
LocaleTag currentLocaleForm(const LocaleTag &locale);

// One constant entry of the language catalogue.
struct PosSupportedLanguage
{
    QString code;       // "pt-BR", "zh-Hans", "es-419", "no"
    QString nativeName; // the language's name in that language
    QString localeTag;  // full locale tag, for speech and for matching incoming codes
    bool rtl = false;

    // The locale that `code` names: "xx" alone; "xx-Hans"/"xx-Hant" as a script; "419" as es_MX; any other
    // second part as the country, as it stands.
    LocaleTag locale() const;
};

// A catalogue language as the rest of the program uses it. Immutable; shared by the whole program.
struct PosLocaleDefinition
{
    QString code;
    QString localeTag;
    QString privacyCode; // the language's path segment on the data-privacy pages
    QString nativeName;
    LocaleTag locale;
    bool rtl = false;
    QStringList aliases; // legacy codes of older configurations and of the server

    // "zh_Hans", "pt_PT", "es_MX", "no".
    QString localeKey() const;
    // Whether the definition answers to the already normalised code.
    bool accepts(const QString &normalizedCode) const;
};

// The one list of interface languages and the rules that turn any language code into one of its entries.
// Constant tables and pure functions; nothing fails.
class PosLocaleCatalog
{
public:
    // The 72 definitions in catalogue order.
    static const QList<PosLocaleDefinition> &options();
    // `options` without the 11 bare built-in codes: the configuration screen's language list.
    static const QList<PosLocaleDefinition> &visibleOptions();
    // The locales offered to the toolkit: those whose language its own control texts cover.
    static const QList<LocaleTag> &supportedLocales();
    static const PosLocaleDefinition &ptPt();

    // None (nullptr) for an empty code or one outside the catalogue; there is no fallback from a regional
    // code to its language.
    static const PosLocaleDefinition *tryResolve(const QString &code);
    static const PosLocaleDefinition &resolve(const QString &code);
    static const PosLocaleDefinition *tryResolveLocale(const LocaleTag &locale);
    static const PosLocaleDefinition &resolveLocale(const LocaleTag &locale);

    // The code under which interface texts are looked up: "pt", "en", "pt-BR", "es-419", "zh-Hans", ...
    static QString translationCode(const QString &code);
    static QString normalizeConfiguredCode(const QString &code);
    // As normalizeConfiguredCode, with the bare built-in codes replaced by their visible regional codes.
    static QString normalizeVisibleConfiguredCode(const QString &code);
    static QString normalizeSpeechCode(const QString &code);
    // The locale given to the toolkit's own control texts.
    static LocaleTag materialLocale(const QString &code);
    // The language code of the server's lookups: "BR", "ES", "PT", "FR", "IT", "DE" or "GB".
    static QString normalizeLookupLanguageCode(const QString &code);

    // Trimmed, "_" to "-", lower case.
    static QString normalizeLocaleCode(const QString &code);
    // Whether the toolkit's own control texts cover the language.
    static bool toolkitSupports(const LocaleTag &locale);

private:
    static const QHash<QString, qsizetype> &_byCode();
};
