#pragma once

#include "http_client.h"
#include "pos_network_printer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

// The program's way to the network. Its implementation on Qt Network is a module of its own, loaded when the
// network is first needed (the first request, image or print), so that the network libraries (and the Kerberos,
// GSSAPI and proxy libraries behind them) are not loaded while the program starts. When the module cannot be
// loaded, every exchange ends as broken and every print fails, with a text that says so.
class NetworkLink
{
public:
    // A client of its own, for a service apart from the back office.
    static std::unique_ptr<HttpClient> newClient();

    // The back office's exchanges go through one client, made again when the TLS settings change (so a change of
    // trust holds from the next request on) and once its connection opened ahead has outlived its life; an
    // exchange still under way keeps the client it started with.
    static QCoro::Task<HttpReply> backOfficeExchange(HttpRequestPlan plan);
    // Opens the next back-office exchange's connection now; it is kept for `life`, then let go with its client.
    static void openAhead(const QUrl &target, std::chrono::milliseconds life);
    // The replies the back office's client still holds: none once every exchange and every connection opened
    // ahead has ended.
    static int backOfficeRepliesHeld();

    // Raw bytes to a printer's TCP port, as PosNetworkPrinter::write describes: empty when every byte was
    // acknowledged, else the operator's text of the failure.
    static QCoro::Task<QString> writeToPrinter(QString host, quint16 port, QByteArray bytes,
                                               PosNetworkPrinterLimits limits);

    // Adds the certificate authorities of a PEM file to those that this process's TLS clients verify servers
    // against, beside the system's (the program's --ca-file); certificates are still checked. Gives how many were
    // added: 0 when the file holds none or the network module is missing.
    static int trustAuthorities(const QString &pemFile);
};

// The entry point of the network module: one table of its functions.
struct VeltaroNetwork
{
    HttpClient *(*newClient)();
    QCoro::Task<HttpReply> (*backOfficeExchange)(HttpRequestPlan plan);
    void (*openAhead)(const QUrl &target, std::chrono::milliseconds life);
    int (*backOfficeRepliesHeld)();
    QCoro::Task<QString> (*writeToPrinter)(QString host, quint16 port, QByteArray bytes, PosNetworkPrinterLimits limits);
    int (*trustAuthorities)(const QString &pemFile);
};
extern "C" {
using VeltaroNetworkEntry = const VeltaroNetwork *(*)();
}
inline constexpr const char *veltaroNetworkSymbol = "veltaroNetwork";
