// Every key of every built-in table, in every interface language, through the text facade as a screen asks for
// it: no text may come back as its key, and none may keep a placeholder once its parameters are filled.
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {
// The path is fixed when the test is compiled, so the source tree must still be there when it
// runs.
const QString sourceDir = QStringLiteral(VELTARO_SOURCE_DIR);

// Reads the keys from the Portuguese file itself, not through the facade under test. A file that
// cannot be opened gives an empty list, which the caller reports as a failure.
QStringList keysOf(const QString &table)
{
    QFile file(sourceDir + QStringLiteral("/src/localization/tables/") + table + QStringLiteral("/pt.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // ordered_json keeps the keys in file order, so faults are listed in the order of the table.
    const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
    QStringList keys;
    for (const auto &item : json.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

// Gives a value for each placeholder of the Portuguese text: "{a} de {b}" yields a and b, both
// filled with "X". A text without braces yields no parameters.
PosTextParams filledParams(const QString &portuguese)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]+)\\}"));
    PosTextParams params;
    for (const auto &m : placeholder.globalMatch(portuguese))
        params.append({m.captured(1), QStringLiteral("X")});
    return params;
}

const QStringList languages{"pt-PT", "pt-BR", "es-ES", "es-419", "ca-ES", "gl-ES", "eu-ES", "fr-FR",
                            "it-IT", "en-GB", "de-DE", "ga-IE", "nl-NL"};
} // namespace

class TstTextWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // the shipped assets are part of what a screen sees
        syncAwait(PosTranslationAssets::load());
    }

    void everyKeyInEveryLanguage_data()
    {
        QTest::addColumn<QString>("table");
        for (const QString &table : {QStringLiteral("ui"), QStringLiteral("config"), QStringLiteral("login")})
            QTest::newRow(qPrintable(table)) << table;
    }

    void everyKeyInEveryLanguage()
    {
        QFETCH(QString, table);
        const QStringList keys = keysOf(table);
        QVERIFY(!keys.isEmpty());
        const PosText portuguese = PosText::fromCode(QStringLiteral("pt-PT"));
        QStringList faults;
        for (const QString &code : languages) {
            const PosText text = PosText::fromCode(code);
            for (const QString &key : keys) {
                // Asked for without parameters, so that the placeholders are still in the text
                // when filledParams() looks for them.
                const QString base = table == u"ui" ? portuguese.ui(key) : table == u"config" ? portuguese.config(key)
                                                                                              : portuguese._value(key);
                // Since the names come from the Portuguese text, a translation with a placeholder
                // of another name keeps its brace and is reported below.
                const PosTextParams params = filledParams(base);
                const QString shown = table == u"ui"       ? text.ui(key, params)
                                      : table == u"config" ? text.config(key, params)
                                                           : text._value(key);
                // English "of" is its own key; the languages over English show it too
                const bool englishWordIsKey = text._translationCode().section(u'-', 0, 0) != u"pt"
                    && PosText::fromCode(QStringLiteral("en-GB")).ui(key) == key && shown == key;
                // At most one fault is noted for a key, the first that applies. Login texts are
                // fetched without parameters, so a brace in them is no fault.
                if (shown == key && !englishWordIsKey)
                    faults << code + u' ' + key + QStringLiteral(": shown as its key");
                else if (table != u"login" && shown.contains(u'{'))
                    faults << code + u' ' + key + QStringLiteral(": unfilled placeholder in \"") + shown + u'"';
                else if (shown.trimmed().isEmpty())
                    faults << code + u' ' + key + QStringLiteral(": empty");
            }
        }
        // Faults are gathered over all languages before the test fails, and the message shows the
        // first 20 of them.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(u'\n')));
    }
};

// Written out instead of a QTest main macro because the context must outlive the whole run: it is
// made after the application and before the first test, and the assets are loaded within it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestContext context;
    TstTextWalk test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_text_walk.moc"
