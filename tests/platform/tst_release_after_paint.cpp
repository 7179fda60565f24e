#include "release_after_paint.h"

#include <QTest>
#include <QWidget>

#include <utility>

namespace {

// Writes down, in order, the paints of a widget and the end of what was held.
struct Journal
{
    QStringList events;
};

class JournalWidget final : public QWidget
{
public:
    explicit JournalWidget(Journal &journal) : _journal(journal) {}

protected:
    void paintEvent(QPaintEvent *) override { _journal.events.append(QStringLiteral("paint")); }

private:
    Journal &_journal;
};

// Notes its end in the journal (a moved-from one notes nothing).
struct Held
{
    explicit Held(Journal *into) : journal(into) {}
    Held(Held &&other) noexcept : journal(std::exchange(other.journal, nullptr)) {}
    ~Held()
    {
        if (journal)
            journal->events.append(QStringLiteral("released"));
    }
    Journal *journal;
};

} // namespace

class TstReleaseAfterPaint : public QObject
{
    Q_OBJECT
private slots:
    // What was replaced while a paint was asked for goes after that paint, and not before the event loop runs.
    void heldUntilThePaintAskedForMeanwhile()
    {
        Journal journal;
        JournalWidget widget(journal);
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(journal.events.contains(QStringLiteral("paint")));
        journal.events.clear();

        widget.update();
        releaseAfterPaint(Held(&journal));
        QVERIFY(journal.events.isEmpty());
        QTRY_COMPARE(journal.events, (QStringList{"paint", "released"}));
    }
};

QTEST_MAIN(TstReleaseAfterPaint)
#include "tst_release_after_paint.moc"
