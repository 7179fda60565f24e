/*
 * Writes values of several types through one QSettingsStore and reads them back through a second
 * one on the same file. The typed getters have to give back the type that was written, and nullopt
 * for a key that is missing, removed or of another kind.
 */
#include "settings_store.h"
#include "sync_await.h"

#include <QTemporaryDir>
#include <QTest>

class TstSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void typedReadsSurviveReopening()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        {
            // The inner scope destroys this store before the next opens the same path, so the
            // values have to come through the file.
            QSettingsStore store(path);
            syncAwait(store.setValue(QStringLiteral("app_config"), QStringLiteral("{\"a\":1}")));
            syncAwait(store.setValue(QStringLiteral("biometric_login_enabled"), true));
            syncAwait(store.setValue(QStringLiteral("pos.config.pin.failed.v1"), 4));
            // A list of one is a case of its own: the INI format of QSettings writes it just like
            // a plain string.
            syncAwait(store.setValue(QStringLiteral("one"), QStringList{QStringLiteral("a@x.pt")}));
            syncAwait(store.setValue(QStringLiteral("two"), QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        }
        QSettingsStore store(path);
        QCOMPARE(syncAwait(store.getString(QStringLiteral("app_config"))), std::optional<QString>("{\"a\":1}"));
        QCOMPARE(syncAwait(store.getBool(QStringLiteral("biometric_login_enabled"))), std::optional<bool>(true));
        QCOMPARE(syncAwait(store.getInt(QStringLiteral("pos.config.pin.failed.v1"))), std::optional<qint64>(4));
        QCOMPARE(syncAwait(store.getStringList(QStringLiteral("one"))), std::optional<QStringList>(QStringList{"a@x.pt"}));
        QCOMPARE(syncAwait(store.getStringList(QStringLiteral("two"))), std::optional<QStringList>(QStringList{"a", "b"}));
        QCOMPARE(syncAwait(store.getString(QStringLiteral("missing"))), std::nullopt);
        // Text that is no number gives nullopt, not 0.
        QCOMPARE(syncAwait(store.getInt(QStringLiteral("app_config"))), std::nullopt);

        syncAwait(store.remove(QStringLiteral("app_config")));
        QCOMPARE(syncAwait(store.getString(QStringLiteral("app_config"))), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstSettingsStore)
#include "tst_settings_store.moc"
