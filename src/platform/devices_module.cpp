// The devices module: the implementations of the ports that need the heavier platform libraries, loaded by the
// program on first use (see platform_devices.h).
#include "platform_devices.h"
#include "qt_bluetooth_printer_directory.h"
#include "qt_bluetooth_printer_link.h"
#include "qt_speech_engine.h"

namespace {
const VeltaroPlatformDevices table{
    .speechEngine = []() -> SpeechEngine * { return new QtSpeechEngine; },
    .bluetoothPrinterLink = []() -> BluetoothPrinterLink * { return new QtBluetoothPrinterLink; },
    .bluetoothPrinterDirectory = []() -> BluetoothPrinterDirectory * { return new QtBluetoothPrinterDirectory; },
    .smtpClient = [](const QString *caFile) -> SmtpClient * {
        return new CurlSmtpClient(CurlSmtpClient::Options{.caFile = *caFile});
    },
};
} // namespace

extern "C" Q_DECL_EXPORT const VeltaroPlatformDevices *veltaroPlatformDevices()
{
    return &table;
}
