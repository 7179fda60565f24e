/*
 * Checks how PosTranslationAssets loads its three maps (translations, language names and message
 * keys) and how its look-ups fall back. The test context supplies the files: give() puts their
 * contents in place, and load() also waits for PosTranslationAssets::load() to finish. Before each
 * test init() makes a new context and loads empty maps, so a test does not depend on what the one
 * before it loaded. The tests of failures first call loadSome(), then offer files that cannot be
 * read or decoded, and ask the three Kept() probes which maps still hold their sample entry.
 */
#include "pos_error.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString translationsPath = QString::fromLatin1(PosTranslationAssets::translationsPath);
const QString namesPath = QString::fromLatin1(PosTranslationAssets::languageNamesPath);
const QString keysPath = QString::fromLatin1(PosTranslationAssets::messageKeysPath);

// Each sample holds the one entry that its probe below looks for; change the two together.
const QByteArray someTranslations = R"({"pt": {"ui": {"tax": "Imposto do ficheiro"}}})";
const QByteArray someNames = R"({"en": {"sv": "Swedish"}})";
const QByteArray someKeys = R"({"Sem rede.": "noNetwork"})";
} // namespace

class TstPosTranslationAssets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestContext> _context;

    // Puts the files in place without loading them, so a test can still mark one as failing or
    // expect the load itself to throw.
    void give(const QByteArray &translations, const QByteArray &names, const QByteArray &keys)
    {
        _context->assets.files[translationsPath] = translations;
        _context->assets.files[namesPath] = names;
        _context->assets.files[keysPath] = keys;
    }
    // The names and keys default to empty objects, so a test that passes translations alone also
    // empties the other two maps.
    void load(const QByteArray &translations, const QByteArray &names = "{}", const QByteArray &keys = "{}")
    {
        give(translations, names, keys);
        syncAwait(PosTranslationAssets::load());
    }
    // Loads one of each map, so a later failing load can show what it left in place.
    void loadSome() { load(someTranslations, someNames, someKeys); }
    // The probes ask whether the entry is there, not what it says, so a new file that has the same
    // entry would count as kept.
    bool translationsKept() { return PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"tax"_s).has_value(); }
    bool namesKept() { return PosTranslationAssets::languageName(u"en"_s, u"sv"_s).has_value(); }
    bool keysKept() { return PosTranslationAssets::messageKey(u"Sem rede."_s).has_value(); }

private slots:
    void init()
    {
        // The context has to exist before load(), which writes into its assets.
        _context = std::make_unique<TestContext>();
        load("{}");
    }
    void cleanup() { _context.reset(); }

    void emptyMapsGiveNothing()
    {
        QCOMPARE(PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"tax"_s), std::nullopt);
        QCOMPARE(PosTranslationAssets::languageName(u"pt"_s, u"en"_s), std::nullopt);
        QCOMPARE(PosTranslationAssets::messageKey(u"Sem rede."_s), std::nullopt);
        QVERIFY(PosTranslationAssets::texts(u"pt"_s).isEmpty());
        QVERIFY(PosTranslationAssets::messageKeys().isEmpty());
    }

    // The files compiled into the program load and give their texts: every language of the interface has its
    // own, the message keys are there, and what an earlier load held is gone.
    void shippedAssetsLoad()
    {
        loadSome();
        _context->assets.files.clear(); // the files compiled into the program
        syncAwait(PosTranslationAssets::load());
        // This relies on the shipped files having neither the tax text in the ui section of pt nor
        // the message "Sem rede.".
        QVERIFY(!translationsKept() && !keysKept());
        QCOMPARE(PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"error"_s), u"Erro"_s);
        QCOMPARE(PosTranslationAssets::text(u"en"_s, u"ui"_s, u"error"_s), u"Error"_s);
        // texts() does not fall back to the language part, so es-419 passes with texts of its own
        // and not with those of es.
        for (const char *code : {"pt", "es", "es-419", "ca", "gl", "eu", "fr", "it", "en", "de", "ga", "nl"})
            QVERIFY2(PosTranslationAssets::texts(QString::fromLatin1(code)).size() > 100, code);
        QCOMPARE(PosTranslationAssets::messageKey(u"Sessão terminada"_s), u"sessionEnded"_s);
        QVERIFY(PosTranslationAssets::messageKeys().size() > 100);
    }

    void textFallsBackToTheLanguagePart_data()
    {
        QTest::addColumn<QByteArray>("translations");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const QByteArray ptOnly = R"({"pt": {"ui": {"tax": "Imposto"}}})";
        // pt-BR has tax but not vat, so the two rows on this file show that the fall-back works
        // key by key and not for a section as a whole.
        const QByteArray both = R"({"pt": {"ui": {"tax": "Imposto", "vat": "IVA"}},
                                    "pt-BR": {"ui": {"tax": "Tributo"}, "login": {}}})";
        const QByteArray brazilWithoutUi = R"({"pt": {"ui": {"tax": "Imposto"}}, "pt-BR": {"login": {}}})";
        QTest::newRow("only pt serves pt-BR") << ptOnly << "pt-BR" << "tax" << "Imposto";
        // The code is written with an underscore and in lower case, yet it finds the entry pt-BR.
        QTest::newRow("own text") << both << "pt_br" << "tax" << "Tributo";
        QTest::newRow("key missing in pt-BR") << both << "pt-BR" << "vat" << "IVA";
        QTest::newRow("section missing in pt-BR") << brazilWithoutUi << "pt-BR" << "tax" << "Imposto";
        QTest::newRow("neither has it") << both << "pt-BR" << "total" << "(none)";
        QTest::newRow("code through the catalogue") << ptOnly << "pt-PT" << "tax" << "Imposto";
        QTest::newRow("es serves es-419") << QByteArray(R"({"es": {"ui": {"tax": "Impuesto"}}})") << "es-MX" << "tax"
                                          << "Impuesto";
        // A null gives an empty text that counts as found; a missing key would give "(none)"
        // instead.
        QTest::newRow("null is the empty text") << QByteArray(R"({"en": {"ui": {"tax": null}}})") << "en" << "tax" << "";
        QTest::newRow("number in its plain form") << QByteArray(R"({"en": {"ui": {"n": 12}}})") << "en" << "n" << "12";
        QTest::newRow("boolean in its plain form") << QByteArray(R"({"en": {"ui": {"b": true}}})") << "en" << "b"
                                                   << "true";
    }
    void textFallsBackToTheLanguagePart()
    {
        QFETCH(QByteArray, translations);
        QFETCH(QString, code);
        QFETCH(QString, key);
        QFETCH(QString, text);
        load(translations);
        // Turns nullopt into a text that no file here contains, so that a row can expect absence.
        QCOMPARE(PosTranslationAssets::text(code, u"ui"_s, key).value_or(u"(none)"_s), text);
    }

    // Languages are decoded when first looked up: a load replaces those already looked up as well as the others,
    // and a language looked up late reads the file loaded last.
    void loadReplacesLanguagesLookedUpBefore()
    {
        load(R"({"pt": {"ui": {"tax": "Imposto"}}, "fr": {"ui": {"tax": "Taxe"}}})");
        QCOMPARE(PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"tax"_s), u"Imposto"_s);
        // pt has been looked up by now and fr has not, so the checks below cover a language
        // already decoded and one still waiting.
        load(R"({"pt": {"ui": {"tax": "Imposto novo"}}, "fr": {"ui": {"tax": "Nouvelle taxe"}}, "de": {"ui": {}}})");
        QCOMPARE(PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"tax"_s), u"Imposto novo"_s);
        QCOMPARE(PosTranslationAssets::text(u"fr"_s, u"ui"_s, u"tax"_s), u"Nouvelle taxe"_s);
        QCOMPARE(PosTranslationAssets::text(u"de"_s, u"ui"_s, u"tax"_s), std::nullopt);
        load(R"({"fr": {"ui": {"tax": "Taxe"}}})");
        // The last file has no pt at all: the text decoded earlier must go, not live on beside the
        // new file.
        QCOMPARE(PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"tax"_s), std::nullopt);
        QCOMPARE(PosTranslationAssets::texts(u"fr"_s), QStringList{u"Taxe"_s});
    }

    // A file that names a language twice keeps the last one, as a whole, in the first one's place.
    void aLanguageNamedTwiceKeepsTheLast()
    {
        load(R"({"pt": {"ui": {"tax": "Primeiro"}, "login": {"a": "b"}}, "en": {"ui": {"tax": "Tax"}},
                 "pt": {"ui": {"tax": "Segundo"}}})");
        QCOMPARE(PosTranslationAssets::text(u"pt"_s, u"ui"_s, u"tax"_s), u"Segundo"_s);
        // With the two objects merged, the "b" from the first login section would be in this list
        // too.
        QCOMPARE(PosTranslationAssets::texts(u"pt"_s), QStringList{u"Segundo"_s});
    }

    void languageNameFallsBackToEnglish()
    {
        load("{}", R"json({"de": {"nl-BE": "Flämisch (Belgien)"}, "en": {"nl-BE": "Flemish", "sv": "Swedish"},
                           "zh-Hans": {"pt-PT": "葡萄牙语"}})json");
        QCOMPARE(PosTranslationAssets::languageName(u"de-AT"_s, u"nl-BE"_s), u"Flämisch (Belgien)"_s);
        // de has no name for sv, so the one from en is given.
        QCOMPARE(PosTranslationAssets::languageName(u"de-AT"_s, u"sv"_s), u"Swedish"_s);
        // The code is normalised to its catalogue code before the look-up.
        QCOMPARE(PosTranslationAssets::languageName(u"zh-CN"_s, u"pt_pt"_s), u"葡萄牙语"_s);
        // There is no entry for fr, and en has no name for ja, so the fall-back ends with nothing.
        QCOMPARE(PosTranslationAssets::languageName(u"fr"_s, u"ja"_s), std::nullopt);
    }

    void textsOfOneLanguageInFileOrder()
    {
        load(R"({"en": {"ui": {"z": "1", "a": "2"}, "login": {"m": "3"}, "messages": {"b": "4"}},
                 "pt": {"ui": {"x": "5"}}})");
        // z stands before a in the file and its text comes first, so the keys are not sorted; the
        // texts of all three sections follow one another in a single list.
        QCOMPARE(PosTranslationAssets::texts(u"en-GB"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        // No fall-back to the language part here.
        QVERIFY(PosTranslationAssets::texts(u"pt-BR"_s).isEmpty());
    }

    void messageKeysKeepTheFileOrder()
    {
        // Values that are not texts are taken in their JSON form: 7 becomes "7" and null becomes
        // "null", whereas a null among the translations gives an empty text.
        load("{}", "{}", R"({"Zeta {x}.": "zeta", "Alfa.": "alfa", "Meio": 7, "Nulo": null})");
        const QList<std::pair<QString, QString>> expected{
            {u"Zeta {x}."_s, u"zeta"_s}, {u"Alfa."_s, u"alfa"_s}, {u"Meio"_s, u"7"_s}, {u"Nulo"_s, u"null"_s}};
        QCOMPARE(PosTranslationAssets::messageKeys(), expected);
        QCOMPARE(PosTranslationAssets::messageKey(u"Alfa."_s), u"alfa"_s);
        // The message has to match in case as well.
        QCOMPARE(PosTranslationAssets::messageKey(u"alfa."_s), std::nullopt);
    }

    void failedReadChangesNothing_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("translations") << translationsPath;
        QTest::newRow("language names") << namesPath;
        QTest::newRow("message keys") << keysPath;
    }
    void failedReadChangesNothing()
    {
        QFETCH(QString, failing);
        loadSome();
        // The new files are valid and empty, so a map that was replaced in spite of the failure
        // would lose its sample entry.
        give("{}", "{}", "{}");
        _context->assets.failing << failing;
        // The whole load fails with one file. In the row for the message keys the other two files
        // can be read, and still their maps stay as they were: nothing is replaced until all three
        // have been read.
        QVERIFY_THROWS_EXCEPTION(StateError, syncAwait(PosTranslationAssets::load()));
        QVERIFY(translationsKept());
        QVERIFY(namesKept());
        QVERIFY(keysKept());
    }

    void badTranslationsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("translations");
        QTest::newRow("language value is an array") << QByteArray(R"({"pt": ["x"]})");
        // pt is sound and the fault lies in the login section of ga. Since languages are decoded
        // on first look-up, the load has to check the form of all of them beforehand, or the error
        // would come up much later in a look-up.
        QTest::newRow("a language not looked up is checked too")
            << QByteArray(R"({"pt": {"ui": {"tax": "Imposto"}}, "ga": {"ui": {"a": "b"}, "login": 3}})");
        QTest::newRow("section value is a text") << QByteArray(R"({"pt": {"ui": "x"}})");
        QTest::newRow("top level is an array") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("{\"pt\": ");
        QTest::newRow("empty file") << QByteArray("");
    }
    void badTranslationsChangeNothing()
    {
        QFETCH(QByteArray, translations);
        loadSome();
        give(translations, "{}", "{}");
        // Contents of the wrong form raise FormatException; a failed read raises StateError.
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosTranslationAssets::load()));
        QVERIFY(translationsKept());
        QVERIFY(namesKept());
        QVERIFY(keysKept());
    }

    // Each map is replaced as soon as its own file is decoded, in the order translations, names,
    // keys. A file that fails to decode therefore leaves its own map and the later ones alone, but
    // the earlier ones are already new.
    void laterDecodingFailureKeepsTheEarlierMaps()
    {
        loadSome();
        give("{}", R"({"en": []})", "{}");
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosTranslationAssets::load()));
        QVERIFY(!translationsKept()); // replaced by the new, empty translations
        QVERIFY(namesKept());
        QVERIFY(keysKept());

        // The first half has emptied the translations, so all the samples are loaded again before
        // the keys are made to fail.
        loadSome();
        give("{}", "{}", "[1]");
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosTranslationAssets::load()));
        QVERIFY(!translationsKept());
        QVERIFY(!namesKept());
        QVERIFY(keysKept());
    }
};

QTEST_MAIN(TstPosTranslationAssets)
#include "tst_pos_translation_assets.moc"
