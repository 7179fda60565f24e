/*
 * Checks PosLocaleController, whose state is static and thus outlives each test. useConfiguredCode
 * normalizes a code and publishes a locale and a code through two notifiers, and followDevice
 * clears both. The tests cover the values, the order of the signals and the silence when nothing
 * changes.
 */
#include "pos_locale_controller.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TstPosLocaleController : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test and every data row, so no row inherits the code set by
    // the one before.
    void init() { PosLocaleController::followDevice(); }

    void startsFollowingTheDevice()
    {
        QCOMPARE(PosLocaleController::current().value(), std::nullopt);
        QCOMPARE(PosLocaleController::configuredCode().value(), std::nullopt);
    }

    void useConfiguredCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("locale");
        QTest::newRow("normalised code") << "en_us" << "en-US" << "en_US";
        QTest::newRow("legacy alias") << "es-la" << "es-419" << "es_MX";
        QTest::newRow("script") << "zh-TW" << "zh-Hant" << "zh_Hant";
        QTest::newRow("outside the catalogue") << "fr-LU" << "pt-PT" << "pt_PT";
        // An empty code is still a choice and ends at pt-PT; only followDevice brings back
        // nullopt.
        QTest::newRow("empty") << "" << "pt-PT" << "pt_PT";
    }
    void useConfiguredCode()
    {
        QFETCH(QString, code);
        PosLocaleController::useConfiguredCode(code);
        // An unset value turns into an empty string, which no row expects, so it fails the
        // comparison.
        QTEST(PosLocaleController::configuredCode().value().value_or(QString()), "configured");
        QTEST(PosLocaleController::current().value().value_or(LocaleTag()).toString(), "locale");
    }

    void notifiesOnlyOnChange()
    {
        QStringList events;
        // Its destruction cuts both connections. The notifiers live on, and the lambdas refer to
        // the local events list.
        QObject context;
        QObject::connect(&PosLocaleController::current(), &ValueNotifier::changed, &context,
                         [&] { events << u"current"_s; });
        QObject::connect(&PosLocaleController::configuredCode(), &ValueNotifier::changed, &context, [&] {
            // The locale is already in place when the code changes.
            events << u"code:"_s + PosLocaleController::current().value().value_or(LocaleTag()).toString();
        });

        PosLocaleController::useConfiguredCode(u"en_us"_s);
        // Normalizes to the en-US already set, so the list must still hold just two events.
        PosLocaleController::useConfiguredCode(u"en-US"_s);
        QCOMPARE(events, (QStringList{u"current"_s, u"code:en_US"_s}));
        QCOMPARE(PosLocaleController::configuredCode().value(), std::optional<QString>(u"en-US"_s));

        // en-GB and en differ in code and in locale.
        PosLocaleController::useConfiguredCode(u"en"_s);
        QCOMPARE(events.size(), 4);

        PosLocaleController::followDevice();
        PosLocaleController::followDevice();
        // Skips the four earlier events. The second followDevice adds none, and "code:" has
        // nothing after it because the locale was cleared first.
        QCOMPARE(events.mid(4), (QStringList{u"current"_s, u"code:"_s}));
    }
};

QTEST_GUILESS_MAIN(TstPosLocaleController)
#include "tst_pos_locale_controller.moc"
