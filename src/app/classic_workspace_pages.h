#pragma once

#include "classic_workspace_host.h"

class Navigator;

// The pages of the program behind ClassicWorkspaceHost. Each is pushed on the application's navigator and
// awaited until it closes. Screens not built yet are a plain page that names them and goes back.
class ClassicWorkspacePages final : public ClassicWorkspaceHost
{
public:
    // The application's navigator when none is given.
    explicit ClassicWorkspacePages(Navigator *navigator = nullptr);

    QCoro::Task<std::optional<PosEntitySearchResult>> searchCustomer(GlobalData session) override;
    QCoro::Task<std::optional<QString>> selectTable(GlobalData session, PosTerminal terminal, QString mesa,
                                                    QString documentType, int numeroMesas) override;
    QCoro::Task<std::optional<ClassicPaymentRequest>> payment(ClassicPaymentInputs inputs) override;
    QCoro::Task<void> preview(PosInvoice invoice, GlobalData session, QString notice) override;
    QCoro::Task<void> historyDocument(GlobalData session, PosHistoryDocument document) override;
    QCoro::Task<void> deliveryAddresses(GlobalData session, std::optional<PosEntitySearchResult> entity,
                                        ClassicBrand brand) override;
    QCoro::Task<void> documentHistory(GlobalData session) override;
    QCoro::Task<void> reports(GlobalData session) override;
    QCoro::Task<void> configuration() override;
    QCoro::Task<QString> scanBarcode() override;
    QCoro::Task<void> exitToLogin() override;

private:
    Navigator *_navigator() const;

    Navigator *_fixedNavigator;
};
