#pragma once

#include "pos_network_printer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The network printer's connection on Qt Network (the network module): see PosNetworkPrinter::write.
class QtPrinterConnection
{
public:
    // Empty when the printer acknowledged every byte, else the operator's text of the failure.
    static QCoro::Task<QString> write(QString host, quint16 port, QByteArray bytes, PosNetworkPrinterLimits limits);

private:
    static QCoro::Task<void> deliver(QString host, quint16 port, QByteArray bytes, PosNetworkPrinterLimits limits);
};
