#include "localization_log.h"

Q_LOGGING_CATEGORY(lcLocalization, "veltaro.localization", QtInfoMsg)
