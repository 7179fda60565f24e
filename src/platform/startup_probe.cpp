#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// The process's peak resident memory in KiB, as the kernel counts it.
long peakResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void reportAndExit()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("first_paint_ns=%lld vmhwm_kib=%ld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                peakResidentKib());
    std::fflush(stdout);
    _exit(0); // the figure is taken; tearing the program down is not part of it
}

class FirstPaint final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The paint runs inside the window's update; its pixels reach the display once that update returns.
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, [] { reportAndExit(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};

} // namespace

bool StartupProbe::requested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

void StartupProbe::install(QWidget *window)
{
    // Any paint counts: the window's own, or the first of the views inside it.
    QCoreApplication::instance()->installEventFilter(new FirstPaint(window));
}
