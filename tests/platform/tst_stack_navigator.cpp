#include "stack_navigator.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

class TstStackNavigator : public QObject
{
    Q_OBJECT
private slots:
    void routesAndHistory()
    {
        StackNavigator nav;
        nav.registerRoute(QStringLiteral("/login"), [] { return new QLabel(QStringLiteral("login")); });
        nav.registerRoute(QStringLiteral("/config"), [] { return new QLabel(QStringLiteral("config")); });
        nav.pushNamed(QStringLiteral("/login"));
        QPointer<QWidget> login = nav.top();
        nav.pushNamed(QStringLiteral("/config"));
        QCOMPARE(nav.routeNames(), QStringList({"/login", "/config"}));
        QCOMPARE(nav.currentWidget(), nav.top());

        nav.pop();
        QCOMPARE(nav.routeNames(), QStringList({"/login"}));
        QCOMPARE(nav.top(), login.data());
        nav.pop(); // the last page stays
        QCOMPARE(nav.routeNames(), QStringList({"/login"}));

        nav.push(new QLabel, QStringLiteral("/session"));
        nav.replace(new QLabel, QStringLiteral("/other"));
        QCOMPARE(nav.routeNames(), QStringList({"/login", "/other"}));

        nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
        QCOMPARE(nav.routeNames(), QStringList({"/login"}));
        QTRY_VERIFY(login.isNull()); // the old pages are deleted
        QVERIFY(!nav.canPop());
    }
};

QTEST_MAIN(TstStackNavigator)
#include "tst_stack_navigator.moc"
