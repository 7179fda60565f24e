#pragma once

#include <QLoggingCategory>

// Debug output is off by default: QT_LOGGING_RULES="veltaro.sales.debug=true" turns it on. Nothing logged here
// may hold a session token, a password or a request body that carries one.
Q_DECLARE_LOGGING_CATEGORY(lcSales)
