#pragma once

#include "app_config.h"
#include "escpos/esc_pos_generator.h"
#include "pos_document_language.h"
#include "pos_invoice.h"

#include <QByteArray>
#include <QString>

// The receipt printer: turns a document into the ESC/POS bytes of its receipt.
class ThermalPrinterService
{
public:
    // The bytes of a receipt for the configured paper, with the second language (`none` for Portuguese only).
    static QByteArray _buildInvoiceTicket(const PosInvoice &invoice, PrinterPaperSize paper,
                                          PosDocumentLanguage language);
    // The 58 mm body: the 32-column receipt text line by line in the small font, the total enlarged and the QR
    // code in place of its marker.
    static QByteArray _buildInvoiceTicket58(EscPosGenerator &generator, const PosInvoice &invoice,
                                            PosDocumentLanguage language);
    // The 80 mm body, laid out block by block on 48 columns.
    static QByteArray _buildInvoiceTicket80(EscPosGenerator &generator, const PosInvoice &invoice,
                                            PosDocumentLanguage language);
    // The style of one trimmed line of the 58 mm text.
    static EscPosStyles _styles58(const QString &line);

    static EscPosPaperSize _paperOf(PrinterPaperSize paper);
};
