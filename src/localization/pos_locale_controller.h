#pragma once

#include "device_locale.h"
#include "observable_value.h"

#include <QString>
#include <optional>

// The interface language of the whole application: a language chosen in the terminal configuration, or the
// device's language (both values none). Listeners connect to `changed` of either value.
class PosLocaleController
{
public:
    // The locale applied to the application; none lets the device's locale decide.
    static ObservableValue<std::optional<LocaleTag>> &current();
    // The catalogue code of the configured interface language; none follows the device.
    static ObservableValue<std::optional<QString>> &configuredCode();

    // Selects the catalogue language of `code` (a code outside the catalogue selects pt-PT).
    static void useConfiguredCode(const QString &code);
    static void followDevice();
};
