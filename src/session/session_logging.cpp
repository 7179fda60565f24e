/*
 * Defines the session log category with info as its lowest enabled level.
 */
#include "session_logging.h"

Q_LOGGING_CATEGORY(lcSession, "veltaro.session", QtInfoMsg)
