#include "pos_session_navigation.h"

#include "app_context.h"
#include "gateway_logging.h"
#include "navigator.h"
#include "pos_text.h"
#include "presenter.h"

#include <QCoroSignal>
#include <QObject>

#include <memory>

namespace PosSessionReply {

QString _normalize(const QString &text)
{
    static const struct
    {
        char16_t plain;
        const char16_t *accented;
    } folds[] = {
        {u'a', u"ãáàâä"}, {u'e', u"éèêë"}, {u'i', u"íìîï"}, {u'o', u"óòôõö"}, {u'u', u"úùûü"},
    };
    QString out = text.toLower();
    for (auto &ch : out) {
        for (const auto &fold : folds) {
            if (QStringView(fold.accented).contains(ch)) {
                ch = QChar(fold.plain);
                break;
            }
        }
    }
    return out;
}

bool responseHasExpiredSession(const QString &text)
{
    static const QLatin1String markers[] = {
        QLatin1String("pos_session_expired"), QLatin1String("session expired"), QLatin1String("sessao expirada"),
        QLatin1String("sessao terminada"),    QLatin1String("sessao invalida"), QLatin1String("session invalid"),
    };
    const QString folded = _normalize(text);
    for (const auto &marker : markers)
        if (folded.contains(marker))
            return true;
    return false;
}

} // namespace PosSessionReply

namespace {

class WarningDone : public QObject
{
    Q_OBJECT
signals:
    void done();
};

struct PendingWarning
{
    WarningDone notifier;
    bool finished = false;
};

std::shared_ptr<PendingWarning> &pendingWarning()
{
    static std::shared_ptr<PendingWarning> pending;
    return pending;
}

QCoro::Task<void> runWarning(std::shared_ptr<PendingWarning> warning, QCoro::Task<void> show)
{
    try {
        co_await std::move(show);
    } catch (const std::exception &error) {
        qCWarning(lcGateway) << "the session notice failed:" << error.what();
    }
    if (pendingWarning() == warning)
        pendingWarning().reset();
    warning->finished = true;
    emit warning->notifier.done();
}

struct NoticeTexts
{
    QString title;
    QString message;
    QString ok;
};

NoticeTexts noticeTexts()
{
    const PosText text = PosText::current();
    return {text.literal(QStringLiteral("Sessão terminada")), text.literal(QStringLiteral("A sessão terminou. Volte a entrar.")),
            text.ui(QStringLiteral("ok"))};
}

} // namespace

bool PosSessionNavigation::isWarningPending()
{
    return bool(pendingWarning());
}

QCoro::Task<void> PosSessionNavigation::warnAndReturnToLogin()
{
    std::shared_ptr<PendingWarning> warning = pendingWarning();
    if (!warning) {
        warning = std::make_shared<PendingWarning>();
        pendingWarning() = warning;
        runWarning(warning, _showWarning()); // runs on by itself; every caller waits on `warning`
    }
    if (!warning->finished)
        co_await qCoro(&warning->notifier, &WarningDone::done);
}

QCoro::Task<void> PosSessionNavigation::_showWarning()
{
    const AppContext &context = AppContext::instance();
    if (!context.navigator || !context.presenter)
        co_return; // no screen is built yet
    const NoticeTexts texts = noticeTexts();
    co_await context.presenter->alert(texts.title, texts.message, texts.ok);
    // Whatever the screens of the session still had open (menus, questions, notices, their own dialogs) goes with
    // it, so the login screen is left alone.
    if (auto *presenter = AppContext::instance().presenter)
        presenter->closeAll();
    if (auto *navigator = AppContext::instance().navigator)
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

#include "pos_session_navigation.moc"
