#pragma once

#include <QLoggingCategory>

// The one logging category of the classic front ("veltaro.classic"); debug output is off by default.
Q_DECLARE_LOGGING_CATEGORY(lcClassic)
