/*
 * Prepares the preview data of a closed document while the after-close step runs beside it, and
 * maps the configured document type for table previews. The two branches share a failure slot and
 * a result slot, both held by shared pointers. Neither branch lets an exception out, so the caller
 * can wait for both and only then rethrow or hand over the result.
 */
#include "pos_close_preview.h"

#include "pos_error.h"

#include <exception>
#include <memory>

namespace {
// The first failure of either branch, in the order they happened.
struct FirstFailure
{
    std::exception_ptr error;

    // Keeps the earliest failure in time, whichever branch it came from; a later one is dropped.
    void take(std::exception_ptr failure)
    {
        if (!error)
            error = std::move(failure);
    }
};

QCoro::Task<void> runAfterClose(PosAfterCloseStep afterClose, std::shared_ptr<FirstFailure> failure)
{
    try {
        co_await afterClose();
    } catch (...) {
        failure->take(std::current_exception());
    }
}

QCoro::Task<void> runPreparation(PosFiscalLoader loadFiscal, PosIvaSummaryLoader loadIvaSummary,
                                 std::shared_ptr<FirstFailure> failure,
                                 std::shared_ptr<std::optional<PosClosePreviewData>> result)
{
    try {
        PosFiscalData fiscal = co_await loadFiscal();
        if (!fiscal.hasFiscalIdentity())
            throw PosException(QStringLiteral("Documento fechado, mas os dados fiscais definitivos ainda não estão "
                                              "disponíveis. Consulte o histórico antes de imprimir."));
        QList<PosIvaSummary> summary = co_await loadIvaSummary();
        result->emplace(std::move(fiscal), std::move(summary));
    } catch (...) {
        failure->take(std::current_exception());
    }
}
} // namespace

QCoro::Task<PosClosePreviewData> preparePosClosePreview(PosAfterCloseStep afterClose, PosFiscalLoader loadFiscal,
                                                        PosIvaSummaryLoader loadIvaSummary)
{
    auto failure = std::make_shared<FirstFailure>();
    auto result = std::make_shared<std::optional<PosClosePreviewData>>();
    // Both branches start at once (each runs to its first wait here); a step that fails before it waits counts
    // like any later failure of its branch.
    auto confirmation = runAfterClose(std::move(afterClose), failure);
    auto preparation = runPreparation(std::move(loadFiscal), std::move(loadIvaSummary), failure, result);
    // Neither wait throws, since the branches catch their own failures; a throw here would leave
    // before the preparation had ended.
    co_await std::move(confirmation);
    co_await std::move(preparation);
    if (failure->error)
        std::rethrow_exception(failure->error);
    // With no failure recorded, runPreparation has reached its emplace, so the optional holds a
    // value here.
    co_return std::move(**result);
}

QString PosTablePreviewContract::sourceDocumentType(const QString &configuredType)
{
    // For example, " cfe " becomes "CFE" here and is returned as "CFe", the one type whose result
    // is not all upper case.
    const QString type = configuredType.trimmed().toUpper();
    if (type == u"VB" || type == u"VR" || type == u"CF")
        return type;
    if (type == u"CFE")
        return QStringLiteral("CFe");
    throw FormatException(QStringLiteral("Visualização de mesa não suportada para o tipo de documento %1.").arg(type));
}
