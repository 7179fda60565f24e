#pragma once

#include "app_config.h"
#include "classic_brand.h"
#include "classic_payment_inputs.h"
#include "classic_payment_request.h"
#include "entity_records.h"
#include "global_data.h"
#include "pos_history_document.h"
#include "pos_invoice.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Everything the classic workspace opens beyond its own screen: the pages and screens it pushes over itself and
// waits for, and the way out of the session. The workspace reaches them only through this interface, so a test
// answers them from a script and the program (src/app) answers them with the screens of the libraries above this
// one, which this library never links.
class ClassicWorkspaceHost
{
public:
    virtual ~ClassicWorkspaceHost() = default;

    // A host that opens no page: every page ends at once with nothing, and leaving the session shows the "/login"
    // route. It stands in where a workspace is built without the program's pages.
    static std::shared_ptr<ClassicWorkspaceHost> none();

    // The customer search: the chosen customer, or none when it is closed without a choice.
    virtual QCoro::Task<std::optional<PosEntitySearchResult>> searchCustomer(GlobalData session) = 0;
    // The table and card-code selector: the chosen position text, or none when it is closed without a choice.
    virtual QCoro::Task<std::optional<QString>> selectTable(GlobalData session, PosTerminal terminal, QString mesa,
                                                            QString documentType, int numeroMesas) = 0;
    // The payment step of a close: the payment the operator confirmed, or none when the screen was left.
    virtual QCoro::Task<std::optional<ClassicPaymentRequest>> payment(ClassicPaymentInputs inputs) = 0;
    // The preview of a document the close has just issued; ends when the operator closes it. `notice`, when not
    // empty, is a line the preview shows above the document.
    virtual QCoro::Task<void> preview(PosInvoice invoice, GlobalData session, QString notice) = 0;
    // A document of the history, reopened as the history reopens it, in the preview; ends when the operator closes
    // it. Fails when the document cannot be read.
    virtual QCoro::Task<void> historyDocument(GlobalData session, PosHistoryDocument document) = 0;
    // The delivery addresses of the ticket's customer; ends when the page is closed.
    virtual QCoro::Task<void> deliveryAddresses(GlobalData session, std::optional<PosEntitySearchResult> entity,
                                                ClassicBrand brand) = 0;
    // The document history; ends when it is closed.
    virtual QCoro::Task<void> documentHistory(GlobalData session) = 0;
    // The server reports; ends when they are closed.
    virtual QCoro::Task<void> reports(GlobalData session) = 0;
    // The terminal configuration screen; ends when it is closed.
    virtual QCoro::Task<void> configuration() = 0;
    // The barcode page: the code read, "" when the page was left without one.
    virtual QCoro::Task<QString> scanBarcode() = 0;
    // Leaves the session: the login screen alone in place of the whole navigation history.
    virtual QCoro::Task<void> exitToLogin() = 0;
};
