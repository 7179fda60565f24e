// The printer and the scale of the configuration screen.
#include "config_screen_state.h"

#include "backoffice_logging.h"
#include "pos_error.h"
#include "pos_scale_service.h"

// ---- Printer -------------------------------------------------------------------------------------------

void _ConfigScreenState::setPrinterType(PrinterType type)
{
    // The comparison has to come before the assignment, which overwrites the old value. Choosing
    // bluetooth again while it is already set therefore starts no second read of the paired
    // printers.
    const bool changed = type != _form.printerType;
    _form.printerType = type;
    _rebuild();
    if (changed && type == PrinterType::bluetooth)
        _loadPairedPrinters();
}

void _ConfigScreenState::setPrinterPaperSize(PrinterPaperSize size)
{
    _form.printerPaperSize = size;
    _rebuild();
}

void _ConfigScreenState::setPrinterIp(const QString &text)
{
    _form.printerIp = text;
    _rebuild();
}

void _ConfigScreenState::setBluetoothPrinterMac(const QString &mac)
{
    _form.bluetoothPrinterMac = mac;
    _rebuild();
}

// Gives the stored address only while a printer in the loaded list has it. Before the list is
// loaded, or when that printer is not in it, the result is nullopt, yet the form keeps its value.
std::optional<QString> _ConfigScreenState::shownPrinterMac() const
{
    if (!_form.bluetoothPrinterMac)
        return std::nullopt;
    for (const auto &printer : _pairedPrinters)
        if (printer.mac == *_form.bluetoothPrinterMac)
            return printer.mac;
    return std::nullopt;
}

QCoro::Task<void> _ConfigScreenState::_loadPairedPrinters()
{
    // A call during a running load, or without a printer directory, ends here and changes nothing.
    if (_printersLoading || !_printerDirectory)
        co_return;
    // The screen state can be destroyed while the task waits. Members are touched after the wait
    // only once this pointer has been checked.
    QPointer<_ConfigScreenState> alive(this);
    _printersLoading = true;
    _rebuild();
    bool failed = false;
    QList<PairedBluetoothDevice> found;
    try {
        found = co_await _printerDirectory->pairedDevices();
    } catch (const std::exception &error) {
        qCWarning(lcBackoffice) << "paired printers unreadable:" << errorText(error);
        failed = true;
    }
    if (!alive)
        co_return;
    // On failure the list of an earlier load stays in place. The loading flag is cleared on both
    // paths, or later calls would all stop at the guard above.
    if (failed)
        _showSnack(_strings().config(QStringLiteral("printerListError")));
    else
        _pairedPrinters = found;
    _printersLoading = false;
    _rebuild();
}

// ---- Scale ---------------------------------------------------------------------------------------------

void _ConfigScreenState::setScaleComPort(const QString &text)
{
    _form.scaleComPort = text;
    _rebuild();
}

void _ConfigScreenState::setScaleBaudRate(const QString &text)
{
    // Keeps only the digits 0 to 9, so "9 600 bd" becomes "9600" and text without digits becomes
    // an empty string.
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    _form.scaleBaudRate = digits;
    _rebuild();
}

void _ConfigScreenState::setScaleParity(ScaleParity parity)
{
    _form.scaleParity = parity;
    _rebuild();
}

void _ConfigScreenState::setScaleProtocol(ScaleProtocol protocol)
{
    _form.scaleProtocol = protocol;
    _rebuild();
}

QString _ConfigScreenState::_scaleProtocolLabel(ScaleProtocol protocol) const
{
    const auto &info = PosScaleService::protocolInfo(protocol);
    const QString text = _strings().config(info.translationKey);
    // A lookup that gives back the key itself counts as a missing translation, and the protocol's
    // own default label is used.
    return text == info.translationKey ? info.defaultLabel : text;
}
