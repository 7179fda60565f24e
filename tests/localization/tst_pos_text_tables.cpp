/*
 * Checks how the ui, config and login tables of PosBuiltInTexts are layered over one another and
 * when their files are read. buildFrom() wraps a map of paths and JSON texts in the reader
 * callback that build() takes, so a test decides which files exist and what they hold. text()
 * turns a look-up into one string, which lets a data row expect a missing table or key as plainly
 * as a text. The last test leaves the fixture aside and asks instance(), the tables compiled into
 * the program.
 */
#include "pos_text_tables.h"

#include <QHash>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
using Files = QHash<QString, QByteArray>;

PosBuiltInTexts buildFrom(const Files &files)
{
    // The map is captured by value because the reader runs when a table is first asked for, after
    // buildFrom() has returned; a reference to the temporary that buildFrom({}) passes would be
    // dangling by then. A path outside the map gives nullopt, which stands for a file that does
    // not exist.
    return PosBuiltInTexts::build([files](const QString &path) -> std::optional<QByteArray> {
        const auto found = files.constFind(path);
        // The optional is named in full so that both branches share a type; nullopt and a bare
        // QByteArray have none.
        return found == files.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
    });
}

QString text(const TextTables &tables, const QString &code, const QString &key)
{
    const auto table = tables.value(code);
    // A code without a table gives a null pointer, so this test must come before the look-up of
    // the key.
    if (!table)
        return u"(no table)"_s;
    return table->value(key).value_or(u"(no key)"_s);
}

// The gaps in each file show which layer a text came from: for ca, b is its own, c comes from es,
// and a and d come from pt. ui/es.json names c before b, which tells file order from base order.
// gl and it have no ui file, and those of de and fr hold nothing that can serve as a table.
const Files familyFixture{
    {u"ui/pt.json"_s, R"({"a": "pt a", "b": "pt b", "c": "pt c", "d": "pt d"})"},
    {u"ui/es.json"_s, R"({"c": "es c", "b": "es b"})"},
    {u"ui/ca.json"_s, R"({"b": "ca b", "extra": "not in the base"})"},
    {u"ui/en.json"_s, R"({"a": "en a"})"},
    {u"ui/de.json"_s, "not json"},
    {u"ui/fr.json"_s, R"(["an", "array"])"},
    {u"config/pt.json"_s, R"({"title": "Configuração", "save": "Gravar"})"},
    {u"config/pt_BR.json"_s, R"({"save": "Salvar"})"},
    {u"config/es.json"_s, R"({"title": "Configuración"})"},
    {u"login/pt.json"_s, R"({"user": "Utilizador", "ticket": "talão", "hint": "********"})"},
    {u"login/es.json"_s, R"({"user": "Usuario", "ticket": "ticket"})"},
    {u"login/es_419.json"_s, R"({"ticket": "comprobante"})"},
    {u"login/ca.json"_s, R"({"user": "Usuari"})"},
    {u"locale_labels.json"_s, R"json({"pt": {"pt-pt": "Português (Portugal)", "de-au": "Alemão (Áustria)"}, "en": 3})json"},
};
} // namespace

// Building the layered built-in tables from their files.
class TstPosTextTables : public QObject
{
    Q_OBJECT
private slots:
    void derivedTablesAreCopiesOfTheirBase_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("base") << "pt" << "b" << "pt b";
        QTest::newRow("own text over the base") << "es" << "b" << "es b";
        QTest::newRow("base text kept") << "es" << "a" << "pt a";
        QTest::newRow("own text of the derived table") << "ca" << "b" << "ca b";
        QTest::newRow("text of the base's own texts") << "ca_ES" << "c" << "es c";
        QTest::newRow("Portuguese through two layers") << "ca" << "d" << "pt d";
        QTest::newRow("no key beyond the base") << "ca" << "extra" << "(no key)";
        QTest::newRow("Latin America is the Spanish table") << "es_419" << "c" << "es c";
        QTest::newRow("missing file: copy of the base") << "gl" << "c" << "es c";
        QTest::newRow("Brazil without a file") << "pt_BR" << "a" << "pt a";
        // German lies over English: with Portuguese directly beneath it, this row would give "pt
        // a".
        QTest::newRow("file that is not JSON: copy of the base") << "de_AT" << "a" << "en a";
        // Two layers add nothing here, as it has no file and fr holds an array, so the text comes
        // from pt. With Spanish among the layers it would be "es b".
        QTest::newRow("Italian over a French file that is no object") << "it_CH" << "b" << "pt b";
        QTest::newRow("no such table code") << "sv" << "a" << "(no table)";
        QTest::newRow("Portugal") << "pt_PT" << "a" << "pt a";
    }
    void derivedTablesAreCopiesOfTheirBase()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        const PosBuiltInTexts texts = buildFrom(familyFixture);
        // QTEST takes the expected value from the text column itself, so that column needs no
        // QFETCH.
        QTEST(text(texts.ui, code, key), "text");
    }

    void derivedTablesKeepTheBaseOrder()
    {
        const PosBuiltInTexts texts = buildFrom(familyFixture);
        const QStringList order{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
        // Keys that a derived table overrides stay in the place the base gave them, and extra from
        // ui/ca.json is not appended.
        QCOMPARE(texts.ui.value(u"es"_s)->keys(), order);
        QCOMPARE(texts.ui.value(u"ca"_s)->keys(), order);
    }

    void configAndLoginTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Brazilian configuration over Portuguese") << "config" << "pt_BR" << "save" << "Salvar";
        QTest::newRow("Brazilian configuration keeps Portuguese") << "config" << "pt_BR" << "title" << "Configuração";
        // The Portuguese file does have save, so a missing key here shows that nothing lies
        // beneath Spanish in this kind, unlike in ui.
        QTest::newRow("Spanish configuration is a table of its own") << "config" << "es" << "save" << "(no key)";
        QTest::newRow("Latin-American configuration is Spanish") << "config" << "es_419" << "title" << "Configuración";
        QTest::newRow("no regional configuration codes") << "config" << "fr_CH" << "title" << "(no table)";
        QTest::newRow("Latin-American login over Spanish") << "login" << "es_419" << "ticket" << "comprobante";
        QTest::newRow("Latin-American login keeps Spanish") << "login" << "es_419" << "user" << "Usuario";
        // Neither login/es_419.json nor login/es.json has hint, so the text has to come through
        // both layers from pt.
        QTest::newRow("Latin-American login keeps Portuguese") << "login" << "es_419" << "hint" << "********";
        QTest::newRow("Spain login") << "login" << "es_ES" << "ticket" << "ticket";
        QTest::newRow("Catalan login is a table of its own") << "login" << "ca" << "hint" << "(no key)";
        QTest::newRow("Belgian French login copies Portuguese") << "login" << "fr_BE" << "user" << "Utilizador";
    }
    void configAndLoginTables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, key);
        const PosBuiltInTexts texts = buildFrom(familyFixture);
        // A kind other than "config" selects the login tables.
        QTEST(text(kind == u"config" ? texts.config : texts.login, code, key), "text");
    }

    void localeLabels()
    {
        const PosBuiltInTexts texts = buildFrom(familyFixture);
        QCOMPARE(texts.localeLabels().keys(), QStringList{u"pt"_s}); // "en" is not an object
        QCOMPARE(texts.localeLabels().find(u"pt"_s)->value(u"de-au"_s), u"Alemão (Áustria)"_s);
    }

    void aTableIsReadWhenFirstAskedForWithTheTablesBeneathIt()
    {
        // Declared before the tables because the reader keeps a reference to it and may run as
        // long as they exist.
        QStringList read;
        const PosBuiltInTexts texts = PosBuiltInTexts::build([&read](const QString &path) -> std::optional<QByteArray> {
            read << path;
            const auto found = familyFixture.constFind(path);
            return found == familyFixture.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
        });
        QVERIFY2(read.isEmpty(), qPrintable(read.join(u' ')));

        QCOMPARE(text(texts.ui, u"ca_ES"_s, u"c"_s), u"es c"_s);
        // The table asked for is read first, then each one beneath it down to the base.
        QCOMPARE(read, (QStringList{u"ui/ca.json"_s, u"ui/es.json"_s, u"ui/pt.json"_s}));

        // Kept once built: another code of the same table, or a table above one already built, reads no more
        // than its own file.
        read.clear();
        QCOMPARE(text(texts.ui, u"ca"_s, u"b"_s), u"ca b"_s);
        QCOMPARE(text(texts.ui, u"es_419"_s, u"b"_s), u"es b"_s);
        // gl lies over es, which was built as a layer of ca, so its own path is the one addition
        // to the list.
        QCOMPARE(text(texts.ui, u"gl"_s, u"d"_s), u"pt d"_s);
        QCOMPARE(read, QStringList{u"ui/gl.json"_s});
        // Compares the pointers: both codes give the same table object, not two equal copies.
        QCOMPARE(texts.ui.value(u"ca"_s), texts.ui.value(u"ca_ES"_s));

        // A code that no table has reads nothing.
        read.clear();
        QVERIFY(!texts.login.value(u"sv"_s));
        QVERIFY(read.isEmpty());

        // The labels of the language variants are read when first asked for, once.
        QCOMPARE(texts.localeLabels().find(u"pt"_s)->value(u"de-au"_s), u"Alemão (Áustria)"_s);
        QCOMPARE(texts.localeLabels().size(), 1);
        QCOMPARE(read, QStringList{u"locale_labels.json"_s});
    }

    void noFilesAtAll()
    {
        const PosBuiltInTexts texts = buildFrom({});
        // A table without a file exists and is empty; it is not null, or this dereference would
        // fail.
        QVERIFY(texts.ui.value(u"pt"_s)->isEmpty());
        QVERIFY(texts.ui.value(u"nl_BE"_s)->isEmpty());
        QVERIFY(texts.localeLabels().isEmpty());
    }

    void compiledTablesShareOneTablePerLanguage()
    {
        const PosBuiltInTexts &texts = PosBuiltInTexts::instance();
        QCOMPARE(texts.ui.size(), 31);
        QCOMPARE(texts.config.size(), 18);
        QCOMPARE(texts.login.size(), 31);
        // Collects table addresses, so codes that share a table count once: the 31 interface codes
        // lead to 12 tables.
        QSet<const TextMap *> distinct;
        for (const QString &code : texts.ui.codes())
            distinct.insert(texts.ui.value(code).get());
        QCOMPARE(distinct.size(), 12);
        QCOMPARE(texts.ui.value(u"fr_BE"_s), texts.ui.value(u"fr"_s));
        QCOMPARE(texts.ui.value(u"es_419"_s), texts.ui.value(u"es"_s));
        QCOMPARE(texts.login.value(u"de_AT"_s), texts.login.value(u"de"_s));
        // In the login tables es_419 has a layer of its own, whereas in ui it is the very table of
        // es.
        QVERIFY(texts.login.value(u"es_419"_s) != texts.login.value(u"es"_s));
        // Every interface table holds the keys of the Portuguese base, in its order.
        const QStringList base = texts.ui.value(u"pt"_s)->keys();
        // A key added to or removed from the Portuguese interface table changes this count, which
        // then has to be updated here.
        QCOMPARE(base.size(), 489);
        for (const QString &code : texts.ui.codes())
            QVERIFY2(texts.ui.value(code)->keys() == base, qPrintable(code));
    }
};

QTEST_GUILESS_MAIN(TstPosTextTables)
#include "tst_pos_text_tables.moc"
