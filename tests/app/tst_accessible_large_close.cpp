// The close of a long ticket with the accessibility bridge on, as a screen reader would have it: the sale screen
// with its rows, the payment screen, the issued document in the preview and its printout, and the way back to the
// sale screen. The bridge keeps its own record of every widget it has announced and answers the assistive
// technology from it on the event loop; a widget that goes while the bridge still knows it ends the program there.
// Runs in a window system of its own, with a session bus and the accessibility bus (see CMakeLists.txt).

#include "app_config.h"
#include "classic_payment_screen.h"
#include "classic_workspace.h"
#include "classic_workspace_pages.h"
#include "classic_workspace_state.h"
#include "close_fixture.h"
#include "loopback_printer.h"
#include "payment_fixture.h"
#include "sync_await.h"
#include "widget_actions.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QGuiApplication>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace WorkspaceFixture;
using namespace CloseFixture;

namespace {

constexpr int ticketLines = 1200;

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

} // namespace

// The side of a screen reader, on the accessibility bus: it asks the registry for the events of every object,
// window and focus change, and keeps reading the program's tree while the operator works, as an assistive
// technology follows what it is told: the children of every object it meets, with their names and states. It
// also answers every event the program sends at once, reading the object the event names, its parent and its
// children, as a screen reader does while rows come and go. Its calls are asynchronous: the program answers them
// on its own event loop, the one the test runs.
class ScreenReader final : public QObject
{
    Q_OBJECT
public:
    bool connectToBus()
    {
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (!address.isValid())
            return false;
        _bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address.value(), QStringLiteral("screen-reader")));
        if (!_bus->isConnected())
            return false;
        for (const char *event : {"object:", "window:", "focus:"}) {
            auto call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                       QStringLiteral("/org/a11y/atspi/registry"),
                                                       QStringLiteral("org.a11y.atspi.Registry"),
                                                       QStringLiteral("RegisterEvent"));
            call << QString::fromLatin1(event) << QStringList() << QString();
            _bus->call(call);
        }
        return true;
    }

    // Reads the tree of the program (the one application on the bus) from its root, again and again, and follows
    // the program's events.
    void readContinuously(const QString &program)
    {
        _program = program;
        for (const char *interface : {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window",
                                      "org.a11y.atspi.Event.Focus"})
            for (const char *name : {"StateChanged", "ChildrenChanged", "PropertyChange", "Focus", "Activate",
                                     "Deactivate"})
                _bus->connect(program, QString(), QString::fromLatin1(interface), QString::fromLatin1(name), this,
                              SLOT(_onEvent(QDBusMessage)));
        _read(QStringLiteral("/org/a11y/atspi/accessible/root"));
    }
    int answers = 0;
    int events = 0;

private slots:
    // The object an event names, read at once whatever was read before: its state, name, parent, place among its
    // siblings and children.
    void _onEvent(const QDBusMessage &event)
    {
        ++events;
        const QString path = event.path();
        if (path.endsWith(QStringLiteral("/null")))
            return;
        const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
        _call(path, accessible, QStringLiteral("GetState"), {}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetIndexInParent"), {}, [](const QDBusMessage &) {});
        _call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
              {accessible, QStringLiteral("Parent")}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetChildren"), {}, [this](const QDBusMessage &reply) {
            const QDBusArgument children = reply.arguments().value(0).value<QDBusArgument>();
            children.beginArray();
            while (!children.atEnd()) {
                QString service;
                QDBusObjectPath child;
                children.beginStructure();
                children >> service >> child;
                children.endStructure();
                _call(child.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")},
                      [](const QDBusMessage &) {});
            }
            children.endArray();
        });
    }

private:
    void _call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
               std::function<void(const QDBusMessage &)> then)
    {
        auto message = QDBusMessage::createMethodCall(_program, path, interface, method);
        message.setArguments(arguments);
        ++_pending;
        auto *watcher = new QDBusPendingCallWatcher(_bus->asyncCall(message, 30000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, then] {
            watcher->deleteLater();
            --_pending;
            ++answers;
            if (!watcher->isError())
                then(watcher->reply());
            if (_pending == 0) { // a whole pass read: start over, the tree has changed since
                _seen.clear();
                _read(QStringLiteral("/org/a11y/atspi/accessible/root"));
            }
        });
    }

    void _read(const QString &path)
    {
        if (_seen.contains(path) || path.endsWith(QStringLiteral("/null")))
            return;
        _seen.insert(path);
        const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
        _call(path, accessible, QStringLiteral("GetState"), {}, [](const QDBusMessage &) {});
        _call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
              {accessible, QStringLiteral("Name")}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetChildren"), {}, [this](const QDBusMessage &reply) {
            const QDBusArgument children = reply.arguments().value(0).value<QDBusArgument>();
            children.beginArray();
            while (!children.atEnd()) {
                QString service;
                QDBusObjectPath child;
                children.beginStructure();
                children >> service >> child;
                children.endStructure();
                _read(child.path());
            }
            children.endArray();
        });
    }

    std::unique_ptr<QDBusConnection> _bus;
    QString _program;
    QSet<QString> _seen;
    int _pending = 0;
};

class TstAccessibleLargeClose : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the X11 platform with its accessibility bridge (run through CTest)");
        // The bridge comes on once it has reached the accessibility bus, on the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
    }

    void longTicketClosePreviewAndPrint()
    {
        TestContext context;
        BackOffice office;
        CloseTill till(office);
        till.install();
        till.seat("0", ticketLines);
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

        // The program's name on the accessibility bus, as the registry lists the applications.
        ScreenReader reader;
        QVERIFY(reader.connectToBus());
        QString program;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QString(), QStringLiteral("screen-reader"));
            const QDBusMessage children = bus.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
            const QDBusArgument list = children.arguments().value(0).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QDBusObjectPath path;
                list.beginStructure();
                list >> program >> path;
                list.endStructure();
            }
            list.endArray();
        }
        QVERIFY(!program.isEmpty());
        reader.readContinuously(program);

        auto pages = std::make_shared<ClassicWorkspacePages>(&navigator);
        auto *workspace = new ClassicWorkspace(sessionAt(office), PosTerminal::mesaZero, pages);
        workspace->setObjectName(QStringLiteral("workspace"));
        navigator.push(workspace, QStringLiteral("workspace"));
        _ClassicWorkspaceState &state = workspace->state();
        QVERIFY(waitUntil([&] { return !state.busy() && state.lines().size() == ticketLines; }, std::chrono::minutes(2)));
        QVERIFY(readWindow() > ticketLines);

        auto closing = state._close(QString(), false);
        QVERIFY(waitUntil([&] { return topIs(QStringLiteral("classic-payment-screen")); }, std::chrono::minutes(2)));
        auto *payment = qobject_cast<ClassicPaymentScreen *>(navigator.top());
        QVERIFY(payment);
        QVERIFY(waitUntil([&] { return !payment->state().loadingSeries && !payment->state().seriesOptions.isEmpty(); }));
        readWindow();
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("payment-tender-N")));
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("payment-close")));

        // The issued document in the preview, read by the bridge, then printed.
        QVERIFY(waitUntil([&] { return navigator.top()->findChild<QToolButton *>(QStringLiteral("preview-print")); },
                          std::chrono::minutes(2)));
        QCOMPARE(office.requestsFor("POS.Close").size(), 1);
        QVERIFY(readWindow() > 0);
        auto *print = navigator.top()->findChild<QToolButton *>(QStringLiteral("preview-print"));
        QVERIFY(waitUntil([print] { return print->isEnabled(); }));
        tap(print);
        QVERIFY(waitUntil([&] { return !printer.connections().isEmpty() && printer.connections().first().closed; },
                          std::chrono::minutes(2)));
        readWindow();

        // The printed document leaves the preview by itself: back on the sale screen, with the ticket emptied,
        // everything the bridge announced on the way is settled.
        QVERIFY(waitUntil([&] { return topIs(QStringLiteral("workspace")) && state.lines().isEmpty() && !state.busy(); },
                          std::chrono::minutes(2)));
        syncAwait(std::move(closing));
        readWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(readWindow() > 0);
        // The screen reader was answered all along, and was told of the changes on the way.
        const int answered = reader.answers;
        QTRY_VERIFY(reader.answers > answered);
        QVERIFY(reader.events > 0);
    }
};

QTEST_MAIN(TstAccessibleLargeClose)
#include "tst_accessible_large_close.moc"
