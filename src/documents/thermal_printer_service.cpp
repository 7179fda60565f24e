// The printing side of the receipt printer: the settings, the report ticket and the delivery over TCP or
// Bluetooth.
#include "thermal_printer_service.h"

#include "bluetooth_printer_link.h"
#include "pos_error.h"
#include "pos_invoice_portugal_text_formatter.h"
#include "pos_network_printer.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPicture>
#include <QTextLayout>

#include <cmath>
#include <exception>
#include <memory>

namespace {

const QString notConfigured = QStringLiteral("Configure a impressora antes de imprimir.");
const QString bluetoothNotConfigured = QStringLiteral("Impressora Bluetooth nao configurada.");
// Thrown when _ensureBluetoothPermission gives false, before the adapter or the printer is
// touched.
const QString permissionRefused =
    QStringLiteral("Permissao Bluetooth nao autorizada. Autorize a permissao do app nas configuracoes do Android.");
const QString bluetoothOff = QStringLiteral("Bluetooth desligado. Ative o Bluetooth e tente novamente.");
const QString notActive = QStringLiteral("A conexao Bluetooth nao ficou ativa apos conectar.");
const QString writeFailed = QStringLiteral("A conexao abriu, mas o envio dos bytes ESC/POS falhou.");
const QString pluginMissing = QStringLiteral(
    "Plugin de impressao Bluetooth nao carregado. Feche o aplicativo completamente e instale-o novamente.");

// Pixel size and line height together give rows of 20 * 1.25 = 25 dots in a report picture.
constexpr int reportFontPixels = 20;
constexpr double reportLineHeight = 1.25;
// Upper bound of one report picture. 32 lines that do not wrap need 32 * 25 = 800 dots; the bound
// leaves room for 327 full rows when lines wrap a great deal.
constexpr int reportMaxHeight = 8192;
constexpr int feedBeforeCut = 3;

// Folds an absent setting, an empty one and one of blanks into the same empty string, so callers
// test isEmpty() alone.
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

// One such character anywhere switches the whole report to pictures. The test looks at UTF-16
// units: "é" (U+00E9) passes as text, the euro sign (U+20AC) does not, and both halves of a
// surrogate pair count as beyond.
bool beyondLatin1(const QStringList &lines)
{
    for (const QString &line : lines)
        for (const QChar c : line)
            if (c.unicode() > 0xff)
                return true;
    return false;
}

// The range runs from the start of the Hebrew block to the end of Arabic Extended-A. A single
// character inside it is enough.
bool rightToLeft(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0590 && c.unicode() <= 0x08ff)
            return true;
    return false;
}

// Ends the "not paired" message, so an empty list needs a word of its own: the operator reads
// "Pareados: nenhum." and not a blank.
QString deviceList(const QList<PairedBluetoothDevice> &devices)
{
    if (devices.isEmpty())
        return QStringLiteral("nenhum");
    QStringList named;
    for (const PairedBluetoothDevice &device : devices)
        named.append(device.name + QStringLiteral(" (") + device.mac + QLatin1Char(')'));
    return named.join(QStringLiteral(", "));
}

// Steps 1 to 8 of a Bluetooth print; the caller disconnects afterwards whatever happens.
QCoro::Task<void> bluetoothPrint(BluetoothPrinterLink &link, QByteArray bytes, ThermalPrinterService::_PrinterConfig config)
{
    // The checks go from permission to adapter to pairing to connection, so the operator gets the
    // message of the first thing that is missing.
    if (!co_await ThermalPrinterService::_ensureBluetoothPermission(link))
        throw PosException(permissionRefused);
    if (!co_await link.isEnabled())
        throw PosException(bluetoothOff);
    // A connection that is still open is dropped first, and the 500 ms pause lets the link settle
    // before the paired devices are read and a new connection is tried.
    co_await link.disconnect();
    co_await link.pause(ThermalPrinterService::bluetoothSettlePause);
    // From here on the address is the one the paired device reports, which may be spelled
    // differently from the configured one.
    const QString mac = co_await ThermalPrinterService::_findPairedPrinterMac(link, config.mac);
    if (!co_await link.connectTo(mac))
        throw PosException(QStringLiteral("Nao foi possivel conectar na impressora ") + config.name
                           + QStringLiteral(" (") + mac
                           + QStringLiteral("). Verifique se ela esta ligada, pareada e sem outro app conectado."));
    // A successful connect is not taken as proof: the link is asked again before any byte is sent.
    if (!co_await link.isConnected())
        throw PosException(notActive);
    if (!co_await link.write(bytes))
        throw PosException(writeFailed);
    // The caller disconnects as soon as this returns, so these 1200 ms are what stands between the
    // write and the closing of the link.
    co_await link.pause(ThermalPrinterService::bluetoothDrainPause);
}

} // namespace

// The invoice is taken by value because the coroutine suspends while the settings load, and a
// reference could outlive the caller's object. The ticket is complete before _connectAndWrite is
// entered, so a failure while building it never holds up the printer.
QCoro::Task<void> ThermalPrinterService::printInvoice(PosInvoice invoice, PosDocumentLanguage language)
{
    PosInvoicePortugalTextFormatter::validateFiscalPrint(invoice);
    const _PrinterConfig config = co_await _loadPrinterConfig();
    const QByteArray bytes = _buildInvoiceTicket(invoice, config.paper, language);
    co_await _connectAndWrite(bytes, config);
}

QCoro::Task<void> ThermalPrinterService::printTextLines(QStringList lines)
{
    const _PrinterConfig config = co_await _loadPrinterConfig();
    const QByteArray bytes = _buildTextTicket(lines, config.paper);
    co_await _connectAndWrite(bytes, config);
}

// Fails with the same messages as a print when no printer is configured, since it goes through the
// same loading of the settings.
QCoro::Task<int> ThermalPrinterService::configuredTextLineWidth()
{
    const _PrinterConfig config = co_await _loadPrinterConfig();
    co_return _textLineWidth(config.paper);
}

QCoro::Task<ThermalPrinterService::_PrinterConfig> ThermalPrinterService::_loadPrinterConfig()
{
    const std::optional<AppConfig> stored = co_await ConfigService().load();
    // A missing, incomplete or printerless configuration all end in one message. The Bluetooth
    // address is looked at only after that, and only for a Bluetooth printer.
    if (!stored || !stored->isComplete() || !stored->isPrinterConfigured())
        throw PosException(notConfigured);
    if (stored->printerType == PrinterType::bluetooth && trimmedOrEmpty(stored->bluetoothPrinterMac).isEmpty())
        throw PosException(bluetoothNotConfigured);
    // The name serves the message of a failed connection; the printer itself is found by its
    // address. Without a stored name the message says "Bluetooth".
    const QString name = trimmedOrEmpty(stored->bluetoothPrinterName);
    co_return _PrinterConfig{.ip = trimmedOrEmpty(stored->printerIp),
                             .type = stored->printerType,
                             .name = name.isEmpty() ? QStringLiteral("Bluetooth") : name,
                             .mac = trimmedOrEmpty(stored->bluetoothPrinterMac),
                             .paper = stored->printerPaperSize};
}

namespace {

// The printer's line: whether a print holds it, and a signal (a change of its name) when it is let go.
struct PrinterLine
{
    // Waiting prints await the objectNameChanged signal of this object.
    QObject notifier;
    bool held = false;
    // Prints suspended in the loop of _connectAndWrite; the one that holds the line is not
    // counted.
    int waiting = 0;
    // Grows with every release to give the notifier a name it never had. Qt emits
    // objectNameChanged only when the name differs, so a repeated name would leave the waiting
    // prints asleep.
    quint64 releases = 0;
};

// One line for the whole process, shared by every service object and made on first use. Its fields
// have no lock, so prints must be started from one thread.
PrinterLine &printerLine()
{
    static PrinterLine line;
    return line;
}

// Holds the line while it lives, whatever way the print ends.
struct LineHold
{
    LineHold() { printerLine().held = true; }
    ~LineHold()
    {
        PrinterLine &line = printerLine();
        // The line is marked free before the signal goes out, so that a print it wakes finds held
        // false and does not wait again.
        line.held = false;
        line.notifier.setObjectName(QString::number(++line.releases));
    }
    LineHold(const LineHold &) = delete;
    LineHold &operator=(const LineHold &) = delete;
};

} // namespace

int ThermalPrinterService::printsWaitingForTheirTurn()
{
    return printerLine().waiting;
}

QCoro::Task<void> ThermalPrinterService::_connectAndWrite(QByteArray bytes, _PrinterConfig config)
{
    // One print at a time reaches the printer: one made while an earlier print still waits for the printer (the
    // operator left the preview meanwhile and prints the document again) begins once that one has been given up
    // and its connection closed, so that the two never print two receipts side by side.
    PrinterLine &line = printerLine();
    // A loop and not a single test, because one release wakes every waiting print. With two
    // waiting, the first to resume takes the line; the second finds it held again and waits for
    // the next release.
    while (line.held) {
        ++line.waiting;
        co_await qCoro(&line.notifier, &QObject::objectNameChanged);
        --line.waiting;
    }
    // Nothing is awaited between the last look at held and this line, so no other print can slip
    // in. The hold ends when the coroutine does, by return or by exception, and the link below,
    // declared later, is destroyed before it.
    const LineHold hold;

    if (config.type == PrinterType::ip) {
        co_await PosNetworkPrinter::write(config.ip, bytes);
        co_return;
    }

    const std::unique_ptr<BluetoothPrinterLink> link = BluetoothPrinterLink::create();
    // C++ allows no co_await inside a catch block, so the failure is kept here, the link is closed
    // in the open, and only then is the failure raised.
    std::exception_ptr failure;
    try {
        co_await bluetoothPrint(*link, bytes, config);
    } catch (const BluetoothUnavailableError &) {
        failure = std::make_exception_ptr(PosException(pluginMissing));
    } catch (...) {
        failure = std::current_exception();
    }
    // The link is closed whatever happened; a layer that is missing has nothing to close.
    std::exception_ptr closing;
    try {
        co_await link->disconnect();
    } catch (const BluetoothUnavailableError &) {
    } catch (...) {
        closing = std::current_exception();
    }
    // The failure of the print goes first, as it tells the operator more than a failed disconnect.
    // A closing failure is raised only when the print itself went through.
    if (failure)
        std::rethrow_exception(failure);
    if (closing)
        std::rethrow_exception(closing);
}

// Asks the user only when one of the two permissions is missing. After the request the connect
// permission is read once more, so the answer of the request alone does not let the print go on.
QCoro::Task<bool> ThermalPrinterService::_ensureBluetoothPermission(BluetoothPrinterLink &link)
{
    if (co_await link.permissionGranted() && co_await link.scanPermissionGranted())
        co_return true;
    if (!co_await link.requestConnectAndScanPermissions())
        co_return false;
    co_return co_await link.permissionGranted();
}

// Compares the addresses in normal form but returns the paired device's own spelling, which is the
// one passed to connectTo. When none matches, the message lists what is paired.
QCoro::Task<QString> ThermalPrinterService::_findPairedPrinterMac(BluetoothPrinterLink &link, QString mac)
{
    const QList<PairedBluetoothDevice> devices = co_await link.pairedDevices();
    const QString wanted = _normalizeMac(mac);
    for (const PairedBluetoothDevice &device : devices)
        if (_normalizeMac(device.mac) == wanted)
            co_return device.mac;
    throw PosException(QStringLiteral("Impressora configurada (") + mac
                       + QStringLiteral(") nao encontrada nos dispositivos pareados. Pareados: ") + deviceList(devices)
                       + QLatin1Char('.'));
}

// Makes spellings comparable: "aa-0b" and "AA:0B" both become "AA0B". The result is for comparing
// only.
QString ThermalPrinterService::_normalizeMac(const QString &mac)
{
    QString normal = mac;
    normal.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return normal.toUpper();
}

// Either every line is sent as text or every line is drawn; the two are not mixed within a ticket.
// An empty report still gives a reset, a feed and a cut.
QByteArray ThermalPrinterService::_buildTextTicket(const QStringList &lines, PrinterPaperSize paper)
{
    EscPosGenerator generator(_paperOf(paper));
    QByteArray bytes = generator.reset();
    if (beyondLatin1(lines)) {
        const int width = generator.widthDots();
        // Cuts the report into pictures of at most 32 lines. 70 lines give pictures of 32, 32 and
        // 6, as mid() stops at the end of the list.
        for (qsizetype at = 0; at < lines.size(); at += reportRasterLines)
            bytes += generator.imageRaster(_reportRaster(lines.mid(at, reportRasterLines), width));
    } else {
        // 58 mm paper holds 42 characters only in font B; font A would wrap every report line of 42.
        const EscPosStyles styles = {.font = paper == PrinterPaperSize::mm80 ? EscPosFont::a : EscPosFont::b,
                                     .codeTable = QStringLiteral("CP1252")};
        const int width = _textLineWidth(paper);
        for (const QString &line : lines)
            bytes += generator.text(line, styles, width);
    }
    bytes += generator.feed(feedBeforeCut);
    bytes += generator.cut();
    return bytes;
}

QImage ThermalPrinterService::_reportRaster(const QStringList &lines, int width)
{
    const QString text = lines.join(QLatin1Char('\n'));
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(reportFontPixels);
    // 25 dots for each row, whatever height the font reports.
    const double lineHeight = reportFontPixels * reportLineHeight;

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The direction holds for the whole picture: one Hebrew or Arabic character turns all its
    // lines to the right, while another picture of the same report may stay left to right.
    const bool rtl = rightToLeft(text);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);

    // One layout per line of the report, each wrapped to the width.
    QList<std::shared_ptr<QTextLayout>> layouts;
    double y = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_shared<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        // createLine() gives an invalid line once the text is used up. An empty report line still
        // yields one row, so blank lines keep their 25 dots.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
        }
        layout->endLayout();
        layouts.append(layout);
    }
    const int height = std::clamp(int(std::ceil(y)), 1, reportMaxHeight);

    // The drawing is recorded first and replayed on the image below. The inner blocks end each
    // painter before its target is used.
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, width, height), Qt::white);
        painter.setPen(Qt::black);
        for (const auto &layout : layouts)
            layout->draw(&painter, QPointF(0, 0));
    }
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawPicture(0, 0, picture);
    }
    // The caller gets the image decoded again from its PNG form in memory, which loses no pixel.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QImage::fromData(png, "PNG");
}
