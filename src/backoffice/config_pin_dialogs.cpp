/*
 * Hands out the two PIN dialogs: install replaces the one shared pair, while current fills the
 * gaps with the standard dialogs in a copy, so the stored pair keeps its empty members.
 */
#include "config_pin_dialogs.h"

#include "configuration_pin_dialog.h"

namespace {
ConfigPinDialogs &installed()
{
    static ConfigPinDialogs dialogs;
    return dialogs;
}
} // namespace

ConfigPinDialogs ConfigPinDialogs::current()
{
    ConfigPinDialogs dialogs = installed();
    if (!dialogs.verify)
        dialogs.verify = &ConfigurationPinDialog::verify;
    if (!dialogs.create)
        dialogs.create = &ConfigurationPinDialog::create;
    return dialogs;
}

void ConfigPinDialogs::install(ConfigPinDialogs dialogs)
{
    installed() = std::move(dialogs);
}
