#include "config_pin_dialogs.h"

#if __has_include("configuration_pin_dialog.h")
#include "configuration_pin_dialog.h"
#define VELTARO_HAS_PIN_DIALOG 1
#endif

namespace {
ConfigPinDialogs &installed()
{
    static ConfigPinDialogs dialogs;
    return dialogs;
}

#ifndef VELTARO_HAS_PIN_DIALOG
QCoro::Task<bool> refused(QWidget *, ConfigurationPinService, PosText)
{
    co_return false;
}
#endif
} // namespace

ConfigPinDialogs ConfigPinDialogs::current()
{
    ConfigPinDialogs dialogs = installed();
#ifdef VELTARO_HAS_PIN_DIALOG
    if (!dialogs.verify)
        dialogs.verify = &ConfigurationPinDialog::verify;
    if (!dialogs.create)
        dialogs.create = &ConfigurationPinDialog::create;
#else
    if (!dialogs.verify)
        dialogs.verify = &refused;
    if (!dialogs.create)
        dialogs.create = &refused;
#endif
    return dialogs;
}

void ConfigPinDialogs::install(ConfigPinDialogs dialogs)
{
    installed() = std::move(dialogs);
}
