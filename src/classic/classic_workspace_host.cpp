/*
 * Supplies a host for a workspace that has no pages to open. Its page calls finish without waiting
 * and give what a caller already reads as a page left without a choice, so the command code needs
 * no special case for it.
 */
#include "classic_workspace_host.h"

#include "app_context.h"
#include "navigator.h"

namespace {

class NoPages final : public ClassicWorkspaceHost
{
public:
    QCoro::Task<std::optional<PosEntitySearchResult>> searchCustomer(GlobalData) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> selectTable(GlobalData, PosTerminal, QString, QString, int) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<ClassicPaymentRequest>> payment(ClassicPaymentInputs) override { co_return std::nullopt; }
    QCoro::Task<void> preview(PosInvoice, GlobalData, QString) override { co_return; }
    QCoro::Task<void> historyDocument(GlobalData, PosHistoryDocument) override { co_return; }
    QCoro::Task<void> deliveryAddresses(GlobalData, std::optional<PosEntitySearchResult>, ClassicBrand) override
    {
        co_return;
    }
    QCoro::Task<void> documentHistory(GlobalData) override { co_return; }
    QCoro::Task<void> reports(GlobalData) override { co_return; }
    QCoro::Task<void> configuration() override { co_return; }
    // An empty code is how this call says that nothing was scanned; `readBarcode` ends on it
    // without a search.
    QCoro::Task<QString> scanBarcode() override { co_return QString(); }
    QCoro::Task<void> exitToLogin() override
    {
        // Does nothing when the application has no navigator.
        if (auto *navigator = AppContext::instance().navigator)
            navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
        co_return;
    }
};

} // namespace

std::shared_ptr<ClassicWorkspaceHost> ClassicWorkspaceHost::none()
{
    return std::make_shared<NoPages>();
}
