/*
 * Decides, from its arguments alone, whether a login is the demo one and what follows from that:
 * which endpoint it goes to and whether it may be stored. The endpoint and the storing rule both
 * ask isDemoLogin, so they cannot disagree about the same user and password.
 */
#include "login_rules.h"

#include "build_constants.h"
#include "shared_functions.h"

DemoEndpoints DemoEndpoints::builtIn()
{
    return {QStringLiteral("https://") + QString::fromUtf8(BuildConstants::demoServer),
            QStringLiteral("https://") + QString::fromUtf8(BuildConstants::demoServerBrazil)};
}

bool isDemoLogin(const QString &user, const QString &password)
{
    return user.trimmed().compare(QString::fromUtf8(BuildConstants::demoUser), Qt::CaseInsensitive) == 0
        && password == QString::fromUtf8(BuildConstants::demoPassword);
}

TestCountry resolveTestCountry(TestCountry testCountry, const QString &countryCode)
{
    if (testCountry != TestCountry::automatic)
        return testCountry;
    // " br " gives brazil after trimming and upper-casing; an empty or unknown code gives
    // portugal.
    return countryCode.trimmed().toUpper() == u"BR" ? TestCountry::brazil : TestCountry::portugal;
}

std::optional<QUrl> demoApiOverrideUri(const QString &user, const QString &password, const QString &countryCode,
                                       TestCountry testCountry, const DemoEndpoints &endpoints)
{
    if (!isDemoLogin(user, password))
        return std::nullopt;
    const bool brazil = resolveTestCountry(testCountry, countryCode) == TestCountry::brazil;
    return SharedFunctions::normalizeApiUri(brazil ? endpoints.brazil : endpoints.standard);
}

bool shouldOpenConfigurationAfterLogin(const std::optional<AppConfig> &config)
{
    // The presence test comes first, so isComplete() is not called on an empty optional.
    return !config || !config->isComplete();
}

bool shouldPersistLoginCredentials(const QString &user, const QString &password)
{
    return !isDemoLogin(user, password);
}
