/*
 * Defines the lcLocalization category, whose default threshold is info.
 */
#include "localization_logging.h"

Q_LOGGING_CATEGORY(lcLocalization, "veltaro.localization", QtInfoMsg)
