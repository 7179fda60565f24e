#include "stack_navigator.h"

#include <QCoroTask>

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

    // The login alone, and the wait ends only once the pages it removed are destroyed, never from within their
    // destruction: a flow that goes on after it finds none of them.
    void aloneOnceTheOthersAreGone()
    {
        StackNavigator nav;
        nav.registerRoute(QStringLiteral("/login"), [] { return new QLabel(QStringLiteral("login")); });
        QPointer<QWidget> sale = new QLabel;
        QPointer<QWidget> report = new QLabel;
        nav.push(sale, QStringLiteral("/sale"));
        nav.push(report, QStringLiteral("/report"));
        bool pagesLeftAtTheEnd = true;
        auto run = [](StackNavigator *navigator, QPointer<QWidget> a, QPointer<QWidget> b,
                      bool *left) -> QCoro::Task<void> {
            co_await navigator->showAloneOnceOthersGone(QStringLiteral("/login"));
            *left = a || b;
        };
        auto shown = run(&nav, sale, report, &pagesLeftAtTheEnd);
        QCOMPARE(nav.routeNames(), QStringList({"/login"}));
        QVERIFY(!shown.isReady()); // the pages are still there, about to go
        QVERIFY(sale && report);
        QCoro::waitFor(shown);
        QVERIFY(!pagesLeftAtTheEnd);
        QVERIFY(!sale && !report);
        QCOMPARE(nav.routeNames(), QStringList({"/login"}));
    }
};

QTEST_MAIN(TstStackNavigator)
#include "tst_stack_navigator.moc"
