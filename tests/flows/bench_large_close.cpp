// A Quick close of a long ticket through the whole program, as an operator takes it on table zero: the login, the
// ticket of N lines already on the table, the Quick key, and the preview of the issued document. Run by hand (once
// in the suite), under a window system or offscreen:
//   QT_QPA_PLATFORM=offscreen bench_large_close [lines]
// and with a screen reader reading the program all along (the X11 platform with its accessibility bridge, in a
// session with the accessibility bus):
//   QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 tests/app/run_with_accessibility_bus.sh
//     bench_large_close [lines] --screen-reader
// It prints the time from the key to the preview's paper drawn on screen, the longest time the event loop went
// without turning (a 10 ms timer that measures its own lateness) over that road and over the two seconds after
// it, and the program's peak resident size. For a profile: perf record -g bench_large_close 10000, then perf
// report --no-children.

#include "allocator_setting.h"
#include "flow_steps.h"
#include "screen_reader.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

using namespace Flows;

namespace {

// Notes when the widget of that name is first painted (the paint is over once the event loop turns again).
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QString name) : _name(std::move(name)) { qApp->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == _name)
            painted = true;
        return false;
    }

private:
    const QString _name;
};

} // namespace

// The screen reader, a program of its own as an assistive technology is: it reads the one application on the
// accessibility bus until it is ended, and says "reading" once it listens.
int readAsScreenReader(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScreenReader reader;
    QString program;
    if (!reader.connectToBus() || !waitUntil([&] {
            program = programOnTheBus();
            return !program.isEmpty();
        }, 60s))
        return 1;
    reader.readContinuously(program);
    std::printf("reading\n");
    std::fflush(stdout);
    // How much it has read so far, every second.
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, [&reader] {
        std::printf("screen reader: %d answers, %d events\n", reader.answers, reader.events);
        std::fflush(stdout);
    });
    count.start(1000);
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--as-screen-reader") == 0)
        return readAsScreenReader(argc, argv);
    AllocatorSetting::keepLargeBlocks(); // as the program does
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool withReader = arguments.contains(QStringLiteral("--screen-reader"));
    const int lines = arguments.size() > 1 && arguments.at(1).toInt() > 0 ? arguments.at(1).toInt() : 1000;
    FlowBackOffice day;
    day.till.seat(QStringLiteral("0"), lines);
    ProgramUnderTest program(day.office, PosTerminal::mesaZero);
    if (!program.start()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    QProcess reader;
    if (withReader) {
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--as-screen-reader")});
        if (!waitUntil([&] { return reader.canReadLine() || reader.state() == QProcess::NotRunning; }, 60s)
            || !reader.readLine().startsWith("reading")) {
            std::fprintf(stderr, "the screen reader did not start\n");
            return 1;
        }
    }
    // A screen reader's keyboard listener holds each key a while: each field is filled once its keys came back.
    for (const auto &[field, text] : {std::pair{QStringLiteral("login-user"), QStringLiteral("ana")},
                                      std::pair{QStringLiteral("login-password"), QStringLiteral("segredo")}}) {
        auto *edit = await<QLineEdit>(field, 60s);
        if (!edit)
            break;
        edit->setFocus();
        QTest::keyClicks(edit, text);
        waitUntil([edit, text] { return edit->text() == text; }, 60s);
    }
    if (!press(QStringLiteral("login-sign-in")) || !await(QStringLiteral("classic-pos-screen"), 60s)
        || !waitUntil([&] { return ticketLines().size() == lines; }, 300s)) {
        std::fprintf(stderr, "the sale screen did not show the ticket: %s\n", qPrintable(onScreen()));
        return 1;
    }

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    qint64 ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart() - 10);
        ++ticks;
    });

    const auto monotonic = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    FirstPaint paper(QStringLiteral("preview-paper"));
    const double pressedAt = monotonic();
    QElapsedTimer road;
    road.start();
    sinceTick.start();
    tick.start();
    if (!press(QStringLiteral("key-Quick")) || !await(QStringLiteral("invoice-preview"), 300s)
        || !waitUntil([&] { return paper.painted; }, 300s)) {
        std::fprintf(stderr, "no preview: %s %s\n", qPrintable(onScreen()), qPrintable(trace(day)));
        return 1;
    }
    const qint64 toPreview = road.elapsed();
    // For perf report --time FROM,TO: the road alone.
    std::printf("road in monotonic time: %.6f,%.6f\n", pressedAt, monotonic());
    // The tick after the paint tells how late the paint made it.
    const qint64 ticksAtPreview = ticks;
    waitUntil([&] { return ticks > ticksAtPreview; }, 300s);
    const qint64 stallOfRoad = longestStall;
    // What follows the preview: the bridge and the reader catching up with the new page.
    longestStall = 0;
    QElapsedTimer after;
    after.start();
    waitUntil([&] { return after.elapsed() >= 2000; }, 300s);
    tick.stop();
    // Where the time went: each request of the road, when it reached the back office.
    const auto pressed = std::chrono::steady_clock::now() - std::chrono::milliseconds(road.elapsed());
    for (const BackOfficeRequest &request : day.office.requests())
        if (request.arrivedAt >= pressed)
            std::printf("  %6lld ms  %s %s %s\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   request.arrivedAt - pressed).count()),
                        qPrintable(request.action), qPrintable(request.version.value_or(QString())),
                        qPrintable(request.query.value_or(QString())));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("lines %d%s: key to preview %lld ms, longest stall %lld ms (then %lld ms), peak resident %.0f MiB\n",
                lines, withReader ? " with a screen reader" : "", static_cast<long long>(toPreview),
                static_cast<long long>(stallOfRoad), static_cast<long long>(longestStall),
                usage.ru_maxrss / 1024.0);
    if (withReader) {
        const QList<QByteArray> said = reader.readAllStandardOutput().trimmed().split('\n');
        std::printf("%s\n", said.last().constData());
        reader.kill();
        reader.waitForFinished();
    }
    return 0;
}
