// The close of a long ticket with the accessibility bridge on, as a screen reader would have it: the sale screen
// with its rows, the payment screen, the issued document in the preview and its printout, and the way back to the
// sale screen. The bridge keeps its own record of every widget it has announced and answers the assistive
// technology from it on the event loop; a widget that goes while the bridge still knows it ends the program there.
// Qt drops a face (the accessible interface of a widget, or of a row of a list) from that record when its widget
// is destroyed or its row is taken away; a face it keeps past that names something gone. Every road here checks at
// its end that every face in the record still has its widget or row. The same close is also taken through the
// whole program by the keys an operator presses.
// Runs in a window system of its own, with a session bus and the accessibility bus (see CMakeLists.txt).

#include "app_config.h"
#include "classic_payment_screen.h"
#include "classic_workspace.h"
#include "classic_workspace_pages.h"
#include "classic_workspace_state.h"
#include "close_fixture.h"
#include "flow_steps.h"
#include "loopback_printer.h"
#include "payment_fixture.h"
#include "screen_reader.h"
#include "sync_await.h"
#include "widget_actions.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <climits>

using namespace WorkspaceFixture;
using namespace CloseFixture;

namespace {

constexpr int longTicket = 1200;

void storePrinter(const QString &address)
{
    AppConfig config;
    config.server = "pos.example.pt";
    config.apiConfigurations = {ApiConfiguration::fromUrl("pos.example.pt")};
    config.printerType = PrinterType::ip;
    config.printerIp = address;
    config.printerPaperSize = PrinterPaperSize::mm80;
    syncAwait(ConfigService().save(config));
}

// Walks the whole accessible tree below `node`, as an assistive technology reads a window: names, roles and
// states of every object.
int readTree(QAccessibleInterface *node, int depth = 0)
{
    if (!node || !node->isValid() || depth > 64)
        return 0;
    int seen = 1;
    (void)node->text(QAccessible::Name);
    (void)node->role();
    (void)node->state();
    for (int i = 0; i < node->childCount(); ++i)
        seen += readTree(node->child(i), depth + 1);
    return seen;
}

// The faces the bridge holds whose object or cell is gone. Faces are numbered upwards from INT_MAX + 1 and their
// numbers are used again once free, so the numbers in use lie at the start of that range.
int goneFaces()
{
    int gone = 0;
    constexpr quint64 first = quint64(INT_MAX) + 1;
    for (quint64 id = first; id < first + 1000000; ++id) {
        QAccessibleInterface *face = QAccessible::accessibleInterface(QAccessible::Id(id));
        if (face && !face->isValid())
            ++gone;
    }
    return gone;
}

} // namespace

class TstAccessibleLargeClose : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the X11 platform with its accessibility bridge (run through CTest)");
        QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error()));
        // The bridge comes on once it has reached the accessibility bus, on the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
    }

    // Whatever the road, every face the bridge holds at the end still has its widget (or its row).
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(goneFaces(), 0);
    }

    void longTicketClosePreviewAndPrint()
    {
        TestContext context;
        BackOffice office;
        CloseTill till(office);
        till.install();
        till.seat("0", longTicket);
        PaymentFixture::answerLookups(office);
        LoopbackPrinter printer;
        storePrinter(printer.address());
        StackNavigator &navigator = *context.navigator;
        navigator.resize(970, 600);
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        const auto topIs = [&navigator](const QString &name) {
            return navigator.top() && navigator.top()->objectName() == name;
        };
        const auto readWindow = [&navigator] { return readTree(QAccessible::queryAccessibleInterface(&navigator)); };

        ScreenReader reader;
        QVERIFY(reader.connectToBus());
        const QString program = programOnTheBus();
        QVERIFY(!program.isEmpty());
        reader.readContinuously(program);

        auto pages = std::make_shared<ClassicWorkspacePages>(&navigator);
        auto *workspace = new ClassicWorkspace(sessionAt(office), PosTerminal::mesaZero, pages);
        workspace->setObjectName(QStringLiteral("workspace"));
        navigator.push(workspace, QStringLiteral("workspace"));
        _ClassicWorkspaceState &state = workspace->state();
        QVERIFY(waitUntil([&] { return !state.busy() && state.ticket().lines().size() == longTicket; }, std::chrono::minutes(2)));
        QVERIFY(readWindow() > longTicket);

        auto closing = state.closing()._close(QString(), false);
        QVERIFY(waitUntil([&] { return topIs(QStringLiteral("classic-payment-screen")); }, std::chrono::minutes(2)));
        auto *payment = qobject_cast<ClassicPaymentScreen *>(navigator.top());
        QVERIFY(payment);
        QVERIFY(waitUntil([&] { return !payment->state().loadingSeries && !payment->state().seriesOptions.isEmpty(); },
                          std::chrono::minutes(2)));
        readWindow();
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("payment-tender-N")));
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("payment-close")));

        // The issued document in the preview, read by the bridge, then printed.
        QVERIFY(waitUntil([&] { return navigator.top()->findChild<QToolButton *>(QStringLiteral("preview-print")); },
                          std::chrono::minutes(2)));
        QCOMPARE(office.requestsFor("POS.Close").size(), 1);
        QVERIFY(readWindow() > 0);
        // The sheet is one object for the screen reader, and its text holds every article.
        QAccessibleInterface *sheet = QAccessible::queryAccessibleInterface(
            navigator.top()->findChild<QWidget *>(QStringLiteral("preview-paper")));
        QVERIFY(sheet && sheet->textInterface());
        QCOMPARE(sheet->childCount(), 0);
        const QString read = sheet->textInterface()->text(0, sheet->textInterface()->characterCount());
        QVERIFY(read.contains(QStringLiteral("\nR1 - Artigo 1\n")));
        QVERIFY(read.contains(QStringLiteral("\nR%1 - Artigo %1\n").arg(longTicket)));
        auto *print = navigator.top()->findChild<QToolButton *>(QStringLiteral("preview-print"));
        QVERIFY(waitUntil([print] { return print->isEnabled(); }, std::chrono::minutes(2)));
        tap(print);
        QVERIFY(waitUntil([&] { return !printer.connections().isEmpty() && printer.connections().first().closed; },
                          std::chrono::minutes(2)));
        readWindow();

        // The printed document leaves the preview by itself: back on the sale screen, with the ticket emptied,
        // everything the bridge announced on the way is settled.
        QVERIFY(waitUntil([&] { return topIs(QStringLiteral("workspace")) && state.ticket().lines().isEmpty() && !state.busy(); },
                          std::chrono::minutes(2)));
        syncAwait(std::move(closing));
        readWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(readWindow() > 0);
        // The screen reader was answered all along, and was told of the changes on the way.
        const int answered = reader.answers;
        QVERIFY(waitUntil([&] { return reader.answers > answered; }, std::chrono::minutes(2)));
        QVERIFY(reader.events > 0);
    }

    // The long ticket's close through the whole program, by the keys an operator presses while a screen reader
    // follows: signed in, the ticket on the sale screen, the Quick key or Fechar through the payment screen, then
    // the preview printed or left by its back key, and the sale screen again with the ticket emptied.
    void longTicketCloseByKeys_data()
    {
        QTest::addColumn<QString>("closeKey");
        QTest::addColumn<bool>("print");
        QTest::newRow("Quick, printed") << QStringLiteral("key-Quick") << true;
        QTest::newRow("Fechar, printed") << QStringLiteral("key-Fechar") << true;
        QTest::newRow("Quick, back key") << QStringLiteral("key-Quick") << false;
    }
    void longTicketCloseByKeys()
    {
        using std::chrono::minutes;
        QFETCH(QString, closeKey);
        QFETCH(bool, print);
        Flows::FlowBackOffice day;
        day.till.seat("0", longTicket);
        Flows::ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        ScreenReader reader;
        QVERIFY(reader.connectToBus());
        QVERIFY(program.start());
        const QString name = programOnTheBus();
        QVERIFY(!name.isEmpty());
        reader.readContinuously(name);

        // While a screen reader listens, the bridge hands every key to the accessibility registry first, which
        // asks the screen reader's keyboard listener, and delivers it back from the event loop once answered or
        // once its wait ran out: each field has its text once its keys came back.
        auto *user = Flows::await<QLineEdit>(QStringLiteral("login-user"));
        auto *password = Flows::await<QLineEdit>(QStringLiteral("login-password"));
        QVERIFY(user && password);
        user->setFocus();
        QTest::keyClicks(user, QStringLiteral("ana"));
        QVERIFY(Flows::waitUntil([user] { return user->text() == u"ana"; }));
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("segredo"));
        QVERIFY(Flows::waitUntil([password] { return password->text() == u"segredo"; }));
        // The listener was asked about each key, pressed and released.
        const int keys = 2 * int(QStringLiteral("anasegredo").size());
        QVERIFY2(Flows::waitUntil([&reader, keys] { return reader.keysHeard() >= keys; }),
                 qPrintable(QString::number(reader.keysHeard())));
        QCOMPARE(reader.keysHeard(), keys);
        QVERIFY(Flows::press(QStringLiteral("login-sign-in")));
        QVERIFY2(Flows::await(QStringLiteral("classic-pos-screen"), minutes(1)), qPrintable(Flows::onScreen()));
        QVERIFY2(Flows::waitUntil([] { return Flows::ticketLines().size() == longTicket; }, minutes(2)),
                 qPrintable(Flows::onScreen()));

        QVERIFY(Flows::press(closeKey));
        if (closeKey == u"key-Fechar") {
            QVERIFY2(Flows::await(QStringLiteral("classic-payment-screen"), minutes(1)), qPrintable(Flows::onScreen()));
            QVERIFY(Flows::waitUntil([] {
                QWidget *series = Flows::shown(QStringLiteral("payment-series"));
                return series && series->isEnabled();
            }, minutes(1)));
            QVERIFY(Flows::press(QStringLiteral("payment-close")));
        }
        QVERIFY2(Flows::await(QStringLiteral("invoice-preview"), minutes(2)),
                 qPrintable(Flows::onScreen() + u' ' + Flows::trace(day)));
        QCOMPARE(day.requests("POS.Close").size(), 1);
        if (print) {
            QVERIFY(Flows::press(QStringLiteral("preview-print"), minutes(1)));
            QVERIFY(Flows::waitUntil([&] {
                return !program.printer.connections().isEmpty() && program.printer.connections().last().closed;
            }, minutes(2)));
        } else {
            QVERIFY(Flows::press(QStringLiteral("preview-back")));
        }
        QVERIFY2(Flows::waitUntil([] {
            return !Flows::shown(QStringLiteral("invoice-preview")) && Flows::shown(QStringLiteral("classic-pos-screen"))
                   && Flows::ticketLines().isEmpty();
        }, minutes(2)), qPrintable(Flows::onScreen()));
        QCOMPARE(program.printer.connections().size(), print ? 1 : 0);
        // The screen reader was answered all along, and was told of the changes on the way.
        const int answered = reader.answers;
        QVERIFY(Flows::waitUntil([&] { return reader.answers > answered; }, minutes(2)));
        QVERIFY(reader.events > 0);
    }
};

QTEST_MAIN(TstAccessibleLargeClose)
#include "tst_accessible_large_close.moc"
