#pragma once

#include <QDateTime>
#include <chrono>

// The wall clock, with microseconds (the ComId and the configuration PIN's lock read it).
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::chrono::microseconds sinceEpoch() const = 0;

    // Local time, to the millisecond.
    QDateTime localNow() const;
    // The microseconds within the current second (0..999999).
    int microsecondOfSecond() const;
};

class SystemClock final : public Clock
{
public:
    std::chrono::microseconds sinceEpoch() const override;
};
