#pragma once

// The terminal the demo starts: its configuration against the demo back-office, and the kinds of terminal the
// demo's command line names.

#include "app_config.h"

#include <QString>

#include <optional>

class BackOffice;

namespace DemoTerminal {

// The configuration of a terminal of `kind` whose one endpoint is the demo back-office, printing on the receipt
// printer at `printerAddress` (80 mm paper), in Portuguese.
AppConfig configuration(const BackOffice &office, PosTerminal kind, const QString &printerAddress);

// The kind of terminal of that name: the names the configuration stores ("mesaZero", "restaurante",
// "restaurante2", "balcao", "varejo", "stock", "vendedor"), any letter case, and "seller" for "vendedor".
std::optional<PosTerminal> kindNamed(const QString &name);

} // namespace DemoTerminal
