#include "detach.h"

#include "platform_logging.h"
#include "pos_error.h"

#include <QByteArray>

namespace {

QCoro::Task<void> watch(QCoro::Task<void> task, QByteArray what)
{
    try {
        co_await std::move(task);
    } catch (const PosSessionExpiredException &) {
        // The program has already told the operator and shown the login; nothing is lost.
        qCDebug(lcPlatform) << what.constData() << "ended with the session";
    } catch (const std::exception &error) {
        qCWarning(lcPlatform) << what.constData() << "failed:" << errorText(error);
    } catch (...) {
        qCWarning(lcPlatform) << what.constData() << "failed with an unknown error";
    }
}

} // namespace

void detach(QCoro::Task<void> task, const char *what)
{
    watch(std::move(task), QByteArray(what));
}
