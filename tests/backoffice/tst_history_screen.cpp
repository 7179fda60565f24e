/*
 * Drives the document history screen through its widgets against a fake back office, from the
 * loaded list to a reopened document in the preview. Each test builds its own Screen, which
 * registers the replies first, then pushes the history onto a navigator and shows it. Tests wait
 * for the state to settle, find widgets by object name, tap or type, and check labels, requests
 * and snacks. One-off failing or held replies produce the error and loading cases.
 */
#include "backoffice_fixture.h"
#include "pos_history_screen.h"
#include "pos_history_screen_state.h"
#include "pos_invoice_preview_screen.h"
#include "widget_actions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace BackofficeFixture;

namespace {

// Each row covers a display case: a slashed date with a full stop in the total, an entry without
// Nome, and one whose date and total are blank. The tests rely on these values and on their order.
const QList<Pairs> historyRows = {
    {{"Talao", "12"}, {"Tipo_Documento", "FS"}, {"Serie", "A"}, {"Numero_Documento", "77"}, {"Data", "2026/12/16"},
     {"Valor_Total", "5.10"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"}},
    {{"Talao", "13"}, {"Tipo_Documento", "FR"}, {"Serie", "B"}, {"Numero_Documento", "8"}, {"Data", "2026-12-15"},
     {"Valor_Total", "80,00"}, {"Contribuinte", "999999990"}},
    {{"Talao", "14"}, {"Tipo_Documento", "NC"}, {"Serie", "A"}, {"Numero_Documento", "3"}, {"Data", " "},
     {"Valor_Total", " "}, {"Nome", "Rui Costa"}},
};

// The first row is the ticket's header and the others are its lines; 1,60 and 3,50 add up to the
// header's 5,10.
const QList<Pairs> ticketRows = {
    {{"Talao", "12"}, {"Tipo_Documento", "FS"}, {"Serie", "A"}, {"Numero_Documento", "77"},
     {"Data", "2026-12-16T08:00:00"}, {"Valor_Total", "5,10"}, {"ATCUD", "ABCD1234-77"}},
    {{"Referencia", "1001"}, {"Descricao", QString::fromUtf8("Café")}, {"Quantidade", "2"}, {"Preco_Venda", "0,80"},
     {"Valor_Linha_Total", "1,60"}, {"Taxa_Imposto", "23"}},
    {{"Referencia", "2040"}, {"Descricao", "Tosta"}, {"Quantidade", "1"}, {"Preco_Venda", "3,50"},
     {"Valor_Linha_Total", "3,50"}, {"Taxa_Imposto", "13"}},
};

struct Screen
{
    TestContext context;
    BackOffice office;
    QPointer<PosHistoryScreen> screen;

    explicit Screen(const QList<Pairs> &rows = historyRows, bool firstListUnanswered = false)
    {
        // Fails one POS.Get alone; the next request gets the standing answer below, so a retry
        // succeeds.
        if (firstListUnanswered)
            office.answerOnce(QStringLiteral("POS.Get"), BackOfficeReply::text("").withStatus(500));
        // List and ticket share one action, so the version decides: 0.2 gets the list, anything
        // else the ticket. The rows are captured by value because the handler outlives the
        // constructor's argument.
        office.answerWith(QStringLiteral("POS.Get"), [rows](const BackOfficeRequest &request) {
            if (request.version == u"0.2")
                return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
            return BackOfficeReply::mobResult(BackOffice::rowsXml(ticketRows));
        });
        office.answer(QStringLiteral("Pos.IVA"), BackOfficeReply::mobResult(BackOffice::rowsXml(
                                                     {{{"Taxa", "13"}, {"Incidencia", "3,10"}, {"Valor", "0,40"}}})));
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        // The screen requests its list without a call from the tests, so the replies have to be
        // registered before this point.
        screen = new PosHistoryScreen(sessionAt(office), context.navigator.get());
        context.navigator->push(screen, QString::fromLatin1(PosHistoryScreen::routeName));
        // The navigator must be shown as well as sized: isVisible() is true only when the
        // ancestors are visible too.
        context.navigator->resize(720, 640);
        context.navigator->show();
    }

    _PosHistoryScreenState &state() const { return screen->state(); }
    template<typename W>
    W *child(const QString &name) const
    {
        // Searches the whole widget tree by object name. Null means no such widget, or a screen
        // already deleted, which the QPointer reports.
        return screen ? screen->findChild<W *>(name) : nullptr;
    }
    bool settled() const
    {
        // Loading also ends after a failed list request, so a settled screen may show an error
        // instead of cards.
        return waitUntil([this] { return !state().loading(); });
    }
    // The index counts the cards on show, not the loaded documents: after a search that leaves
    // only ticket 13, its card is number 0.
    QWidget *card(int index) const { return child<QWidget>(QStringLiteral("history-card-%1").arg(index)); }
    int cardCount() const
    {
        // Probes names from 0 up and stops at the first one missing, so cards have to be numbered
        // without gaps.
        int count = 0;
        while (card(count))
            ++count;
        return count;
    }
    QString cardText(int index, const QString &part) const
    {
        // A missing card or label gives a marker text, so a failed comparison can be told from an
        // empty label.
        QWidget *c = card(index);
        auto *label = c ? c->findChild<QLabel *>(QStringLiteral("history-card-") + part) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
};

} // namespace

// The history as the operator searches it and reopens a document.
class TstHistoryScreen : public QObject
{
    Q_OBJECT
private slots:
    void listAndCards()
    {
        Screen s;
        QVERIFY(s.settled());
        QCOMPARE(s.cardCount(), 3);
        // The date appears as the server sent it, slashes included.
        QCOMPARE(s.cardText(0, "title"), QStringLiteral("FS A/77 2026/12/16"));
        QCOMPARE(s.cardText(0, "customer"), QStringLiteral("Ana Lopes"));
        QCOMPARE(s.cardText(0, "total"), QStringLiteral("5.10"));
        // This row has a tax id but no name, and the card falls back to the generic customer.
        QCOMPARE(s.cardText(1, "customer"), QStringLiteral("Consumidor final"));
        QCOMPARE(s.cardText(2, "title"), QStringLiteral("NC A/3")); // a blank date: the number alone
        QCOMPARE(s.cardText(2, "total"), QStringLiteral("-"));
        QVERIFY(!s.child<QToolButton>("history-search-clear")->isVisible());
        saveShot(s.screen, "history.png");
    }

    void searchClearAndNoMatch()
    {
        Screen s;
        QVERIFY(s.settled());
        auto *field = s.child<QLineEdit>("history-search");
        // The filter follows the typing directly; nothing is loaded, so no wait is needed before
        // counting.
        typeInto(field, "2026-12-15");
        QCOMPARE(s.cardCount(), 1);
        QCOMPARE(s.cardText(0, "title"), QStringLiteral("FR B/8 2026-12-15"));
        QVERIFY(s.child<QToolButton>("history-search-clear")->isVisible());

        tap(s.child<QToolButton>("history-search-clear"));
        QCOMPARE(field->text(), QString());
        QCOMPARE(s.cardCount(), 3);
        QVERIFY(!s.child<QToolButton>("history-search-clear")->isVisible());

        typeInto(field, "nada disto");
        QCOMPARE(s.cardCount(), 0);
        QVERIFY(s.child<QLabel>("history-no-match")->isVisible());
        // The field stays on show without matches, so the operator can still change the search.
        QVERIFY(field->isVisible());
        saveShot(s.screen, "history-no-match.png");

        // A new load starts with an empty search.
        tap(s.child<QToolButton>("history-refresh"));
        QVERIFY(s.settled());
        QCOMPARE(field->text(), QString());
        QCOMPARE(s.cardCount(), 3);
    }

    void emptyList()
    {
        // The explicit empty list replaces the default rows. An empty history hides the search
        // field, unlike a search that finds nothing.
        Screen s(QList<Pairs>{});
        QVERIFY(s.settled());
        QVERIFY(s.child<QLabel>("history-empty")->isVisible());
        QVERIFY(!s.child<QLineEdit>("history-search")->isVisible());
    }

    void noListReplyAndRetry()
    {
        Screen s(historyRows, true);
        QVERIFY(s.settled());
        auto *error = s.child<QLabel>("history-error");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), s.state().texts().message(QStringLiteral("Sem resposta em GetPOS 0.2")));
        tap(s.child<QPushButton>("history-retry"));
        QVERIFY(s.settled());
        QCOMPARE(s.cardCount(), 3);
    }

    void reopenIntoThePreviewAndBack()
    {
        Screen s;
        QVERIFY(s.settled());
        typeInto(s.child<QLineEdit>("history-search"), "ana");
        QCOMPARE(s.cardCount(), 1);
        // Holding the tax reply stops the reopening after the ticket has been read, which keeps
        // the loading dialog up long enough to be checked.
        s.office.answerOnce(QStringLiteral("Pos.IVA"),
                            BackOfficeReply::mobResult(BackOffice::rowsXml(
                                {{{"Taxa", "13"}, {"Incidencia", "3,10"}, {"Valor", "0,40"}}}))
                                .held());
        tap(s.card(0));
        QVERIFY(waitUntil([&] { return s.office.heldCount() == 1; }));
        auto *dialog = s.child<QDialog>("history-loading");
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape); // the operator cannot close it
        QVERIFY(dialog->isVisible());
        s.office.release();

        QVERIFY(waitUntil([&] { return qobject_cast<PosInvoicePreviewScreen *>(s.context.navigator->top()); }));
        auto *preview = qobject_cast<PosInvoicePreviewScreen *>(s.context.navigator->top());
        QCOMPARE(preview->invoice().internalId(), std::optional<QString>("12"));
        QStringList rates;
        // The base 3,10 occurs only in the Pos.IVA reply, so finding it proves that the tax job's
        // rows reached the preview.
        for (const PosInvoiceTaxSummary &tax : preview->invoice().taxSummary())
            rates << tax.taxableBase;
        QVERIFY2(rates.contains("3,10"), qPrintable(rates.join(u' ')));
        QVERIFY(!s.child<QDialog>("history-loading"));
        saveShot(preview, "history-preview.png");
        QCOMPARE(s.office.requestsFor("POS.Get").last().version, std::optional<QString>("2.0"));

        tap(preview->findChild<QToolButton *>("preview-back"));
        QVERIFY(waitUntil([&] { return s.context.navigator->top() == s.screen; }));
        // The search survives the way back because the same screen returns without a new load,
        // which would have cleared it.
        QCOMPARE(s.child<QLineEdit>("history-search")->text(), QStringLiteral("ana"));
        QCOMPARE(s.cardCount(), 1);
    }

    void reopenFailureShowsTheSnack()
    {
        Screen s;
        QVERIFY(s.settled());
        // Registered after the list has settled, so the failure hits the ticket request of card 1,
        // hence talao 13 in the message.
        s.office.answerOnce(QStringLiteral("POS.Get"), BackOfficeReply::text("").withStatus(500));
        tap(s.card(1));
        QVERIFY(waitUntil([&] { return !s.state().opening(); }));
        const PosText &texts = s.state().texts();
        QCOMPARE(s.context.presenter.snacks(),
                 QStringList{texts.ui("historyOpenFailed",
                                      {{"error", texts.message(QStringLiteral("Sem resposta ao buscar o talao 13"))}})});
        QVERIFY(!s.child<QDialog>("history-loading"));
        QCOMPARE(s.context.navigator->top(), s.screen.data());
        QCOMPARE(s.cardCount(), 3);
    }
};

QTEST_MAIN(TstHistoryScreen)
#include "tst_history_screen.moc"
