/*
 * Ties the workspace state to the sale screen and the loading overlay. The state signals each
 * change, and the rebuild answers by applying the language, handing fresh inputs to the screen and
 * showing or hiding the overlay. Data flows one way here, from state to widgets. A static
 * installer registers a factory with the session start for each classic terminal kind.
 */
#include "classic_workspace.h"

#include "classic_pos_screen.h"
#include "classic_workspace_state.h"
#include "detach.h"
#include "pos_loading_gif.h"
#include "pos_text.h"
#include "session_start_screen.h"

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

    // The overlay is a child outside the layout, so its size is set by hand here and again in
    // resizeEvent.
    _loading = new PosLoadingGif(loadingSize, loadingOpacity, this);
    _loading->setObjectName(QStringLiteral("classic-workspace-loading"));
    _loading->setGeometry(rect());
    _loading->setVisible(_state->busy());
    _loading->raise();

    // Connected before initState starts, so that changes it signals while running reach _rebuild.
    connect(_state, &_ClassicWorkspaceState::changed, this, &ClassicWorkspace::_rebuild);
    detach(_state->initState(), "initState");
}

ClassicWorkspace::~ClassicWorkspace()
{
    // The screen and overlay still exist at this point; QWidget's destructor deletes the children
    // after this body.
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
    // Listed by hand: servesTerminal accepts a newly added kind by itself, but this list does not.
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
    _applyLocale();
    _screen->setInputs(_state->inputs());
    _loading->setCaption(_state->busy() ? _state->busyCaption() : QString());
    _loading->setVisible(_state->busy());
    if (_state->busy())
        _loading->raise();
}

void ClassicWorkspace::_applyLocale()
{
    const LocaleTag locale = _state->_text().locale();
    const QString tag = locale.toString();
    // _rebuild comes here on every change; an unchanged language stops before the widgets are
    // touched.
    if (tag == _localeShown)
        return;
    _localeShown = tag;
    PosText::setViewLocale(this, locale);
    setLocale(QLocale(tag));
}
