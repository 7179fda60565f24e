/*
 * Keeps the process-wide choice of interface language in two function-local observables, which are
 * set together: both hold a value for a configured language, and both are empty while the device
 * decides.
 */
#include "pos_locale_controller.h"

#include "localization_logging.h"
#include "pos_locale_catalog.h"

ObservableValue<std::optional<LocaleTag>> &PosLocaleController::current()
{
    static ObservableValue<std::optional<LocaleTag>> value;
    return value;
}

ObservableValue<std::optional<QString>> &PosLocaleController::configuredCode()
{
    static ObservableValue<std::optional<QString>> value;
    return value;
}

void PosLocaleController::useConfiguredCode(const QString &code)
{
    const PosLocaleDefinition &definition = PosLocaleCatalog::resolve(code);
    qCDebug(lcLocalization) << "interface language" << code << "->" << definition.code;
    // Two separate notifications: a listener of the locale runs while the configured code still
    // has its previous value.
    current().setValue(definition.locale);
    configuredCode().setValue(definition.code);
}

void PosLocaleController::followDevice()
{
    qCDebug(lcLocalization) << "interface language follows the device";
    current().setValue(std::nullopt);
    configuredCode().setValue(std::nullopt);
}
