#pragma once

#include <QLoggingCategory>

// The seller front. Debug output is off by default.
Q_DECLARE_LOGGING_CATEGORY(lcSeller)
