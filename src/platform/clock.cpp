/*
 * Derives local time and the microsecond part from the virtual sinceEpoch, so another Clock need
 * supply only that.
 */
#include "clock.h"

QDateTime Clock::localNow() const
{
    const auto us = sinceEpoch().count();
    return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime);
}

int Clock::microsecondOfSecond() const
{
    const auto us = sinceEpoch().count();
    // Keeps times before 1970 in range: -1 % 1000000 is -1, which becomes 999999.
    return int(((us % 1000000) + 1000000) % 1000000);
}

std::chrono::microseconds SystemClock::sinceEpoch() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}
