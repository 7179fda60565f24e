#pragma once

#include "app_config.h"

#include <QString>
#include <QUrl>
#include <optional>

// The demo access and the small decisions of the login.

// The two endpoints of the demo access, as full addresses.
struct DemoEndpoints
{
    QString standard;
    QString brazil;
    // The endpoints the program is built with.
    static DemoEndpoints builtIn();
};

// The demo user name (trimmed, any letter case) with the demo password (exactly).
bool isDemoLogin(const QString &user, const QString &password);
// `automatic` becomes `brazil` for the device country "BR", else `portugal`.
TestCountry resolveTestCountry(TestCountry testCountry, const QString &countryCode);
// The endpoint a demo login goes to; none for any other login.
std::optional<QUrl> demoApiOverrideUri(const QString &user, const QString &password, const QString &countryCode,
                                       TestCountry testCountry, const DemoEndpoints &endpoints);
// True when no configuration is stored or it has no server for its active endpoint.
bool shouldOpenConfigurationAfterLogin(const std::optional<AppConfig> &config);
// The demo access is never stored.
bool shouldPersistLoginCredentials(const QString &user, const QString &password);
