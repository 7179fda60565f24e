/*
 * Runs coroutines that push a page with pushForAnswer onto a StackNavigator, and checks when they
 * resume and with what. Each coroutine writes what it saw into objects held by the test, while the
 * test gives answers through the page's PageAnswer and then removes the page. An answer alone
 * leaves the coroutine waiting; the page's going ends the wait, with the first answer given or
 * with nullopt. The page and openAndWait share the pageDestroying flag, so that a resumption from
 * within the page's destruction shows.
 */
#include "page_answer.h"
#include "stack_navigator.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace {
// Set while a page is being destroyed, from its own destructor until the last of its bases is gone (this base is
// destroyed after QWidget and QObject, so the whole of the page's destruction lies between the two marks).
bool pageDestroying = false;

struct DestructionEnd
{
    ~DestructionEnd() { pageDestroying = false; }
};

// Bases are destroyed in reverse order of declaration, so DestructionEnd must stand before
// QWidget: listed after it, it would clear the flag while QWidget and QObject were still to be
// destroyed.
class AnsweringPage final : public DestructionEnd, public QWidget
{
public:
    // Destroyed after the destructor's body has set the flag, so a resumption caused by letting go
    // of this pointer would also count as inside the destruction.
    std::shared_ptr<PageAnswer<QString>> answer = PageAnswer<QString>::make();
    ~AnsweringPage() override { pageDestroying = true; }
};

// Filled by openAndWait, which sets `ended` last. Until then an empty `answer` means nothing;
// afterwards it means that the page closed without one.
struct Waited
{
    bool ended = false;
    bool endedWhilePageDestroying = false;
    std::optional<QString> answer;
};

QCoro::Task<void> openAndWait(Navigator *navigator, AnsweringPage *page, Waited *waited)
{
    waited->answer = co_await pushForAnswer(navigator, page, QStringLiteral("page"), page->answer);
    waited->endedWhilePageDestroying = pageDestroying;
    waited->ended = true;
}

// Opens a page from a screen; after the wait it touches the screen only while the screen still exists.
class Opener final : public QObject
{
public:
    QString shown;

    // `resumed` belongs to the test, not to the opener, so it can be set before the check and
    // shows the resumption even when the opener is gone.
    QCoro::Task<void> open(Navigator *navigator, AnsweringPage *page, bool *resumed)
    {
        // Made before the first suspension and kept in the coroutine's frame, not in the opener,
        // so it can still be read after the opener's deletion has cleared it.
        QPointer<Opener> alive(this);
        const auto answer = co_await pushForAnswer(navigator, page, QStringLiteral("page"), page->answer);
        *resumed = true;
        if (!alive)
            co_return;
        shown = answer.value_or(QStringLiteral("nothing"));
    }
};

// Notes each answer with the routes left at that moment, such as "a@opener". The second page is
// pushed in the same resumption that notes the first answer.
QCoro::Task<void> twoInTurn(Navigator *navigator, AnsweringPage *first, AnsweringPage *second, QStringList *seen)
{
    const auto one = co_await pushForAnswer(navigator, first, QStringLiteral("first"), first->answer);
    seen->append(one.value_or(QStringLiteral("none")) + u'@' + navigator->routeNames().join(u','));
    const auto two = co_await pushForAnswer(navigator, second, QStringLiteral("second"), second->answer);
    seen->append(two.value_or(QStringLiteral("none")) + u'@' + navigator->routeNames().join(u','));
}
} // namespace

class TstPageAnswer : public QObject
{
    Q_OBJECT
private slots:
    void answerOrNothing_data()
    {
        QTest::addColumn<QStringList>("answers"); // what the page answers before it goes, in turn
        QTest::addColumn<QString>("leaving");     // "pop", "history" (cleared for another page), "navigator" (deleted)
        QTest::addColumn<QString>("expected");    // "" for nothing

        QTest::newRow("answer, then closed") << QStringList{"7"} << "pop" << "7";
        QTest::newRow("closed without an answer") << QStringList{} << "pop" << "";
        QTest::newRow("the first answer stands") << QStringList{"7", "8"} << "pop" << "7";
        QTest::newRow("removed with the history") << QStringList{} << "history" << "";
        QTest::newRow("answer, then removed with the history") << QStringList{"7"} << "history" << "7";
        QTest::newRow("the navigator goes with the page") << QStringList{} << "navigator" << "";
    }

    void answerOrNothing()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, leaving);
        QFETCH(QString, expected);

        auto navigator = std::make_unique<StackNavigator>();
        navigator->push(new QWidget, QStringLiteral("opener"));
        QPointer<AnsweringPage> page = new AnsweringPage;
        Waited waited;
        auto task = openAndWait(navigator.get(), page, &waited);
        QCOMPARE(navigator->routeNames(), (QStringList{"opener", "page"}));

        for (const QString &answer : answers)
            page->answer->give(answer);
        // Lets a queued resumption run; without this, a wait wrongly ended by the answer through
        // the event loop would pass the next check.
        QCoreApplication::processEvents();
        QVERIFY2(!waited.ended, "an answer alone does not end the wait: the page has not gone");

        if (leaving == u"pop")
            navigator->pop();
        else if (leaving == u"history")
            navigator->pushAndRemoveAll(new QWidget, QStringLiteral("other"));
        else
            navigator.reset();
        QTRY_VERIFY(waited.ended);
        QVERIFY(page.isNull());
        QVERIFY2(!waited.endedWhilePageDestroying, "the waiter resumed inside the page's destruction");
        // An empty `expected` stands for nullopt, so this table cannot express a page that answers
        // with an empty string.
        QCOMPARE(waited.answer, expected.isEmpty() ? std::nullopt : std::optional<QString>(expected));
    }

    void withoutNavigatorThePageIsDeleted()
    {
        QPointer<AnsweringPage> page = new AnsweringPage;
        Waited waited;
        // No event loop runs before the checks: the page's deletion and the end of the wait must
        // both happen within this call.
        auto task = openAndWait(nullptr, page, &waited);
        QVERIFY(page.isNull());
        QVERIFY(waited.ended);
        QCOMPARE(waited.answer, std::nullopt);
    }

    void openerDeletedMeanwhile()
    {
        StackNavigator navigator;
        navigator.push(new QWidget, QStringLiteral("opener"));
        auto *opener = new Opener;
        auto *page = new AnsweringPage;
        bool resumed = false;
        auto task = opener->open(&navigator, page, &resumed);
        // The navigator holds the page, not the opener, so the page can still be answered and
        // popped below.
        delete opener;
        page->answer->give(QStringLiteral("7"));
        navigator.pop();
        QTRY_VERIFY(resumed); // and it touched nothing of the opener that is gone
        // Shows that the coroutine left through its early co_return and is not still suspended.
        QVERIFY(task.isReady());

        // The same opener, still there, shows the answer.
        Opener kept;
        auto *second = new AnsweringPage;
        bool keptResumed = false;
        auto keptTask = kept.open(&navigator, second, &keptResumed);
        second->answer->give(QStringLiteral("8"));
        navigator.pop();
        QTRY_VERIFY(keptResumed);
        QCOMPARE(kept.shown, QStringLiteral("8"));
    }

    void twoPagesInTurn()
    {
        StackNavigator navigator;
        navigator.push(new QWidget, QStringLiteral("opener"));
        QPointer<AnsweringPage> first = new AnsweringPage;
        auto *second = new AnsweringPage;
        QStringList seen;
        auto task = twoInTurn(&navigator, first, second, &seen);
        QCOMPARE(navigator.routeNames(), (QStringList{"opener", "first"}));

        first->answer->give(QStringLiteral("a"));
        navigator.pop();
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(first.isNull());
        QCOMPARE(seen.at(0), QStringLiteral("a@opener")); // the first page is gone before the opener goes on
        QCOMPARE(navigator.routeNames(), (QStringList{"opener", "second"}));

        navigator.pop(); // the second closes without an answer
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1), QStringLiteral("none@opener"));
        QVERIFY(task.isReady());
    }
};

QTEST_MAIN(TstPageAnswer)
#include "tst_page_answer.moc"
