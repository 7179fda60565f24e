// One whole sale on the classic front with the program's own pages, against the scripted back office: the sale
// screen with its ticket, the payment screen, then the document the close issued. A picture of each page is kept in
// the build folder (shots/) to look at.

#include "classic_entry_review_screen.h"
#include "classic_payment_screen.h"
#include "classic_workspace.h"
#include "classic_workspace_pages.h"
#include "classic_workspace_state.h"
#include "close_fixture.h"
#include "payment_fixture.h"
#include "sync_await.h"
#include "widget_actions.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace WorkspaceFixture;
using namespace CloseFixture;
using namespace std::chrono_literals;

// The pictures are not compared with anything: a test fails on its checks or on a picture that
// cannot be saved. File names are fixed, so each run replaces the pictures of the run before.
class TstClassicSalePictures : public QObject
{
    Q_OBJECT
private slots:
    void oneWholeSale()
    {
        TestContext context;
        BackOffice office;
        CloseTill till(office);
        till.install();
        // The wait after the workspace is pushed expects the same 3 lines, so the two numbers must
        // change together.
        till.seat("0", 3);
        PaymentFixture::answerLookups(office);
        StackNavigator &navigator = *context.navigator;
        navigator.resize(970, 600);
        const QString folder = QStringLiteral(VELTARO_SHOTS_DIR);
        // Saving a picture does not create folders, so the folder must exist first; an existing
        // one is fine.
        QDir().mkpath(folder);
        const auto topIs = [&navigator](const QString &name) {
            return navigator.top() && navigator.top()->objectName() == name;
        };
        // Grabs the top page by itself, without the navigator around it. The test never calls
        // show(), so the page gets its size here before grab() renders it. A failed save returns
        // from the lambda only: the test is marked as failed, but its later steps still run.
        const auto shot = [&navigator, folder](const QString &name) {
            QWidget *page = navigator.top();
            page->resize(970, 600);
            QVERIFY(page->grab().save(folder + u'/' + name));
        };

        auto pages = std::make_shared<ClassicWorkspacePages>(&navigator);
        auto *workspace = new ClassicWorkspace(sessionAt(office), PosTerminal::mesaZero, pages);
        // topIs() compares object names, so the last check of the test depends on this one; the
        // route name passed to push() is separate.
        workspace->setObjectName(QStringLiteral("workspace"));
        navigator.push(workspace, QStringLiteral("workspace"));
        _ClassicWorkspaceState &state = workspace->state();
        QVERIFY(waitUntil([&] { return !state.busy() && state.ticket().lines().size() == 3; }));
        shot(QStringLiteral("sale_1_ticket.png"));

        // The close is started and kept pending, because it leads through pages that the test
        // itself has to operate. Awaiting it here would block before the payment page could be
        // tapped.
        auto closing = state.closing()._close(QString(), false);
        QVERIFY(waitUntil([&] { return topIs(QStringLiteral("classic-payment-screen")); }));
        auto *payment = qobject_cast<ClassicPaymentScreen *>(navigator.top());
        QVERIFY(payment);
        // The page must have finished loading and also hold at least one series before the payment
        // is completed.
        QVERIFY(waitUntil([&] { return !payment->state().loadingSeries && !payment->state().seriesOptions.isEmpty(); }));
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("payment-tender-N")));
        shot(QStringLiteral("sale_2_payment.png"));
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("payment-close")));

        // The issued document, once the close has read it back from the server.
        const bool documentShown = waitUntil([&] {
            // Any page other than the workspace and the payment screen counts as the document. A
            // close that fails and falls back to the workspace therefore runs into the timeout,
            // and the next check prints the workspace's message, the requests and the snacks.
            return navigator.top() && navigator.top() != workspace
                   && navigator.top()->objectName() != u"classic-payment-screen";
        });
        QVERIFY2(documentShown, qPrintable(state.message().value_or(QString()) + u' ' + trace(office).join(u' ')
                                           + u' ' + context.presenter.snacks().join(u'|')));
        QVERIFY(waitUntil([&] { return !office.requestsFor("Pos.IVA").isEmpty(); }));
        shot(QStringLiteral("sale_3_document.png"));
        // Exactly one request: a second would mean that the sale was sent for closing twice.
        QCOMPARE(office.requestsFor("POS.Close").size(), 1);
        // The ticket is already empty while the document is still on screen, before the operator
        // goes back.
        QVERIFY(state.ticket().lines().isEmpty());
        tap(navigator.top()->findChild<QWidget *>(QStringLiteral("preview-back")));
        // With the document left, nothing more needs a tap and the pending close can be awaited.
        // Only then are the absence of a message and the return to the workspace checked.
        syncAwait(std::move(closing));
        QVERIFY(!state.message());
        QVERIFY(topIs(QStringLiteral("workspace")));
    }

    // The review an entry-only terminal shows after its entry was registered.
    void entryReview()
    {
        TestContext context;
        // The first row has no details and the second has two lines of them, so one picture shows
        // both layouts. The amounts are built in two ways: whole(3) is 3.00 and fromCents(950) is
        // 9.50.
        ClassicEntryReviewScreen review(QStringLiteral("12"), QStringLiteral("Ana Lopes"), false,
                                        {{"A1", "Água", "", "2", Money::whole(3)}, {"P1", "Bitoque", "Sem ovo\nBem passado", "1", Money::fromCents(950)}},
                                        ClassicBrand::kestrix);
        review.resize(970, 600);
        const QString folder = QStringLiteral(VELTARO_SHOTS_DIR);
        QDir().mkpath(folder);
        QVERIFY(review.grab().save(folder + QStringLiteral("/entry_review.png")));
    }

    // The server's descriptions and notes on the review are shown as written, markup and all.
    void entryReviewShowsMarkupAsText()
    {
        TestContext context;
        // User, description and details each carry a tag. A single row keeps the lookups by object
        // name below unambiguous, since findChild returns just one match.
        ClassicEntryReviewScreen review(QStringLiteral("12"), QStringLiteral("<i>Ana</i>"), false,
                                        {{"B1", "<b>Bife</b>", "<img src=\"https://127.0.0.1:9/x.png\">", "1", Money::fromCents(950)}},
                                        ClassicBrand::kestrix);
        review.resize(970, 600);
        auto *description = review.findChild<QLabel *>(QStringLiteral("entry-line-description"));
        auto *details = review.findChild<QLabel *>(QStringLiteral("entry-line-details"));
        auto *user = review.findChild<QLabel *>(QStringLiteral("entry-review-user"));
        QVERIFY(description && details && user);
        // The format is checked by itself because text() returns the string as it was set, whether
        // the label draws it as plain or as rich text.
        for (QLabel *label : {description, details, user})
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(description->text(), QStringLiteral("<b>Bife</b>"));
        QCOMPARE(details->text(), QStringLiteral("<img src=\"https://127.0.0.1:9/x.png\">"));
        // Drawn as text, the tags take their room on the line.
        QVERIFY(description->sizeHint().width() > QFontMetrics(description->font()).horizontalAdvance(QStringLiteral("Bife")) * 2);
        // The tag is 37 characters long, which takes well over 100 pixels when written out; read
        // as markup, none of those characters would be drawn.
        QVERIFY(details->sizeHint().width() > 100);
    }
};

QTEST_MAIN(TstClassicSalePictures)
#include "tst_classic_sale_pictures.moc"
