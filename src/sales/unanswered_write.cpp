/*
 * Words the notice for a write that got no reply, and puts the question of sending it again to the
 * operator through the presenter.
 */
#include "unanswered_write.h"

#include "app_context.h"
#include "presenter.h"

QString UnansweredWrite::notice(const PosText &text, const QString &item)
{
    return text.ui(QStringLiteral("unansweredWrite"), {{QStringLiteral("item"), item}});
}

// Both arguments are taken by value, so the coroutine frame owns them while the question is open.
QCoro::Task<bool> UnansweredWrite::confirmResend(PosText text, QString item)
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return false;
    const QString title = text.ui(QStringLiteral("resendTitle"));
    const QString question = text.ui(QStringLiteral("resendQuestion"), {{QStringLiteral("item"), item}});
    const QString again = text.ui(QStringLiteral("resend"));
    const QString cancel = text.ui(QStringLiteral("cancel"));
    auto ask = presenter->confirm(title, question, again, cancel);
    co_return co_await ask;
}
