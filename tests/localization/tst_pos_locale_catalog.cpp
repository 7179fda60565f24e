/*
 * Checks PosLocaleCatalog with data-driven Qt tests: the slot ending in _data fills a table, and
 * the slot of the same name then runs once for each row. The tests ask which entry a stored code
 * or a LocaleTag finds, what an entry and the lists hold, and which code forms are derived for
 * translations, speech, toolkit texts and lookups. The try lookups answer a miss with a null
 * pointer, while resolve and resolveLocale end at pt-PT, so their tables cover both outcomes. The
 * slots share no state and do not depend on their order.
 */
#include "pos_locale_catalog.h"

#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// Gives a null pointer a printable value, so a miss can stand in a table column. resolveLocale
// compares with the same text to choose its expected fallback, so both places must change
// together.
QString codeOf(const PosLocaleDefinition *definition)
{
    return definition ? definition->code : u"(none)"_s;
}
} // namespace

// Qt Test finds its tests as private slots through the meta-object, so a helper placed among them
// would be run as a test.
class TstPosLocaleCatalog : public QObject
{
    Q_OBJECT
private slots:
    void resolveCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("tryResolved");
        QTest::addColumn<QString>("resolved");
        // A null string, an empty one and one made of blanks must all count as a miss, not as a
        // match for some entry.
        QTest::newRow("null") << QString() << "(none)" << "pt-PT";
        QTest::newRow("empty") << "" << "(none)" << "pt-PT";
        QTest::newRow("blanks") << "   " << "(none)" << "pt-PT";
        // The entry es-419 carries the locale es_MX, so es-MX reaches it without being an alias.
        QTest::newRow("Mexican Spanish by locale key") << "es-MX" << "es-419" << "es-419";
        QTest::newRow("legacy alias") << "es-la" << "es-419" << "es-419";
        QTest::newRow("alias with blanks and case") << " ES-LATAM " << "es-419" << "es-419";
        QTest::newRow("underscore and case") << "pt_br" << "pt-BR" << "pt-BR";
        QTest::newRow("British alias") << "en-uk" << "en-GB" << "en-GB";
        QTest::newRow("Galician alias") << "es-ga" << "gl-ES" << "gl-ES";
        // The entry "no" has no aliases and its locale is plain "no", as definitionFields shows,
        // so nb-NO has to be matched through a further tag of the entry.
        QTest::newRow("Norwegian locale tag") << "nb-NO" << "no" << "no";
        QTest::newRow("Norwegian tag with underscore") << "nb_no" << "no" << "no";
        QTest::newRow("simplified Chinese by locale tag") << "zh-CN" << "zh-Hans" << "zh-Hans";
        QTest::newRow("simplified Chinese by locale key") << "zh_Hans" << "zh-Hans" << "zh-Hans";
        QTest::newRow("traditional Chinese by locale tag") << "zh-TW" << "zh-Hant" << "zh-Hant";
        // Bare zh leaves open whether zh-Hans or zh-Hant is meant, so it misses instead of picking
        // one.
        QTest::newRow("bare Chinese is no entry") << "zh" << "(none)" << "pt-PT";
        QTest::newRow("Arabic by locale tag") << "ar-SA" << "ar" << "ar";
        QTest::newRow("Austrian alias") << "de-au" << "de-AT" << "de-AT";
        // eu and eu-ES are separate entries. Codes have to be compared before locale tags, or
        // eu-ES could end at eu.
        QTest::newRow("code found before another entry's locale tag") << "eu-ES" << "eu-ES" << "eu-ES";
        QTest::newRow("bare code") << "eu" << "eu" << "eu";
        QTest::newRow("locale tag of a bare entry") << "fr-FR" << "fr-FR" << "fr-FR";
        // A stored code is not shortened to its language: fr-LU misses although fr exists.
        // resolveLocale does shorten, and gives fr for the same pair.
        QTest::newRow("no fallback to the language") << "fr-LU" << "(none)" << "pt-PT";
        QTest::newRow("unknown") << "xx" << "(none)" << "pt-PT";
    }
    void resolveCode()
    {
        QFETCH(QString, code);
        QTEST(codeOf(PosLocaleCatalog::tryResolve(code)), "tryResolved");
        QTEST(PosLocaleCatalog::resolve(code).code, "resolved");
        // Shares the column with resolve, so the two must agree on every row, including the null
        // string.
        QTEST(PosLocaleCatalog::normalizeConfiguredCode(code), "resolved");
    }

    void resolveLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("regional locale falls back to its language") << "fr" << "" << "LU" << "fr";
        QTest::newRow("regional locale of an entry") << "fr" << "" << "CH" << "fr-CH";
        QTest::newRow("script") << "zh" << "Hant" << "" << "zh-Hant";
        // Script is tried first, then country, then the language alone. Here Hans decides although
        // TW alone would give zh-Hant; for sr, Latn and RS nothing more specific matches and the
        // plain sr remains.
        QTest::newRow("script wins over country") << "zh" << "Hans" << "TW" << "zh-Hans";
        QTest::newRow("country through the locale tag") << "zh" << "" << "TW" << "zh-Hant";
        QTest::newRow("Chinese alone") << "zh" << "" << "" << "(none)";
        QTest::newRow("unknown script falls to the country") << "sr" << "Latn" << "RS" << "sr";
        // The country part may also be a numeric area such as 419, so it cannot be assumed to have
        // two letters.
        QTest::newRow("Latin-American Spanish") << "es" << "" << "419" << "es-419";
        // Outdated subtags count as their current ones: ji finds yi, and DD is treated as DE,
        // which is why de with DD ends at de-DE.
        QTest::newRow("deprecated language subtag") << "ji" << "" << "" << "yi";
        QTest::newRow("deprecated region code") << "de" << "" << "DD" << "de-DE";
        QTest::newRow("Norwegian with country") << "no" << "" << "NO" << "no";
        QTest::newRow("outside the catalogue") << "ko" << "" << "KR" << "(none)";
        QTest::newRow("empty") << "" << "" << "" << "(none)";
    }
    void resolveLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, script);
        QFETCH(QString, country);
        QFETCH(QString, resolved);
        // The order is language, script, country. All three are strings, so the compiler would not
        // notice a swap.
        const LocaleTag locale{language, script, country};
        QCOMPARE(codeOf(PosLocaleCatalog::tryResolveLocale(locale)), resolved);
        // The table holds only the strict result. For ko with KR the strict call must give null
        // and this one pt-PT.
        QCOMPARE(PosLocaleCatalog::resolveLocale(locale).code, resolved == u"(none)" ? u"pt-PT"_s : resolved);
    }

    void listSizesAndOrder()
    {
        const auto &options = PosLocaleCatalog::options();
        // The exact sizes make any added or removed entry show up here. With 72 entries and 61
        // visible ones, 11 are hidden.
        QCOMPARE(options.size(), 72);
        QCOMPARE(options.first().code, u"az"_s);
        QCOMPARE(options.last().code, u"yi"_s);
        QCOMPARE(PosLocaleCatalog::visibleOptions().size(), 61);
        QCOMPARE(PosLocaleCatalog::visibleOptions().first().code, u"az"_s);
        QCOMPARE(PosLocaleCatalog::visibleOptions()[4].code, u"eu-ES"_s); // eu left out, order kept
        const auto &locales = PosLocaleCatalog::supportedLocales();
        QCOMPARE(locales.size(), 64);
        QStringList keys;
        for (const LocaleTag &locale : locales)
            keys << locale.toString();
        // A set drops duplicates, so equal sizes prove that no locale key is listed twice.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        QVERIFY(keys.contains(u"zh_Hant"_s));
        QVERIFY(keys.contains(u"es_MX"_s));
        // yi and lb are entries, but materialLocale sends both to en for want of toolkit texts, so
        // they must stay out of this list.
        QVERIFY(!keys.contains(u"yi"_s));
        QVERIFY(!keys.contains(u"lb"_s));
        // Compares addresses, not contents: tryResolve must point at the very object that ptPt
        // refers to, not at a copy.
        QCOMPARE(&PosLocaleCatalog::ptPt(), PosLocaleCatalog::tryResolve(u"pt-PT"_s));
    }

    void definitionFields_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("localeKey");
        // Cannot be derived by lowercasing the code: de-AT has de-au and ga has ei-ie.
        QTest::addColumn<QString>("privacyCode");
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("script") << "zh-Hans" << "zh_Hans" << "zh_Hans" << "zh-hans" << QStringList() << false;
        QTest::newRow("American English") << "en-US" << "en_US" << "en_US" << "en-us" << QStringList() << false;
        QTest::newRow("Latin America") << "es-419" << "es_MX" << "es_MX" << "es-419"
                                       << QStringList{u"es-la"_s, u"es-latam"_s} << false;
        QTest::newRow("Austria") << "de-AT" << "de_AT" << "de_AT" << "de-au" << QStringList{u"de-au"_s} << false;
        QTest::newRow("bare Irish") << "ga" << "ga" << "ga" << "ei-ie" << QStringList() << false;
        QTest::newRow("Norwegian") << "no" << "no" << "no" << "no" << QStringList() << false;
        QTest::newRow("Arabic") << "ar" << "ar" << "ar" << "ar" << QStringList() << true;
        QTest::newRow("Yiddish") << "yi" << "yi" << "yi" << "yi" << QStringList() << true;
    }
    void definitionFields()
    {
        QFETCH(QString, code);
        const PosLocaleDefinition *definition = PosLocaleCatalog::tryResolve(code);
        // Leaves the slot on failure, so the lines below never dereference a null pointer.
        QVERIFY(definition);
        // Rows must therefore use an entry's own code; an alias would be found but fail here.
        QCOMPARE(definition->code, code);
        QTEST(definition->locale.toString(), "locale");
        QTEST(definition->localeKey(), "localeKey");
        QTEST(definition->privacyCode, "privacyCode");
        QTEST(definition->aliases, "aliases");
        QTEST(definition->rtl, "rtl");
    }

    void translationCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("translation");
        // The region is kept where the bare language means other texts: pt stands for Portugal, so
        // Brazil needs pt-BR, while de-AT shrinks to de.
        QTest::newRow("Brazil keeps its region") << "pt_br" << "pt-BR";
        QTest::newRow("Portugal is bare") << "pt-PT" << "pt";
        QTest::newRow("Mexico") << "es-MX" << "es-419";
        QTest::newRow("legacy Latin America") << "es-LA" << "es-419";
        QTest::newRow("Latin America alias") << "ES-LATAM" << "es-419";
        QTest::newRow("traditional Chinese") << "zh-TW" << "zh-Hant";
        QTest::newRow("American English") << "en-US" << "en";
        QTest::newRow("Austria") << "de-AT" << "de";
        QTest::newRow("Basque region") << "eu-ES" << "eu";
        QTest::newRow("Norwegian") << "no" << "no";
        // The fallback comes before the shortening: fr-LU becomes pt-PT and then pt, not fr.
        QTest::newRow("outside the catalogue") << "fr-LU" << "pt";
    }
    void translationCode()
    {
        QFETCH(QString, code);
        QTEST(PosLocaleCatalog::translationCode(code), "translation");
    }

    void normalizedForms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("speech");
        QTest::addColumn<QString>("material");
        // The three forms are independent: en is shown and spoken as en-GB, yet its toolkit locale
        // stays en.
        QTest::newRow("bare English") << "en" << "en-GB" << "en-GB" << "en";
        QTest::newRow("American English") << "en-US" << "en-US" << "en-US" << "en_US";
        QTest::newRow("Norwegian tag") << "nb-NO" << "no" << "nb-NO" << "no";
        QTest::newRow("Latin America") << "es-419" << "es-419" << "es-MX" << "es_MX";
        QTest::newRow("bare Portuguese") << "pt" << "pt-PT" << "pt-PT" << "pt";
        // An entry without toolkit texts takes en, whereas an unknown code such as xx takes pt_PT.
        QTest::newRow("Yiddish without toolkit texts") << "yi" << "yi" << "yi-IL" << "en";
        QTest::newRow("Luxembourgish without toolkit texts") << "lb" << "lb" << "lb-LU" << "en";
        QTest::newRow("outside the catalogue") << "xx" << "pt-PT" << "pt-PT" << "pt_PT";
    }
    void normalizedForms()
    {
        QFETCH(QString, code);
        QTEST(PosLocaleCatalog::normalizeVisibleConfiguredCode(code), "visible");
        QTEST(PosLocaleCatalog::normalizeSpeechCode(code), "speech");
        QTEST(PosLocaleCatalog::materialLocale(code).toString(), "material");
    }

    // Entries can be hidden from the visible list, as eu is, but their codes must still normalize
    // to something the list contains. The message names the failing code, since the loop stops
    // there.
    void everyStoredCodeHasAVisibleEntry()
    {
        QSet<QString> visible;
        for (const PosLocaleDefinition &definition : PosLocaleCatalog::visibleOptions())
            visible.insert(definition.code);
        for (const PosLocaleDefinition &definition : PosLocaleCatalog::options())
            QVERIFY2(visible.contains(PosLocaleCatalog::normalizeVisibleConfiguredCode(definition.code)),
                     qPrintable(definition.code));
    }

    void lookupLanguageCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lookup");
        QTest::newRow("Spain") << "es_ES" << "ES";
        QTest::newRow("Brazil") << "pt-br" << "BR";
        QTest::newRow("Catalonia") << "ca-ES" << "ES";
        // The result follows the language more than the country: en-US gives GB, fr-CH gives FR
        // and de-au gives DE.
        QTest::newRow("American English") << "en-US" << "GB";
        // A known entry can end at GB, while an empty or unknown code ends at PT.
        QTest::newRow("simplified Chinese") << "zh-Hans" << "GB";
        QTest::newRow("empty") << "" << "PT";
        QTest::newRow("blanks inside") << " es 419 " << "ES";
        QTest::newRow("legacy Basque") << "es-ek" << "ES";
        QTest::newRow("Galician through the catalogue") << "gl" << "ES";
        QTest::newRow("Swiss French") << "fr-CH" << "FR";
        QTest::newRow("Italian") << "it_IT" << "IT";
        QTest::newRow("Austria") << "de-au" << "DE";
        QTest::newRow("Portugal") << "pt" << "PT";
        QTest::newRow("outside the catalogue") << "fr-LU" << "PT";
    }
    void lookupLanguageCode()
    {
        QFETCH(QString, code);
        QTEST(PosLocaleCatalog::normalizeLookupLanguageCode(code), "lookup");
    }
};

// Runs with a core application only, so no display is needed. The moc file is included after the
// class because the class is defined in this source file.
QTEST_GUILESS_MAIN(TstPosLocaleCatalog)
#include "tst_pos_locale_catalog.moc"
