#pragma once

#include <QLoggingCategory>

// Start-up, login and session start. Debug output is off by default.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
