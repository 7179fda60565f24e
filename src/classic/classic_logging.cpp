/*
 * Defines the classic front's logging category, which lets through warnings and worse by default.
 */
#include "classic_logging.h"

Q_LOGGING_CATEGORY(lcClassic, "veltaro.classic", QtWarningMsg)
