/*
 * Passes the program's network calls on to a table of functions exported by the network module.
 * The first call looks the module up and keeps the table, or null, for the rest of the run. Where
 * the table is null, each call has its own substitute: an exchange ends as broken, a print gives a
 * failure text, a count is 0 and opening ahead does nothing.
 */
#include "network_link.h"

#include "module_loader.h"
#include "platform_logging.h"

namespace {

const QString moduleMissing = QStringLiteral("network module not found");

// The module's table, resolved once.
const VeltaroNetwork *network()
{
    // A static's initialiser runs once, even when several threads arrive together. A failed lookup
    // is kept as well: it is logged once and not tried again.
    static const VeltaroNetwork *table = []() -> const VeltaroNetwork * {
        const auto entry = reinterpret_cast<VeltaroNetworkEntry>(
            resolveModuleEntry(VELTARO_NETWORK_MODULE_NAME, VELTARO_NETWORK_MODULE_BUILD_PATH, veltaroNetworkSymbol));
        if (entry)
            return entry();
        qCWarning(lcPlatform) << "network module not found";
        return nullptr;
    }();
    return table;
}

HttpReply unreachable()
{
    HttpReply reply;
    reply.end = HttpReply::End::broken;
    reply.failure = moduleMissing;
    return reply;
}

// Without the module no exchange can be made.
class UnreachableClient final : public HttpClient
{
public:
    QCoro::Task<HttpReply> exchange(HttpRequestPlan) override { co_return unreachable(); }
};

} // namespace

std::unique_ptr<HttpClient> NetworkLink::newClient()
{
    // The module hands over a bare pointer, and the unique_ptr takes ownership of it here.
    if (const VeltaroNetwork *table = network())
        return std::unique_ptr<HttpClient>(table->newClient());
    // A working object instead of null: the caller learns of the missing module from the reply of
    // its first exchange.
    return std::make_unique<UnreachableClient>();
}

QCoro::Task<HttpReply> NetworkLink::backOfficeExchange(HttpRequestPlan plan)
{
    const VeltaroNetwork *table = network();
    if (!table)
        co_return unreachable();
    co_return co_await table->backOfficeExchange(std::move(plan));
}

void NetworkLink::openAhead(const QUrl &target, std::chrono::milliseconds life)
{
    if (const VeltaroNetwork *table = network())
        table->openAhead(target, life);
}

int NetworkLink::backOfficeRepliesHeld()
{
    const VeltaroNetwork *table = network();
    return table ? table->backOfficeRepliesHeld() : 0;
}

QCoro::Task<QString> NetworkLink::writeToPrinter(QString host, quint16 port, QByteArray bytes,
                                                 PosNetworkPrinterLimits limits)
{
    const VeltaroNetwork *table = network();
    if (!table)
        co_return QStringLiteral("Impressora de rede: ligação falhou (%1).").arg(moduleMissing);
    co_return co_await table->writeToPrinter(std::move(host), port, std::move(bytes), limits);
}

int NetworkLink::trustAuthorities(const QString &pemFile)
{
    const VeltaroNetwork *table = network();
    return table ? table->trustAuthorities(pemFile) : 0;
}
