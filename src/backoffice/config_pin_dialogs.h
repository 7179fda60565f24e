#pragma once

#include "configuration_pin_service.h"
#include "pos_text.h"

#include <QCoroTask>

#include <functional>

class QWidget;

// The two configuration PIN dialogs that the configuration screen opens: the check of the PIN and the
// creation of a new one. Both complete with true only when the PIN was accepted, respectively stored.
struct ConfigPinDialogs
{
    using Dialog = std::function<QCoro::Task<bool>(QWidget *, ConfigurationPinService, PosText)>;
    Dialog verify;
    Dialog create;

    // The dialogs in use: the installed ones, else the standard modal dialogs.
    static ConfigPinDialogs current();
    // Puts other dialogs in place (tests); an empty member keeps the standard one.
    static void install(ConfigPinDialogs dialogs);
};
