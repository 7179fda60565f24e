/*
 * Holds the table of interface languages and resolves codes and locales, written in various ways,
 * to one of its entries. supportedLanguages() feeds options(), which is built once and indexed by
 * _byCode(). Codes are looked up by tryResolve; tryResolveLocale turns a locale into codes, from
 * specific to general, and calls tryResolve for them. resolve and resolveLocale fall back to
 * pt-PT, so they give an entry for whatever input. The remaining public functions mostly derive
 * from that entry the form of code or locale that one use needs.
 */
#include "pos_locale_catalog.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Deprecated language subtags and their preferred values (IANA language subtag registry).
const QHash<QString, QString> &deprecatedLanguages()
{
    // Lookups are exact and the keys are lower case: "iw" becomes "he", while "IW" would pass
    // through unchanged.
    static const QHash<QString, QString> table{
        {u"in"_s, u"id"_s},   {u"iw"_s, u"he"_s},   {u"ji"_s, u"yi"_s},   {u"jw"_s, u"jv"_s},
        {u"mo"_s, u"ro"_s},   {u"aam"_s, u"aas"_s}, {u"adp"_s, u"dz"_s},  {u"aue"_s, u"ktz"_s},
        {u"ayx"_s, u"nun"_s}, {u"bgm"_s, u"bcg"_s}, {u"bjd"_s, u"drl"_s}, {u"ccq"_s, u"rki"_s},
        {u"cjr"_s, u"mom"_s}, {u"cka"_s, u"cmr"_s}, {u"cmk"_s, u"xch"_s}, {u"coy"_s, u"pij"_s},
        {u"cqu"_s, u"quh"_s}, {u"drh"_s, u"khk"_s}, {u"drw"_s, u"prs"_s}, {u"gav"_s, u"dev"_s},
        {u"gfx"_s, u"vaj"_s}, {u"ggn"_s, u"gvr"_s}, {u"gti"_s, u"nyc"_s}, {u"guv"_s, u"duz"_s},
        {u"hrr"_s, u"jal"_s}, {u"ibi"_s, u"opa"_s}, {u"ilw"_s, u"gal"_s}, {u"jeg"_s, u"oyb"_s},
        {u"kgc"_s, u"tdf"_s}, {u"kgh"_s, u"kml"_s}, {u"koj"_s, u"kwv"_s}, {u"krm"_s, u"bmf"_s},
        {u"ktr"_s, u"dtp"_s}, {u"kvs"_s, u"gdj"_s}, {u"kwq"_s, u"yam"_s}, {u"kxe"_s, u"tvd"_s},
        {u"kzj"_s, u"dtp"_s}, {u"kzt"_s, u"dtp"_s}, {u"lii"_s, u"raq"_s}, {u"lmm"_s, u"rmx"_s},
        {u"meg"_s, u"cir"_s}, {u"mst"_s, u"mry"_s}, {u"mwj"_s, u"vaj"_s}, {u"myt"_s, u"mry"_s},
        {u"nad"_s, u"xny"_s}, {u"ncp"_s, u"kdz"_s}, {u"nnx"_s, u"ngv"_s}, {u"nts"_s, u"pij"_s},
        {u"oun"_s, u"vaj"_s}, {u"pcr"_s, u"adx"_s}, {u"pmc"_s, u"huw"_s}, {u"pmu"_s, u"phr"_s},
        {u"ppa"_s, u"bfy"_s}, {u"ppr"_s, u"lcq"_s}, {u"pry"_s, u"prt"_s}, {u"puz"_s, u"pub"_s},
        {u"sca"_s, u"hle"_s}, {u"skk"_s, u"oyb"_s}, {u"tdu"_s, u"dtp"_s}, {u"thc"_s, u"tpo"_s},
        {u"thx"_s, u"oyb"_s}, {u"tie"_s, u"ras"_s}, {u"tkk"_s, u"twm"_s}, {u"tlw"_s, u"weo"_s},
        {u"tmp"_s, u"tyj"_s}, {u"tne"_s, u"kak"_s}, {u"tnf"_s, u"prs"_s}, {u"tsf"_s, u"taj"_s},
        {u"uok"_s, u"ema"_s}, {u"xba"_s, u"cax"_s}, {u"xia"_s, u"acn"_s}, {u"xkh"_s, u"waw"_s},
        {u"xsj"_s, u"suj"_s}, {u"ybd"_s, u"rki"_s}, {u"yma"_s, u"lrr"_s}, {u"ymt"_s, u"mtm"_s},
        {u"yos"_s, u"zom"_s}, {u"yuu"_s, u"yug"_s},
    };
    return table;
}

const QHash<QString, QString> &deprecatedRegions()
{
    // Here the keys are upper case: "DD" becomes "DE", while "dd" is left as it is.
    static const QHash<QString, QString> table{
        {u"BU"_s, u"MM"_s}, {u"DD"_s, u"DE"_s}, {u"FX"_s, u"FR"_s},
        {u"TP"_s, u"TL"_s}, {u"YD"_s, u"YE"_s}, {u"ZR"_s, u"CD"_s},
    };
    return table;
}

const QList<PosSupportedLanguage> &supportedLanguages()
{
    // Each entry gives the code, the native name, the locale tag and whether the script runs right
    // to left. options(), visibleOptions() and supportedLocales() keep this order. A bare code and
    // its main regional code, such as "pt" and "pt-PT", are separate entries that share one locale
    // tag.
    static const QList<PosSupportedLanguage> languages{
        {u"az"_s, u"Azərbaycanca"_s, u"az-AZ"_s, false},
        {u"sq"_s, u"Shqip"_s, u"sq-AL"_s, false},
        {u"ar"_s, u"العربية"_s, u"ar-SA"_s, true},
        {u"hy"_s, u"Հայերեն"_s, u"hy-AM"_s, false},
        {u"eu"_s, u"Euskara"_s, u"eu-ES"_s, false},
        {u"eu-ES"_s, u"Euskara (Espainia)"_s, u"eu-ES"_s, false},
        {u"be"_s, u"Беларуская"_s, u"be-BY"_s, false},
        {u"bs"_s, u"Bosanski"_s, u"bs-BA"_s, false},
        {u"bg"_s, u"Български"_s, u"bg-BG"_s, false},
        {u"ca"_s, u"Català"_s, u"ca-ES"_s, false},
        {u"ca-ES"_s, u"Català (Espanya)"_s, u"ca-ES"_s, false},
        {u"zh-Hans"_s, u"简体中文"_s, u"zh-CN"_s, false},
        {u"zh-Hant"_s, u"繁體中文"_s, u"zh-TW"_s, false},
        {u"hr"_s, u"Hrvatski"_s, u"hr-HR"_s, false},
        {u"cs"_s, u"Čeština"_s, u"cs-CZ"_s, false},
        {u"da"_s, u"Dansk"_s, u"da-DK"_s, false},
        {u"nl"_s, u"Nederlands"_s, u"nl-NL"_s, false},
        {u"nl-NL"_s, u"Nederlands (Nederland)"_s, u"nl-NL"_s, false},
        {u"nl-BE"_s, u"Nederlands (België)"_s, u"nl-BE"_s, false},
        {u"en"_s, u"English"_s, u"en-GB"_s, false},
        {u"en-GB"_s, u"English (United Kingdom)"_s, u"en-GB"_s, false},
        {u"en-US"_s, u"English (United States)"_s, u"en-US"_s, false},
        {u"et"_s, u"Eesti"_s, u"et-EE"_s, false},
        {u"fo"_s, u"Føroyskt"_s, u"fo-FO"_s, false},
        {u"fi"_s, u"Suomi"_s, u"fi-FI"_s, false},
        {u"fr"_s, u"Français"_s, u"fr-FR"_s, false},
        {u"fr-FR"_s, u"Français (France)"_s, u"fr-FR"_s, false},
        {u"fr-BE"_s, u"Français (Belgique)"_s, u"fr-BE"_s, false},
        {u"fr-CH"_s, u"Français (Suisse)"_s, u"fr-CH"_s, false},
        {u"fy"_s, u"Frysk"_s, u"fy-NL"_s, false},
        {u"gl"_s, u"Galego"_s, u"gl-ES"_s, false},
        {u"gl-ES"_s, u"Galego (España)"_s, u"gl-ES"_s, false},
        {u"ka"_s, u"ქართული"_s, u"ka-GE"_s, false},
        {u"de"_s, u"Deutsch"_s, u"de-DE"_s, false},
        {u"de-DE"_s, u"Deutsch (Deutschland)"_s, u"de-DE"_s, false},
        {u"de-AT"_s, u"Deutsch (Österreich)"_s, u"de-AT"_s, false},
        {u"de-CH"_s, u"Deutsch (Schweiz)"_s, u"de-CH"_s, false},
        {u"el"_s, u"Ελληνικά"_s, u"el-GR"_s, false},
        {u"hu"_s, u"Magyar"_s, u"hu-HU"_s, false},
        {u"is"_s, u"Íslenska"_s, u"is-IS"_s, false},
        {u"ga"_s, u"Gaeilge"_s, u"ga-IE"_s, false},
        {u"ga-IE"_s, u"Gaeilge (Éire)"_s, u"ga-IE"_s, false},
        {u"it"_s, u"Italiano"_s, u"it-IT"_s, false},
        {u"it-IT"_s, u"Italiano (Italia)"_s, u"it-IT"_s, false},
        {u"it-CH"_s, u"Italiano (Svizzera)"_s, u"it-CH"_s, false},
        {u"ja"_s, u"日本語"_s, u"ja-JP"_s, false},
        {u"la"_s, u"Latina"_s, u"la"_s, false},
        {u"lv"_s, u"Latviešu"_s, u"lv-LV"_s, false},
        {u"lt"_s, u"Lietuvių"_s, u"lt-LT"_s, false},
        {u"lb"_s, u"Lëtzebuergesch"_s, u"lb-LU"_s, false},
        {u"mk"_s, u"Македонски"_s, u"mk-MK"_s, false},
        {u"mt"_s, u"Malti"_s, u"mt-MT"_s, false},
        {u"no"_s, u"Norsk"_s, u"nb-NO"_s, false},
        {u"pl"_s, u"Polski"_s, u"pl-PL"_s, false},
        {u"pt"_s, u"Português"_s, u"pt-PT"_s, false},
        {u"pt-PT"_s, u"Português (Portugal)"_s, u"pt-PT"_s, false},
        {u"pt-BR"_s, u"Português (Brasil)"_s, u"pt-BR"_s, false},
        {u"ro"_s, u"Română"_s, u"ro-RO"_s, false},
        {u"rm"_s, u"Rumantsch"_s, u"rm-CH"_s, false},
        {u"se"_s, u"Davvisámegiella"_s, u"se-NO"_s, false},
        {u"ru"_s, u"Русский"_s, u"ru-RU"_s, false},
        {u"sr"_s, u"Српски"_s, u"sr-RS"_s, false},
        {u"sk"_s, u"Slovenčina"_s, u"sk-SK"_s, false},
        {u"sl"_s, u"Slovenščina"_s, u"sl-SI"_s, false},
        {u"es"_s, u"Castellano"_s, u"es-ES"_s, false},
        {u"es-ES"_s, u"Castellano (España)"_s, u"es-ES"_s, false},
        {u"es-419"_s, u"Español latinoamericano"_s, u"es-MX"_s, false},
        {u"sv"_s, u"Svenska"_s, u"sv-SE"_s, false},
        {u"tr"_s, u"Türkçe"_s, u"tr-TR"_s, false},
        {u"uk"_s, u"Українська"_s, u"uk-UA"_s, false},
        {u"cy"_s, u"Cymraeg"_s, u"cy-GB"_s, false},
        {u"yi"_s, u"ייִדיש"_s, u"yi-IL"_s, true},
    };
    return languages;
}

QString _privacyCode(const QString &code)
{
    // Looked up by the catalog's own spelling of the code, case included. A code not listed here
    // gets its lower-case form instead: "gl" gives "es-ga" from the table, "fr-BE" gives "fr-be"
    // from the loop below.
    static const QHash<QString, QString> table{
        {u"pt"_s, u"pt-pt"_s},       {u"pt-PT"_s, u"pt-pt"_s}, {u"pt-BR"_s, u"pt-br"_s}, {u"es"_s, u"es-es"_s},
        {u"es-ES"_s, u"es-es"_s},    {u"es-419"_s, u"es-419"_s}, {u"gl"_s, u"es-ga"_s},  {u"gl-ES"_s, u"es-ga"_s},
        {u"ca"_s, u"es-ca"_s},       {u"ca-ES"_s, u"es-ca"_s}, {u"eu"_s, u"eu-es"_s},    {u"eu-ES"_s, u"eu-es"_s},
        {u"de-AT"_s, u"de-au"_s},    {u"fr"_s, u"fr-fr"_s},    {u"fr-FR"_s, u"fr-fr"_s}, {u"it"_s, u"it-it"_s},
        {u"it-IT"_s, u"it-it"_s},    {u"de"_s, u"de-de"_s},    {u"de-DE"_s, u"de-de"_s}, {u"en"_s, u"en-uk"_s},
        {u"en-GB"_s, u"en-uk"_s},    {u"en-US"_s, u"en-us"_s}, {u"nl"_s, u"nl-nk"_s},    {u"nl-NL"_s, u"nl-nk"_s},
        {u"ga"_s, u"ei-ie"_s},       {u"ga-IE"_s, u"ei-ie"_s},
    };
    const auto found = table.constFind(code);
    if (found != table.constEnd())
        return *found;
    // ASCII lower case only: the codes are ASCII, and a locale-aware lower case must not touch them.
    QString lower = code;
    for (QChar &ch : lower) {
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    }
    return lower;
}

QStringList _aliases(const QString &code)
{
    // Further codes by which an entry can be found, read by accepts(). They hang on the regional
    // entry, not on the bare one, so "es-ga" resolves to "gl-ES" and not to "gl". A code without
    // aliases gets an empty list.
    static const QHash<QString, QStringList> table{
        {u"gl-ES"_s, {u"es-ga"_s}}, {u"ca-ES"_s, {u"es-ca"_s}}, {u"en-GB"_s, {u"en-uk"_s}},
        {u"nl-NL"_s, {u"nl-nk"_s}}, {u"ga-IE"_s, {u"ei-ie"_s}}, {u"de-AT"_s, {u"de-au"_s}},
        {u"es-419"_s, {u"es-la"_s, u"es-latam"_s}},
    };
    return table.value(code);
}

// The languages without texts of the toolkit's standard controls (buttons, dialogs, pickers).
bool uncoveredByToolkit(const QString &language)
{
    static const QSet<QString> uncovered{u"fo"_s, u"fy"_s, u"la"_s, u"lb"_s, u"mt"_s, u"rm"_s, u"se"_s, u"yi"_s};
    return uncovered.contains(language);
}

const QSet<QString> &bareBuiltInCodes()
{
    // The codes visibleOptions() hides because a regional entry stands for each. They must stay
    // the same as the keys of the table in normalizeVisibleConfiguredCode; a code added only here
    // could remain configured without being among the visible options.
    static const QSet<QString> codes{u"eu"_s, u"ca"_s, u"nl"_s, u"en"_s, u"fr"_s, u"gl"_s,
                                     u"de"_s, u"ga"_s, u"it"_s, u"pt"_s, u"es"_s};
    return codes;
}

QString languagePart(const QString &code)
{
    // A code without "-" comes back whole; "es-419" gives "es".
    return code.section(u'-', 0, 0);
}

} // namespace

LocaleTag currentLocaleForm(const LocaleTag &locale)
{
    LocaleTag result = locale;
    // The second argument of value() is the default, so a subtag that is not deprecated stays as
    // it is. The script is copied untouched. Language "iw" with country "IL" becomes "he" with
    // "IL".
    result.languageCode = deprecatedLanguages().value(locale.languageCode, locale.languageCode);
    result.countryCode = deprecatedRegions().value(locale.countryCode, locale.countryCode);
    return result;
}

LocaleTag PosSupportedLanguage::locale() const
{
    const QStringList parts = code.split(u'-');
    if (parts.size() == 1)
        return {parts[0], {}, {}};
    // The second part is either a script or a region, and must land in the matching member:
    // "zh-Hans" gives the script Hans and no country, "pt-BR" gives the country BR and no script.
    const QString &second = parts[1];
    if (second == u"Hans" || second == u"Hant")
        return {parts[0], second, {}};
    // 419 is the UN code for Latin America, not a country. MX takes its place, in line with the
    // es-MX locale tag of that entry.
    if (second == u"419")
        return {u"es"_s, {}, u"MX"_s};
    return {parts[0], {}, second};
}

QString PosLocaleDefinition::localeKey() const
{
    const LocaleTag current = currentLocaleForm(locale);
    // The script takes precedence and the country is then dropped: "zh-Hant" gives "zh_Hant",
    // "pt-BR" gives "pt_BR", "pl" gives "pl".
    if (!current.scriptCode.isEmpty())
        return current.languageCode + u'_' + current.scriptCode;
    if (!current.countryCode.isEmpty())
        return current.languageCode + u'_' + current.countryCode.toUpper();
    return current.languageCode;
}

bool PosLocaleDefinition::accepts(const QString &normalizedCode) const
{
    // `normalizedCode` must already have passed through normalizeLocaleCode, because only the
    // entry's side is normalised here. The entry's own code is not compared; tryResolve looks that
    // up beforehand. By its locale tag, "no" accepts "nb-no" and "zh-Hans" accepts "zh-cn".
    if (PosLocaleCatalog::normalizeLocaleCode(localeTag) == normalizedCode)
        return true;
    if (PosLocaleCatalog::normalizeLocaleCode(localeKey()) == normalizedCode)
        return true;
    for (const QString &alias : aliases) {
        if (PosLocaleCatalog::normalizeLocaleCode(alias) == normalizedCode)
            return true;
    }
    return false;
}

QString PosLocaleCatalog::normalizeLocaleCode(const QString &code)
{
    // " pt_PT " becomes "pt-pt". QString::toLower does not depend on the system locale, so a
    // Turkish system gives the same keys.
    QString n = code.trimmed();
    n.replace(u'_', u'-');
    return n.toLower();
}

const QList<PosLocaleDefinition> &PosLocaleCatalog::options()
{
    // Built on the first call and constant from then on. The pointers and references that the
    // resolving functions return point into this list, so they stay valid only as long as it is
    // never altered.
    static const QList<PosLocaleDefinition> definitions = [] {
        QList<PosLocaleDefinition> list;
        for (const PosSupportedLanguage &language : supportedLanguages()) {
            list.append({language.code, language.localeTag, _privacyCode(language.code), language.nativeName,
                         language.locale(), language.rtl, _aliases(language.code)});
        }
        return list;
    }();
    return definitions;
}

const QHash<QString, qsizetype> &PosLocaleCatalog::_byCode()
{
    static const QHash<QString, qsizetype> byCode = [] {
        QHash<QString, qsizetype> map;
        const auto &all = options();
        // The value is the position in options(), and the key is the normalised code. Two codes
        // that normalise alike would leave only the later one reachable here.
        for (qsizetype i = 0; i < all.size(); ++i)
            map.insert(normalizeLocaleCode(all[i].code), i);
        return map;
    }();
    return byCode;
}

const PosLocaleDefinition &PosLocaleCatalog::ptPt()
{
    // "pt-PT" has to remain in supportedLanguages(): for a missing key value() returns 0, and
    // every fallback would then become the first entry of the list.
    return options()[_byCode().value(u"pt-pt"_s)];
}

const QList<PosLocaleDefinition> &PosLocaleCatalog::visibleOptions()
{
    static const QList<PosLocaleDefinition> visible = [] {
        QList<PosLocaleDefinition> list;
        for (const PosLocaleDefinition &definition : options()) {
            // "pt" is hidden because "pt-PT" is offered, while "pl" or "no" stay, having no
            // regional entry. The definitions are copies, so an entry here has a different address
            // from the same entry in options(); compare by code.
            if (!bareBuiltInCodes().contains(definition.code))
                list.append(definition);
        }
        return list;
    }();
    return visible;
}

bool PosLocaleCatalog::toolkitSupports(const LocaleTag &locale)
{
    // Only the language counts; script and country have no influence. An empty language is not
    // supported.
    return !locale.languageCode.isEmpty() && !uncoveredByToolkit(locale.languageCode);
}

const QList<LocaleTag> &PosLocaleCatalog::supportedLocales()
{
    static const QList<LocaleTag> locales = [] {
        QList<LocaleTag> list;
        for (const PosLocaleDefinition &definition : options()) {
            // Languages such as "fo" or "yi" can be resolved and chosen, yet are missing from this
            // list; materialLocale() supplies a substitute for them.
            if (toolkitSupports(definition.locale) && !list.contains(definition.locale))
                list.append(definition.locale);
        }
        return list;
    }();
    return locales;
}

const PosLocaleDefinition *PosLocaleCatalog::tryResolve(const QString &code)
{
    const QString n = normalizeLocaleCode(code);
    if (n.isEmpty())
        return nullptr;
    const auto &all = options();
    // The exact code has to be tried before accepts(). "pt-PT" is also the locale tag of the
    // earlier entry "pt", so the loop alone would return "pt" for it.
    const auto found = _byCode().constFind(n);
    if (found != _byCode().constEnd())
        return &all[*found];
    // Reached by tags, keys and aliases that are not codes themselves, such as "zh-TW" for
    // "zh-Hant" or "es-latam" for "es-419". There is no fallback to the language alone: "fr-CA"
    // gives null here.
    for (const PosLocaleDefinition &definition : all) {
        if (definition.accepts(n))
            return &definition;
    }
    return nullptr;
}

const PosLocaleDefinition &PosLocaleCatalog::resolve(const QString &code)
{
    // An unknown region therefore ends at pt-PT, even where its language is listed: "fr-CA" gives
    // pt-PT here, but "fr" through resolveLocale.
    const PosLocaleDefinition *definition = tryResolve(code);
    return definition ? *definition : ptPt();
}

const PosLocaleDefinition *PosLocaleCatalog::tryResolveLocale(const LocaleTag &locale)
{
    const LocaleTag current = currentLocaleForm(locale);
    const QString &language = current.languageCode;
    // The script goes before the country because it is what tells the two Chinese entries apart.
    // For zh with Hant and CN this finds "zh-Hant", where the country would lead to "zh-Hans". An
    // unlisted script, such as Cyrl for "sr", falls through to the country.
    if (!current.scriptCode.trimmed().isEmpty()) {
        if (const PosLocaleDefinition *definition = tryResolve(language + u'-' + current.scriptCode))
            return definition;
    }
    const PosLocaleDefinition *definition = !current.countryCode.trimmed().isEmpty()
                                                ? tryResolve(language + u'-' + current.countryCode)
                                                : tryResolve(language);
    if (definition)
        return definition;
    // Last resort when the country is not listed: fr with CA arrives here and gives "fr". For zh
    // with HK and no script nothing matches, as there is no bare "zh" entry, and the result is
    // null.
    return tryResolve(language);
}

const PosLocaleDefinition &PosLocaleCatalog::resolveLocale(const LocaleTag &locale)
{
    const PosLocaleDefinition *definition = tryResolveLocale(locale);
    return definition ? *definition : ptPt();
}

QString PosLocaleCatalog::translationCode(const QString &code)
{
    const PosLocaleDefinition &definition = resolve(code);
    // These variants keep their full code; the others share the code of their language. "de-CH"
    // gives "de", "zh-TW" resolves to "zh-Hant" and stays so, and an unknown code gives "pt" by
    // way of pt-PT.
    static const QSet<QString> whole{u"zh-Hans"_s, u"zh-Hant"_s, u"pt-BR"_s, u"es-419"_s};
    if (whole.contains(definition.code))
        return definition.code;
    return languagePart(definition.code);
}

QString PosLocaleCatalog::normalizeConfiguredCode(const QString &code)
{
    // Returns the catalog's spelling: "PT_br" gives "pt-BR", and a blank or unknown code gives
    // "pt-PT".
    return resolve(code).code;
}

QString PosLocaleCatalog::normalizeVisibleConfiguredCode(const QString &code)
{
    static const QHash<QString, QString> visible{
        {u"eu"_s, u"eu-ES"_s}, {u"ca"_s, u"ca-ES"_s}, {u"nl"_s, u"nl-NL"_s}, {u"en"_s, u"en-GB"_s},
        {u"fr"_s, u"fr-FR"_s}, {u"gl"_s, u"gl-ES"_s}, {u"de"_s, u"de-DE"_s}, {u"ga"_s, u"ga-IE"_s},
        {u"it"_s, u"it-IT"_s}, {u"pt"_s, u"pt-PT"_s}, {u"es"_s, u"es-ES"_s},
    };
    // Resolving first brings the code into the spelling of the table's keys: "EN" becomes "en" and
    // then "en-GB". A code without a row, such as "pl", is returned as resolved.
    const QString configured = normalizeConfiguredCode(code);
    return visible.value(configured, configured);
}

QString PosLocaleCatalog::normalizeSpeechCode(const QString &code)
{
    // The tag can differ from the code: "no" gives "nb-NO" and "es-419" gives "es-MX".
    return resolve(code).localeTag;
}

LocaleTag PosLocaleCatalog::materialLocale(const QString &code)
{
    const PosLocaleDefinition &definition = resolve(code);
    if (toolkitSupports(definition.locale))
        return definition.locale;
    const LocaleTag languageOnly{definition.locale.languageCode, {}, {}};
    if (toolkitSupports(languageOnly))
        return languageOnly;
    // Languages the toolkit has no texts for, such as "fo" or "la", get its controls in English.
    return {u"en"_s, {}, {}};
}

QString PosLocaleCatalog::normalizeLookupLanguageCode(const QString &code)
{
    QString key;
    // Drops separators so that "pt-BR", "pt_br" and "pt BR" all become "PTBR" after the
    // upper-casing below.
    for (const QChar ch : code.trimmed()) {
        if (ch != u'-' && ch != u'_' && !ch.isSpace())
            key.append(ch);
    }
    key = key.toUpper();
    if (key == u"BR" || key == u"PTBR")
        return u"BR"_s;
    // Has to come before tryResolve: the catalog does not know short forms such as "ESG" or
    // "ESEK", and an unknown code would end as "PT".
    static const QSet<QString> spanish{u"ES"_s,   u"ESES"_s,  u"ESG"_s,  u"ESC"_s,  u"ESEK"_s, u"ESGA"_s,
                                       u"ESCA"_s, u"ES419"_s, u"GLES"_s, u"CAES"_s, u"EUES"_s};
    if (spanish.contains(key))
        return u"ES"_s;
    // Resolves the original `code`, not `key`, which has lost the separators the catalog's codes
    // need: "fr-BE" is found, "FRBE" would not be.
    const PosLocaleDefinition *definition = tryResolve(code);
    if (!definition)
        return u"PT"_s;
    if (definition->code == u"pt-BR")
        return u"BR"_s;
    const QString language = languagePart(definition->code).toLower();
    if (language == u"pt")
        return u"PT"_s;
    // Galician, Catalan and Basque share the Spanish lookup code, so "eu", which is not in the set
    // above, still gives "ES".
    if (language == u"es" || language == u"gl" || language == u"ca" || language == u"eu")
        return u"ES"_s;
    if (language == u"fr")
        return u"FR"_s;
    if (language == u"it")
        return u"IT"_s;
    if (language == u"de")
        return u"DE"_s;
    // A listed language without a lookup code of its own gives "GB", while an unlisted one has
    // already left with "PT": "pl" gives "GB", "xx" gives "PT".
    return u"GB"_s;
}
