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
    // Until the printer has answered the status asked after the last byte; one that does not answer within it is
    // taken to have printed, as one that closes the connection without an answer.
    std::chrono::milliseconds status{1000};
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
    // What a printer that answers its status says when it will not print.
    static constexpr QStringView paperOutText = u"A impressora está sem papel. O documento não foi impresso.";
    static constexpr QStringView coverOpenText =
        u"A tampa da impressora está aberta. O documento não foi impresso.";
    static constexpr QStringView offlineText = u"A impressora está fora de linha. O documento não foi impresso.";

    // Asked after the ticket: the ESC/POS real-time status (DLE EOT n) of the printer (n 1), of the cause of its
    // being offline (n 2) and of its paper roll (n 4); the printer answers one byte each, in that order.
    static constexpr char statusQuery[] = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04};
    static constexpr int statusAnswerBytes = 3;

    struct Address
    {
        QString host;
        quint16 port = defaultPort;
    };

    // Host and port of "host" or "host:port"; none for anything else (user information, a path, a query or a
    // fragment, a port outside 1 to 65535).
    static std::optional<Address> parseAddress(const QString &address);

    // Connects, sends every byte, waits until the printer has acknowledged all of them, asks its status and ends
    // once it has answered (or closed, or let the status limit pass), closing our side behind the print, each step
    // within its limit. A malformed address raises a FormatException before any connection; a failed connection or
    // send raises a PosException, and so do a printer that resets the connection before it has taken every byte
    // or while it is asked its status (`resetText`), bytes it has not acknowledged at the limit (`unacknowledgedText`) and a status that
    // says the printer will not print (paper out, cover open or offline).
    static QCoro::Task<void> write(QString address, QByteArray bytes, PosNetworkPrinterLimits limits = defaultLimits);
};
