#pragma once

// The demo's receipt printer: a network printer on loopback that keeps each receipt it is sent as a text file
// (receipt-001.txt, ...) in a folder, read back from the ESC/POS bytes: the printed lines, and the payload of each
// QR code in brackets where it is printed.

#include "loopback_printer.h"

#include <QObject>
#include <QString>
#include <QStringList>

class DemoReceiptPrinter : public QObject
{
    Q_OBJECT
public:
    explicit DemoReceiptPrinter(QString folder, QObject *parent = nullptr);

    QString address() const { return _printer.address(); }
    QString folder() const { return _folder; }
    // The files written so far, in order.
    const QStringList &receipts() const { return _receipts; }

    // The text of a receipt's bytes, as the file keeps it.
    static QString text(const QByteArray &bytes);

signals:
    void receiptSaved(const QString &path);

private:
    void _save(qsizetype index);

    QString _folder;
    LoopbackPrinter _printer;
    QStringList _receipts;
};
