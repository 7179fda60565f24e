// The network module: the program's way to the network on Qt Network, loaded on first use (see network_link.h).
#include "network_link.h"
#include "qt_http_client.h"
#include "qt_printer_connection.h"

namespace {
const VeltaroNetwork table{
    .newClient = []() -> HttpClient * { return new QtHttpClient; },
    .backOfficeExchange = &QtHttpClient::backOfficeExchange,
    .openAhead = &QtHttpClient::openAhead,
    .backOfficeRepliesHeld = &QtHttpClient::backOfficeRepliesHeld,
    .writeToPrinter = &QtPrinterConnection::write,
};
} // namespace

extern "C" Q_DECL_EXPORT const VeltaroNetwork *veltaroNetwork()
{
    return &table;
}
