// A Quick close of a long ticket through the whole program, as an operator takes it on table zero: the login, the
// ticket of N lines already on the table, the Quick key, and the preview of the issued document. Run by hand (once
// in the suite), under a window system or offscreen:
//   QT_QPA_PLATFORM=offscreen bench_large_close [lines]
// It prints the time from the key to the preview on screen, the longest time the event loop went without turning
// (a 10 ms timer that measures its own lateness) over that road, and the program's peak resident size. For a
// profile: perf record -g bench_large_close 10000, then perf report --no-children.

#include "flow_steps.h"

#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

using namespace Flows;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    FlowBackOffice day;
    day.till.seat(QStringLiteral("0"), lines);
    ProgramUnderTest program(day.office, PosTerminal::mesaZero);
    if (!signedIn(program, day) || !waitUntil([&] { return ticketLines().size() == lines; }, 120s)) {
        std::fprintf(stderr, "the sale screen did not show the ticket: %s\n", qPrintable(onScreen()));
        return 1;
    }

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart() - 10);
    });

    const auto monotonic = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double pressedAt = monotonic();
    QElapsedTimer road;
    road.start();
    sinceTick.start();
    tick.start();
    if (!press(QStringLiteral("key-Quick")) || !await(QStringLiteral("invoice-preview"), 300s)) {
        std::fprintf(stderr, "no preview: %s %s\n", qPrintable(onScreen()), qPrintable(trace(day)));
        return 1;
    }
    const qint64 toPreview = road.elapsed();
    // For perf report --time FROM,TO: the road alone.
    std::printf("road in monotonic time: %.6f,%.6f\n", pressedAt, monotonic());
    tick.stop();
    // Where the time went: each request of the road, when it reached the back office.
    const auto pressed = std::chrono::steady_clock::now() - std::chrono::milliseconds(toPreview);
    for (const BackOfficeRequest &request : day.office.requests())
        if (request.arrivedAt >= pressed)
            std::printf("  %6lld ms  %s %s %s\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   request.arrivedAt - pressed).count()),
                        qPrintable(request.action), qPrintable(request.version.value_or(QString())),
                        qPrintable(request.query.value_or(QString())));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("lines %d: key to preview %lld ms, longest stall %lld ms, peak resident %.0f MiB\n", lines,
                static_cast<long long>(toPreview), static_cast<long long>(longestStall), usage.ru_maxrss / 1024.0);
    return 0;
}
