/*
 * Defines the category at info level, which keeps debug messages off.
 */
#include "seller_logging.h"

Q_LOGGING_CATEGORY(lcSeller, "veltaro.seller", QtInfoMsg)
