/*
 * Runs the slow work behind the document preview as coroutines: printing, building and sharing the
 * PDF, and e-mailing it. They share the invoice, the chosen paper width and the second language,
 * and announce new values or busy flags through `changed`. Apart from `_buildPdf`, they take a
 * QPointer to this object first and test it with `_shown` after waiting, because the screen may
 * close or be destroyed meanwhile. Sharing and e-mailing both take their bytes from `_buildPdf`.
 * While the preview is shown, a failed print, share or send ends as a snack.
 */
#include "pos_invoice_preview_screen_state.h"

#include "app_config.h"
#include "app_context.h"
#include "documents_logging.h"
#include "file_sharer.h"
#include "invoice_pdf_builder.h"
#include "pos_document_reference.h"
#include "pos_email_delivery_service.h"
#include "pos_error.h"
#include "pos_invoice_email_dialog.h"
#include "presenter.h"
#include "thermal_printer_service.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace {

void snack(const QString &message)
{
    // Without a presenter the message is dropped, so callers need no check of their own.
    if (Presenter *presenter = AppContext::instance().presenter)
        presenter->snack(message);
}

// The operator's text of a failure: our failures carry it in Portuguese (translated where a translation is known);
// anything else reads as a plain-language message.
QString failureText(const PosText &text, const std::exception &error)
{
    // The cast separates the two kinds of text: a PosError's own message goes through `literal`,
    // while another exception is handed over whole for `message` to word.
    if (const auto *known = dynamic_cast<const PosError *>(&error))
        return text.literal(known->message());
    return text.message(error);
}

} // namespace

const QString _PosInvoicePreviewScreenState::missingInternalIdMessage =
    QStringLiteral("O envio por email exige o ID interno numérico do talão.");

_PosInvoicePreviewScreenState::_PosInvoicePreviewScreenState(PosInvoice invoice, GlobalData data, QObject *parent)
    : QObject(parent), _invoice(std::move(invoice)), _data(std::move(data))
{
}

void _PosInvoicePreviewScreenState::setLayout(_PreviewLayout value)
{
    // Choosing the current width again emits nothing, so listeners are notified only when there is
    // something to redraw.
    if (layout == value)
        return;
    layout = value;
    emit changed();
}

void _PosInvoicePreviewScreenState::setSecondLanguage(PosDocumentLanguage value)
{
    if (secondLanguage == value)
        return;
    secondLanguage = value;
    emit changed();
}

QCoro::Task<void> _PosInvoicePreviewScreenState::_loadDefaultLayout()
{
    QPointer<_PosInvoicePreviewScreenState> alive(this);
    // The temporary ConfigService lives in the coroutine frame until the awaited load has
    // finished, since it belongs to the same full expression.
    const std::optional<AppConfig> config = co_await ConfigService().load();
    // `alive` must be tested first: `_shown` is read through `this`, which may no longer exist
    // after the wait.
    if (!alive || !_shown || !config)
        co_return; // nothing stored (or the screen went): the paper stays at 58 mm
    setLayout(config->printerPaperSize == PrinterPaperSize::mm80 ? _PreviewLayout::mm80 : _PreviewLayout::mm58);
}

QCoro::Task<void> _PosInvoicePreviewScreenState::_printInvoice()
{
    // A second call while a print is under way ends here, so one document is not sent to the
    // printer twice at once.
    if (printing)
        co_return;
    printing = true;
    emit changed();

    QPointer<_PosInvoicePreviewScreenState> alive(this);
    // The handlers below may run after this object has been destroyed, so they word the failure
    // with this copy and not with `_text`.
    const PosText text = _text;
    std::optional<QString> failure;
    try {
        ThermalPrinterService printer; // lives in this frame until the print ends
        auto print = printer.printInvoice(_invoice, secondLanguage);
        co_await std::move(print);
    } catch (const std::exception &error) {
        failure = failureText(text, error);
    } catch (...) {
        failure = text.ui(QStringLiteral("commonUnexpectedError"));
    }
    if (!alive || !_shown) {
        // The operator left the preview while the printer was busy: nobody is left to tell.
        qCInfo(lcDocuments) << "print ended after the preview was closed:"
                            << failure.value_or(QStringLiteral("printed"));
        co_return;
    }
    // The flag is cleared before the signal and before any message or callback, so whatever reacts
    // to them already sees the print as ended.
    printing = false;
    emit changed();
    if (failure) {
        snack(_text.ui(QStringLiteral("printFailed"), {{QStringLiteral("error"), *failure}}));
        co_return;
    }
    // This comes last because the callback may close the screen; no member is touched after it. A
    // failed print has returned above, which leaves the preview open for another try.
    if (onPrinted)
        onPrinted();
}

QCoro::Task<QByteArray> _PosInvoicePreviewScreenState::_buildPdf() const
{
    // Width and second language are read when the build starts, so a change made while it runs
    // affects the next PDF and not this one.
    const auto size = layout == _PreviewLayout::mm80 ? PosInvoicePdfPaperSize::mm80 : PosInvoicePdfPaperSize::mm58;
    auto build = _buildPosInvoicePdf(_invoice, size, secondLanguage);
    co_return co_await std::move(build);
}

QString _PosInvoicePreviewScreenState::_pdfFileName() const
{
    return posInvoicePdfFileName(_invoice);
}

QCoro::Task<void> _PosInvoicePreviewScreenState::_openPdf()
{
    QPointer<_PosInvoicePreviewScreenState> alive(this);
    const PosText text = _text;
    // The name is taken before the first wait, while the members are certain to exist.
    const QString fileName = _pdfFileName();
    std::optional<QString> failure;
    try {
        const QByteArray pdf = co_await _buildPdf();
        if (!alive || !_shown)
            co_return;
        FileSharer *sharer = AppContext::instance().fileSharer;
        // Thrown inside the try, so a missing sharer reaches the operator by the same snack as a
        // failed build.
        if (!sharer)
            throw StateError(QStringLiteral("Não é possível partilhar ficheiros neste dispositivo."));
        auto share = sharer->share(pdf, fileName);
        co_await std::move(share);
    } catch (const std::exception &error) {
        failure = failureText(text, error);
    } catch (...) {
        failure = text.ui(QStringLiteral("commonUnexpectedError"));
    }
    // A successful share is silent; only a failure with the preview still shown gets a message.
    if (!alive || !_shown || !failure)
        co_return;
    snack(_text.ui(QStringLiteral("generatePdfFailed"), {{QStringLiteral("error"), *failure}}));
}

QCoro::Task<void> _PosInvoicePreviewScreenState::_sendPdfByEmail()
{
    if (sendingEmail)
        co_return;
    // The id is checked before the address is asked for, so the operator does not fill in a dialog
    // for a document that cannot be sent.
    if (!PosDocumentReference::normalizeInternalId(_invoice.internalId())) {
        snack(_text.literal(missingInternalIdMessage));
        co_return;
    }

    QPointer<_PosInvoicePreviewScreenState> alive(this);
    const std::optional<_EmailSelection> selection = co_await _askEmailAddress();
    // A cancelled dialog ends here before the busy flag is set, so there is nothing to undo.
    if (!alive || !_shown || !selection)
        co_return;

    sendingEmail = true;
    emit changed();
    const PosText text = _text;
    // These copies keep the sending independent of this object, which may be destroyed while the
    // PDF is built or the mail is on its way.
    const GlobalData data = _data;
    const PosInvoice invoice = _invoice;
    const QString fileName = _pdfFileName();
    const QString language = PosDocumentLanguages::resolveEmailLanguageCode(secondLanguage, data.codigoLingua());
    std::optional<QString> failure;
    try {
        const QByteArray pdf = co_await _buildPdf();
        auto send = PosEmailDeliveryService::sendInvoice(data, invoice.internalId().value_or(QString()), language, pdf,
                                                         fileName, selection->email);
        co_await std::move(send);
    } catch (const std::exception &error) {
        failure = failureText(text, error);
    } catch (const PosSessionExpiredException &) {
        throw; // the preview has gone with the session by now
    } catch (...) {
        failure = text.ui(QStringLiteral("commonUnexpectedError"));
    }
    // The address is remembered only after a successful send, and even if the preview has closed
    // by then, since `selection` lives in this frame.
    if (!failure) {
        // The mail has gone: an address that cannot be remembered for next time is no failure of the sending.
        try {
            auto remember = PosEmailSuggestionService::rememberManualEmail(selection->email, selection->suggestions);
            co_await std::move(remember);
        } catch (const std::exception &error) {
            qCWarning(lcDocuments) << "the e-mail address was not remembered:" << error.what();
        } catch (...) {
            qCWarning(lcDocuments) << "the e-mail address was not remembered";
        }
    }
    // From here on members are used again, so a preview that has gone gets only a log entry.
    if (!alive || !_shown) {
        qCInfo(lcDocuments) << "e-mail ended after the preview was closed:"
                            << failure.value_or(QStringLiteral("sent"));
        co_return;
    }
    sendingEmail = false;
    emit changed();
    if (failure)
        snack(_text.ui(QStringLiteral("emailFailed"), {{QStringLiteral("error"), *failure}}));
    else
        snack(_text.ui(QStringLiteral("documentSent"), {{QStringLiteral("email"), selection->email}}));
}

QCoro::Task<std::optional<_EmailSelection>> _PosInvoicePreviewScreenState::_askEmailAddress()
{
    QPointer<_PosInvoicePreviewScreenState> alive(this);
    PosEmailSuggestionResult suggestions;
    try {
        // The customer's VAT number is what the candidates are looked up by.
        auto resolve = PosEmailSuggestionService::resolve(_data, _invoice.customer().vat);
        suggestions = co_await std::move(resolve);
    } catch (...) {
        suggestions = {}; // the dialog opens without candidates (when the preview is still shown)
    }
    Presenter *presenter = AppContext::instance().presenter;
    // A missing presenter gives the same empty result as a cancelled dialog, so the caller stops
    // without a message.
    if (!alive || !_shown || !presenter)
        co_return std::nullopt;

    auto *dialog = new PosInvoiceEmailDialog(suggestions, _text);
    // The lambda and this frame share the address, so it can still be read after the dialog and
    // its connection have gone.
    const auto sent = std::make_shared<std::optional<QString>>();
    connect(dialog, &PosInvoiceEmailDialog::sent, dialog, [sent](const QString &email) { *sent = email; });
    const int result = co_await presenter->showDialog(dialog);
    // Both are required: an accepted dialog that emitted no address counts as cancelled.
    if (result != QDialog::Accepted || !sent->has_value())
        co_return std::nullopt;
    co_return _EmailSelection{**sent, suggestions};
}

std::optional<QString> _PosInvoicePreviewScreenState::_emailFieldError(const QString &text, const PosText &posText)
{
    // Outer spaces are ignored, so a field holding only spaces asks for an address and is not
    // called invalid.
    const QString email = text.trimmed();
    if (email.isEmpty())
        return posText.ui(QStringLiteral("enterEmail"));
    if (!PosEmailSuggestionService::isValidEmailAddress(email))
        return posText.ui(QStringLiteral("invalidEmail"));
    return std::nullopt;
}
