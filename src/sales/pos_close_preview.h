#pragma once

#include "pos_fiscal_data.h"
#include "pos_iva_summary.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// What the preview of an issued document is built from: its fiscal fields and its tax summary (may be empty).
class PosClosePreviewData
{
public:
    PosClosePreviewData(PosFiscalData fiscal, QList<PosIvaSummary> ivaSummary)
        : _fiscal(std::move(fiscal)), _ivaSummary(std::move(ivaSummary))
    {
    }

    const PosFiscalData &fiscal() const { return _fiscal; }
    const QList<PosIvaSummary> &ivaSummary() const { return _ivaSummary; }

private:
    PosFiscalData _fiscal;
    QList<PosIvaSummary> _ivaSummary;
};

using PosAfterCloseStep = std::function<QCoro::Task<void>()>;
using PosFiscalLoader = std::function<QCoro::Task<PosFiscalData>()>;
using PosIvaSummaryLoader = std::function<QCoro::Task<QList<PosIvaSummary>>()>;

// Runs the after-close step beside the preparation of the preview (the fiscal read, which must show the
// document's fiscal identity, then the tax summary read) and ends when both have ended. Fails with the failure
// that came first; fiscal fields without a fiscal identity fail with their own message, and the tax summary is
// then not read.
QCoro::Task<PosClosePreviewData> preparePosClosePreview(PosAfterCloseStep afterClose, PosFiscalLoader loadFiscal,
                                                        PosIvaSummaryLoader loadIvaSummary);

// The table preview ("VM") closes with a document type derived from the company's own.
class PosTablePreviewContract
{
public:
    // VB, VR, CF and CFE (given as "CFe") for the configured type, trimmed and in upper case; any other type raises
    // a FormatException naming it.
    static QString sourceDocumentType(const QString &configuredType);
};
