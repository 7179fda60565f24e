#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// A receipt printer on the network: raw bytes to a TCP port (9100 unless the address names one).
class PosNetworkPrinter
{
public:
    static constexpr quint16 defaultPort = 9100;
    static constexpr std::chrono::milliseconds connectLimit{8000};
    static constexpr std::chrono::milliseconds flushLimit{8000};
    static constexpr std::chrono::milliseconds closeLimit{8000};

    struct Address
    {
        QString host;
        quint16 port = defaultPort;
    };

    // Host and port of "host" or "host:port"; none for anything else (user information, a path, a query or a
    // fragment, a port outside 1 to 65535).
    static std::optional<Address> parseAddress(const QString &address);

    // Connects, sends every byte, flushes and closes, each step within its limit. A malformed address raises a
    // FormatException before any connection; a failed connection, send, flush or close raises a PosException.
    static QCoro::Task<void> write(QString address, QByteArray bytes);
};
