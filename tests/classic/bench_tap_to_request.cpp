// From an article tap to its POS.Insert at the back office, run by hand (once in the suite), in a real X server:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/classic/bench_tap_to_request [taps] [open lines]
//
// The classic workspace of a restaurant till, shown at the program's window size against the scripted back office
// (see workspace_fixture.h). The back office runs on a thread of its own, so that the moment a request arrives is
// taken as the bytes come in, whatever the program's event loop is doing. Each tap is a mouse click on the first
// article tile, pressed and released 60 ms later; the figure is the time from the release (when the tile acts) to
// the arrival of the whole request. The series:
//   settled  each tap once the screen has settled (the reply answered and the ticket read again);
//   burst    taps 120 ms apart, so that each one meets the rebuild that follows the reply of the one before;
//   closed   each once the server has closed the connection opened after the last answer (as after its keep-alive
//            time), so that the tap opens a connection of its own on the same client (as every tap does against a
//            server that does not say how long it keeps an idle connection; this one says 5 s);
//   idle     (a few taps) each once the connection opened after the last answer has been let go with its client,
//            so that the tap opens a connection of its own on a new client.
// With a number of open lines, table 0 holds an open ticket of that many lines (each of its own article) before the
// workspace starts, so that every reread after a tap reads and shows a ticket of that size.
// Three more series come from the rereads that follow the settled taps, taken when the ticket panel is handed the
// new lines (after the sale screen has taken them):
//   office   from the arrival of the reread's last request at the back office to the last byte of its reply gone
//            to the connection: the scripted back office's making and writing of its reply, not the program's;
//   shown    from that last byte to the ticket list drawn with the new lines: the reply's way back through the
//            transport, the reading of the rows, the display lines and the panel;
//   paint    the drawing of the ticket list alone (the rows in sight), drawn at once there.
// Then floor: the pugixml floor of the reply of that last request (the ticket's lines, as the back office wrote it
// last), taken in the same process after the taps (see pugixml_floor.h).
// Prints every figure and the median of each series.
#include "allocator_setting.h"
#include "back_office.h"
#include "bench_timing.h"
#include "classic_article_button.h"
#include "classic_workspace.h"
#include "classic_workspace_state.h"
#include "pugixml_floor.h"
#include "shared_functions.h"
#include "test_context.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace WorkspaceFixture;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The back office and its till on their own thread; the arrival times of the inserts are read under a lock.
class ServerThread
{
public:
    explicit ServerThread(int openLines)
    {
        _thread.start();
        _home.moveToThread(&_thread);
        QMetaObject::invokeMethod(
            &_home,
            [this, openLines] {
                _office = new BackOffice;
                // A server that says how long it keeps an idle connection, so that the program keeps the one it
                // opens after an answer for the next tap.
                _office->replyHeaders = {{"Keep-Alive", "timeout=5"}};
                _till = new Till(*_office);
                _till->install();
                if (openLines > 0) {
                    auto &ticket = _office->model.openTicket(QStringLiteral("0"));
                    for (int i = 1; i <= openLines; ++i) {
                        BackOfficeModel::Line line{QString::number(i), QStringLiteral("R%1").arg(i),
                                                   QStringLiteral("Artigo %1").arg(i), QStringLiteral("1"),
                                                   QStringLiteral("1,50"), {}};
                        line.extra.insert(QStringLiteral("Valor_Linha_Total"), QStringLiteral("1,50"));
                        ticket.lines.append(line);
                    }
                }
                QObject::connect(_office, &BackOffice::replyWritten, _office, [this] {
                    QMutexLocker lock(&_mutex);
                    _lastWritten = _office->lastReplyWrittenAt();
                });
                QObject::connect(_office, &BackOffice::requestArrived, _office, [this] {
                    const BackOfficeRequest &last = _office->requests().constLast();
                    QMutexLocker lock(&_mutex);
                    _lastArrival = last.arrivedAt;
                    if (last.action == u"POS.Insert")
                        _arrivals.push_back(last.arrivedAt);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &_home,
            [this] {
                delete _till;
                delete _office;
            },
            Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }

    const BackOffice &office() const { return *_office; }
    // Closes the connections that carry no request, as a server does after its keep-alive time, and waits until
    // the client has closed its side of them.
    void closeIdleConnections()
    {
        int closed = 0;
        while (closed == 0) {
            QMetaObject::invokeMethod(
                &_home, [this, &closed] { closed = _office->closeIdleConnections(); }, Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        bool open = true;
        while (open) {
            QMetaObject::invokeMethod(
                &_home, [this, &open] { open = !_office->openPorts().isEmpty(); }, Qt::BlockingQueuedConnection);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    std::vector<SteadyClock::time_point> arrivals() const
    {
        QMutexLocker lock(&_mutex);
        return _arrivals;
    }
    // The arrival of the last request of any kind.
    SteadyClock::time_point lastArrival() const
    {
        QMutexLocker lock(&_mutex);
        return _lastArrival;
    }
    // When the last reply had wholly gone to its connection.
    SteadyClock::time_point lastWritten() const
    {
        QMutexLocker lock(&_mutex);
        return _lastWritten;
    }
    // The reply text to the last read of a ticket's lines (POS.Get of a ticket number), as the till writes it now.
    QString lastTicketReply()
    {
        QString text;
        QMetaObject::invokeMethod(
            &_home,
            [this, &text] {
                const auto &requests = _office->requests();
                for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
                    const QString query = it->query.value_or(QString());
                    if (it->action == u"POS.Get" && !query.isEmpty() && !query.startsWith(u'-') && query != u"%") {
                        text = QString::fromUtf8(_till->ticketRead(*it).body);
                        return;
                    }
                }
            },
            Qt::BlockingQueuedConnection);
        return text;
    }

private:
    QThread _thread;
    QObject _home;
    BackOffice *_office = nullptr;
    Till *_till = nullptr;
    mutable QMutex _mutex;
    std::vector<SteadyClock::time_point> _arrivals;
    SteadyClock::time_point _lastArrival;
    SteadyClock::time_point _lastWritten;
};

constexpr int fingerDown = 60; // ms between press and release

// Runs the event loop as the program's own does (asleep until an event comes) until `done` holds or `limit`
// passes; QTest::qWaitFor would sleep 10 ms between passes, holding back every hop that the network thread makes
// to this one. A 1 ms timer wakes the loop to look at `done`.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void spinFor(std::chrono::milliseconds span)
{
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= span.count(); }, span + std::chrono::seconds(1));
}

ClassicArticleButton *firstTile(ClassicWorkspace &workspace)
{
    auto *tile = workspace.findChild<ClassicArticleButton *>(QStringLiteral("article-cell-0"));
    if (!tile)
        qFatal("no article tile");
    return tile;
}

bool settled(ClassicWorkspace &workspace)
{
    const auto &state = workspace.state();
    return !state.busy() && state.queue().pendingMutations() == 0 && !state.queue().refreshing() && !state.queue().refreshScheduled();
}

void report(const char *series, const std::vector<double> &figures)
{
    if (figures.empty()) {
        std::printf("%-8s none\n", series);
        return;
    }
    std::printf("%-8s", series);
    for (const double ms : figures)
        std::printf(" %.1f", ms);
    std::printf("\n%-8s median %.2f ms of %zu taps\n", series, median(figures), figures.size());
}

} // namespace

int main(int argc, char *argv[])
{
    AllocatorSetting::keepLargeBlocks(); // as the program does
    QApplication app(argc, argv);
    const int taps = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    const int openLines = argc > 2 ? std::max(0, QByteArray(argv[2]).toInt()) : 0;
    TestContext context;
    ServerThread server(openLines);

    ClassicWorkspace workspace(sessionAt(server.office()), PosTerminal::restaurante, std::make_shared<ScriptedHost>());
    workspace.resize(1280, 800);
    workspace.show();
    if (!spinUntil([&] { return settled(workspace); }, std::chrono::seconds(120)))
        qFatal("the workspace did not start");

    std::vector<double> settledFigures;
    std::vector<double> burstFigures;
    std::vector<double> officeFigures;
    std::vector<double> shownFigures;
    std::vector<double> paintFigures;
    bool countRereads = false;
    QWidget *ticketList = workspace.findChild<QWidget *>(QStringLiteral("ticket-lines"));
    if (!ticketList)
        qFatal("no ticket list");
    // Connected after the sale screen, so it runs once the screen has taken the new lines.
    QObject::connect(&workspace.state().ticket().ticketPanel(), &ValueNotifier::changed, &workspace, [&] {
        if (!countRereads)
            return;
        const SteadyClock::time_point asked = server.lastArrival();
        const SteadyClock::time_point written = server.lastWritten();
        const SteadyClock::time_point start = SteadyClock::now();
        ticketList->repaint();
        const SteadyClock::time_point drawn = SteadyClock::now();
        officeFigures.push_back(std::chrono::duration<double, std::milli>(written - asked).count());
        shownFigures.push_back(std::chrono::duration<double, std::milli>(drawn - written).count());
        paintFigures.push_back(std::chrono::duration<double, std::milli>(drawn - start).count());
    });
    size_t seen = 0;
    auto measure = [&](std::vector<double> &into, bool settle) {
        // A finger rests on the tile for a moment; the tap counts when it lifts (the tile acts on release).
        ClassicArticleButton *tile = firstTile(workspace);
        QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
        spinFor(std::chrono::milliseconds(fingerDown));
        const SteadyClock::time_point tapped = SteadyClock::now();
        QTest::mouseRelease(tile, Qt::LeftButton, {}, tile->rect().center());
        if (!spinUntil([&] { return server.arrivals().size() > seen; }, std::chrono::seconds(60)))
            qFatal("no POS.Insert arrived");
        const SteadyClock::time_point arrived = server.arrivals().at(seen++);
        into.push_back(std::chrono::duration<double, std::milli>(arrived - tapped).count());
        if (settle && !spinUntil([&] { return settled(workspace); }, std::chrono::seconds(60)))
            qFatal("the workspace did not settle");
    };

    measure(settledFigures, true); // the first connection warms the TLS context; not counted
    settledFigures.clear();
    countRereads = true;
    for (int i = 0; i < taps; ++i)
        measure(settledFigures, true);
    countRereads = false;
    for (int i = 0; i < taps; ++i) {
        measure(burstFigures, false);
        spinFor(std::chrono::milliseconds(120 - fingerDown));
    }
    spinUntil([&] { return settled(workspace); }, std::chrono::seconds(60));
    std::vector<double> closedFigures;
    for (int i = 0; i < taps; ++i) {
        server.closeIdleConnections();
        measure(closedFigures, true);
    }
    std::vector<double> idleFigures;
    for (int i = 0; i < std::min(taps, 5); ++i) {
        spinFor(std::chrono::duration_cast<std::chrono::milliseconds>(SharedFunctions::aheadLife())
                + std::chrono::milliseconds(500));
        measure(idleFigures, true);
    }
    report("settled", settledFigures);
    report("burst", burstFigures);
    report("closed", closedFigures);
    report("idle", idleFigures);
    const QString ticketReply = server.lastTicketReply();
    std::vector<double> floorFigures;
    for (int i = 0; i < taps && !ticketReply.isEmpty(); ++i)
        floorFigures.push_back(millisecondsOf([&] { walkWithPugixml(ticketReply); }));
    report("office", officeFigures);
    report("shown", shownFigures);
    report("paint", paintFigures);
    report("floor", floorFigures);
    return 0;
}
