/*
 * Answers paired-device queries from one script object, through a factory installed for that
 * object's lifetime. Directories keep a plain pointer to the script, so it must outlive them.
 */
#include "fake_bluetooth_printers.h"

#include "pos_error.h"

#include <QCoroTimer>

namespace {
class FakeBluetoothPrinterDirectory final : public BluetoothPrinterDirectory
{
public:
    explicit FakeBluetoothPrinterDirectory(FakeBluetoothPrinters *script) : _script(script) {}

    QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() override
    {
        // Held as a local so that the code after the sleep works even if this directory is gone by
        // then.
        auto *script = _script;
        ++script->reads;
        if (script->delay.count() > 0)
            co_await QCoro::sleepFor(script->delay);
        if (script->fail)
            throw PosException(QStringLiteral("Bluetooth indisponível"));
        co_return QList<PairedBluetoothDevice>(script->paired); // a copy: GCC 12 moves from a co_returned member
    }

private:
    FakeBluetoothPrinters *_script;
};
} // namespace

FakeBluetoothPrinters::FakeBluetoothPrinters()
{
    BluetoothPrinterDirectory::setFactory([this] { return std::make_unique<FakeBluetoothPrinterDirectory>(this); });
}

FakeBluetoothPrinters::~FakeBluetoothPrinters()
{
    BluetoothPrinterDirectory::setFactory({});
}
