#pragma once

#include "app_config.h"
#include "escpos/esc_pos_generator.h"
#include "pos_document_language.h"
#include "pos_invoice.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

class BluetoothPrinterLink;

// The receipt printer: prints a document's receipt or a report's lines on the printer of the stored terminal
// configuration, over TCP or Bluetooth. Every print reads the settings afresh and keeps nothing afterwards, so a
// new service may be made for every print; it must live until the print ends. Failures raise our error types
// with the operator's message.
class ThermalPrinterService
{
public:
    // The printer settings of one print.
    struct _PrinterConfig
    {
        QString ip;
        PrinterType type = PrinterType::bluetooth;
        QString name;
        QString mac;
        PrinterPaperSize paper = PrinterPaperSize::mm58;
    };

    static constexpr std::chrono::milliseconds bluetoothSettlePause{500};
    static constexpr std::chrono::milliseconds bluetoothDrainPause{1200};
    // Report lines printed as one picture when a line holds a character beyond Latin-1.
    static constexpr int reportRasterLines = 32;

    // Prints the receipt of a document with the second language (`none` for Portuguese only). A document the
    // fiscal check refuses fails before the settings are read.
    QCoro::Task<void> printInvoice(PosInvoice invoice, PosDocumentLanguage language);
    // Prints a report's lines as a receipt.
    QCoro::Task<void> printTextLines(QStringList lines);
    // How many characters a report line may have on the configured paper: 48 on 80 mm, 42 otherwise.
    QCoro::Task<int> configuredTextLineWidth();

    // Prints that wait for an earlier one to end before they reach the printer.
    static int printsWaitingForTheirTurn();

    static QCoro::Task<_PrinterConfig> _loadPrinterConfig();
    static QCoro::Task<void> _connectAndWrite(QByteArray bytes, _PrinterConfig config);
    static QCoro::Task<bool> _ensureBluetoothPermission(BluetoothPrinterLink &link);
    static QCoro::Task<QString> _findPairedPrinterMac(BluetoothPrinterLink &link, QString mac);
    static QString _normalizeMac(const QString &mac);

    // The report ticket: text lines, or pictures of 32 lines each when a line goes beyond Latin-1.
    static QByteArray _buildTextTicket(const QStringList &lines, PrinterPaperSize paper);
    // The lines drawn in a monospace font, `width` dots wide, right to left for Hebrew and Arabic.
    static QImage _reportRaster(const QStringList &lines, int width);
    static int _textLineWidth(PrinterPaperSize paper) { return paper == PrinterPaperSize::mm80 ? 48 : 42; }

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
