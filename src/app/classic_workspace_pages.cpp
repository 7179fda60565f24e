/*
 * Opens the screens the classic workspace asks for and gives the caller an awaitable answer. A
 * method fetches the navigator when it is called, opens its screen there and suspends until the
 * screen's task completes; a result, where there is one, passes back through the same await.
 * Leaving for the login is the exception, as it waits for nothing. Arguments are taken by value,
 * so they live in the coroutine's frame while it is suspended.
 */
#include "classic_workspace_pages.h"

#include "app_context.h"
#include "page_answer.h"
#include "classic_delivery_screen.h"
#include "classic_payment_screen.h"
#include "classic_terminal_selector_screen.h"
#include "config_screen.h"
#include "navigator.h"
#include "pos_entity_search_screen.h"
#include "pos_history_screen.h"
#include "pos_history_screen_state.h"
#include "pos_report_screen.h"
#include "pos_invoice_preview_screen.h"
#include "pos_barcode_scanner_screen.h"

#include <QWidget>

ClassicWorkspacePages::ClassicWorkspacePages(Navigator *navigator) : _fixedNavigator(navigator) {}

Navigator *ClassicWorkspacePages::_navigator() const
{
    // Looked up at every call and not stored, so pages built without a navigator follow whichever
    // one AppContext holds at that moment.
    return _fixedNavigator ? _fixedNavigator : AppContext::instance().navigator;
}

QCoro::Task<std::optional<PosEntitySearchResult>> ClassicWorkspacePages::searchCustomer(GlobalData session)
{
    auto search = PosEntitySearchScreen::open(std::move(session), _navigator());
    co_return co_await search;
}

QCoro::Task<std::optional<QString>> ClassicWorkspacePages::selectTable(GlobalData session, PosTerminal terminal,
                                                                       QString mesa, QString documentType,
                                                                       int numeroMesas)
{
    auto chosen = ClassicTerminalSelectorScreen::open(_navigator(), std::move(session), terminal, std::move(mesa),
                                                      std::move(documentType), numeroMesas);
    co_return co_await chosen;
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicWorkspacePages::payment(ClassicPaymentInputs inputs)
{
    auto paying = ClassicPaymentScreen::open(_navigator(), std::move(inputs));
    co_return co_await paying;
}

QCoro::Task<void> ClassicWorkspacePages::preview(PosInvoice invoice, GlobalData session, QString notice)
{
    // Whether the operator printed is the preview's own business: the close only waits for it to be closed.
    auto shown = PosInvoicePreviewScreen::open(_navigator(), std::move(invoice), std::move(session), std::move(notice));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::historyDocument(GlobalData session, PosHistoryDocument document)
{
    // The session is copied here, not moved, because the preview below still needs it. The preview
    // opens only after the document has been fetched; if that throws, the exception goes to the
    // caller and no page is shown.
    auto reopen = _PosHistoryScreenState::_reopenDocument(session, std::move(document));
    PosInvoice invoice = co_await reopen;
    auto shown = PosInvoicePreviewScreen::open(_navigator(), std::move(invoice), std::move(session));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::deliveryAddresses(GlobalData session,
                                                           std::optional<PosEntitySearchResult> entity,
                                                           ClassicBrand brand)
{
    auto shown = ClassicDeliveryScreen::open(_navigator(), std::move(session), std::move(entity), std::move(brand));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::documentHistory(GlobalData session)
{
    // Read once, so the screen is built with the same navigator it is pushed on.
    Navigator *navigator = _navigator();
    auto shown = pushUntilGone(navigator, new PosHistoryScreen(std::move(session), navigator),
                        QString::fromLatin1(PosHistoryScreen::routeName));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::reports(GlobalData session)
{
    Navigator *navigator = _navigator();
    auto shown = pushUntilGone(navigator, new PosReportScreen(std::move(session), navigator),
                        QString::fromLatin1(PosReportScreen::routeName));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::configuration()
{
    auto shown = pushUntilGone(_navigator(), new ConfigScreen, QStringLiteral("/config"));
    co_await shown;
}

QCoro::Task<QString> ClassicWorkspacePages::scanBarcode()
{
    auto scan = PosBarcodeScannerScreen::scan(_navigator());
    const std::optional<QString> code = co_await scan;
    // A scan closed without a code becomes an empty string, so callers test for empty and not for
    // a missing value.
    co_return code.value_or(QString());
}

QCoro::Task<void> ClassicWorkspacePages::exitToLogin()
{
    // Without a navigator this does nothing. The task completes as soon as the call returns,
    // without waiting for the login page to close.
    if (auto *navigator = _navigator())
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
    // Nothing is awaited here, so this statement is what makes the function a coroutine and lets
    // it return a Task.
    co_return;
}
