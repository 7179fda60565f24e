/*
 * Defines the sales log category, which by default starts at info level.
 */
#include "sales_logging.h"

Q_LOGGING_CATEGORY(lcSales, "veltaro.sales", QtInfoMsg)
