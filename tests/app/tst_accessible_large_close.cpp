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
#include "sync_await.h"
#include "widget_actions.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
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

// The program's name on the accessibility bus, as the registry lists the applications.
QString programOnTheBus()
{
    QString program;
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
    return program;
}

// What a keystroke listener gives the registry: the keys it wants (none named: every key) and how it hears them.
struct ListenedKey
{
    int keycode = 0;
    int keysym = 0;
    QString keystring;
    int unused = 0;
};
struct ListeningMode
{
    bool synchronous = true; // the program waits for the listener's answer before it takes the key
    bool preemptive = true;  // the listener may keep the key from the program
    bool global = false;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ListenedKey &key)
{
    argument.beginStructure();
    argument << key.keycode << key.keysym << key.keystring << key.unused;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, ListenedKey &key)
{
    argument.beginStructure();
    argument >> key.keycode >> key.keysym >> key.keystring >> key.unused;
    argument.endStructure();
    return argument;
}
QDBusArgument &operator<<(QDBusArgument &argument, const ListeningMode &mode)
{
    argument.beginStructure();
    argument << mode.synchronous << mode.preemptive << mode.global;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, ListeningMode &mode)
{
    argument.beginStructure();
    argument >> mode.synchronous >> mode.preemptive >> mode.global;
    argument.endStructure();
    return argument;
}

// A screen reader's keyboard listener, as Orca has one: the registry asks it about every key the program is about
// to take, and the program holds the key until the registry answers or its own wait of a tenth of a second runs
// out. This one lets every key through, each answer late: most within the program's wait, every third past it.
class KeyListener final : public QDBusVirtualObject
{
public:
    using QDBusVirtualObject::QDBusVirtualObject;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != u"NotifyEvent")
            return false;
        ++heard;
        const auto late = heard % 3 == 0 ? std::chrono::milliseconds(150) : std::chrono::milliseconds(40);
        QTimer::singleShot(late, this, [message, connection] { connection.send(message.createReply(false)); });
        return true;
    }
    int heard = 0;
};

} // namespace

Q_DECLARE_METATYPE(ListenedKey)
Q_DECLARE_METATYPE(ListeningMode)

// The side of a screen reader, on the accessibility bus: it asks the registry for the events of every object,
// window and focus change, and keeps reading the program's tree while the operator works, as an assistive
// technology follows what it is told: the children of every object it meets, with their names and states. It
// also answers every event the program sends at once, reading the object the event names, its parent and its
// children (and for a focus, its ancestors up to the application with their relations), as a screen reader does
// while rows come and go; it reads that object through its other faces too (place on the screen, text, table,
// selection, actions, value), and goes back to objects named by earlier events, which may be gone by then. Its
// calls are asynchronous: the program answers them on its own event loop, the one the test runs.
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
        return _listenToKeys();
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
    // The keys the registry asked the keyboard listener about since this reader came.
    int keysHeard() const { return _keys ? _keys->heard - _keysBefore : 0; }

private slots:
    // The object an event names, read at once whatever was read before: its state, role, relations, attributes,
    // place among its siblings and children, and the ancestors of a focus or a window.
    void _onEvent(const QDBusMessage &event)
    {
        ++events;
        const QString path = event.path();
        if (path.endsWith(QStringLiteral("/null")))
            return;
        const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
        _call(path, accessible, QStringLiteral("GetState"), {}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetIndexInParent"), {}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetRole"), {}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetRelationSet"), {}, [](const QDBusMessage &) {});
        _call(path, accessible, QStringLiteral("GetAttributes"), {}, [](const QDBusMessage &) {});
        _readFaces(path);
        // Every fourth event, an object named before is asked again, as a screen reader goes back to what it
        // was told about; by then that object may be gone.
        if (!_named.isEmpty() && events % 4 == 0)
            _readFaces(_named.at(events / 4 % _named.size()));
        _named.append(path);
        if (_named.size() > namedKept)
            _named.removeFirst();
        // Where the focus or a window went, the screen reader says where that is.
        if (event.member() == u"Focus" || event.interface() == u"org.a11y.atspi.Event.Window")
            _readAncestors(path, 0);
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
    // The keyboard listener, on the screen reader's connection, named to the registry for every key without a
    // modifier, pressed or released. Named once: every reader takes the same connection again, and the registry
    // keeps the listener as it keeps the events asked for. A later reader's call may also be refused: the bus
    // takes no call from a connection that has 50,000 awaiting an answer, as the program may still have of an
    // earlier reader's reads.
    bool _listenToKeys()
    {
        static KeyListener *named = nullptr;
        if (!named) {
            qDBusRegisterMetaType<ListenedKey>();
            qDBusRegisterMetaType<QList<ListenedKey>>();
            qDBusRegisterMetaType<ListeningMode>();
            const QString path = QStringLiteral("/org/a11y/atspi/listeners/screen_reader");
            auto listener = std::make_unique<KeyListener>(qApp);
            if (!_bus->registerVirtualObject(path, listener.get(), QDBusConnection::SingleNode))
                return false;
            auto call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                       QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                                                       QStringLiteral("org.a11y.atspi.DeviceEventController"),
                                                       QStringLiteral("RegisterKeystrokeListener"));
            constexpr uint noModifier = 0;
            constexpr uint pressedAndReleased = 0x3;
            call << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(QList<ListenedKey>())
                 << noModifier << pressedAndReleased << QVariant::fromValue(ListeningMode());
            // The registry answers false whatever it did (at-spi2-core 2.46 takes the listener all the same):
            // only an error is a refusal.
            const QDBusReply<bool> registered = _bus->call(call);
            if (!registered.isValid()) {
                _bus->unregisterObject(path);
                return false;
            }
            named = listener.release(); // the application's, to the end
        }
        _keys = named;
        _keysBefore = named->heard;
        return true;
    }

    // The object at `path` read through the faces besides its accessible one that a screen reader uses, each
    // asked whether the object has it or not: its place and size and what lies at a point of the window, its
    // text and caret, its first cell and chosen rows if it is a table, its selection, actions and value, and its
    // first child with that child's relations and place.
    void _readFaces(const QString &path)
    {
        const auto ignore = [](const QDBusMessage &) {};
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
        _call(path, accessible, QStringLiteral("GetApplication"), {}, ignore);
        _call(path, properties, QStringLiteral("Get"), {accessible, QStringLiteral("ChildCount")}, ignore);
        _call(path, properties, QStringLiteral("Get"), {accessible, QStringLiteral("Description")}, ignore);
        _call(path, accessible, QStringLiteral("GetChildAtIndex"), {0}, [this, accessible](const QDBusMessage &reply) {
            const QDBusArgument reference = reply.arguments().value(0).value<QDBusArgument>();
            QString service;
            QDBusObjectPath child;
            reference.beginStructure();
            reference >> service >> child;
            reference.endStructure();
            if (child.path().isEmpty() || child.path().endsWith(QStringLiteral("/null")))
                return;
            _call(child.path(), accessible, QStringLiteral("GetRelationSet"), {}, [](const QDBusMessage &) {});
            _call(child.path(), accessible, QStringLiteral("GetIndexInParent"), {}, [](const QDBusMessage &) {});
        });
        const QString component = QStringLiteral("org.a11y.atspi.Component");
        _call(path, component, QStringLiteral("GetExtents"), {0u}, ignore);
        _call(path, component, QStringLiteral("GetAccessibleAtPoint"), {400, 300, 1u}, ignore);
        const QString text = QStringLiteral("org.a11y.atspi.Text");
        _call(path, properties, QStringLiteral("Get"), {text, QStringLiteral("CharacterCount")}, ignore);
        _call(path, text, QStringLiteral("GetText"), {0, -1}, ignore);
        _call(path, text, QStringLiteral("GetCaretOffset"), {}, ignore);
        const QString table = QStringLiteral("org.a11y.atspi.Table");
        _call(path, properties, QStringLiteral("Get"), {table, QStringLiteral("NRows")}, ignore);
        _call(path, table, QStringLiteral("GetAccessibleAt"), {0, 0}, ignore);
        _call(path, table, QStringLiteral("GetSelectedRows"), {}, ignore);
        const QString selection = QStringLiteral("org.a11y.atspi.Selection");
        _call(path, properties, QStringLiteral("Get"), {selection, QStringLiteral("NSelectedChildren")}, ignore);
        _call(path, selection, QStringLiteral("GetSelectedChild"), {0}, ignore);
        _call(path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"), {}, ignore);
        _call(path, properties, QStringLiteral("Get"),
              {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")}, ignore);
    }

    // The parent of `path`, its relations and place, and so on up to the application.
    void _readAncestors(const QString &path, int depth)
    {
        if (depth > 64 || path.endsWith(QStringLiteral("/null")) || path.endsWith(QStringLiteral("/root")))
            return;
        const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
        _call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
              {accessible, QStringLiteral("Parent")}, [this, accessible, depth](const QDBusMessage &reply) {
                  const QDBusArgument reference =
                      reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
                  QString service;
                  QDBusObjectPath parent;
                  reference.beginStructure();
                  reference >> service >> parent;
                  reference.endStructure();
                  _call(parent.path(), accessible, QStringLiteral("GetRelationSet"), {}, [](const QDBusMessage &) {});
                  _call(parent.path(), accessible, QStringLiteral("GetIndexInParent"), {}, [](const QDBusMessage &) {});
                  _readAncestors(parent.path(), depth + 1);
              });
    }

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
        _call(path, accessible, QStringLiteral("GetRelationSet"), {}, [](const QDBusMessage &) {});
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

    static constexpr int namedKept = 400;

    std::unique_ptr<QDBusConnection> _bus;
    const KeyListener *_keys = nullptr;
    int _keysBefore = 0;
    QString _program;
    QStringList _named; // the objects the latest events named, oldest first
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
        QTRY_VERIFY(reader.answers > answered);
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
        QTRY_VERIFY(reader.answers > answered);
        QVERIFY(reader.events > 0);
    }
};

QTEST_MAIN(TstAccessibleLargeClose)
#include "tst_accessible_large_close.moc"
