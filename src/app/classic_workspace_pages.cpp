#include "classic_workspace_pages.h"

#include "app_context.h"
#include "classic_completion.h"
#include "classic_payment_screen.h"
#include "config_screen.h"
#include "navigator.h"
#include "placeholder_screen.h"
#include "pos_entity_search_screen.h"
#include "pos_invoice_preview_screen.h"
#include "pos_barcode_scanner_screen.h"
#include "pos_text.h"

#include <QPointer>
#include <QWidget>

ClassicWorkspacePages::ClassicWorkspacePages(Navigator *navigator) : _fixedNavigator(navigator) {}

Navigator *ClassicWorkspacePages::_navigator() const
{
    return _fixedNavigator ? _fixedNavigator : AppContext::instance().navigator;
}

QCoro::Task<void> ClassicWorkspacePages::pushAndWait(Navigator *navigator, QWidget *page, QString name)
{
    if (!navigator) {
        delete page;
        co_return;
    }
    const std::shared_ptr<ClassicCompletion> gone = ClassicCompletion::make();
    QObject::connect(page, &QObject::destroyed, [gone] { gone->finish(); });
    navigator->push(page, name);
    co_await *gone;
}

QCoro::Task<void> ClassicWorkspacePages::showPlainPage(Navigator *navigator, QString title, QString objectName)
{
    const PosText text = PosText::current();
    auto *screen = new PlaceholderScreen(title, text.ui(QStringLiteral("back")), [navigator] {
        if (navigator && navigator->canPop())
            navigator->pop();
    });
    screen->setObjectName(objectName);
    auto shown = pushAndWait(navigator, screen, objectName);
    co_await shown;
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
    auto shown = showPlainPage(_navigator(), PosText::current().literal(QStringLiteral("Mesas")),
                               QStringLiteral("workspace-page-tables"));
    co_await shown;
    co_return std::nullopt;
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicWorkspacePages::payment(ClassicPaymentInputs inputs)
{
    auto paying = ClassicPaymentScreen::open(_navigator(), std::move(inputs));
    co_return co_await paying;
}

QCoro::Task<void> ClassicWorkspacePages::preview(PosInvoice invoice, GlobalData session)
{
    // Whether the operator printed is the preview's own business: the close only waits for it to be closed.
    auto shown = PosInvoicePreviewScreen::open(_navigator(), std::move(invoice), std::move(session));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::deliveryAddresses(GlobalData session,
                                                           std::optional<PosEntitySearchResult> entity,
                                                           ClassicBrand brand)
{
    auto shown = showPlainPage(_navigator(), PosText::current().literal(QStringLiteral("Entrega")),
                               QStringLiteral("workspace-page-delivery"));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::documentHistory(GlobalData session)
{
    auto shown = showPlainPage(_navigator(), PosText::current().literal(QStringLiteral("Histórico")),
                               QStringLiteral("workspace-page-history"));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::reports(GlobalData session)
{
    auto shown = showPlainPage(_navigator(), PosText::current().literal(QStringLiteral("Relatórios")),
                               QStringLiteral("workspace-page-reports"));
    co_await shown;
}

QCoro::Task<void> ClassicWorkspacePages::configuration()
{
    auto shown = pushAndWait(_navigator(), new ConfigScreen, QStringLiteral("/config"));
    co_await shown;
}

QCoro::Task<QString> ClassicWorkspacePages::scanBarcode()
{
    auto scan = PosBarcodeScannerScreen::scan(_navigator());
    const std::optional<QString> code = co_await scan;
    co_return code.value_or(QString());
}

QCoro::Task<void> ClassicWorkspacePages::exitToLogin()
{
    if (auto *navigator = _navigator())
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
    co_return;
}
