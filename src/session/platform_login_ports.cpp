/*
 * Desktop answers of the login ports: each coroutine finishes without suspending, so an awaiting
 * caller goes straight on.
 */
#include "platform_login_ports.h"

QCoro::Task<QString> ClientIdentityService::clientIp()
{
    co_return QStringLiteral("windows:pos");
}

QCoro::Task<bool> BiometricLoginService::canAuthenticate()
{
    co_return false;
}

QCoro::Task<bool> BiometricLoginService::authenticate(QString, QString, QString)
{
    co_return false;
}

QCoro::Task<void> AppUpdateService::checkForUpdate()
{
    co_return;
}
