/*
 * Drives the article search dialog through its own widgets, typing, tapping and pressing keys, and
 * compares the rows, message, state and chosen product that result. Each dialog test builds an
 * Opened, which puts the dialog over a sale page and keeps the wait for its result in a coroutine.
 * Replies come from one of two places: a search function handed to the dialog, often with answers
 * the test releases by hand to fix their order, or a BackOffice server reached by the dialog's
 * default search. The scripted answers must be queued before the search function is taken from the
 * script. A few checks skip the dialog and call the state class directly for number formatting.
 */
#include "back_office.h"
#include "classic_article_search_dialog.h"
#include "classic_button.h"
#include "deferred.h"
#include "pos_barcode_scanner_screen.h"
#include "pos_error.h"
#include "stack_navigator.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"
#include "widget_presenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {
using Reply = Deferred<std::optional<QString>>;
using Outcome = std::optional<std::optional<ProdutoPos>>; // set once the opener's wait ends
using Fields = QList<QPair<QString, QString>>;

// Builds a reply of `count` products whose values follow from their position: row 2 is R2,
// Artigo_2, price 2.50 and quantity 20. The underscore in the description is shown by the dialog
// as a space, so the tests look for "Artigo 2". Stock "1" with Servico "0" makes each row one that
// has a stock line.
QString productRows(int count, const QString &prefix = QStringLiteral("Artigo"))
{
    QList<QList<QPair<QString, QString>>> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({{"Referencia", QStringLiteral("R%1").arg(i)},
                     {"Descricao", QStringLiteral("%1_%2").arg(prefix).arg(i)},
                     {"Preco_Venda", QStringLiteral("%1.50").arg(i)},
                     {"Unidade", "UN"},
                     {"Stock", "1"},
                     {"Servico", "0"},
                     {"Existencias", QStringLiteral("%1").arg(i * 10)}});
    return BackOffice::rowsXml(rows);
}

// The override sends the requests of this session to the test's own server, so a dialog opened
// with it can use its default search.
GlobalData sessionAt(const BackOffice &office)
{
    return GlobalData({.empresa = "1", .sessao = "tok", .codigoLingua = "pt", .apiOverride = office.url("/pos/").toString()});
}

// Has no server address of its own. It serves the tests that pass their own search function, which
// ignores the session, or that run no search at all.
GlobalData plainSession()
{
    return GlobalData({.empresa = "1", .sessao = "tok", .codigoLingua = "pt"});
}

// Never suspends, and a QCoro task starts running when it is called, so the reply is already there
// when the caller awaits it. Tests that use it can check the rows right after Enter, without
// running the event loop.
QCoro::Task<std::optional<QString>> replyNow(std::optional<QString> reply)
{
    const std::optional<QString> out = reply;
    co_return out;
}

// A product search answered from a script: each call records its arguments and waits for the next answer.
struct ScriptedSearch
{
    // Shared with the function that search() returns, so the test still sees calls recorded after
    // that function has been moved into the dialog.
    std::shared_ptr<QStringList> queries = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> entities = std::make_shared<QStringList>();
    // Matched to calls by position: the first call waits on the first answer, the second call on
    // the second, whatever text was searched.
    QList<std::shared_ptr<Reply>> answers;

    // Queues the answer for the next call not yet covered and returns it, so the test can resolve
    // or fail it later. Call it before search(), which copies the queue as it stands; an answer
    // added afterwards is not seen by that function.
    std::shared_ptr<Reply> add()
    {
        answers.append(Reply::make());
        return answers.last();
    }
    ClassicArticleSearch search() const
    {
        // The queue is copied by value, while the two lists of arguments are shared through their
        // pointers.
        const auto queue = answers;
        const auto seen = queries;
        const auto seenEntities = entities;
        return [queue, seen, seenEntities](GlobalData, QString entity, QString query) {
            seen->append(query);
            seenEntities->append(entity);
            // The query was appended just above, so the first call finds a size of 1 and takes
            // index 0.
            const qsizetype index = seen->size() - 1;
            // A call beyond the script gets a fresh answer that the test holds no handle to, so
            // that search stays waiting instead of reading past the end of the queue.
            const auto reply = index < queue.size() ? queue.at(index) : Reply::make();
            return Reply::wait(reply);
        };
    }
};

// The dialog over the sale page of an offscreen navigator, shown through the real presenter.
struct Opened : DialogUnder<ClassicArticleSearchDialog>
{
    // Declared before the outcome and the opener, so it is destroyed after them: members go in
    // reverse order.
    TestContext context;
    // The outer optional is empty while the opener still waits. Once it is set, an empty inner
    // optional means the dialog closed without a product. The coroutine holds its own pointer to
    // it, so the result has a place to go even if this object has gone.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    QCoro::Task<void> opener;

    // The order matters: the window needs its page and size and must be shown, and the presenter
    // must be in place, before the dialog is opened through it. The coroutine runs at once up to
    // its first real wait, so dialog() can be used as soon as the constructor returns. An empty
    // `search` or `scanner` leaves the dialog to its own server search or barcode page.
    Opened(GlobalData session, QString entity, ClassicArticleSearch search, ClassicBarcodeScan scanner = {})
    {
        root = context.navigator.get();
        context.navigator->push(new QLabel(QStringLiteral("sale")), QStringLiteral("sale"));
        context.navigator->resize(970, 600);
        context.navigator->show();
        AppContext::instance().presenter = new WidgetPresenter(context.navigator.get()); // owned by the window
        opener = open(context.navigator.get(), std::move(session), std::move(entity), std::move(search),
                      std::move(scanner), outcome);
    }

    // Static and with its parameters by value: the coroutine frame then owns all it needs across
    // the wait and holds no pointer to the Opened that started it.
    static QCoro::Task<void> open(QWidget *window, GlobalData session, QString entity, ClassicArticleSearch search,
                                  ClassicBarcodeScan scanner, std::shared_ptr<Outcome> outcome)
    {
        auto showing = showClassicArticleSearchDialog(window, std::move(session), std::move(entity), std::move(search),
                                                      std::move(scanner));
        // Assigning the result engages the outer optional even when the product itself is empty,
        // which is how the tests tell a cancelled dialog from one still open.
        const std::optional<ProdutoPos> product = co_await std::move(showing);
        *outcome = product;
    }

    ClassicArticleSearchState &state() const { return dialog()->state(); }
    QLineEdit *field() const { return child<QLineEdit>(QStringLiteral("article-search-field")); }
    QToolButton *tool(const QString &name) const { return child<QToolButton>(name); }
    // Gives an empty string when the label is missing or hidden, so text left in a hidden label
    // does not count as a message.
    QString message() const
    {
        auto *line = child<QLabel>(QStringLiteral("article-search-message"));
        return line && line->isVisible() ? line->text() : QString();
    }
    // Collects rows by their numbered names from 0 and stops at the first number not found, so it
    // relies on the dialog numbering its rows without gaps.
    QList<ClassicArticleSearchRow *> rows() const
    {
        QList<ClassicArticleSearchRow *> out;
        for (int i = 0;; ++i) {
            auto *row = child<ClassicArticleSearchRow>(QStringLiteral("article-search-row-%1").arg(i));
            if (!row)
                return out;
            out << row;
        }
    }
    // A missing row gives "<no row>" and a row without the wanted label gives an empty string. A
    // test that expects no stock line therefore cannot pass just because the row itself is absent.
    QString rowText(int index, const QString &part) const
    {
        const auto all = rows();
        if (index >= all.size())
            return QStringLiteral("<no row>");
        auto *label = all.at(index)->findChild<QLabel *>(QStringLiteral("article-search-row-") + part);
        return label ? label->text() : QString();
    }
    // Replaces the whole content of the field, as the selected text gives way to the first key. An
    // empty text has no keys to send, so Backspace removes the selection instead.
    void type(const QString &text)
    {
        field()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field(), text);
    }
    void enter() { QTest::keyClick(field(), Qt::Key_Return); }

    void shot(const QString &name) const
    {
        QTest::qWait(30); // the layout settles as it would before the next frame
        saveShot(dialog(), name);
    }
};
} // namespace

// Lets a whole row of fields be a column of a test table. The alias is needed here, since the
// comma inside the pair's template arguments would otherwise split the macro's argument in two.
Q_DECLARE_METATYPE(Fields)

class TstClassicArticleSearchDialog : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndFocus();
    // Qt Test calls a slot with the _data suffix to fill the table, then runs the slot of the same
    // name once for each row of it.
    void blankQuerySendsNothing_data();
    void blankQuerySendsNothing();
    void atMostAHundredRows();
    void onlyTheLatestSearchIsShown_data();
    void onlyTheLatestSearchIsShown();
    void latestSearchWinsOverTheNetwork();
    void rowTexts_data();
    void rowTexts();
    void quantityFormat_data();
    void quantityFormat();
    void unknownLocaleFormatsInEnglish();
    void failures_data();
    void failures();
    void faultFromTheBackOffice();
    void scannedCode_data();
    void scannedCode();
    void scanThroughTheBarcodePage();
    void scannedGs1CodeReachesTheServer();
    void leavingTheBarcodePageSearchesNothing();
    void tapOnARowGivesItsProduct();
    void cancelAndDismissGiveNothing_data();
    void cancelAndDismissGiveNothing();
    void replyAfterTheDialogClosedChangesNothing();
    void expiredSessionClosesTheDialog();
};

// The state of a dialog just opened: texts, sizes, no progress bar, no message. The script holds
// no answers because nothing is searched here.
void TstClassicArticleSearchDialog::layoutAndFocus()
{
    ScriptedSearch script;
    Opened opened(plainSession(), "", script.search(), [] { return replyNow(std::nullopt); });
    QVERIFY(opened.dialog());
    QCOMPARE(opened.dialog()->windowTitle(), QString("Pesquisar produto por nome ou referência…"));
    QCOMPARE(opened.child<QLabel>("dialog-title")->text(), QString("Pesquisar produto por nome ou referência…"));
    QCOMPARE(opened.child<QLabel>("article-search-label")->text(), QString("Referência, EAN ou descrição"));
    QCOMPARE(opened.child<QWidget>("article-search-content")->size(), QSize(620, 430));
    QCOMPARE(opened.tool("article-search-scan")->toolTip(), QString("Ler código de barras"));
    QCOMPARE(opened.tool("article-search-run")->toolTip(), QString("Pesquisar"));
    QCOMPARE(opened.child<ClassicButton>("article-search-cancel")->label(), QString("Cancelar"));
    QVERIFY(!opened.child<QProgressBar>("article-search-progress")->isVisible());
    QVERIFY(opened.message().isEmpty());
    // Retried, as the focus may settle only once the event loop has run. The cast gives both sides
    // the same pointer type, which QCOMPARE needs.
    QTRY_COMPARE(opened.dialog()->focusWidget(), static_cast<QWidget *>(opened.field()));
    QVERIFY(opened.dialog()->isModal());
}

void TstClassicArticleSearchDialog::blankQuerySendsNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byButton");
    QTest::newRow("empty, Enter") << "" << false;
    QTest::newRow("blanks, Enter") << "   " << false;
    QTest::newRow("blanks, search button") << "  " << true;
}

// Runs a good search first, so there are three rows on screen for the blank one to clear. A blank
// query must empty the results and show the hint without going to the server.
void TstClassicArticleSearchDialog::blankQuerySendsNothing()
{
    QFETCH(QString, typed);
    QFETCH(bool, byButton);
    BackOffice office;
    office.answer("POS.ReadProduct", BackOfficeReply::mobResult(productRows(3)));
    Opened opened(sessionAt(office), "", {});
    opened.type("cafe");
    opened.enter();
    QTRY_COMPARE_WITH_TIMEOUT(opened.rows().size(), 3, 10000);

    opened.type(typed);
    if (byButton)
        tap(opened.tool("article-search-run"));
    else
        opened.enter();
    QCOMPARE(opened.message(), QString("Indique o código, a descrição ou leia o código de barras."));
    QVERIFY(opened.state().results.isEmpty());
    QCOMPARE(opened.rows().size(), 0);
    QVERIFY(!opened.state().loading);
    // Still 1: the blank attempt takes no number, so the serial counts only the search that really
    // started.
    QCOMPARE(opened.state().searchSerial, 1);
    // Gives a request sent by mistake the time to reach the server before the requests are
    // counted.
    QTest::qWait(100);
    QCOMPARE(office.requests().size(), 1); // only the first search reached the server
    opened.shot(QStringLiteral("article_search_required.png"));
}

// The server returns 150 products and the dialog keeps the first 100, so the last row, index 99,
// is Artigo 100. The blanks around the entity and the query test trimming: "  E7 " and "  cafe  "
// must reach the server as "E7" and "cafe".
void TstClassicArticleSearchDialog::atMostAHundredRows()
{
    BackOffice office;
    office.answer("POS.ReadProduct", BackOfficeReply::mobResult(productRows(150)));
    Opened opened(sessionAt(office), "  E7 ", {});
    opened.type("  cafe  ");
    tap(opened.tool("article-search-run"));
    // Checked right after the tap, while the reply is outstanding: the progress bar is on and both
    // buttons are off until the search ends.
    QVERIFY(opened.state().loading);
    QVERIFY(opened.child<QProgressBar>("article-search-progress")->isVisible());
    QVERIFY(!opened.tool("article-search-scan")->isEnabled());
    QVERIFY(!opened.tool("article-search-run")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!opened.state().loading, 10000);
    QCOMPARE(opened.state().results.size(), 100);
    QCOMPARE(opened.rows().size(), 100);
    QCOMPARE(opened.rowText(0, "title"), QString("Artigo 1"));
    QCOMPARE(opened.rowText(99, "title"), QString("Artigo 100"));
    QVERIFY(opened.message().isEmpty());
    QVERIFY(opened.tool("article-search-run")->isEnabled());

    QCOMPARE(office.requests().size(), 1);
    const auto &request = office.requests().first();
    QCOMPARE(request.action, QString("POS.ReadProduct"));
    QCOMPARE(request.version, std::optional<QString>("2.0"));
    QCOMPARE(request.query, std::optional<QString>("cafe"));
    QCOMPARE(request.value("Entity"), std::optional<QString>("E7"));
    opened.shot(QStringLiteral("article_search_results.png"));
}

void TstClassicArticleSearchDialog::onlyTheLatestSearchIsShown_data()
{
    QTest::addColumn<bool>("newerAnswersFirst");
    QTest::newRow("replies in reverse order") << true;
    QTest::newRow("replies in order") << false;
}

// Two searches overlap, and whichever reply comes first, only the one with the highest serial may
// change the dialog. The replies have different row counts and titles, 5 of Velho and 2 of Novo,
// so a mix-up shows at once. Resolving an answer carries the waiting search through before it
// returns, which is why the checks follow with no wait.
void TstClassicArticleSearchDialog::onlyTheLatestSearchIsShown()
{
    QFETCH(bool, newerAnswersFirst);
    ScriptedSearch script;
    const auto older = script.add();
    const auto newer = script.add();
    Opened opened(plainSession(), "", script.search());
    opened.type("old");
    opened.enter();
    opened.type("new");
    opened.enter(); // Enter starts a new search while one runs
    QCOMPARE(*script.queries, (QStringList{"old", "new"}));
    QCOMPARE(opened.state().searchSerial, 2);

    if (newerAnswersFirst) {
        newer->resolve(productRows(2, "Novo"));
        QVERIFY(!opened.state().loading);
        // Arrives after the newer search has finished; its five rows must not replace the two on
        // screen.
        older->resolve(productRows(5, "Velho"));
    } else {
        older->resolve(productRows(5, "Velho"));
        QVERIFY(opened.state().loading); // on until the latest search ends
        QCOMPARE(opened.rows().size(), 0);
        newer->resolve(productRows(2, "Novo"));
    }
    QVERIFY(!opened.state().loading);
    QCOMPARE(opened.rows().size(), 2);
    QCOMPARE(opened.rowText(0, "title"), QString("Novo 1"));
    QCOMPARE(opened.rowText(1, "title"), QString("Novo 2"));

    // An older failure is dropped just the same.
    ScriptedSearch again;
    const auto slow = again.add();
    const auto fast = again.add();
    Opened second(plainSession(), "", again.search());
    second.type("a");
    second.enter();
    second.type("b");
    second.enter();
    fast->resolve(productRows(1, "Certo"));
    // Fails after the newer search has succeeded. A message here would wrongly tell the user that
    // the rows on screen are an error.
    slow->fail(PosException("Sem resposta do servidor SOAP."));
    QVERIFY(second.message().isEmpty());
    QCOMPARE(second.rowText(0, "title"), QString("Certo 1"));
}

// The same rule with real requests: the reply for "velho" is held back 600 ms, so the one for
// "novo" overtakes it.
void TstClassicArticleSearchDialog::latestSearchWinsOverTheNetwork()
{
    BackOffice office;
    office.answerWith("POS.ReadProduct", [](const BackOfficeRequest &request) {
        if (request.query == std::optional<QString>("velho"))
            return BackOfficeReply::mobResult(productRows(4, "Velho")).withDelay(std::chrono::milliseconds(600));
        return BackOfficeReply::mobResult(productRows(2, "Novo"));
    });
    Opened opened(sessionAt(office), "", {});
    opened.type("velho");
    opened.enter();
    // Makes sure the older request has reached the server before the newer one is typed; otherwise
    // the two might arrive in either order.
    QVERIFY(syncAwait(office.waitForRequests(1)));
    opened.type("novo");
    opened.enter();
    QTRY_COMPARE_WITH_TIMEOUT(opened.rows().size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(office.requests().size() == 2, 10000);
    QTest::qWait(900); // the older reply arrives meanwhile and is dropped
    QVERIFY(!opened.state().loading);
    QCOMPARE(opened.rows().size(), 2);
    QCOMPARE(opened.rowText(0, "title"), QString("Novo 1"));
}

void TstClassicArticleSearchDialog::rowTexts_data()
{
    QTest::addColumn<Fields>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("stock"); // "" for no stock line
    QTest::addColumn<QString>("price");
    // Starts from one product and varies only what decides the stock line: stock control, service
    // flag, quantity and unit. Its reference and description have underscores, to be shown as
    // spaces, and its price has a point, to be shown as a comma.
    const auto row = [](QString stock, QString servico, QString existencias, QString unidade = QStringLiteral("kg")) {
        return Fields{{"Referencia", "CAF_01"}, {"Descricao", "Cafe_em_grao"}, {"Preco_Venda", "12.5"},
                      {"Unidade", unidade},     {"Stock", stock},           {"Servico", servico},
                      {"Existencias", existencias}};
    };
    // Taken from QLocale instead of being written out, because the separator depends on the locale
    // data that Qt carries.
    const QString g = QLocale(QStringLiteral("pt_PT")).groupSeparator();
    QTest::newRow("stock kept") << row("1", "0", "12,5") << "Cafe em grao" << "CAF 01" << "Stock: 12,5 kg" << "12,5";
    QTest::newRow("no stock control") << row("0", "0", "12") << "Cafe em grao" << "CAF 01" << "" << "12,5";
    // "sim" and "S" both count as yes. A service shows no stock line even though stock control is
    // on and the quantity can be read.
    QTest::newRow("a service") << row("sim", "S", "12") << "Cafe em grao" << "CAF 01" << "" << "12,5";
    QTest::newRow("unreadable quantity") << row("1", "0", "muito") << "Cafe em grao" << "CAF 01" << "" << "12,5";
    // 1234.56789 is rounded to 1234,568, and the thousands are separated even with only four
    // digits before the comma.
    QTest::newRow("three decimals at most, grouped")
        << row("yes", "no", "1234.56789") << "Cafe em grao" << "CAF 01" << "Stock: 1" + g + "234,568 kg"
        << "12,5";
    // The comma in the quantity is a decimal one, so "7,000" is seven and not seven thousand; the
    // zeros after it are dropped.
    QTest::newRow("whole number") << row("1", "0", "7,000") << "Cafe em grao" << "CAF 01" << "Stock: 7 kg" << "12,5";
    QTest::newRow("negative") << row("1", "0", "-2,5") << "Cafe em grao" << "CAF 01" << "Stock: -2,5 kg" << "12,5";
    // Without a unit the line must end at the number, with no blank left behind.
    QTest::newRow("no unit, trimmed") << row("1", "0", "3", "") << "Cafe em grao" << "CAF 01" << "Stock: 3" << "12,5";
    QTest::newRow("price with a comma stays")
        << Fields{{"Referencia", "X"}, {"Descricao", "Y"}, {"Preco_Venda", "0,99"}} << "Y" << "X" << "" << "0,99";
    QTest::newRow("empty price") << Fields{{"Referencia", "X"}, {"Descricao", "Y"}} << "Y" << "X" << "" << "";
}

// The reply is ready at once, so the row exists as soon as enter() returns. Each text is compared
// as the label shows it.
void TstClassicArticleSearchDialog::rowTexts()
{
    QFETCH(Fields, row);
    QFETCH(QString, title);
    QFETCH(QString, reference);
    QFETCH(QString, stock);
    QFETCH(QString, price);
    const QString reply = BackOffice::rowsXml({row});
    Opened opened(plainSession(), "", [reply](GlobalData, QString, QString) { return replyNow(reply); });
    opened.type("cafe");
    opened.enter();
    QCOMPARE(opened.rows().size(), 1);
    QCOMPARE(opened.rowText(0, "title"), title);
    QCOMPARE(opened.rowText(0, "reference"), reference);
    QCOMPARE(opened.rowText(0, "stock"), stock);
    QCOMPARE(opened.rowText(0, "price"), price);
    const ProdutoPos &product = opened.state().results.first();
    // Asks the state directly as well, so that label and state agree. A product without a stock
    // line gives an empty optional, turned here into the "" of the table.
    QCOMPARE(opened.state().stockLineOf(product).value_or(QString()), stock);
}

void TstClassicArticleSearchDialog::quantityFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("en, grouped, rounded to three") << 1234567.89876 << "en" << "1,234,567.899";
    QTest::newRow("en, small") << 0.5 << "en" << "0.5";
    QTest::newRow("en, zero") << 0.0 << "en" << "0";
    // Rounding to three decimals gives 10.000, and the zeros are then removed together with the
    // decimal point.
    QTest::newRow("en, rounds up to a whole") << 9.9996 << "en" << "10";
    QTest::newRow("en, below a thousand") << 999.0 << "en" << "999";
    QTest::newRow("en, negative") << -1234.5 << "en" << "-1,234.5";
    // Rounds to zero, and the minus sign has to go with it: "-0" would be wrong.
    QTest::newRow("en, tiny negative is zero") << -0.0001 << "en" << "0";
    QTest::newRow("de") << 1234.5 << "de_DE" << "1.234,5";
    QTest::newRow("fr") << 1234.5 << "fr_FR" << "1" + QLocale("fr_FR").groupSeparator() + "234,5";
    QTest::newRow("pt_PT") << 12345.25 << "pt_PT" << "12" + QLocale("pt_PT").groupSeparator() + "345,25";
    QTest::newRow("pt_BR") << 12345.25 << "pt_BR" << "12.345,25";
    // Swiss German differs from de_DE in both signs: a point for the decimals and its own group
    // separator.
    QTest::newRow("de_CH") << 1234.5 << "de_CH" << "1" + QLocale("de_CH").groupSeparator() + "234.5";
}

void TstClassicArticleSearchDialog::quantityFormat()
{
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(ClassicArticleSearchState::formatQuantity(value, QLocale(locale)), text);
}

// A language tag that Qt does not know must fall back to English numbers: the quantity "1234,5"
// becomes 1,234.5. With de_DE the same product reads 1.234,5. The comparison starts at the colon,
// which leaves the word before it out of the check.
void TstClassicArticleSearchDialog::unknownLocaleFormatsInEnglish()
{
    TestContext context;
    QWidget root;
    PosText::setViewLocale(&root, LocaleTag{QStringLiteral("xx"), {}, {}});
    ClassicArticleSearchState unknown(plainSession(), "", PosText::of(&root), {}, {});
    QCOMPARE(unknown.numberLocale().language(), QLocale::English);
    const ProdutoPos product({.referencia = "R", .descricao = "D", .unidade = "UN", .stock = "1", .existencias = "1234,5"});
    QVERIFY(unknown.stockLineOf(product)->endsWith(u": 1,234.5 UN"));

    PosText::setViewLocale(&root, LocaleTag{QStringLiteral("de"), {}, QStringLiteral("DE")});
    ClassicArticleSearchState german(plainSession(), "", PosText::of(&root), {}, {});
    QVERIFY(german.stockLineOf(product)->endsWith(u": 1.234,5 UN"));
}

void TstClassicArticleSearchDialog::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no reply") << "none" << "Erro ao procurar artigo: Sem resposta do servidor.";
    QTest::newRow("blank reply") << "blank" << "Erro ao procurar artigo: Sem resposta do servidor.";
    QTest::newRow("fault in the reply") << "fault"
                                        << "Erro ao procurar artigo: O servidor devolveu um erro SOAP.";
    QTest::newRow("transport failure") << "throw" << "Erro ao procurar artigo: Ligação recusada.";
    QTest::newRow("no rows") << "empty" << "Nenhum artigo encontrado.";
}

// A first search fills three rows, then a second one goes wrong in the way `kind` names. Every
// kind must clear the old rows, end the loading state and leave the dialog open, so that stale
// products cannot be picked under an error message.
void TstClassicArticleSearchDialog::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    ScriptedSearch script;
    const auto first = script.add();
    const auto second = script.add();
    Opened opened(plainSession(), "", script.search());
    opened.type("cafe");
    opened.enter();
    first->resolve(productRows(3));
    QCOMPARE(opened.rows().size(), 3);

    // The text has not changed since the first search; Enter must search again all the same.
    opened.enter();
    if (kind == u"none")
        second->resolve(std::nullopt);
    else if (kind == u"blank")
        second->resolve(QStringLiteral("  \n "));
    else if (kind == u"fault")
        second->resolve(QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                       "<soap:Body><soap:Fault><faultstring>x</faultstring></soap:Fault></soap:Body>"
                                       "</soap:Envelope>"));
    else if (kind == u"throw")
        second->fail(PosException("Ligação recusada."));
    else
        second->resolve(QStringLiteral("<NewDataSet/>"));
    QCOMPARE(opened.message(), message);
    QVERIFY(opened.state().results.isEmpty());
    QCOMPARE(opened.rows().size(), 0);
    QVERIFY(!opened.state().loading);
    QVERIFY(opened.dialog()->isVisible()); // a new search can be started
    QVERIFY(opened.tool("article-search-run")->isEnabled());
    if (kind == u"none")
        opened.shot(QStringLiteral("article_search_error.png"));
}

// The three replies are used up in order, one for each search: a SOAP fault, text that is not XML,
// then one product. The last shows that a good search after failures removes the message.
void TstClassicArticleSearchDialog::faultFromTheBackOffice()
{
    BackOffice office;
    office.answerOnce("POS.ReadProduct", BackOfficeReply::fault("Artigo bloqueado"));
    office.answerOnce("POS.ReadProduct", BackOfficeReply::text("not <xml"));
    office.answerOnce("POS.ReadProduct", BackOfficeReply::mobResult(productRows(1)));
    Opened opened(sessionAt(office), "", {});
    opened.type("x");
    opened.enter();
    QTRY_VERIFY_WITH_TIMEOUT(!opened.state().loading, 10000);
    // The server's own words, "Artigo bloqueado", are not shown; the user gets the general text
    // for a fault.
    QCOMPARE(opened.message(), QString("Erro ao procurar artigo: O servidor devolveu um erro SOAP."));
    opened.enter();
    QTRY_VERIFY_WITH_TIMEOUT(!opened.state().loading, 10000);
    // Only the start is fixed, since what follows the prefix for unreadable XML is not pinned down
    // by this test.
    QVERIFY2(opened.message().startsWith(u"Erro ao procurar artigo: "), qPrintable(opened.message()));
    QVERIFY(opened.state().results.isEmpty());
    opened.enter();
    QTRY_VERIFY_WITH_TIMEOUT(!opened.state().loading, 10000);
    QVERIFY(opened.message().isEmpty());
    QCOMPARE(opened.rows().size(), 1);
}

void TstClassicArticleSearchDialog::scannedCode_data()
{
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QString>("searched"); // "" for no search
    QTest::newRow("a code") << std::optional<QString>("5601234567890") << "5601234567890";
    QTest::newRow("blanks around it") << std::optional<QString>("  5601234 ") << "5601234";
    QTest::newRow("blanks only") << std::optional<QString>("   ") << "";
    QTest::newRow("left without a code") << std::optional<QString>() << "";
}

// Replaces the barcode page with an answer the test holds. A usable code is trimmed, put in the
// field and searched without Enter, while blanks or no code must leave the typed "antes" and start
// nothing.
void TstClassicArticleSearchDialog::scannedCode()
{
    QFETCH(std::optional<QString>, code);
    QFETCH(QString, searched);
    ScriptedSearch script;
    const auto answer = script.add();
    const auto scanned = Reply::make();
    Opened opened(plainSession(), "", script.search(), [scanned] { return Reply::wait(scanned); });
    opened.type("antes");
    tap(opened.tool("article-search-scan"));
    // One waiter proves that the tap called the scanner and that the dialog is now waiting for the
    // code.
    QCOMPARE(scanned->waiters(), 1);
    scanned->resolve(code);
    if (searched.isEmpty()) {
        QVERIFY(script.queries->isEmpty());
        QCOMPARE(opened.field()->text(), QString("antes"));
        QVERIFY(!opened.state().loading);
        return;
    }
    QCOMPARE(opened.field()->text(), searched);
    QCOMPARE(*script.queries, QStringList{searched});
    QVERIFY(opened.state().loading);
    answer->resolve(productRows(1));
    QCOMPARE(opened.rows().size(), 1);
}

// Goes through the real barcode page from the tap to the chosen product. The dialog hides while
// the page is on top, then comes back modal with the code in its field and the search started.
void TstClassicArticleSearchDialog::scanThroughTheBarcodePage()
{
    BackOffice office;
    office.answer("POS.ReadProduct", BackOfficeReply::mobResult(productRows(1, "Lido")));
    Opened opened(sessionAt(office), "", {}); // the real barcode page
    // Clears itself if the dialog is destroyed, so the checks after the scan can tell a dialog
    // that came back from one that was deleted.
    QPointer<ClassicArticleSearchDialog> dialog = opened.dialog();
    tap(opened.tool("article-search-scan"));
    auto *page = qobject_cast<PosBarcodeScannerScreen *>(opened.context.navigator->top());
    QVERIFY(page);
    QCOMPARE(opened.context.navigator->routeNames(), (QStringList{"sale", "barcode-scanner"}));
    QVERIFY(!dialog->isVisible()); // out of the way of the scanner's keys
    auto *input = page->findChild<QLineEdit *>(QStringLiteral("barcode-input"));
    QTest::keyClicks(input, " 5601234 ");
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_VERIFY(dialog && dialog->isVisible());
    QCOMPARE(opened.context.navigator->routeNames(), QStringList{"sale"});
    QVERIFY(dialog->isModal());
    QCOMPARE(opened.field()->text(), QString("5601234"));
    QTRY_VERIFY_WITH_TIMEOUT(opened.rows().size() == 1, 10000);
    QCOMPARE(office.requests().first().query, std::optional<QString>("5601234"));
    QCOMPARE(opened.rowText(0, "title"), QString("Lido 1"));
    QVERIFY(!opened.outcome->has_value()); // the dialog is still open for a choice
    tap(opened.rows().first());
    QTRY_VERIFY(opened.outcome->has_value());
    QCOMPARE(opened.outcome->value()->referencia(), QString("R1"));
}

// A GS1 code holds the group separator (0x1D) between its fields: it goes out as a character reference and the
// server reads the code back whole.
void TstClassicArticleSearchDialog::scannedGs1CodeReachesTheServer()
{
    BackOffice office;
    office.answer("POS.ReadProduct", BackOfficeReply::mobResult(productRows(1, "Lido")));
    const auto scanned = Reply::make();
    Opened opened(sessionAt(office), "", {}, [scanned] { return Reply::wait(scanned); });
    tap(opened.tool("article-search-scan"));
    // The separator is joined as a QChar of its own. Written as a \x1D escape straight before the
    // digits 10, it would take them as further hex digits and become another character.
    const QString code = QStringLiteral("0105601234567890") + QChar(0x1D) + QStringLiteral("10LOTE7");
    scanned->resolve(code);
    QTRY_VERIFY_WITH_TIMEOUT(opened.rows().size() == 1, 10000);
    QCOMPARE(office.requests().size(), 1);
    QVERIFY(office.requests().first().wellFormed);
    // Looks at the raw body, where the separator must be escaped; the check after it compares the
    // query as the server decoded it, with the separator restored.
    QVERIFY(office.requests().first().body.contains(QStringLiteral("&#x1D;")));
    QCOMPARE(office.requests().first().query, std::optional<QString>(code));
}

void TstClassicArticleSearchDialog::leavingTheBarcodePageSearchesNothing()
{
    ScriptedSearch script;
    Opened opened(plainSession(), "", script.search());
    QPointer<ClassicArticleSearchDialog> dialog = opened.dialog();
    tap(opened.tool("article-search-scan"));
    auto *page = qobject_cast<PosBarcodeScannerScreen *>(opened.context.navigator->top());
    QVERIFY(page);
    page->back();
    QTRY_VERIFY(dialog && dialog->isVisible());
    // Leaves a moment for a search started late to show up before the script is checked for calls.
    QTest::qWait(20);
    QVERIFY(script.queries->isEmpty());
    QVERIFY(!opened.outcome->has_value());
    QCOMPARE(opened.context.navigator->routeNames(), QStringList{"sale"});
}

void TstClassicArticleSearchDialog::tapOnARowGivesItsProduct()
{
    ScriptedSearch script;
    const auto answer = script.add();
    Opened opened(plainSession(), "", script.search());
    opened.type("caf");
    opened.enter();
    answer->resolve(productRows(3));
    // Index 1 is the second row, hence R2. Neither the first nor the last row is tapped, so a
    // dialog that returned a fixed end of the list would fail.
    tap(opened.rows().at(1));
    QTRY_VERIFY(opened.outcome->has_value());
    QVERIFY(opened.outcome->value());
    const ProdutoPos product = *opened.outcome->value();
    QCOMPARE(product.referencia(), QString("R2"));
    QCOMPARE(product.descricao(), QString("Artigo 2"));
    QCOMPARE(product.precoVenda(), QString("2.50")); // the product as read, not as shown
}

void TstClassicArticleSearchDialog::cancelAndDismissGiveNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("escape key") << true;
}

// Rows are on screen when the dialog is left, so an empty result here means that nothing was
// chosen and not that there was nothing to choose.
void TstClassicArticleSearchDialog::cancelAndDismissGiveNothing()
{
    QFETCH(bool, byEscape);
    ScriptedSearch script;
    const auto answer = script.add();
    Opened opened(plainSession(), "", script.search());
    opened.type("caf");
    opened.enter();
    answer->resolve(productRows(3));
    if (byEscape)
        QTest::keyClick(opened.field(), Qt::Key_Escape);
    else
        tap(opened.child<ClassicButton>("article-search-cancel"));
    QTRY_VERIFY(opened.outcome->has_value());
    QVERIFY(!opened.outcome->value());
}

void TstClassicArticleSearchDialog::replyAfterTheDialogClosedChangesNothing()
{
    ScriptedSearch script;
    const auto answer = script.add();
    Opened opened(plainSession(), "", script.search());
    QPointer<ClassicArticleSearchDialog> dialog = opened.dialog();
    opened.type("caf");
    opened.enter();
    tap(opened.child<ClassicButton>("article-search-cancel"));
    QTRY_VERIFY(opened.outcome->has_value());
    // The dialog is already closed but may not have been deleted yet, and the coroutine of its
    // search is still waiting. Resolving the answer now must neither touch a deleted widget nor
    // fill the closed one.
    answer->resolve(productRows(3)); // the search finishes on its own
    // Deletion may come later than closing, so the state is read only if the dialog still exists.
    // Loading stays true because the late reply is dropped before it changes anything.
    if (dialog) {
        QVERIFY(dialog->state().results.isEmpty());
        QVERIFY(dialog->state().loading);
    }
    QVERIFY(!opened.outcome->value());
    QTRY_VERIFY(!dialog);
}

// The session ends while a search waits: the program closes every dialog, and the search then meets the expiry on
// a dialog that has gone, without a message.
void TstClassicArticleSearchDialog::expiredSessionClosesTheDialog()
{
    ScriptedSearch script;
    const auto answer = script.add();
    Opened opened(plainSession(), "", script.search());
    QPointer<ClassicArticleSearchDialog> dialog = opened.dialog();
    opened.type("caf");
    opened.enter();
    // Closes the dialog while its search is still waiting; the opener must then end with no
    // product, just as after a cancel.
    AppContext::instance().presenter->closeAll();
    QTRY_VERIFY(opened.outcome->has_value());
    QVERIFY(!opened.outcome->value());
    // The expiry reaches the search only after the dialog has closed. It must end quietly, and the
    // dialog, if not yet deleted, must hold no message.
    answer->fail(PosSessionExpiredException());
    if (dialog)
        QVERIFY(!dialog->state().message);
    QTRY_VERIFY(!dialog);
}

QTEST_MAIN(TstClassicArticleSearchDialog)
#include "tst_classic_article_search_dialog.moc"
