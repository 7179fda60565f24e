#include "classic_workspace.h"

#include "classic_pos_screen.h"
#include "classic_workspace_state.h"
#include "detach.h"
#include "pos_loading_gif.h"
#include "pos_text.h"
#include "session_start_screen.h"
#include "shared_functions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QVBoxLayout>

#include <utility>

ClassicWorkspace::ClassicWorkspace(GlobalData session, PosTerminal terminal,
                                   std::shared_ptr<ClassicWorkspaceHost> host, QWidget *parent)
    : QWidget(parent), _state(new _ClassicWorkspaceState(std::move(session), terminal, std::move(host), this))
{
    setObjectName(QStringLiteral("classic-workspace"));
    _applyLocale();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _screen = new ClassicPosScreen(_state->inputs());
    layout->addWidget(_screen);

    _loading = new PosLoadingGif(loadingSize, loadingOpacity, this);
    _loading->setObjectName(QStringLiteral("classic-workspace-loading"));
    _loading->setGeometry(rect());
    _loading->setVisible(_state->busy());
    _loading->raise();

    connect(_state, &_ClassicWorkspaceState::changed, this, &ClassicWorkspace::_rebuild);
    _departureLimit.setSingleShot(true);
    _departureLimit.setInterval(departureWait);
    connect(&_departureLimit, &QTimer::timeout, this, &ClassicWorkspace::_paintAgain);
    connect(&PosRequestDepartures::instance(), &PosRequestDepartures::allLeft, this, &ClassicWorkspace::_paintAgain);
    detach(_state->initState(), "initState");
}

ClassicWorkspace::~ClassicWorkspace()
{
    _paintAgain(); // a window that outlives the workspace is not left waiting for it
    _state->dispose();
}

const GlobalData &ClassicWorkspace::session() const
{
    return _state->session();
}

PosTerminal ClassicWorkspace::terminal() const
{
    return _state->terminal();
}

bool ClassicWorkspace::servesTerminal(PosTerminal terminal)
{
    return terminal != PosTerminal::stock && terminal != PosTerminal::vendedor;
}

void ClassicWorkspace::installAsSessionFront(std::shared_ptr<ClassicWorkspaceHost> host)
{
    for (const auto terminal : {PosTerminal::mesaZero, PosTerminal::restaurante, PosTerminal::restaurante2,
                                PosTerminal::balcao, PosTerminal::varejo}) {
        Q_ASSERT(servesTerminal(terminal));
        SessionStartScreen::registerFront(terminal, [host](const GlobalData &data, PosTerminal kind) -> QWidget * {
            return new ClassicWorkspace(data, kind, host);
        });
    }
}

void ClassicWorkspace::setImageCache(ProductImageCache *cache)
{
    _screen->setImageCache(cache);
}

void ClassicWorkspace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _loading->setGeometry(rect());
}

void ClassicWorkspace::_rebuild()
{
    // Painting the sale screen takes the event loop for longer than a request needs it to leave.
    if (PosRequestDepartures::instance().leaving() > 0 && isVisible() && !_heldWindow)
        _holdPainting();
    _applyLocale();
    _screen->setInputs(_state->inputs());
    _loading->setVisible(_state->busy());
    if (_state->busy())
        _loading->raise();
}

// The window's paint waits: the changes made meanwhile are gathered as usual and painted together afterwards.
// Switching the updates off instead would have the whole window painted again when they come back on.
void ClassicWorkspace::_holdPainting()
{
    _heldWindow = window();
    _paintHeld = false;
    _heldWindow->installEventFilter(this);
    _departureLimit.start();
}

bool ClassicWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == _heldWindow) {
        _paintHeld = true;
        return true; // asked again once the request has gone
    }
    return QWidget::eventFilter(watched, event);
}

void ClassicWorkspace::_paintAgain()
{
    _departureLimit.stop();
    const QPointer<QWidget> window = std::exchange(_heldWindow, nullptr);
    if (!window)
        return;
    window->removeEventFilter(this);
    // Qt asks for one paint and then gathers every change under it until that paint is done: the paint held back
    // is asked for here, or the gathered changes would wait for the next paint asked for by something else.
    if (std::exchange(_paintHeld, false))
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void ClassicWorkspace::_applyLocale()
{
    const LocaleTag locale = _state->_text().locale();
    const QString tag = locale.toString();
    if (tag == _localeShown)
        return;
    _localeShown = tag;
    PosText::setViewLocale(this, locale);
    setLocale(QLocale(tag));
}
