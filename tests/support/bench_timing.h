#pragma once

// Timing helpers of the benchmarks run by hand (not tests): the wall time of one piece of work and the median of
// a series of runs.
#include <algorithm>
#include <chrono>
#include <vector>

// The milliseconds `work` takes, by the steady clock.
inline double millisecondsOf(const auto &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of `values` (the mean of the middle two for an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
