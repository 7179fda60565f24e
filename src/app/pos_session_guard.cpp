#include "pos_session_guard.h"

#include "app_context.h"
#include "navigator.h"
#include "pos_text.h"
#include "presenter.h"

QCoro::Task<void> PosSessionGuard::endSession()
{
    // Read from the context at each step: the window may have gone while the notice was up.
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter || !AppContext::instance().navigator)
        co_return; // no screen is built yet
    const PosText text = PosText::current();
    co_await presenter->alert(text.literal(QStringLiteral("Sessão terminada")),
                              text.literal(QStringLiteral("A sessão terminou. Volte a entrar.")),
                              text.ui(QStringLiteral("ok")));
    if (auto *open = AppContext::instance().presenter)
        open->closeAll();
    if (auto *navigator = AppContext::instance().navigator)
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}
