/*
 * Runs dbus-daemon as a child process on a configuration written into the object's temporary
 * folder, where its socket also goes, and makes the address it prints the session bus of this
 * process.
 */
#include "private_session_bus.h"

#include <QFile>
#include <QStandardPaths>

namespace {
QString daemon()
{
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}
} // namespace

PrivateSessionBus::~PrivateSessionBus()
{
    // Waiting ends the daemon while the folder with its socket still exists; the members are
    // destroyed only after this body.
    if (_bus.state() != QProcess::NotRunning) {
        _bus.terminate();
        _bus.waitForFinished();
    }
}

bool PrivateSessionBus::available()
{
    return !daemon().isEmpty();
}

QString PrivateSessionBus::start()
{
    if (!_folder.isValid())
        return QStringLiteral("no folder for the bus");
    QFile config(_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("the bus configuration cannot be written");
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=");
    config.write(_folder.path().toLocal8Bit());
    config.write("</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing flushes the text, so the daemon finds the whole configuration.
    config.close();
    // Without forking the daemon stays the direct child that `_bus` can end, and its address
    // arrives on the standard output read below.
    _bus.start(daemon(), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    if (!_bus.waitForStarted() || !_bus.waitForReadyRead(10000))
        return QStringLiteral("dbus-daemon did not start: ") + _bus.errorString();
    const QByteArray address = _bus.readLine().trimmed();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return {};
}
