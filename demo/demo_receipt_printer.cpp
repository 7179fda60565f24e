/*
 * Turns each closed printer connection that carried bytes into a numbered text file, decoded by
 * text(), and announces the path once the file is closed.
 */
#include "demo_receipt_printer.h"

#include "esc_pos_decoder.h"

#include <QDir>
#include <QFile>

DemoReceiptPrinter::DemoReceiptPrinter(QString folder, QObject *parent) : QObject(parent), _folder(std::move(folder))
{
    QDir().mkpath(_folder);
    connect(&_printer, &LoopbackPrinter::connectionClosed, this, &DemoReceiptPrinter::_save);
}

QString DemoReceiptPrinter::text(const QByteArray &bytes)
{
    const EscPosTicket ticket = EscPosDecoder::decode(bytes);
    QStringList lines;
    for (const EscPosItem &item : ticket.items) {
        // Items of other kinds leave no trace in the text.
        if (item.kind == EscPosItem::Kind::line)
            lines << item.text;
        else if (item.kind == EscPosItem::Kind::qrCode)
            lines << QStringLiteral("[QR %1]").arg(QString::fromUtf8(item.data));
    }
    // A decoding error comes last, in brackets, after whatever was decoded.
    if (!ticket.error.isEmpty())
        lines << QStringLiteral("[%1]").arg(ticket.error);
    return lines.join(u'\n') + u'\n';
}

void DemoReceiptPrinter::_save(qsizetype index)
{
    const QByteArray bytes = _printer.connections().at(index).received;
    if (bytes.isEmpty())
        return; // a connection that printed nothing (a check of the printer)
    // Numbered by receipts saved, not by index: if connection 0 was empty, connection 1 gives
    // receipt-001.txt.
    const QString path = QDir(_folder).filePath(QStringLiteral("receipt-%1.txt").arg(_receipts.size() + 1, 3, 10, QChar(u'0')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("the receipt cannot be saved in %s", qPrintable(path));
        // The number stays free and goes to the next receipt.
        return;
    }
    file.write(text(bytes).toUtf8());
    file.close();
    _receipts << path;
    emit receiptSaved(path);
}
