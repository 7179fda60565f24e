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

long long wallClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// False once a figure could not be read.
bool figuresRead = true;

void reportFirstPaint()
{
    const long peak = peakResidentKib();
    figuresRead = figuresRead && peak > 0;
    std::printf("first_paint_ns=%lld vmhwm_kib=%ld\n", wallClockNs(), peak);
    std::fflush(stdout);
}

void reportSettledAndExit()
{
    const long peak = peakResidentKib();
    figuresRead = figuresRead && peak > 0;
    std::printf("settled_ns=%lld settled_vmhwm_kib=%ld\n", wallClockNs(), peak);
    std::fflush(stdout);
    _exit(figuresRead ? 0 : 1); // the figures are taken; tearing the program down is not part of them
}

class FirstPaint final : public QObject
{
public:
    FirstPaint(const QString &settledView, std::chrono::milliseconds settle, QObject *parent)
        : QObject(parent), _settledView(settledView), _settle(settle)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        // The paint runs inside the window's update; its pixels reach the display once that update returns.
        if (!_firstSeen) {
            _firstSeen = true;
            QTimer::singleShot(0, [] { reportFirstPaint(); });
        }
        if (!_settledSeen && watched->objectName() == _settledView && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isVisible()) {
            _settledSeen = true;
            QTimer::singleShot(_settle, [] { reportSettledAndExit(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString _settledView;
    std::chrono::milliseconds _settle;
    bool _firstSeen = false;
    bool _settledSeen = false;
};

} // namespace

bool StartupProbe::checkRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--check") == 0)
            return true;
    return false;
}

void StartupProbe::install(QWidget *window, const QString &settledView, std::chrono::milliseconds settle)
{
    // Any paint counts for the first: the window's own, or the first of the views inside it.
    QCoreApplication::instance()->installEventFilter(new FirstPaint(settledView, settle, window));
}
