/*
 * Defines the gateway's logging category, with debug messages off by default.
 */
#include "gateway_logging.h"

Q_LOGGING_CATEGORY(lcGateway, "veltaro.gateway", QtInfoMsg)
