/*
 * Drives the barcode scanner page with simulated keys and clicks, and checks both what its caller
 * receives and what is left on the navigator. Each test builds an Opened, which pushes a plain
 * page and starts a coroutine waiting on the scan. The test then acts on the page and lets the
 * event loop run until the coroutine stores its outcome. That outcome has two levels, so "still
 * waiting" and "ended without a code" stay distinct.
 */
#include "pos_barcode_scanner_screen.h"
#include "sync_await.h"
#include "test_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
// The opener's page under the scanner, so the scanner can be popped off it.
struct Opened
{
    using Outcome = std::optional<std::optional<QString>>; // set once the opener's wait ends
    TestContext context;
    // Shared with the coroutine, which holds its own reference and so can still write if it
    // resumes after this struct is gone.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    QCoro::Task<void> opener;

    Opened()
    {
        context.navigator->push(new QLabel(QStringLiteral("sale")), QStringLiteral("sale"));
        context.navigator->resize(800, 600);
        context.navigator->show();
        // The task runs at once up to its first suspension, so the tests can use page() as soon as
        // the constructor returns.
        opener = open(outcome);
    }

    static QCoro::Task<void> open(std::shared_ptr<Outcome> outcome)
    {
        // Storing an empty code still fills the outer optional: the outcome goes from unset to
        // set-but-empty, which is how leaving without a code is recognised.
        const std::optional<QString> code = co_await PosBarcodeScannerScreen::scan();
        *outcome = code;
    }
    const Outcome &result() const { return *outcome; }

    // Null once another page is on top, so field() may be called only while the scanner is there.
    PosBarcodeScannerScreen *page() const
    {
        return qobject_cast<PosBarcodeScannerScreen *>(context.navigator->top());
    }
    QLineEdit *field() const { return page()->findChild<QLineEdit *>(QStringLiteral("barcode-input")); }
};
} // namespace

class TstPosBarcodeScanner : public QObject
{
    Q_OBJECT
private slots:
    void pageLayoutAndFocus()
    {
        Opened opened;
        QVERIFY(opened.page());
        QCOMPARE(opened.context.navigator->routeNames(), (QStringList{"sale", "barcode-scanner"}));
        // Focus may settle only after events are processed, hence the retrying comparison.
        QTRY_COMPARE(opened.context.navigator->focusWidget(), static_cast<QWidget *>(opened.field()));
        QCOMPARE(opened.page()->findChild<QLabel *>(QStringLiteral("barcode-title"))->text(),
                 QString("Ler código de barras"));
        QCOMPARE(opened.page()->findChild<QLabel *>(QStringLiteral("barcode-help"))->text(),
                 QString("Leia com o leitor USB/Bluetooth (teclado) e termine com Enter."));
        // The navigator is 800 wide, so this shows that the column holding the field does not
        // stretch with it.
        QCOMPARE(opened.field()->parentWidget()->width(), 480);
        if (qEnvironmentVariableIsSet("VELTARO_SHOTS"))
            opened.context.navigator->grab().save(qEnvironmentVariable("VELTARO_SHOTS") + "/barcode_scanner.png");
    }

    void enter_data()
    {
        QTest::addColumn<QStringList>("typed"); // each text ends with an Enter
        QTest::addColumn<std::optional<QString>>("result"); // none: the page stays open
        QTest::newRow("a code") << QStringList{"5601234567890"} << std::optional<QString>("5601234567890");
        QTest::newRow("trailing blank trimmed") << QStringList{"5601234 "} << std::optional<QString>("5601234");
        QTest::newRow("empty keeps the page") << QStringList{""} << std::optional<QString>();
        QTest::newRow("blanks keep the page") << QStringList{"   "} << std::optional<QString>();
        QTest::newRow("blanks, then a code") << QStringList{"  ", "42"} << std::optional<QString>("42");
        QTest::newRow("two codes in quick succession") << QStringList{"111", "222"} << std::optional<QString>("111");
    }

    void enter()
    {
        QFETCH(QStringList, typed);
        QFETCH(std::optional<QString>, result);
        Opened opened;
        // Guarded pointers turn null when the page is deleted, which lets the typing loop stop
        // early in the rows with several texts.
        QPointer<QLineEdit> field = opened.field();
        QPointer<PosBarcodeScannerScreen> page = opened.page();
        for (const QString &text : typed) {
            if (!field)
                break;
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
        }
        if (!result) {
            // Nothing signals that a page stays open, so a wrong close is given 50 ms to show
            // itself.
            QTest::qWait(50);
            QVERIFY(!opened.result());
            QCOMPARE(opened.page(), page.data());
            QVERIFY(!page->popped());
            return;
        }
        QTRY_VERIFY(opened.result()); // the opener resumes from the event loop
        QCOMPARE(*opened.result(), result);
        QCOMPARE(opened.context.navigator->routeNames(), QStringList{"sale"});
        QTRY_VERIFY(!page); // the page goes
    }

    void doubleEnterBeforeThePageIsGone()
    {
        Opened opened;
        auto *field = opened.field();
        QPointer<PosBarcodeScannerScreen> page = opened.page();
        QTest::keyClicks(field, QStringLiteral("111"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(page); // not deleted yet: a second Enter still reaches it
        field->setText(QStringLiteral("222"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(opened.result());
        QCOMPARE(*opened.result(), std::optional<QString>("111"));
        // The second Enter gets time to take effect: a late one could overwrite "111" with "222"
        // or pop the sale page too.
        QTest::qWait(50);
        QCOMPARE(*opened.result(), std::optional<QString>("111"));
        QCOMPARE(opened.context.navigator->routeNames(), QStringList{"sale"}); // the opener's page stays
    }

    void backReturnsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("back button") << "button";
        QTest::newRow("escape key") << "escape";
        QTest::newRow("popped by the navigator") << "pop";
    }

    void backReturnsNothing()
    {
        QFETCH(QString, how);
        Opened opened;
        QPointer<PosBarcodeScannerScreen> page = opened.page();
        // Typed without Enter, so each way out must drop the pending "123" rather than return it.
        QTest::keyClicks(opened.field(), QStringLiteral("123"));
        if (how == u"button")
            QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("barcode-back")), Qt::LeftButton);
        else if (how == u"escape")
            QTest::keyClick(opened.field(), Qt::Key_Escape);
        else
            opened.context.navigator->pop();
        QTRY_VERIFY(opened.result());
        // The outer optional is set by now; the inner one must be empty.
        QCOMPARE(*opened.result(), std::optional<QString>());
        QCOMPARE(opened.context.navigator->routeNames(), QStringList{"sale"});
        QTRY_VERIFY(!page);
    }
};

QTEST_MAIN(TstPosBarcodeScanner)
#include "tst_pos_barcode_scanner.moc"
