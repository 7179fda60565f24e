#pragma once

#include <QLoggingCategory>

// Debug output is off by default: QT_LOGGING_RULES="veltaro.localization.debug=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcLocalization)
