#pragma once

// What the configuration screen tests share: the fakes of one test, the PIN dialogs answered from a script,
// and a stored configuration.

#include "app_config.h"
#include "config_pin_dialogs.h"
#include "configuration_pin_service.h"
#include "fake_bluetooth_printers.h"
#include "fake_speech.h"
#include "sync_await.h"
#include "test_context.h"

#include <QCoroTimer>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <nlohmann/json.hpp>

inline QCoro::Task<bool> pinDialogAnswer(bool answer, std::chrono::milliseconds delay)
{
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    co_return answer;
}

// The two PIN dialogs, answered in order from `verifyAnswers` and `createAnswers` (false once they run
// out); every opening is written to `opened` ("verify", "create"). A scripted creation stores `newPin`.
struct ScriptedPinDialogs
{
    ScriptedPinDialogs()
    {
        ConfigPinDialogs::install({
            [this](QWidget *, ConfigurationPinService, PosText) {
                opened << QStringLiteral("verify");
                return pinDialogAnswer(!verifyAnswers.isEmpty() && verifyAnswers.takeFirst(), delay);
            },
            [this](QWidget *, ConfigurationPinService service, PosText) {
                opened << QStringLiteral("create");
                const bool stored = !createAnswers.isEmpty() && createAnswers.takeFirst();
                if (stored)
                    syncAwait(service.setPin(newPin));
                return pinDialogAnswer(stored, delay);
            },
        });
    }
    ~ScriptedPinDialogs() { ConfigPinDialogs::install({}); }

    QStringList opened;
    QList<bool> verifyAnswers;
    QList<bool> createAnswers;
    QString newPin = QStringLiteral("4321");
    std::chrono::milliseconds delay{0};
};

// One test's world: fakes in the application context, a "/login" route that makes a fresh page each time.
struct ConfigFixture
{
    ConfigFixture()
    {
        context.navigator->registerRoute(QStringLiteral("/login"), [this] {
            auto *page = new QLabel(QStringLiteral("login"));
            page->setObjectName(QStringLiteral("login-%1").arg(++loginPages));
            return page;
        });
    }

    void store(const nlohmann::ordered_json &json)
    {
        context.settings.values.insert(QString::fromLatin1(ConfigService::settingsKey),
                                       QString::fromStdString(json.dump()));
    }
    void setPin(const QString &pin = QStringLiteral("1234")) { syncAwait(ConfigurationPinService().setPin(pin)); }
    std::optional<AppConfig> stored() { return syncAwait(ConfigService().load()); }
    bool nothingStored() const
    {
        return !context.settings.values.contains(QString::fromLatin1(ConfigService::settingsKey));
    }

    TestContext context;
    FakeSpeech speech;
    FakeBluetoothPrinters printers;
    ScriptedPinDialogs pins;
    int loginPages = 0;
};
