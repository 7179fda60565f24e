/*
 * Replaces the Bluetooth printer link with one that answers from the fields of a
 * FakeBluetoothPrinterLink. Links made by the factory hold only a pointer to that script, so a
 * test can change an answer between calls, and the call log and written bytes carry on from one
 * link to the next.
 */
#include "fake_bluetooth_printer_link.h"

namespace {
class ScriptedLink final : public BluetoothPrinterLink
{
public:
    explicit ScriptedLink(FakeBluetoothPrinterLink *script) : _script(script) {}

    QCoro::Task<bool> permissionGranted() override
    {
        _record(QStringLiteral("permission"));
        co_return _script->permission;
    }
    QCoro::Task<bool> scanPermissionGranted() override
    {
        _record(QStringLiteral("scan permission"));
        co_return _script->scanPermission;
    }
    QCoro::Task<bool> requestConnectAndScanPermissions() override
    {
        _record(QStringLiteral("request permissions"));
        if (_script->grantOnRequest) {
            // Later scan permission queries then answer true, as after a real grant.
            _script->scanPermission = true;
        }
        co_return _script->grantOnRequest;
    }
    QCoro::Task<bool> isEnabled() override
    {
        _record(QStringLiteral("enabled"));
        co_return _script->enabled;
    }
    QCoro::Task<QList<PairedBluetoothDevice>> pairedDevices() override
    {
        _record(QStringLiteral("paired"));
        co_return QList<PairedBluetoothDevice>(_script->paired);
    }
    QCoro::Task<bool> connectTo(QString mac) override
    {
        _record(QStringLiteral("connect ") + mac);
        co_return _script->connects;
    }
    QCoro::Task<bool> isConnected() override
    {
        _record(QStringLiteral("status"));
        co_return _script->staysConnected;
    }
    QCoro::Task<bool> write(QByteArray bytes) override
    {
        _record(QStringLiteral("write %1").arg(bytes.size()));
        // A refused write is logged with its size, but its bytes are not kept.
        if (_script->writes)
            _script->written += bytes;
        co_return _script->writes;
    }
    QCoro::Task<void> disconnect() override
    {
        _record(QStringLiteral("disconnect"));
        if (!_script->disconnectFailure.isEmpty())
            throw PosException(_script->disconnectFailure);
        co_return;
    }
    QCoro::Task<void> pause(std::chrono::milliseconds duration) override
    {
        // Logs the duration and returns without waiting, so tests do not spend the time.
        _record(QStringLiteral("pause %1").arg(duration.count()));
        co_return;
    }

private:
    void _record(const QString &call)
    {
        // Logged before the throw, so a call that fails for a missing layer still shows in the
        // log. The throw happens inside the calling coroutine and reaches whoever awaits its task.
        _script->calls.append(call);
        if (_script->layerMissing)
            throw BluetoothUnavailableError(QStringLiteral("no Bluetooth implementation"));
    }

    FakeBluetoothPrinterLink *_script;
};
} // namespace

FakeBluetoothPrinterLink::FakeBluetoothPrinterLink()
{
    BluetoothPrinterLink::setFactory([this] { return std::make_unique<ScriptedLink>(this); });
}

FakeBluetoothPrinterLink::~FakeBluetoothPrinterLink()
{
    // The factory captured `this`, so it is cleared before the script goes away.
    BluetoothPrinterLink::setFactory({});
}
