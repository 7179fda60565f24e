/*
 * Defines the checkout log category; debug lines stay silent unless logging rules enable them.
 */
#include "checkout_logging.h"

Q_LOGGING_CATEGORY(lcCheckout, "veltaro.checkout", QtWarningMsg)
