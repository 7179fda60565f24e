#pragma once

// A session bus of the test's own that starts no services: no secret service answers on it, and nothing of the
// desktop the test runs on is touched. `start` points DBUS_SESSION_BUS_ADDRESS at it, before anything in the process
// reaches for a bus; the bus ends with the object.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateSessionBus
{
public:
    ~PrivateSessionBus();

    // Whether dbus-daemon is installed (the tests skip without it).
    static bool available();
    // Empty when the bus runs; otherwise what went wrong.
    QString start();

private:
    QTemporaryDir _folder;
    QProcess _bus;
};
