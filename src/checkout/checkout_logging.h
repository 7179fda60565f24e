#pragma once

#include <QLoggingCategory>

// The checkout screens: payment, partial close and their look-ups ("veltaro.checkout").
Q_DECLARE_LOGGING_CATEGORY(lcCheckout)
