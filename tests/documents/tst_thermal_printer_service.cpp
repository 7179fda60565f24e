/*
 * Follows tickets from the stored settings to the printer: over TCP to loopback printers that
 * record the bytes, over Bluetooth to a fake link that records its calls, and through a decoder
 * for reports. A print test makes a TestContext, then the printer or link, stores a configuration
 * and awaits the service through failureOf, which gives an empty text for success and the message
 * otherwise. Received invoices are compared with _buildInvoiceTicket for the same arguments, so
 * those tests are about delivery and not about content. The report tests build their tickets or
 * pictures directly and need no settings.
 */
#include "app_config.h"
#include "esc_pos_decoder.h"
#include "fake_bluetooth_printer_link.h"
#include "invoice_fixtures.h"
#include "loopback_printer.h"
#include "pos_error.h"
#include "pos_network_printer.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"
#include "thermal_printer_service.h"

#include <QCoroTask>
#include <QDir>
#include <QTest>

#include <functional>

using Kind = EscPosItem::Kind;
using namespace InvoiceFixtures;

// Both serve as test columns. The optional lets a row say that the printer gives no status answer
// at all.
Q_DECLARE_METATYPE(PrinterPaperSize)
Q_DECLARE_METATYPE(std::optional<LoopbackPrinter::Status>)

namespace {

const QString notConfigured = "Configure a impressora antes de imprimir.";
const QString invalidAddress = QString::fromUtf8("Endereço da impressora inválido. Use IP ou IP:porta.");

// Fills in everything but leaves the address to the caller, so that a test with a blank address
// fails for that reason alone. The address goes to the field of the chosen type; the other type's
// field is left as it was.
AppConfig printerConfig(PrinterType type, const QString &address, PrinterPaperSize paper = PrinterPaperSize::mm80)
{
    AppConfig config;
    config.server = "pos.example.pt";
    config.apiConfigurations = {ApiConfiguration::fromUrl("pos.example.pt")};
    config.printerType = type;
    config.printerPaperSize = paper;
    if (type == PrinterType::ip)
        config.printerIp = address;
    else {
        config.bluetoothPrinterMac = address;
        config.bluetoothPrinterName = "MPT-II";
    }
    return config;
}

// Waits until the configuration is saved. Call it once the TestContext exists and before the print
// that is to read it.
void store(const AppConfig &config)
{
    syncAwait(ConfigService().save(config));
}

// A print to the network printer, with the message of its failure (empty when it printed).
QCoro::Task<QString> printFailure(QString address, QByteArray bytes, PosNetworkPrinterLimits limits)
{
    try {
        co_await PosNetworkPrinter::write(std::move(address), std::move(bytes), limits);
    } catch (const PosError &failure) {
        // Only a PosError becomes a text; another exception leaves through the task and fails the
        // test that awaits it.
        co_return failure.message();
    }
    co_return QString();
}

} // namespace

// The tests that print declare the context first, then the printer or link, then the service.
// Destruction runs the other way round, so a service is gone before the printer and the settings
// it uses.
class TstThermalPrinterService : public QObject
{
    Q_OBJECT
private slots:
    void invoiceOverTcp_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::newRow("58 mm") << PrinterPaperSize::mm58;
        QTest::newRow("80 mm") << PrinterPaperSize::mm80;
    }
    void invoiceOverTcp()
    {
        QFETCH(PrinterPaperSize, paper);
        TestContext context;
        LoopbackPrinter printer;
        // The blanks around the address are deliberate: a stored address has to be trimmed before
        // use.
        store(printerConfig(PrinterType::ip, "  " + printer.address() + " ", paper));
        ThermalPrinterService service;
        QCOMPARE(failureOf(service.printInvoice(simplifiedInvoice(), PosDocumentLanguage::none)), QString());
        // The printer lives in this same thread and learns of connections and their end through
        // the event loop, so these two checks keep trying instead of looking once.
        QTRY_COMPARE(printer.connections().size(), 1);
        QTRY_VERIFY(printer.connections().first().closed);
        QCOMPARE(printer.connections().first().received,
                 ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), paper, PosDocumentLanguage::none));
    }

    // %1 stands for the port of the running printer, known only in the test itself. Those rows
    // point at a real listener, so a parser that merely ignored the additional part would connect
    // and be noticed.
    void malformedAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("port 0") << "127.0.0.1:0";
        QTest::newRow("port 70000") << "127.0.0.1:70000";
        QTest::newRow("user information") << "u@127.0.0.1:%1";
        QTest::newRow("path") << "127.0.0.1:%1/x";
        QTest::newRow("query") << "127.0.0.1:%1?q";
        QTest::newRow("fragment") << "127.0.0.1:%1#f";
        QTest::newRow("empty port") << "127.0.0.1:";
        QTest::newRow("not a port") << "127.0.0.1:abc";
    }
    void malformedAddressesAreRefused()
    {
        QFETCH(QString, address);
        TestContext context;
        LoopbackPrinter printer;
        // Rows without a placeholder skip arg, which would print a warning for them.
        const QString text = address.contains("%1") ? address.arg(printer.port()) : address;
        // The refusal is checked at three levels: the parser gives no address, the writer throws a
        // FormatException, and the service turns it into the message for the operator.
        QCOMPARE(PosNetworkPrinter::parseAddress(text), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(FormatException, syncAwait(PosNetworkPrinter::write(text, "x")));
        store(printerConfig(PrinterType::ip, text));
        ThermalPrinterService service;
        QCOMPARE(failureOf(service.printTextLines({"linha"})), invalidAddress);
        // Lets a connection made by mistake come in before the count is taken; without this the 0
        // would prove little.
        QCoreApplication::processEvents();
        QCOMPARE(printer.connections().size(), 0);
    }

    void addressPorts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // An address without a port gets 9100.
        QTest::newRow("bare host") << "192.168.1.50" << "192.168.1.50" << 9100;
        QTest::newRow("with port") << "192.168.1.50:9101" << "192.168.1.50" << 9101;
        QTest::newRow("host name") << " printer.local " << "printer.local" << 9100;
        // The brackets part the colons of the address from the one before the port, and are not
        // part of the host.
        QTest::newRow("IPv6") << "[::1]:9102" << "::1" << 9102;
    }
    void addressPorts()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto parsed = PosNetworkPrinter::parseAddress(address);
        QVERIFY(parsed);
        QCOMPARE(parsed->host, host);
        // The port is converted because QCOMPARE wants the same type on both sides and the column
        // is an int.
        QCOMPARE(int(parsed->port), port);
    }

    // Only the beginning of the message is compared; what follows the prefix is left open.
    void refusedConnectionIsReported()
    {
        TestContext context;
        const RefusingLoopbackPort refusing;
        const QString failure = failureOf(PosNetworkPrinter::write(refusing.address(), "x"));
        QVERIFY2(failure.startsWith("Impressora de rede: "), qPrintable(failure));
    }

    // "Printed" only when the printer has acknowledged every byte: one that never reads, or that resets the
    // connection after 200 bytes, fails the print with its own text. Short limits keep it quick.
    void deliveryIsAcknowledged_data()
    {
        // The first column is a key by which the test picks one of its three printers.
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a printer that reads everything") << "good" << QString();
        QTest::newRow("a printer that never reads") << "silent" << PosNetworkPrinter::unacknowledgedText.toString();
        QTest::newRow("a printer that resets after 200 bytes") << "reset" << PosNetworkPrinter::resetText.toString();
    }
    void deliveryIsAcknowledged()
    {
        QFETCH(QString, printer);
        QFETCH(QString, failure);
        TestContext context;
        // The connect limit is generous, since each of these printers can be reached. The delivery
        // limit ends the wait for the silent printer, and the status limit the one for the good
        // printer, which is not told to answer.
        const PosNetworkPrinterLimits limits{.connect = std::chrono::milliseconds(5000),
                                             .delivery = std::chrono::milliseconds(400),
                                             .status = std::chrono::milliseconds(400)};
        // 12288 bytes, far more than the 200 after which the resetting printer breaks off.
        QByteArray bytes(12 * 1024, 'x');
        LoopbackPrinter good;
        LoopbackPrinter resetting;
        resetting.resetAfter(200);
        SilentLoopbackPrinter silent;
        // All three printers listen in each row, but only the chosen one is contacted.
        const QString address = printer == "good" ? good.address() : printer == "reset" ? resetting.address()
                                                                                         : silent.address();
        QCOMPARE(failureOf(PosNetworkPrinter::write(address, bytes, limits)), failure);
        if (printer == "good") {
            QCOMPARE(good.connections().size(), 1);
            QCOMPARE(good.connections().first().received, bytes);
            QVERIFY(good.connections().first().closed);
        }
        // The printer took some of the ticket and the print must still count as failed.
        if (printer == "reset")
            QCOMPARE(resetting.connections().first().received.size(), 200);
        // The operator reads the print's own text (a known message, not the general failure).
        if (!failure.isEmpty()) {
            // The known messages have to be loaded first. The text coming back unchanged shows
            // that it is one of them.
            syncAwait(PosTranslationAssets::load());
            QCOMPARE(PosText::current().message(PosException(failure)), failure);
        }
    }

    // After the ticket the printer is asked its status: one that answers offline, cover open or paper out fails
    // the print with its own text; one that answers that it will print, answers something else or nothing at all
    // has printed.
    void statusAfterTheTicket_data()
    {
        using Status = LoopbackPrinter::Status;
        QTest::addColumn<std::optional<Status>>("status");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no answer") << std::optional<Status>() << QString();
        // A Status with its default values is a printer that is online and ready.
        QTest::newRow("online") << std::optional(Status{}) << QString();
        // A low-paper answer is no reason to fail: 0x1e still prints, while 0x72 further down does
        // not.
        QTest::newRow("paper near its end") << std::optional(Status{.paper = 0x1e}) << QString();
        QTest::newRow("offline") << std::optional(Status{.printer = 0x1a}) << PosNetworkPrinter::offlineText.toString();
        // The cause is more telling than the state: with it the message names the cover instead of
        // the general offline text.
        QTest::newRow("cover open") << std::optional(Status{.printer = 0x1a, .offlineCause = 0x16})
                                    << PosNetworkPrinter::coverOpenText.toString();
        // Printer byte and cause report trouble as well, but the paper message is the one that
        // comes through.
        QTest::newRow("paper out") << std::optional(Status{.printer = 0x1a, .offlineCause = 0x32, .paper = 0x72})
                                   << PosNetworkPrinter::paperOutText.toString();
        // The paper byte has to be looked at even if the printer byte says that all is well.
        QTest::newRow("paper out, still online") << std::optional(Status{.paper = 0x72})
                                                 << PosNetworkPrinter::paperOutText.toString();
        // With each bit set, these bytes would read as offline, open and out of paper at once.
        // They are taken for no status, and the print counts as done.
        QTest::newRow("answers that are no status") << std::optional(Status{.printer = 0xff, .offlineCause = 0xff,
                                                                            .paper = 0xff})
                                                    << QString();
    }
    void statusAfterTheTicket()
    {
        QFETCH(std::optional<LoopbackPrinter::Status>, status);
        QFETCH(QString, failure);
        TestContext context;
        LoopbackPrinter printer;
        // Without a call to answerStatus the printer stays silent, which is the "no answer" row.
        if (status)
            printer.answerStatus(*status);
        store(printerConfig(PrinterType::ip, printer.address(), PrinterPaperSize::mm58));
        ThermalPrinterService service;
        QCOMPARE(failureOf(service.printInvoice(simplifiedInvoice(), PosDocumentLanguage::none)), failure);
        // The status is asked once per print, whatever comes back.
        QCOMPARE(printer.statusQueries(), 1);
        QCOMPARE(printer.connections().size(), 1);
        // The ticket has arrived in full even in the rows that fail: the question follows the last
        // byte, and the failure is about the printer, not the delivery.
        QCOMPARE(printer.connections().first().received,
                 ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm58,
                                                            PosDocumentLanguage::none));
        QTRY_VERIFY(printer.connections().first().closed);
        // Each of these texts ends by telling the operator that the document was not printed.
        if (!failure.isEmpty())
            QVERIFY(failure.endsWith(QString::fromUtf8("O documento não foi impresso.")));
    }

    // A printer that keeps its side of the connection open: the print is done once it has every byte and has
    // answered its status (or let the status limit pass), and our side closes behind it.
    void printerKeepingItsSideOpen_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("it answers its status") << true;
        QTest::newRow("it does not answer") << false;
    }
    void printerKeepingItsSideOpen()
    {
        QFETCH(bool, answers);
        TestContext context;
        LoopbackPrinter printer;
        // Has to be set before the print connects, as the choice concerns how its connection ends.
        printer.keepConnectionsOpen();
        if (answers)
            printer.answerStatus({});
        // Limits far beyond the test's patience where nothing should be waited for.
        const PosNetworkPrinterLimits limits{.connect = std::chrono::milliseconds(60000),
                                             .delivery = std::chrono::milliseconds(60000),
                                             .status = answers ? std::chrono::milliseconds(60000)
                                                               : std::chrono::milliseconds(300)};
        const QByteArray bytes(4096, 'x');
        // The task is kept and polled instead of awaited at once. A print that hangs then fails
        // the next line after a few seconds and does not block for a minute.
        auto print = printFailure(printer.address(), bytes, limits);
        QTRY_VERIFY(print.isReady());
        QCOMPARE(syncAwait(std::move(print)), QString());
        QCOMPARE(printer.connections().size(), 1);
        QCOMPARE(printer.connections().first().received, bytes);
        QTRY_VERIFY(printer.connections().first().closed); // our side closed behind the print
    }

    // A print made while an earlier one still waits for the printer begins only once that one has ended: the
    // printer never sees the two at once, and each prints one receipt.
    void printsTakeTurns()
    {
        TestContext context;
        // In holding mode the printer leaves connections waiting until release, which keeps the
        // first print unfinished for as long as the test needs.
        LoopbackPrinter printer(LoopbackPrinter::Admission::holding);
        store(printerConfig(PrinterType::ip, printer.address(), PrinterPaperSize::mm58));
        // Two separate services, because the turn is shared by all of them and not kept in one
        // object.
        ThermalPrinterService first;
        ThermalPrinterService second;
        auto firstPrint = first.printInvoice(simplifiedInvoice(), PosDocumentLanguage::none);
        // The first print must have reached the printer before the second is started; otherwise
        // the order of the two would be open.
        QTRY_COMPARE(printer.waiting(), 1);
        // The second print has another language, and each connection is compared below with the
        // ticket for its own language.
        auto secondPrint = second.printInvoice(simplifiedInvoice(), PosDocumentLanguage::ptPt);
        // The second print is now in the queue, so the check that follows does not merely come too
        // early.
        QTRY_COMPARE(ThermalPrinterService::printsWaitingForTheirTurn(), 1);
        QCOMPARE(printer.waiting(), 1); // the second has not tried to connect
        printer.release();
        QTRY_VERIFY_WITH_TIMEOUT(secondPrint.isReady(), 20000); // the first attempt comes again after a second or more
        // The second one being done implies that the first is, since it had to end before the
        // other could begin.
        QVERIFY(firstPrint.isReady());
        QCOMPARE(failureOf(std::move(firstPrint)), QString());
        QCOMPARE(failureOf(std::move(secondPrint)), QString());
        // The count is static and outlives this test, so a turn that was never given back would
        // hold up later prints.
        QCOMPARE(ThermalPrinterService::printsWaitingForTheirTurn(), 0);
        QCOMPARE(printer.connections().size(), 2);
        QCOMPARE(printer.connections().at(0).received,
                 ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm58,
                                                            PosDocumentLanguage::none));
        QCOMPARE(printer.connections().at(1).received,
                 ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm58,
                                                            PosDocumentLanguage::ptPt));
    }

    void missingSettings_data()
    {
        // The column holds a function because the rows are made before the test has its
        // TestContext. The settings can only be written once that exists, so the test calls it
        // then.
        QTest::addColumn<std::function<void()>>("prepare");
        QTest::newRow("nothing stored") << std::function<void()>([] {});
        // A stored configuration always reads with a server (the built-in host when none is stored), so an
        // unreadable one stands for the incomplete case.
        QTest::newRow("unreadable") << std::function<void()>([] {
            // Written straight to the settings under the service's key, since ConfigService::save
            // would store a readable configuration.
            syncAwait(AppContext::instance().settings->setValue(ConfigService::settingsKey, "{not json"));
        });
        // An address of blanks counts as none, so the operator is told to configure the printer
        // and not that the address is invalid.
        QTest::newRow("no printer address") << std::function<void()>([] { store(printerConfig(PrinterType::ip, "  ")); });
        QTest::newRow("no Bluetooth MAC") << std::function<void()>([] { store(printerConfig(PrinterType::bluetooth, "")); });
    }
    void missingSettings()
    {
        QFETCH(std::function<void()>, prepare);
        TestContext context;
        FakeBluetoothPrinterLink link;
        prepare();
        ThermalPrinterService service;
        // Invoice, text lines and line width must all answer with the same message.
        QCOMPARE(failureOf(service.printInvoice(simplifiedInvoice(), PosDocumentLanguage::none)), notConfigured);
        QCOMPARE(failureOf(service.printTextLines({"linha"})), notConfigured);
        // The width call returns a value, so a small coroutine drops it to give a Task of void.
        // The lambda captures nothing and takes the service as a parameter, because captures would
        // die with the lambda while the coroutine might still run.
        QCOMPARE(failureOf([](ThermalPrinterService &s) -> QCoro::Task<void> { co_await s.configuredTextLineWidth(); }(service)),
                 notConfigured);
        // The missing settings must be noticed before the Bluetooth link is touched, permission
        // questions included.
        QVERIFY(link.calls.isEmpty());
    }

    void fiscalRefusalComesFirst()
    {
        TestContext context; // nothing stored: reading the settings would fail with the settings message
        PosInvoice::Fields f = simplifiedInvoice().all();
        // One field is cleared in a document that is otherwise complete, so that the fiscal check
        // refuses it. Both checks would fail now, and the message tells which came first.
        f.documentUniqueId.clear();
        ThermalPrinterService service;
        const QString failure = failureOf(service.printInvoice(PosInvoice(f), PosDocumentLanguage::none));
        QVERIFY2(failure.startsWith("Impressao fiscal bloqueada: faltam uNike"), qPrintable(failure));
    }

    void textLineWidth_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<int>("width");
        // These are the widths for text lines; reportAsText prints with the same two numbers.
        QTest::newRow("58 mm") << PrinterPaperSize::mm58 << 42;
        QTest::newRow("80 mm") << PrinterPaperSize::mm80 << 48;
    }
    void textLineWidth()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(int, width);
        TestContext context;
        store(printerConfig(PrinterType::ip, "127.0.0.1", paper));
        ThermalPrinterService service;
        QCOMPARE(syncAwait(service.configuredTextLineWidth()), width);
    }

    void bluetoothPrint()
    {
        TestContext context;
        FakeBluetoothPrinterLink link;
        // Another device comes first in the list, so taking the first paired one instead of
        // matching the address would fail.
        link.paired = {{"Outra", "11:22:33:44:55:66"}, {"MPT-II", "AA:BB:CC:DD:EE:FF"}};
        // The address is stored with blanks, in lower case and with dashes, while the link knows
        // it in capitals with colons. Both forms have to meet for the device to be found.
        store(printerConfig(PrinterType::bluetooth, " aa-bb-cc-dd-ee-ff ", PrinterPaperSize::mm58));
        ThermalPrinterService service;
        QCOMPARE(failureOf(service.printInvoice(simplifiedInvoice(), PosDocumentLanguage::none)), QString());
        const QByteArray bytes =
            ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm58, PosDocumentLanguage::none);
        QCOMPARE(link.written, bytes);
        // The whole conversation in order. Permissions and the adapter come before the link is
        // used, an old connection is dropped before the new one, and the status is asked between
        // connecting and writing. The second pause stands between the last byte and the
        // disconnect. An additional, missing or moved call fails the comparison.
        const QStringList expected = {"permission", "scan permission", "enabled", "disconnect", "pause 500", "paired",
                                      "connect AA:BB:CC:DD:EE:FF", "status", QStringLiteral("write %1").arg(bytes.size()),
                                      "pause 1200", "disconnect"};
        QCOMPARE(link.calls, expected);
    }

    void bluetoothPermission_data()
    {
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("scan");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<bool>("printed");
        // The only row that prints: the request is made, granted, and the print goes on without a
        // second attempt by the user.
        QTest::newRow("scan permission missing, granted on request") << true << false << true << true;
        QTest::newRow("request refused") << true << false << false << false;
        // The request is granted, yet the general permission stays false, so the answer to the
        // request alone must not be enough.
        QTest::newRow("layer still refuses after the request") << false << true << true << false;
    }
    void bluetoothPermission()
    {
        QFETCH(bool, permission);
        QFETCH(bool, scan);
        QFETCH(bool, grant);
        QFETCH(bool, printed);
        TestContext context;
        FakeBluetoothPrinterLink link;
        link.permission = permission;
        link.scanPermission = scan;
        link.grantOnRequest = grant;
        link.paired = {{"MPT-II", "AA:BB:CC:DD:EE:FF"}};
        store(printerConfig(PrinterType::bluetooth, "AA:BB:CC:DD:EE:FF"));
        ThermalPrinterService service;
        const QString failure = failureOf(service.printTextLines({"linha"}));
        QCOMPARE(failure.isEmpty(), printed);
        if (!printed)
            QCOMPARE(failure, QString("Permissao Bluetooth nao autorizada. Autorize a permissao do app nas "
                                      "configuracoes do Android."));
        // The request is made in each row, and the link is disconnected at the end even if it
        // never connected.
        QVERIFY(link.calls.contains("request permissions"));
        QCOMPARE(link.calls.last(), QString("disconnect"));
    }

    // Each script breaks one thing in a link that would otherwise print, so the message can be
    // tied to that step.
    void bluetoothFailures_data()
    {
        QTest::addColumn<std::function<void(FakeBluetoothPrinterLink &)>>("script");
        QTest::addColumn<QString>("message");
        using Script = std::function<void(FakeBluetoothPrinterLink &)>;
        // The address appears as it was stored, not in its normalised form, so that the operator
        // recognises the setting. An empty list reads "nenhum".
        QTest::newRow("no paired devices") << Script([](auto &l) { l.paired.clear(); })
                                           << "Impressora configurada (aa-bb-cc-dd-ee-ff) nao encontrada nos "
                                              "dispositivos pareados. Pareados: nenhum.";
        QTest::newRow("not among the paired") << Script([](auto &l) { l.paired = {{"Outra", "11:22:33:44:55:66"}, {"X", "01:02:03:04:05:06"}}; })
                                              << "Impressora configurada (aa-bb-cc-dd-ee-ff) nao encontrada nos "
                                                 "dispositivos pareados. Pareados: Outra (11:22:33:44:55:66), X (01:02:03:04:05:06).";
        QTest::newRow("Bluetooth off") << Script([](auto &l) { l.enabled = false; })
                                       << "Bluetooth desligado. Ative o Bluetooth e tente novamente.";
        // From here on the device was found, so the message has its name and address from the
        // paired list.
        QTest::newRow("connect") << Script([](auto &l) { l.connects = false; })
                                 << "Nao foi possivel conectar na impressora MPT-II (AA:BB:CC:DD:EE:FF). Verifique se ela "
                                    "esta ligada, pareada e sem outro app conectado.";
        // Connecting reported success, but the status asked afterwards says otherwise. Nothing may
        // be written then.
        QTest::newRow("status") << Script([](auto &l) { l.staysConnected = false; })
                                << "A conexao Bluetooth nao ficou ativa apos conectar.";
        QTest::newRow("write") << Script([](auto &l) { l.writes = false; })
                               << "A conexao abriu, mas o envio dos bytes ESC/POS falhou.";
        // The bytes went out and still the print reports a failure, because there is no earlier
        // one that the disconnect could hide.
        QTest::newRow("disconnect after a good print") << Script([](auto &l) { l.disconnectFailure = "link lost"; })
                                                       << "link lost";
    }
    void bluetoothFailures()
    {
        QFETCH(std::function<void(FakeBluetoothPrinterLink &)>, script);
        QFETCH(QString, message);
        TestContext context;
        FakeBluetoothPrinterLink link;
        link.paired = {{"MPT-II", "AA:BB:CC:DD:EE:FF"}};
        // The script comes after the paired list is set; the other way round, its changes to that
        // list would be lost.
        script(link);
        store(printerConfig(PrinterType::bluetooth, "aa-bb-cc-dd-ee-ff"));
        ThermalPrinterService service;
        QCOMPARE(failureOf(service.printInvoice(simplifiedInvoice(), PosDocumentLanguage::none)), message);
        // Whatever step failed, the link is released at the end so that a later print can connect.
        QCOMPARE(link.calls.last(), QString("disconnect"));
    }

    void bluetoothLayerMissing()
    {
        TestContext context;
        FakeBluetoothPrinterLink link;
        // With the layer missing, the clean-up fails too. The first failure must remain the one
        // that is reported.
        link.layerMissing = true;
        store(printerConfig(PrinterType::bluetooth, "AA:BB:CC:DD:EE:FF"));
        ThermalPrinterService service;
        const QString failure = failureOf(service.printTextLines({"linha"}));
        QVERIFY2(failure.startsWith("Plugin de impressao Bluetooth nao carregado."), qPrintable(failure));
        QCOMPARE(link.calls.last(), QString("disconnect")); // tried, and its own failure ignored
    }

    // Latin-1 reports print as text: font A on 80 mm, font B on 58 mm, where 42 characters only fit in font B.
    void reportAsText_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("font");
        // The last column is the font: 0 for font A and 1 for font B.
        QTest::newRow("58 mm") << PrinterPaperSize::mm58 << 42 << 1;
        QTest::newRow("80 mm") << PrinterPaperSize::mm80 << 48 << 0;
    }
    void reportAsText()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(int, width);
        QFETCH(int, font);
        // The first line has accents, the second fills the width exactly, and the third has 63
        // characters, which takes two lines at 42 as well as at 48. Three inputs therefore give
        // four printed lines.
        const QStringList lines = {QString::fromUtf8("Relatório de vendas"), QString(width, '-'),
                                   QString::fromUtf8("Refeição completa com sobremesa e café incluídos no preço final")};
        const EscPosTicket ticket = EscPosDecoder::decode(ThermalPrinterService::_buildTextTicket(lines, paper));
        QCOMPARE(ticket.error, QString());
        QCOMPARE(ticket.items.first().kind, Kind::reset);
        QCOMPARE(ticket.items.last().kind, Kind::cut);
        // No picture may appear: these texts fit in Latin-1 and have to go out as characters.
        QVERIFY(ticket.ofKind(Kind::raster).isEmpty());
        QCOMPARE(ticket.lines().size(), 4);
        for (const EscPosItem &line : ticket.lines()) {
            QVERIFY(line.text.size() <= width);
            QCOMPARE(line.state.font, font);
            // Font A must hold the 48 characters on 80 mm paper. The case of font B on 58 mm is
            // checked after the loop.
            QVERIFY(font == 1 || EscPosGenerator(EscPosPaperSize::mm80).charsPerLine(EscPosFont::a) >= width);
            // The code table must be in force for each line, not only for the first, or the
            // accents of later lines would depend on the printer's setting.
            QCOMPARE(line.state.codeTable, std::optional<int>(16));
        }
        // One byte per character: "ó" goes out as 0xf3 and not as its two UTF-8 bytes.
        QCOMPARE(ticket.lines().at(0).bytes, QByteArray("Relat\xf3rio de vendas"));
        QCOMPARE(ticket.lines().at(1).text, QString(width, '-'));
        QVERIFY(EscPosGenerator(EscPosPaperSize::mm58).charsPerLine(EscPosFont::b) >= 42);
    }

    // The second column is the picture's width in dots, which has to match the paper.
    void reportAsPictures_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<int>("dots");
        QTest::newRow("58 mm") << PrinterPaperSize::mm58 << 384;
        QTest::newRow("80 mm") << PrinterPaperSize::mm80 << 576;
    }
    void reportAsPictures()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(int, dots);
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines.append(QStringLiteral("Linha %1 Total 12,50").arg(i));
        // This line cannot be written in Latin-1. It is the 36th and so falls in the second
        // picture, yet the first must be a picture too: one such line decides for the whole
        // report.
        lines[35] = QString::fromUtf8("Łódź 總計 12,50");
        const EscPosTicket ticket = EscPosDecoder::decode(ThermalPrinterService::_buildTextTicket(lines, paper));
        QCOMPARE(ticket.error, QString());
        QVERIFY(ticket.lines().isEmpty());
        const auto pictures = ticket.ofKind(Kind::raster);
        QCOMPARE(pictures.size(), 2); // 32 lines, then 8
        for (const EscPosItem &picture : pictures)
            QCOMPARE(picture.widthDots, dots);
        // Each text line is 25 dots high, which makes 800 dots for the first picture and 200 for
        // the second.
        QCOMPARE(pictures.at(0).heightDots, 32 * 25);
        QCOMPARE(pictures.at(1).heightDots, 8 * 25);
        QCOMPARE(ticket.items.last().kind, Kind::cut);
    }

    // Hebrew or Arabic text makes the whole picture right to left: the ink sits at the right edge.
    void reportRasterDirection_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("latin") << "Total" << false;
        QTest::newRow("hebrew") << QString::fromUtf8("סה\"כ") << true;
        QTest::newRow("arabic") << QString::fromUtf8("المجموع") << true;
    }
    void reportRasterDirection()
    {
        QFETCH(QString, line);
        QFETCH(bool, rightToLeft);
        // The second line has no Hebrew or Arabic letters, so it shows that the direction goes by
        // the picture and not by the line.
        const QImage image = ThermalPrinterService::_reportRaster({line, "12,50"}, 384);
        QCOMPARE(image.width(), 384);
        QCOMPARE(image.height(), 50);
        // The bounds start crossed over, so the first dark pixel sets both. If nothing is dark,
        // right stays at -1, which the check after the loops reports.
        int left = 384, right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    // Grey values below 128 count as ink, so faint edges of smoothed letters do
                    // not widen the bounds.
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right >= 0, "nothing drawn");
        // Keeps the picture in the working directory under the row's name, to look at when a check
        // fails. Whether saving worked has no effect on the result.
        image.save(QStringLiteral("%1/report_raster_%2.png").arg(QDir::currentPath(), QTest::currentDataTag()));
        // Right to left, the ink must end within the last 20 of the 384 dots and begin beyond the
        // middle at 192. Left to right is the mirror image: it begins within the first 20 and ends
        // before the middle.
        if (rightToLeft)
            QVERIFY2(right > 384 - 20 && left > 192, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
        else
            QVERIFY2(left < 20 && right < 192, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
    }
};

// Drawing text into a QImage needs the fonts of a GUI application, so the guiless main of the
// other tests would not do here.
QTEST_MAIN(TstThermalPrinterService)
#include "tst_thermal_printer_service.moc"
