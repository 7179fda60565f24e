#pragma once

#include "pos_document_language.h"
#include "pos_invoice.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMarginsF>

// The page of a PDF copy, in points: a receipt roll of a fixed width whose height is that of its content.
struct PosInvoicePdfPageFormat
{
    qreal width = 0;
    QMarginsF margins;
};

// 58 or 80 mm wide, no margins.
PosInvoicePdfPageFormat posInvoicePdfPageFormat(PosInvoicePdfPaperSize size);

// The PDF copy of a document with the captions of the second language: one page as tall as its content, set in
// the Roboto faces of the assets. Fails when a font cannot be read or the PDF cannot be written.
QCoro::Task<QByteArray> _buildPosInvoicePdf(PosInvoice invoice, PosInvoicePdfPaperSize size,
                                            PosDocumentLanguage language);

// The file name of a document's PDF: "pos_", the document's label reduced to letters, digits, "_" and "-", ".pdf".
QString posInvoicePdfFileName(const PosInvoice &invoice);

class _InvoicePdfBuilder
{
public:
    static constexpr const char *regularFontPath = "assets/Roboto-Regular.ttf";
    static constexpr const char *boldFontPath = "assets/Roboto-Medium.ttf";

    _InvoicePdfBuilder(PosInvoice invoice, PosDocumentLanguage language)
        : _invoice(std::move(invoice)), _language(language)
    {
    }

    // The PDF bytes of the document on a page of that format (its left, right, top and bottom margins are set
    // here from its width).
    QCoro::Task<QByteArray> build(PosInvoicePdfPageFormat format);

private:
    PosInvoice _invoice;
    PosDocumentLanguage _language;
};
