/*
 * Defines the back-office logging category; debug messages stay off by default.
 */
#include "backoffice_logging.h"

Q_LOGGING_CATEGORY(lcBackoffice, "veltaro.backoffice", QtInfoMsg)
