/*
 * Runs LocaleTag::parse over tags in several spellings and compares language, script and country,
 * each empty when the text does not give it.
 */
#include "device_locale.h"

#include <QTest>

class TstLocaleTag : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("country");
        QTest::newRow("language alone stays alone") << "zh" << "zh" << "" << "";
        QTest::newRow("dash and case") << "PT-br" << "pt" << "" << "BR";
        // Each part gets its own case, whatever was written: "hant" becomes "Hant" and "tw"
        // becomes "TW".
        QTest::newRow("script and country") << "zh_hant_tw" << "zh" << "Hant" << "TW";
        // Everything from the dot on is dropped.
        QTest::newRow("posix encoding") << "pt_PT.UTF-8@euro" << "pt" << "" << "PT";
        QTest::newRow("numeric region") << "es-419" << "es" << "" << "419";
        QTest::newRow("blank") << "  " << "" << "" << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        const LocaleTag tag = LocaleTag::parse(text);
        QTEST(tag.languageCode, "language");
        QTEST(tag.scriptCode, "script");
        QTEST(tag.countryCode, "country");
    }
};

QTEST_GUILESS_MAIN(TstLocaleTag)
#include "tst_locale_tag.moc"
