#pragma once

#include <QCoroTask>
#include <QString>

// Small ports of the login whose answers depend on the platform. This build is the Windows desktop one.

// The client identity sent as the IP of the login request.
class ClientIdentityService
{
public:
    virtual ~ClientIdentityService() = default;
    virtual QCoro::Task<QString> clientIp();
};

// Biometric sign-in. The desktop has no biometric check: both answers are no.
class BiometricLoginService
{
public:
    virtual ~BiometricLoginService() = default;
    virtual QCoro::Task<bool> canAuthenticate();
    virtual QCoro::Task<bool> authenticate(QString title, QString subtitle, QString cancel);
};

// The update check of the login screen; there is nothing to check on this platform.
class AppUpdateService
{
public:
    virtual ~AppUpdateService() = default;
    virtual QCoro::Task<void> checkForUpdate();
};
