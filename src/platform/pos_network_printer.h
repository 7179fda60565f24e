#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The time limits of one print to a network printer.
struct PosNetworkPrinterLimits
{
    std::chrono::milliseconds connect{8000};
    // Until the printer has acknowledged every byte.
    std::chrono::milliseconds delivery{8000};
    // Until the printer has closed the connection after the last byte.
    std::chrono::milliseconds close{8000};
};

// A receipt printer on the network: raw bytes to a TCP port (9100 unless the address names one).
class PosNetworkPrinter
{
public:
    static constexpr quint16 defaultPort = 9100;
    static constexpr PosNetworkPrinterLimits defaultLimits{};
    // How often the send queue is looked at while the printer takes the bytes in.
    static constexpr std::chrono::milliseconds acknowledgementPoll{10};

    // The print's own failures, after the connection was made.
    static constexpr QStringView unacknowledgedText =
        u"A impressora não recebeu todos os dados a tempo. O documento não foi impresso.";
    static constexpr QStringView resetText =
        u"A impressora cortou a ligação antes de receber todos os dados. O documento não foi impresso.";

    struct Address
    {
        QString host;
        quint16 port = defaultPort;
    };

    // Host and port of "host" or "host:port"; none for anything else (user information, a path, a query or a
    // fragment, a port outside 1 to 65535).
    static std::optional<Address> parseAddress(const QString &address);

    // Connects, sends every byte, waits until the printer has acknowledged all of them and closes, each step
    // within its limit. A malformed address raises a FormatException before any connection; a failed connection,
    // send or close raises a PosException, and so do a printer that resets the connection before it has taken
    // every byte (`resetText`) and bytes it has not acknowledged at the limit (`unacknowledgedText`).
    static QCoro::Task<void> write(QString address, QByteArray bytes, PosNetworkPrinterLimits limits = defaultLimits);
};
