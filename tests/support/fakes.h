#pragma once

// In-memory stand-ins for the platform ports, for tests.

#include "asset_source.h"
#include "clock.h"
#include "device_locale.h"
#include "file_sharer.h"
#include "presenter.h"
#include "secure_store.h"
#include "session_end.h"
#include "settings_store.h"
#include "url_opener.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>

class MemorySettingsStore final : public SettingsStore
{
public:
    QCoro::Task<QVariant> value(QString key) override;
    QCoro::Task<void> setValue(QString key, QVariant value) override;
    QCoro::Task<void> remove(QString key) override;

    QMap<QString, QVariant> values;
    std::chrono::milliseconds delay{0}; // every access waits this long
    bool failWrites = false;            // writes and removals throw StateError
};

// Refuses a secret longer than SecureStore::maxSecretBytes of UTF-8, as the Windows credential store does.
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QMap<QString, QString> values;
    std::chrono::milliseconds delay{0};
    bool failWrites = false;
    bool failReads = false;
    // No store answers, as on a computer without a secret service: reads and writes fail as unavailable, and a
    // delete succeeds (nothing is stored there).
    bool unavailable = false;
    QStringList writeLog; // the keys written, in order
};

class FakeClock final : public Clock
{
public:
    std::chrono::microseconds sinceEpoch() const override { return now; }
    void setLocal(const QDateTime &local, int microsecond = 0);
    void advance(std::chrono::microseconds by) { now += by; }

    std::chrono::microseconds now{0};
};

class FakeDeviceLocale final : public DeviceLocale
{
public:
    LocaleTag current() const override { return currentTag; }
    QList<LocaleTag> preferred() const override { return preferredTags.isEmpty() ? QList{currentTag} : preferredTags; }

    LocaleTag currentTag{QStringLiteral("pt"), {}, QStringLiteral("PT")};
    QList<LocaleTag> preferredTags;
};

class FakeUrlOpener final : public UrlOpener
{
public:
    QCoro::Task<bool> open(QUrl url) override
    {
        opened << url;
        co_return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

// Keeps every file handed over; fails with `failure` when one is set.
class FakeFileSharer final : public FileSharer
{
public:
    struct Shared
    {
        QByteArray bytes;
        QString fileName;
    };
    QCoro::Task<void> share(QByteArray bytes, QString fileName) override;

    QList<Shared> shared;
    std::optional<QString> failure;
};

// Assets from a map of path to bytes, or from a folder on disk; a path in `failing` cannot be read.
class FakeAssetSource final : public AssetSource
{
public:
    QCoro::Task<QByteArray> load(QString path) override;

    QHash<QString, QByteArray> files;
    QString folder;
    QStringList failing;
    bool fallBackToResources = true; // paths not given here come from the compiled resources
};

// Records every message and answers from a script. An answer not scripted: alerts close, confirms say
// `defaultConfirm`, choices give -1, dialogs are handed to `onDialog` (or rejected).
class FakePresenter final : public Presenter
{
public:
    struct Shown
    {
        QString kind; // "alert", "confirm", "choose", "snack", "dialog"
        QString title;
        QString message;
        QStringList buttons;
    };

    QCoro::Task<void> alert(QString title, QString message, QString okLabel) override;
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, QString cancelLabel) override;
    QCoro::Task<int> choose(QString title, QStringList options, QString cancelLabel, int apartFrom) override;
    void snack(QString message) override;
    QCoro::Task<int> showDialog(QDialog *dialog) override;
    void closeAll() override { ++closedAll; }

    QList<Shown> shown;
    int closedAll = 0; // how many times every open dialog was closed
    QList<bool> confirmAnswers; // consumed in order
    QList<int> chooseAnswers;
    bool defaultConfirm = false;
    std::chrono::milliseconds alertDelay{0}; // how long an alert stays open
    std::function<int(QDialog *)> onDialog;
    QStringList snacks() const;
    QStringList alerts() const; // the messages of the alerts shown
};

// Stands in for the program's end of a session (the guard the program registers): the same notice through the
// context's presenter, then every dialog closed and the login route alone, over once the pages it removed are gone.
// Counts the ends it was asked for.
class FakeSessionEnd final : public SessionEnd
{
public:
    QCoro::Task<void> endSession() override;

    int ends = 0;
};
