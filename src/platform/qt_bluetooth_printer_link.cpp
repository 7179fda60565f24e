/*
 * Prints over Bluetooth Low Energy. connectTo opens the device, searches its services for a
 * characteristic that takes writes and keeps it with its service; write then sends the bytes there
 * in pieces. Both answer false on a failure or a passed time limit, and write does so until a
 * connection has succeeded. _close drops whatever is kept, so a link holds one printer at a time.
 */
#include "qt_bluetooth_printer_link.h"

#include "platform_logging.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QCoroSignal>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto connectLimit = 10s;
constexpr auto discoveryLimit = 10s;
constexpr auto writeLimit = 5s;
// The payload of the smallest Low Energy packet.
constexpr qsizetype pieceSize = 20;

// Either kind of write will do; write picks the mode from the same properties.
bool writable(const QLowEnergyCharacteristic &characteristic)
{
    return characteristic.properties()
           & (QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse);
}
} // namespace

QtBluetoothPrinterLink::QtBluetoothPrinterLink() = default;

QtBluetoothPrinterLink::~QtBluetoothPrinterLink()
{
    _close();
}

// This and the next two permission calls ask the system for nothing and answer true.
QCoro::Task<bool> QtBluetoothPrinterLink::permissionGranted()
{
    co_return true;
}

QCoro::Task<bool> QtBluetoothPrinterLink::scanPermissionGranted()
{
    co_return true;
}

QCoro::Task<bool> QtBluetoothPrinterLink::requestConnectAndScanPermissions()
{
    co_return true;
}

QCoro::Task<bool> QtBluetoothPrinterLink::isEnabled()
{
    QBluetoothLocalDevice local;
    co_return local.isValid() && local.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
}

QCoro::Task<QList<PairedBluetoothDevice>> QtBluetoothPrinterLink::pairedDevices()
{
    // The directory is held in a local variable so that it lives until its task has finished.
    auto directory = BluetoothPrinterDirectory::create();
    auto task = directory->pairedDevices();
    co_return co_await task;
}

QCoro::Task<bool> QtBluetoothPrinterLink::connectTo(QString mac)
{
    _close();
    QBluetoothDeviceInfo device(QBluetoothAddress(mac), QString(), 0);
    // Only an address is known here, not a discovered device, so the device is marked as Low
    // Energy by hand.
    device.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    _controller.reset(QLowEnergyController::createCentral(device));
    // The controller can be deleted during a wait, by disconnect or another connectTo; the
    // QPointer then turns null and this attempt ends with false.
    QPointer<QLowEnergyController> controller(_controller.get());
    controller->connectToDevice();
    if (!co_await qCoro(controller.data(), &QLowEnergyController::connected, connectLimit) || !controller)
        co_return false;
    controller->discoverServices();
    if (!co_await qCoro(controller.data(), &QLowEnergyController::discoveryFinished, discoveryLimit) || !controller)
        co_return false;

    for (const QBluetoothUuid &uuid : controller->services()) {
        std::unique_ptr<QLowEnergyService> service(controller->createServiceObject(uuid));
        if (!service)
            continue;
        QPointer<QLowEnergyService> watched(service.get());
        service->discoverDetails();
        // The state passes through an intermediate value while details are read, so one change is
        // not enough. Each change has its own limit of 10 seconds, and a service that fails is
        // passed over for the next.
        while (watched && watched->state() != QLowEnergyService::RemoteServiceDiscovered
               && watched->error() == QLowEnergyService::NoError) {
            if (!co_await qCoro(watched.data(), &QLowEnergyService::stateChanged, discoveryLimit))
                break;
        }
        if (!watched || !controller || watched->state() != QLowEnergyService::RemoteServiceDiscovered)
            continue;
        for (const QLowEnergyCharacteristic &characteristic : service->characteristics()) {
            // The first writable characteristic wins. Its service is kept too, since writes go
            // through that object; the services passed over are deleted as the loop moves on.
            if (writable(characteristic)) {
                _characteristic = characteristic;
                _service = std::move(service);
                qCDebug(lcPlatform) << "Bluetooth printer connected" << mac;
                co_return true;
            }
        }
    }
    co_return false;
}

QCoro::Task<bool> QtBluetoothPrinterLink::isConnected()
{
    // The controller exists from the start of connectTo, so it counts only together with a service
    // and a characteristic.
    co_return _controller && _service && _characteristic.isValid()
        && _controller->state() != QLowEnergyController::UnconnectedState;
}

QCoro::Task<bool> QtBluetoothPrinterLink::write(QByteArray bytes)
{
    if (!_service || !_characteristic.isValid())
        co_return false;
    // A characteristic that offers both modes is written without response.
    const bool withResponse = !(_characteristic.properties() & QLowEnergyCharacteristic::WriteNoResponse);
    const auto mode = withResponse ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse;
    QPointer<QLowEnergyService> service(_service.get());
    // 45 bytes go out as pieces of 20, 20 and 5. On a false answer, earlier pieces may already
    // have been sent.
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        service->writeCharacteristic(_characteristic, bytes.mid(at, pieceSize), mode);
        // With response, the next piece waits until this one is confirmed. Without it nothing is
        // awaited, so true means only that no error had shown by the last piece.
        if (withResponse && !co_await qCoro(service.data(), &QLowEnergyService::characteristicWritten, writeLimit))
            co_return false;
        if (!service || service->error() != QLowEnergyService::NoError)
            co_return false;
    }
    co_return true;
}

QCoro::Task<void> QtBluetoothPrinterLink::disconnect()
{
    _close();
    co_return;
}

void QtBluetoothPrinterLink::_close()
{
    // The service is released before the controller that created it. On a link that never
    // connected, all of this does nothing.
    _characteristic = {};
    _service.reset();
    if (_controller) {
        _controller->disconnectFromDevice();
        _controller.reset();
    }
}
