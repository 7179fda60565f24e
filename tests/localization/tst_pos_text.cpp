/*
 * Checks a text look-up facade against an in-memory asset store and a settable device locale, both
 * held by a fresh TestContext for each test row. A test picks a language through a code, a
 * configured setting, a widget or the device, asks for a key and compares the words that come
 * back. The translation tables and the configured code are reached through static functions, so
 * init() loads empty assets and follows the device before a test changes either. Expected values
 * are real words from the built-in tables, so a change of wording there has to be matched here.
 */
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

// Look-ups of the text facade: which language is meant, the fall-back chain from the translations asset
// through the built-in tables to the key, placeholders, amount captions and language labels.
class TstPosText : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestContext> _context;

    // Puts the three JSON files into the asset store and loads them as one set. A test may call it
    // again after init(); the later texts then replace the earlier ones. Language names default to
    // an empty object because few tests need them.
    void loadAssets(const QByteArray &translations, const QByteArray &names = "{}")
    {
        _context->assets.files[QString::fromLatin1(PosTranslationAssets::translationsPath)] = translations;
        _context->assets.files[QString::fromLatin1(PosTranslationAssets::languageNamesPath)] = names;
        _context->assets.files[QString::fromLatin1(PosTranslationAssets::messageKeysPath)] = "{}";
        // The files must be in place before the load starts, and waiting for it here means that
        // the look-ups after this call see the new texts.
        syncAwait(PosTranslationAssets::load());
    }

private slots:
    void init()
    {
        // Comes before loadAssets(), which writes through _context.
        _context = std::make_unique<TestContext>();
        loadAssets("{}"); // no asset texts unless a test loads some
        PosLocaleController::followDevice();
    }
    void cleanup()
    {
        // The configured code is static state and would carry over into the next test, so it is
        // dropped here along with the context.
        PosLocaleController::followDevice();
        _context.reset();
    }

    void uiWithoutAssets_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("American English") << "en-US" << "tax" << "Tax";
        // There is no table for "fr-CH", so its language part "fr" answers.
        QTest::newRow("Swiss French through the French table") << "fr-CH" << "tax" << "Taxe";
        QTest::newRow("Brazilian own text") << "pt-BR" << "delete" << "Excluir";
        // The two Brazilian rows belong together: "delete" comes from the small Brazilian table,
        // while "tax" is absent there and is taken from Portuguese.
        QTest::newRow("Brazilian falls back to Portuguese") << "pt-BR" << "tax" << "Imposto";
        QTest::newRow("no built-in table: English") << "sv" << "tax" << "Tax";
        QTest::newRow("Chinese: English") << "zh-Hant" << "delete" << "Delete";
        // Being unknown differs from having no table: "sv" is in the catalogue and gets English,
        // while "xx-YY" is not and gets Portuguese.
        QTest::newRow("outside the catalogue: Portuguese") << "xx-YY" << "tax" << "Imposto";
        QTest::newRow("English keeps the Portuguese colour") << "en" << "color" << "Cor";
        QTest::newRow("German keeps the Portuguese colour") << "de-AT" << "color" << "Cor";
        // The language that fills a gap depends on the language asked for: Italian borrows from
        // French, Catalan from Spanish and German from English.
        QTest::newRow("Italian shows French where it has no text") << "it" << "voice" << "Voix";
        QTest::newRow("Catalan shows Spanish where it has no text") << "ca" << "maxSixDigits" << "Máximo 6 dígitos";
        QTest::newRow("German shows English where it has no text") << "de" << "numericDigits1To6" << "Enter 1 to 6 numeric digits.";
        QTest::newRow("French keeps the Portuguese error sentence")
            << "fr" << "commonUnexpectedError" << "Não foi possível concluir a operação. Tente novamente.";
        QTest::newRow("Latin-American Spanish is the Spanish table") << "es-419" << "tax" << "Impuesto";
        // The end of the chain: the caller gets the key back, not an empty text or an error.
        QTest::newRow("a key found nowhere is the key") << "en" << "noSuchKey" << "noSuchKey";
        QTest::newRow("an asset-only key without assets") << "pt" << "creditNoteReferenceRequired"
                                                          << "creditNoteReferenceRequired";
    }
    void uiWithoutAssets()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QTEST(PosText::fromCode(code).ui(key), "text");
    }

    void configuredLanguageWinsOverTheLocale()
    {
        // With no configured code, the device tag de-DE decides and "tax" reads "Steuer".
        _context->deviceLocale.currentTag = {u"de"_s, {}, u"DE"_s};
        QCOMPARE(PosText::current().ui(u"tax"_s), u"Steuer"_s);
        // Written with an underscore and in lower case on purpose: the code is normalised to
        // "en-US" before it is reported. The device still says German, so "Tax" can come from the
        // configured code alone.
        PosLocaleController::useConfiguredCode(u"en_us"_s);
        QCOMPARE(PosText::current().configuredCode(), std::optional<QString>(u"en-US"_s));
        QCOMPARE(PosText::current().ui(u"tax"_s), u"Tax"_s);
        // A configured code of blanks is ignored: the locale decides.
        PosLocaleController::configuredCode().setValue(u"   "_s);
        QCOMPARE(PosText::current().ui(u"tax"_s), u"Steuer"_s);
    }

    void translationCodeFromTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("translationCode");
        QTest::newRow("language alone") << "fr" << "fr";
        QTest::newRow("country") << "pt_BR" << "pt-BR";
        // Portugal loses its region and becomes plain "pt", while Brazil keeps "pt-BR".
        QTest::newRow("Portugal") << "pt_PT" << "pt";
        QTest::newRow("script") << "zh_Hant" << "zh-Hant";
        // The script is derived from the country: CN gives "zh-Hans". Without a script or a
        // country there is nothing to derive it from, so "zh" ends at Portuguese.
        QTest::newRow("Chinese with a country only") << "zh_CN" << "zh-Hans";
        QTest::newRow("Chinese alone is outside the catalogue") << "zh" << "pt";
        QTest::newRow("Latin America") << "es_419" << "es-419";
        QTest::newRow("deprecated Yiddish subtag") << "ji" << "yi";
        // An unlisted region is not shortened to its language: "fr_LU" gives Portuguese, not
        // French.
        QTest::newRow("region outside the catalogue") << "fr_LU" << "pt";
    }
    void translationCodeFromTheLocale()
    {
        QFETCH(QString, locale);
        // The locale is set on the parent and read through the child, so the look-up has to climb
        // the widget tree. The child is declared second and so destroyed first; the other way
        // round, the parent would delete an object that lives on the stack.
        QWidget root;
        QWidget child(&root);
        PosText::setViewLocale(&root, LocaleTag::parse(locale));
        QTEST(PosText::of(&child)._translationCode(), "translationCode");
    }

    void viewWithoutLocaleUsesTheDevice()
    {
        _context->deviceLocale.currentTag = {u"en"_s, {}, u"GB"_s};
        QWidget lone;
        // The extra parentheses keep the commas inside the braces from being read as further
        // arguments of the QCOMPARE macro.
        QCOMPARE(PosText::of(&lone).locale(), (LocaleTag{u"en"_s, {}, u"GB"_s}));
        QCOMPARE(PosText::of(&lone).ui(u"tax"_s), u"Tax"_s);
        // A null widget is accepted and treated like one without a locale.
        QCOMPARE(PosText::of(nullptr).ui(u"tax"_s), u"Tax"_s);
    }

    void fromCodeTakesTheDefinition()
    {
        // "es-LA" is an alias. It resolves to the definition "es-419", whose locale is es-MX, so
        // neither result repeats the code that was passed in.
        const PosText text = PosText::fromCode(u"es-LA"_s);
        QCOMPARE(text.locale(), (LocaleTag{u"es"_s, {}, u"MX"_s}));
        QCOMPARE(text.configuredCode(), std::optional<QString>(u"es-419"_s));
        QCOMPARE(PosText::supportedLocales(), PosLocaleCatalog::supportedLocales());
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PosTextParams>("params");
        QTest::addColumn<QString>("filled");
        QTest::newRow("number") << "Código do erro: {code}" << PosTextParams{{u"code"_s, 42}} << "Código do erro: 42";
        QTest::newRow("decimal number") << "{q} kg" << PosTextParams{{u"q"_s, 1.5}} << "1.5 kg";
        // A parameter that is not given and one given without a value differ: here the placeholder
        // stays visible, in the next row it becomes empty text.
        QTest::newRow("no parameter keeps the placeholder") << "Código do erro: {code}" << PosTextParams{}
                                                            << "Código do erro: {code}";
        QTest::newRow("absent value is empty") << "[{code}]" << PosTextParams{{u"code"_s, QVariant()}} << "[]";
        // The dot in the name and the "$1" in the value would have a special meaning in a regular
        // expression, so this row holds the replacement to plain text.
        QTest::newRow("every occurrence, literally") << "{a.b}+{a.b}" << PosTextParams{{u"a.b"_s, u"$1"_s}} << "$1+$1";
        // Parameters are applied one after another in list order: "{a}" becomes "x{b}", then b
        // turns that into "xy".
        QTest::newRow("a value holding a later placeholder is filled too")
            << "{a}" << PosTextParams{{u"a"_s, u"x{b}"_s}, {u"b"_s, u"y"_s}} << "xy";
        // The reverse case: a gives "1 {b}", then b gives "1 {a}". The pass for a is already over,
        // so the new "{a}" remains.
        QTest::newRow("a value holding an earlier placeholder stays")
            << "{a} {b}" << PosTextParams{{u"a"_s, u"1"_s}, {u"b"_s, u"{a}"_s}} << "1 {a}";
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(PosTextParams, params);
        QTEST(PosText::fillPlaceholders(text, params), "filled");
    }

    void uiFillsPlaceholders()
    {
        const PosText pt = PosText::fromCode(u"pt"_s);
        QCOMPARE(pt.ui(u"commonErrorCode"_s, {{u"code"_s, 42}}), u"Código do erro: 42"_s);
        QCOMPARE(pt.ui(u"commonErrorCode"_s), u"Código do erro: {code}"_s);
        // The response value brings its own full stop, which ends the sentence.
        QCOMPARE(PosText::fromCode(u"en-GB"_s).ui(u"addTicketPaymentFailed"_s,
                                                  {{u"payment"_s, u"MB"_s}, {u"response"_s, u"Timeout."_s}}),
                 u"Could not add payment MB. Timeout."_s);
    }

    void configTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Latin America reaches the Spanish table") << "es-419" << "title" << "Configuración";
        QTest::newRow("Swiss French through the language part") << "fr-CH" << "title" << "Configuration";
        // The Brazilian and Portuguese subtitles differ in the last word alone, "dispositivo"
        // against "equipamento", which shows which table answered.
        QTest::newRow("Brazilian own text") << "pt-BR" << "subtitle"
                                            << "Defina o servidor, a impressora e o terminal deste dispositivo.";
        QTest::newRow("Portuguese") << "pt-PT" << "subtitle"
                                    << "Defina o servidor, a impressora e o terminal deste equipamento.";
        QTest::newRow("no built-in table: English") << "sv" << "title" << "Settings";
        QTest::newRow("missing everywhere: the key") << "de" << "noSuchConfigKey" << "noSuchConfigKey";
    }
    void configTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QTEST(PosText::fromCode(code).config(key), "text");
    }

    void loginTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("password hint in English") << "en" << "passwordHint" << "********";
        QTest::newRow("password hint in Catalan") << "ca" << "passwordHint" << "********";
        QTest::newRow("password hint in Chinese") << "zh-Hans" << "passwordHint" << "********";
        // Mexico and Spain must give different words here, so Latin-American login texts cannot
        // simply share the Spanish ones.
        QTest::newRow("Latin-American ticket wording") << "es-MX" << "manualTicket"
                                                       << "Confirme comprobante o cupón e imprima.";
        QTest::newRow("Spanish ticket wording") << "es-ES" << "manualTicket" << "Confirme ticket o cupón e imprima.";
        QTest::newRow("server error in Portuguese") << "pt" << "serverError" << "Erro ao processar resposta do servidor";
        QTest::newRow("server error, no built-in table") << "sv" << "serverError" << "Error processing server response";
        QTest::newRow("missing everywhere: the key") << "en" << "noSuchLoginKey" << "noSuchLoginKey";
    }
    void loginTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QTEST(PosText::fromCode(code)._value(key), "text");
    }

    void loginGettersReadTheirKeys()
    {
        const PosText en = PosText::fromCode(u"en"_s);
        // Comparing the getter with _value() would also pass if both returned the bare key, hence
        // the check against the real word in the next line.
        QCOMPARE(en.username(), en._value(u"username"_s));
        QCOMPARE(en.username(), u"User"_s);
        QCOMPARE(PosText::fromCode(u"pt"_s).password(), u"Palavra-passe"_s);
        QCOMPARE(PosText::fromCode(u"pt-BR"_s).password(), u"Senha"_s);
    }

    void assetTextsComeFirst()
    {
        // The sections are uneven on purpose. German has no "delete", Portuguese has no "ui" and
        // French is absent, so each gap shows where the search goes next.
        loadAssets(R"({
            "de": {"ui": {"tax": "Abgabe", "color": null}},
            "en": {"ui": {"delete": "Remove", "onlyInAssets": "Only in the asset"}, "login": {"username": "Login"}},
            "pt": {"config": {"title": "Definições"}}
        })");
        // "de-CH" has no section of its own in the asset and reads the "de" one.
        const PosText de = PosText::fromCode(u"de-CH"_s);
        QCOMPARE(de.ui(u"tax"_s), u"Abgabe"_s);
        // A null text counts as found: the built-in text is not used.
        QCOMPARE(de.ui(u"color"_s), QString());
        // The English asset text comes before the built-in table of the language.
        QCOMPARE(de.ui(u"delete"_s), u"Remove"_s);
        // Portuguese has no such text, so the English section of the asset answers; without it the
        // result would be the key.
        QCOMPARE(PosText::fromCode(u"pt"_s).ui(u"onlyInAssets"_s), u"Only in the asset"_s);
        QCOMPARE(PosText::fromCode(u"fr"_s)._value(u"username"_s), u"Login"_s);
        // "pt-BR" finds the "pt" section of the asset.
        QCOMPARE(PosText::fromCode(u"pt-BR"_s).config(u"title"_s), u"Definições"_s);
    }

    void amountLabel_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("French tax") << "fr" << "vat" << "TVA";
        QTest::newRow("Belgian French tax") << "fr-BE" << "vat" << "TVA";
        // ui() gives "Taxe" for this code and key, so "TVA" shows that the French caption takes
        // precedence over the table.
        QTest::newRow("Swiss French tax") << "fr-CH" << "tax" << "TVA";
        QTest::newRow("French net") << "fr" << "itemsSubtotal" << "HT";
        QTest::newRow("French total") << "fr-FR" << "tableTotal" << "TTC";
        // A key that is not an amount passes through to the ordinary interface text.
        QTest::newRow("French other key") << "fr" << "delete" << "Supprimer";
        QTest::newRow("Portuguese tax") << "pt" << "vat" << "IVA";
        QTest::newRow("English tax") << "en" << "vat" << "VAT";
        // The expected label is looked up, not written out: the row asks that Italian shows its
        // ordinary text, whatever that is, and not "TTC".
        QTest::newRow("Italian is not French") << "it" << "total" << PosText::fromCode(u"it"_s).ui(u"total"_s);
    }
    void amountLabel()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        QTEST(PosText::fromCode(code).amountLabel(key), "label");
    }

    void localeLabelWithoutAssets_data()
    {
        // "locale" is the language of the reader and "definition" the language being named.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("label");
        QTest::newRow("English") << "en" << "de-AT" << "German (Austria)";
        QTest::newRow("British English uses the bare language") << "en_GB" << "de-AT" << "German (Austria)";
        QTest::newRow("Portuguese") << "pt_PT" << "de-AT" << "Alemão (Áustria)";
        QTest::newRow("no labels: native name") << "sv" << "de-AT" << "Deutsch (Österreich)";
        // The Portuguese labels cover "de-AT" but not bare "de", so the native name is shown.
        QTest::newRow("bare code has no label") << "pt_PT" << "de" << "Deutsch";
        QTest::newRow("Irish") << "ga" << "pt-BR" << "Portaingéilis (an Bhrasaíl)";
        QTest::newRow("German") << "de" << "nl-NL" << "Niederländisch (Niederlande)";
        QTest::newRow("Latin America") << "es_ES" << "es-419" << "Castellano (América Latina)";
        QTest::newRow("language without a label") << "en" << "ja" << "日本語";
    }
    void localeLabelWithoutAssets()
    {
        QFETCH(QString, locale);
        QFETCH(QString, definition);
        _context->deviceLocale.currentTag = LocaleTag::parse(locale);
        // The result of tryResolve() is dereferenced without a check, so each definition in the
        // rows must be known to the catalogue.
        QTEST(PosText::current().localeLabel(*PosLocaleCatalog::tryResolve(definition)), "label");
    }

    void localeLabelIsKeyedByTheLocaleNotTheConfiguredCode()
    {
        // Device and setting disagree here. ui() would follow the configured English, but the
        // label of a language follows the Portuguese locale.
        _context->deviceLocale.currentTag = {u"pt"_s, {}, u"PT"_s};
        PosLocaleController::useConfiguredCode(u"en"_s);
        QCOMPARE(PosText::current().localeLabel(*PosLocaleCatalog::tryResolve(u"de-AT"_s)), u"Alemão (Áustria)"_s);
    }

    void localeLabelFromTheNamesAsset()
    {
        // The outer key is the reader's language and the inner key the language being named. The
        // translations stay empty, so the names alone are under test.
        loadAssets("{}", R"({
            "en": {"sv": "Swedish", "ja": "  "},
            "de": {"nl-BE": "Flämisch"},
            "pt-BR": {"fr-CH": "Francês suíço"}
        })");
        const auto definition = [](const char *code) { return *PosLocaleCatalog::tryResolve(QString::fromLatin1(code)); };
        // A language without built-in labels is named through the English list.
        QCOMPARE(PosText::fromCode(u"de-AT"_s).localeLabel(definition("sv")), u"Swedish"_s);
        QCOMPARE(PosText::fromCode(u"de-AT"_s).localeLabel(definition("nl-BE")), u"Flämisch"_s);
        QCOMPARE(PosText::fromCode(u"pt-BR"_s).localeLabel(definition("fr-CH")), u"Francês suíço"_s);
        // A blank name gives the native name.
        QCOMPARE(PosText::fromCode(u"en"_s).localeLabel(definition("ja")), u"日本語"_s);
    }
};

// The tests create widgets, so the main function has to set up a QApplication. The moc include is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstPosText)
#include "tst_pos_text.moc"
