/*
 * Defines the platform log category, whose debug messages are off by default.
 */
#include "platform_logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "veltaro.platform", QtInfoMsg)
