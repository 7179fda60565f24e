#pragma once

// The one pass that the suite makes of a Google Benchmark program, so that none of them rots: "--check" among its
// arguments, with a --benchmark_filter that keeps the cases of small sizes (cmake/VeltaroTesting.cmake). Those cases
// run as they are registered, and the program fails when none ran or one reported a wrong result
// (benchmark::State::SkipWithError). No time is looked at. Run by hand without "--check", nothing changes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace BenchCheck {

// Counts the cases run and the ones that reported an error, and prints them as the console does.
class CheckingReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            ++ran;
            failed = failed || run.error_occurred;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    int ran = 0;
    bool failed = false;
};

// Takes "--check" out of the arguments; true when it was there.
inline bool take(int &argc, char **argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

// A benchmark program's main, after what it sets up for itself; gives the program's exit status.
inline int runBenchmarks(int argc, char **argv)
{
    const bool check = take(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    if (check) {
        CheckingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        status = reporter.failed || reporter.ran == 0 ? 1 : 0;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return status;
}

} // namespace BenchCheck

#define VELTARO_BENCHMARK_MAIN()                                                                                     \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        return BenchCheck::runBenchmarks(argc, argv);                                                                  \
    }
