/*
 * Runs a discovery of nearby devices and keeps those the local adapter does not report as
 * unpaired. A missing or switched-off adapter and a discovery error are thrown as PosException,
 * while a discovery that outlasts its time still gives what it found.
 */
#include "qt_bluetooth_printer_directory.h"

#include "platform_logging.h"
#include "pos_error.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QCoroSignal>
#include <QPointer>

#include <chrono>
#include <memory>

namespace {
constexpr int discoveryMilliseconds = 8000;
}

QCoro::Task<QList<PairedBluetoothDevice>> QtBluetoothPrinterDirectory::pairedDevices()
{
    using namespace std::chrono_literals;
    QBluetoothLocalDevice local;
    if (!local.isValid())
        throw PosException(QStringLiteral("Bluetooth indisponível neste computador."));
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
        throw PosException(QStringLiteral("O Bluetooth está desligado."));

    auto agent = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
    agent->setLowEnergyDiscoveryTimeout(discoveryMilliseconds);
    agent->start();
    // Starting can fail at once, before there is any signal to wait for.
    if (agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw PosException(QStringLiteral("Bluetooth: %1").arg(agent->errorString()));
    // An agent that is no longer active would leave the wait below to run its full 10 seconds (8
    // plus 2).
    if (agent->isActive()) {
        QPointer<QBluetoothDeviceDiscoveryAgent> guard(agent.get());
        // Classic discovery has no limit of its own; the agent is stopped after the same time.
        const auto finished = co_await qCoro(agent.get(), &QBluetoothDeviceDiscoveryAgent::finished,
                                             std::chrono::milliseconds(discoveryMilliseconds) + 2s);
        if (!guard)
            co_return {};
        // No signal came in time: the agent is stopped and the devices seen so far are used.
        if (!finished)
            agent->stop();
    }
    // An error during the discovery discards even the devices already found.
    if (agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw PosException(QStringLiteral("Bluetooth: %1").arg(agent->errorString()));

    QList<PairedBluetoothDevice> out;
    for (const auto &device : agent->discoveredDevices()) {
        if (local.pairingStatus(device.address()) == QBluetoothLocalDevice::Unpaired)
            continue;
        out.append({device.name(), device.address().toString()});
    }
    qCDebug(lcPlatform) << "paired Bluetooth devices" << out.size();
    co_return out;
}
