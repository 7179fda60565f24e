#include "pos_session_guard.h"

#include "app_context.h"
#include "pos_text.h"
#include "presenter.h"
#include "stack_navigator.h"

PosSessionGuard::PosSessionGuard(StackNavigator *navigator) : _navigator(navigator) {}

QCoro::Task<void> PosSessionGuard::endSession()
{
    // Kept in this frame: the guard may go with the program while the notice is up.
    const QPointer<StackNavigator> navigator = _navigator;
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter || !navigator)
        co_return; // no screen is built yet
    const PosText text = PosText::current();
    co_await presenter->alert(text.literal(QStringLiteral("Sessão terminada")),
                              text.literal(QStringLiteral("A sessão terminou. Volte a entrar.")),
                              text.ui(QStringLiteral("ok")));
    if (auto *open = AppContext::instance().presenter)
        open->closeAll();
    if (navigator)
        co_await navigator->showAloneOnceOthersGone(QStringLiteral("/login"));
}
