#pragma once

// A screen reader's side of the accessibility bus, for the roads and the benchmark that take the program with an
// assistive technology reading it. The program must run with the X11 platform, its accessibility bridge on, in a
// session that has the accessibility bus (tests/app/run_with_accessibility_bus.sh).

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The program's name on the accessibility bus, as the registry lists the applications.
inline QString programOnTheBus()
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

inline QDBusArgument &operator<<(QDBusArgument &argument, const ListenedKey &key)
{
    argument.beginStructure();
    argument << key.keycode << key.keysym << key.keystring << key.unused;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument &operator>>(const QDBusArgument &argument, ListenedKey &key)
{
    argument.beginStructure();
    argument >> key.keycode >> key.keysym >> key.keystring >> key.unused;
    argument.endStructure();
    return argument;
}
inline QDBusArgument &operator<<(QDBusArgument &argument, const ListeningMode &mode)
{
    argument.beginStructure();
    argument << mode.synchronous << mode.preemptive << mode.global;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument &operator>>(const QDBusArgument &argument, ListeningMode &mode)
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
    // A reader that goes first waits until every question it asked was answered (or ran out of time): the next
    // reader then finds the program and the bus quiet, rather than the program still answering thousands of
    // questions nobody waits for, and the bus refusing calls of a connection that has that many awaiting.
    ~ScreenReader() override
    {
        _stopped = true;
        if (!QTest::qWaitFor([this] { return _pending == 0; }, 4 * callLimit))
            qWarning("the screen reader goes with %d questions unanswered", int(_pending));
    }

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
        if (_stopped)
            return;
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
            for (const QString &child : _childPaths(reply))
                _call(child, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")},
                      [](const QDBusMessage &) {});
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
        if (_stopped)
            return;
        auto message = QDBusMessage::createMethodCall(_program, path, interface, method);
        message.setArguments(arguments);
        ++_pending;
        auto *watcher = new QDBusPendingCallWatcher(_bus->asyncCall(message, callLimit), this);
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
            for (const QString &child : _childPaths(reply))
                _read(child);
        });
    }

    // The objects a GetChildren answer names.
    static QStringList _childPaths(const QDBusMessage &reply)
    {
        QStringList paths;
        const QDBusArgument children = reply.arguments().value(0).value<QDBusArgument>();
        children.beginArray();
        while (!children.atEnd()) {
            QString service;
            QDBusObjectPath child;
            children.beginStructure();
            children >> service >> child;
            children.endStructure();
            paths.append(child.path());
        }
        children.endArray();
        return paths;
    }

    static constexpr int namedKept = 400;
    // How long a question waits for its answer, in milliseconds.
    static constexpr int callLimit = 30000;

    std::unique_ptr<QDBusConnection> _bus;
    const KeyListener *_keys = nullptr;
    int _keysBefore = 0;
    QString _program;
    QStringList _named; // the objects the latest events named, oldest first
    QSet<QString> _seen;
    int _pending = 0;
    bool _stopped = false; // going: no more questions
};
