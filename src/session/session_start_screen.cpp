/*
 * Shows a loading page, reads the terminal configuration in a coroutine started by the
 * constructor, and then shows one more page: a read failure, an access refusal or a front. The
 * front comes from a process-wide table of factories keyed by terminal kind, with a fallback
 * factory for kinds without an entry. The table is consulted when the read ends, so registrations
 * have to be in place by then. Each outcome goes through _show, unless the screen has been
 * destroyed in the meantime.
 */
#include "session_start_screen.h"

#include "async.h"
#include "placeholder_screen.h"
#include "pos_access_policy.h"
#include "pos_error.h"
#include "pos_loading_gif.h"
#include "pos_text.h"
#include "session_company_footer.h"
#include "session_logging.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <map>

namespace {
std::map<PosTerminal, SessionStartScreen::FrontFactory> &frontFactories()
{
    // Built on first use, so a registration made during static initialisation does not depend on
    // the order in which source files are initialised. The map has no lock: register and look up
    // on one thread.
    static std::map<PosTerminal, SessionStartScreen::FrontFactory> factories;
    return factories;
}

SessionStartScreen::FrontFactory &fallbackFactory()
{
    static SessionStartScreen::FrontFactory factory = &SessionStartScreen::defaultFront;
    return factory;
}

// Both factories are called without a check. That holds because registerFront erases instead of
// storing an empty one, and setFrontFactory puts defaultFront in place of an empty fallback.
QWidget *buildFront(const GlobalData &data, PosTerminal terminal)
{
    const auto &factories = frontFactories();
    const auto found = factories.find(terminal);
    return found != factories.end() ? found->second(data, terminal) : fallbackFactory()(data, terminal);
}

// Owns its service for as long as the read runs, which may outlast the screen's wait.
QCoro::Task<std::optional<AppConfig>> loadConfiguration()
{
    const ConfigService service;
    co_return co_await service.load();
}
} // namespace

SessionStartScreen::SessionStartScreen(GlobalData data, QWidget *parent) : QWidget(parent), _data(std::move(data))
{
    setObjectName(QStringLiteral("session-start"));
    _layout = new QStackedLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("session-start-loading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *gif = new PosLoadingGif(loadingSize, loadingOpacity);
    gif->setFixedSize(int(loadingSize), int(loadingSize));
    loadingLayout->addWidget(gif, 0, Qt::AlignCenter);
    // The first page added to a stacked layout becomes the current one, which agrees with _content
    // starting as loading.
    _layout->addWidget(loading);
    // A QCoro task starts at once, so the coroutine runs up to its first suspension inside this
    // constructor and needs _layout to exist. Dropping the returned task does not cancel it.
    _readConfig();
}

QWidget *SessionStartScreen::contentWidget() const
{
    return _layout->currentWidget();
}

void SessionStartScreen::registerFront(PosTerminal terminal, FrontFactory factory)
{
    if (factory)
        frontFactories()[terminal] = std::move(factory);
    else
        frontFactories().erase(terminal);
}

void SessionStartScreen::setFrontFactory(FrontFactory factory)
{
    // Clearing the table first lets the fallback serve every kind. A registerFront call made
    // afterwards takes precedence again for its own kind.
    frontFactories().clear();
    fallbackFactory() = factory ? std::move(factory) : FrontFactory(&SessionStartScreen::defaultFront);
}

QWidget *SessionStartScreen::defaultFront(const GlobalData &data, PosTerminal terminal)
{
    const PosText text = PosText::current();
    switch (terminal) {
    case PosTerminal::stock: {
        auto *page = new PlaceholderScreen(QStringLiteral("Stock"), text.ui(QStringLiteral("exit")), &showLoginAlone,
                                           nullptr, new SessionCompanyFooter(data));
        page->setObjectName(QStringLiteral("front-stock"));
        return page;
    }
    case PosTerminal::vendedor: {
        auto *page = new PlaceholderScreen(QStringLiteral("Vendedor"), text.ui(QStringLiteral("exit")),
                                           &showLoginAlone, nullptr, new SessionCompanyFooter(data));
        page->setObjectName(QStringLiteral("front-vendedor"));
        return page;
    }
    // Every remaining kind shares this page, so the title names the kind; unlike the two above it
    // has no company footer.
    default: {
        auto *page = new PlaceholderScreen(QStringLiteral("Posto de venda (%1)").arg(enumName(terminal)),
                                           text.ui(QStringLiteral("exit")), &showLoginAlone);
        page->setObjectName(QStringLiteral("front-classic"));
        return page;
    }
    }
}

QCoro::Task<void> SessionStartScreen::_readConfig()
{
    // The screen may be destroyed while the read is awaited, leaving `this` dangling. The pointer
    // turns null then, so no member may be touched after the co_await until it has been checked.
    QPointer<SessionStartScreen> alive(this);
    // The outer optional is empty when the limit ran out, the inner one when the read finished
    // without a configuration.
    std::optional<std::optional<AppConfig>> read;
    bool failed = false;
    try {
        read = co_await withTimeout(loadConfiguration(), configLimit);
    } catch (const std::exception &error) {
        qCWarning(lcSession) << "terminal configuration not read:" << errorText(error);
        failed = true;
    }
    if (!alive)
        co_return;
    const PosText text = PosText::current();
    // A failed read, unlike a missing configuration, opens no front at all, and terminal() stays
    // empty.
    if (failed) {
        auto *label = new QLabel(text.literal(QStringLiteral("Não foi possível ler a configuração do terminal.")));
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("session-start-failed"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        _show(label, Content::failed);
        co_return;
    }
    if (!read)
        qCInfo(lcSession) << "terminal configuration not read within" << configLimit.count() << "ms";
    // A stored kind of stock gives stock; both an empty inner optional and a read that took longer
    // than 5000 ms give mesaZero.
    const PosTerminal terminal = (read && *read) ? (*read)->terminal : PosTerminal::mesaZero;
    // Set ahead of the rights check, so terminal() names the kind on the refusal page too.
    _terminal = terminal;

    // The rights were checked at the login for the configured kind; the kind shown here may differ (no
    // configuration, or none in time), so it is checked again before any front opens.
    if (!PosAccessPolicy::allows(terminal, _data.nivel(), _data.posFlag(), _data.vendedor())) {
        qCInfo(lcSession) << "front refused for" << enumText(terminal) << "at level" << _data.nivel();
        auto *page = new PlaceholderScreen(text.posAccessDenied(), text.ui(QStringLiteral("exit")), &showLoginAlone);
        page->setObjectName(QStringLiteral("session-access-denied"));
        _show(page, Content::accessDenied);
        co_return;
    }
    _show(buildFront(_data, terminal), Content::front);
}

// The layout takes ownership of the page, and the loading page stays in the stack behind it.
// _content is set before the signal so that receivers already read the new value.
void SessionStartScreen::_show(QWidget *widget, Content content)
{
    _layout->addWidget(widget);
    _layout->setCurrentWidget(widget);
    _content = content;
    emit contentChanged();
}
