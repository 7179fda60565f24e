/*
 * Works the stock screen through its widgets as a user would, and checks what it shows against
 * what it asked of a scripted BackOffice. A test builds a TestContext and a BackOffice, sets the
 * replies it needs, gets the screen from openFront and then finds widgets by object name, where
 * the rows of a list end in an index from 0. Requests and replies pass through the event loop, so
 * their effects are awaited with the QTRY macros. The translated texts are loaded once before the
 * first test and are shared by the rest.
 */
#include "back_office.h"
#include "fake_barcode_scanner.h"
#include "fake_speech_recognizer.h"
#include "pos_stock_screen.h"
#include "pos_supplier_search_screen.h"
#include "seller_notice_box.h"
#include "session_company_footer.h"
#include "session_start_screen.h"
#include "stock_barcode_scanner_page.h"
#include "stock_fixture.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

using namespace StockFixture;

namespace {

// Gives null if there is no such widget, and the tests use that to check that a row or panel is
// absent. The caller names the type, and a widget of another type under the same name is not
// found.
template<typename W>
W *child(const QWidget *root, const QString &name)
{
    return root->findChild<W *>(name);
}

// The text the user can read: empty if the box is missing or hidden, so an old text in a hidden
// box does not count. isHidden looks at the box's own state, whether or not the screen's window is
// up.
QString noticeOf(const PosStockScreen *screen)
{
    const auto *notice = child<SellerNoticeBox>(screen, QStringLiteral("stock-notice"));
    return notice && !notice->isHidden() ? notice->text() : QString();
}

// A stock front on the test navigator, sized as a tablet.
PosStockScreen *openFront(TestContext &context, GlobalData data)
{
    // The exit of the stock screen leads to this route, so it has to exist before a test taps the
    // exit. The page needs no content, as the tests look only at the route names.
    context.navigator->registerRoute(QStringLiteral("/login"), [] {
        auto *login = new QWidget;
        login->setObjectName(QStringLiteral("login"));
        return login;
    });
    auto *screen = new PosStockScreen(std::move(data));
    // From here on the navigator owns the screen. The pointer returned is good until the navigator
    // drops the page, as it does on the exit to the login.
    context.navigator->push(screen, QStringLiteral("stock"));
    context.navigator->window()->resize(720, 1280);
    return screen;
}
} // namespace

// Qt Test runs the slots in the order declared here, with initTestCase before them.
// lockedPanel_data is not a test of its own but gives lockedPanel its rows.
class TstPosStockScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sessionStartShowsTheStockFront();
    void lockedPanel_data();
    void lockedPanel();
    void inventoryDay();
    void entranceWithSupplierAndCompanySwitch();
    void voiceBox();
    void dictation();
    void scanBooksOneProduct();
};

// The texts of the translation assets, as the program loads them at start.
void TstPosStockScreen::initTestCase()
{
    // This context ends with the function while the loaded texts stay: the later tests build their
    // own contexts and do not load again.
    TestContext context;
    syncAwait(PosTranslationAssets::load());
}

void TstPosStockScreen::sessionStartShowsTheStockFront()
{
    TestContext context;
    BackOffice office;
    // The saved terminal decides which front a session gets, so it is written before the start
    // screen is built.
    syncAwait(ConfigService().save(AppConfig::fromJson(nlohmann::ordered_json{{"terminal", "stock"}})));
    PosStockScreen::installAsSessionFront();
    SessionStartScreen start(stockSession(office));
    // The start screen may already have its content. Waiting for a change that has already
    // happened would use up the 8 seconds and fail, so the test waits only while it is loading.
    if (start.content() == SessionStartScreen::Content::loading) {
        QSignalSpy spy(&start, &SessionStartScreen::contentChanged);
        QVERIFY(spy.wait(8000));
    }
    QCOMPARE(start.content(), SessionStartScreen::Content::front);
    QVERIFY(qobject_cast<PosStockScreen *>(start.contentWidget()));
    // The fronts are registered for the whole process, so the entry is taken out again for the
    // tests that follow.
    SessionStartScreen::registerFront(PosTerminal::stock, nullptr);
}

// Level and flag each lock the panel on their own: level 3 without the flag does, and so does the
// flag "Sim" at level 1. The last row has blanks around the 2, which must neither spoil the level
// nor lock the panel.
void TstPosStockScreen::lockedPanel_data()
{
    QTest::addColumn<QString>("nivel");
    QTest::addColumn<QString>("posFlag");
    QTest::addColumn<bool>("locked");
    QTest::newRow("level 3") << "3" << "" << true;
    QTest::newRow("posFlag Sim") << "1" << "Sim" << true;
    QTest::newRow("level 2 with blanks") << " 2 " << "" << false;
}

void TstPosStockScreen::lockedPanel()
{
    QFETCH(QString, nivel);
    QFETCH(QString, posFlag);
    QFETCH(bool, locked);
    TestContext context;
    BackOffice office;
    auto *screen = openFront(context, stockSession(office, nivel, posFlag));
    // The locked panel takes the place of the working screen: it is there exactly when the company
    // footer and the search field are not. For level " 2 " all three turn round.
    QCOMPARE(child<QWidget>(screen, QStringLiteral("stock-locked")) != nullptr, locked);
    QCOMPARE(screen->findChild<SessionCompanyFooter *>() == nullptr, locked);
    QCOMPARE(child<QLineEdit>(screen, QStringLiteral("stock-search")) == nullptr, locked);
    if (locked)
        saveShot(screen, QStringLiteral("stock_locked.png"));
    // The exit stays, and leads to the login alone.
    tap(child<QPushButton>(screen, QStringLiteral("stock-exit")));
    // The login is the only route left, so the stock page was removed and not just covered. The
    // screen pointer must not be used after this.
    QCOMPARE(context.navigator->routeNames(), QStringList{"/login"});
    // Opening and leaving the front sends nothing to the server, locked or not.
    QVERIFY(office.requests().isEmpty());
}

void TstPosStockScreen::inventoryDay()
{
    TestContext context;
    BackOffice office;
    // L51 has a stock of 0 and drops out of the inventory list. The rows are numbered after that,
    // so L50 is row 0 and L52 is row 1.
    office.answer("POS.ReadProduct", productReply({product("L50", "Lata_de_50"), product("L51", "Sem_stock", "0"),
                                                   product("L52", "Lata_de_52")}));
    office.answer("SaveStock", saved());
    auto *screen = openFront(context, stockSession(office));
    QVERIFY(!child<SellerNoticeBox>(screen, QStringLiteral("stock-inventory-notice"))->isHidden());
    // The supplier field may be hidden itself or sit in a hidden part of the screen; either will
    // do.
    QVERIFY(child<QWidget>(screen, QStringLiteral("stock-supplier"))->isHidden() ||
            !child<QWidget>(screen, QStringLiteral("stock-supplier"))->isVisibleTo(screen));

    auto *search = child<QLineEdit>(screen, QStringLiteral("stock-search"));
    typeInto(search, QStringLiteral("lata"));
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_VERIFY(child<QWidget>(screen, QStringLiteral("stock-product-1")));
    QVERIFY(!child<QWidget>(screen, QStringLiteral("stock-product-2"))); // the product without stock is hidden

    auto *quantity = child<QLineEdit>(screen, QStringLiteral("stock-quantity"));
    quantity->clear();
    // The keys go in one by one: k and g are refused without undoing the 12,5 typed before them.
    typeInto(quantity, QStringLiteral("12,5kg")); // only the decimal goes in
    QCOMPARE(quantity->text(), QStringLiteral("12,5"));
    saveShot(screen, QStringLiteral("stock_inventory.png"));
    QCOMPARE(unnamedInputs(screen).join(u','), QString()); // each input named by its label
    QCOMPARE(accessibleNameOf(quantity), PosText::current().ui(QStringLiteral("quantityShort")));

    tap(child<QToolButton>(screen, QStringLiteral("stock-send-0")));
    // The request reaches the server before its reply reaches the screen, so the notice has a wait
    // of its own. Waiting for the count also makes sure that first() below has an entry to take.
    QTRY_COMPARE(office.requestsFor("SaveStock").size(), 1);
    QTRY_COMPARE(noticeOf(screen), PosText::current().inventoryWebCloseAfterSend());
    const auto save = office.requestsFor("SaveStock").first();
    // The field keeps the comma as typed, but the server is sent a point: 12,5 becomes 12.5.
    QCOMPARE(save.value("Qty"), std::optional<QString>("12.5"));
    QCOMPARE(save.value("Product"), std::optional<QString>("L50"));
    QCOMPARE(save.query, std::optional<QString>("Stock"));
    // The typed debounce searches once typing pauses, without the Enter.
    search->clear();
    typeInto(search, QStringLiteral("la"));
    // Two searches in all: "lata" by Enter and "la" by the pause. The first must not be repeated
    // by the pause after its typing, and clearing the field must not search, or the last query
    // would not be "la" at a count of 2.
    QTRY_COMPARE(office.requestsFor("POS.ReadProduct").size(), 2);
    QCOMPARE(office.requestsFor("POS.ReadProduct").last().query, std::optional<QString>("la"));

    tap(child<QPushButton>(screen, QStringLiteral("stock-exit")));
    QCOMPARE(context.navigator->routeNames(), QStringList{"/login"});
}

void TstPosStockScreen::entranceWithSupplierAndCompanySwitch()
{
    TestContext context;
    // The one question this test meets is answered with no.
    context.presenter.confirmAnswers = {false};
    BackOffice office;
    office.answer("POS.ReadProduct", productReply({product("L50", "Lata_de_50"), product("L51", "Sem_stock", "0")}));
    office.answer("SaveStock", saved());
    office.answer("ReadSupplier", BackOfficeReply::mobResult(BackOffice::rowsXml(
                                      {Row{{"Entidade", "12"}, {"Nome", "Frutas do Vale Lda"}, {"Contribuinte", "500"}}})));
    auto *screen = openFront(context, stockSession(office));
    tap(child<QPushButton>(screen, QStringLiteral("stock-mode-entrance")));
    QCOMPARE(screen->state().mode, PosStockMode::entrance);
    QVERIFY(child<SellerNoticeBox>(screen, QStringLiteral("stock-inventory-notice"))->isHidden());

    auto *supplier = child<QLineEdit>(screen, QStringLiteral("stock-supplier"));
    // The a is refused and the 2 after it still goes in, which leaves 12.
    typeInto(supplier, QStringLiteral("1a2"));
    QCOMPARE(supplier->text(), QStringLiteral("12")); // digits only

    auto *search = child<QLineEdit>(screen, QStringLiteral("stock-search"));
    typeInto(search, QStringLiteral("lata"));
    QTest::keyClick(search, Qt::Key_Return);
    // Unlike the inventory, the entrance lists the product without stock too, so L51 is row 1
    // here.
    QTRY_VERIFY(child<QWidget>(screen, QStringLiteral("stock-product-1")));
    QVERIFY(!child<QToolButton>(screen, QStringLiteral("stock-send-1"))->isEnabled()); // grey, cannot be sent

    // The supplier page: search and tap the supplier.
    tap(child<QToolButton>(screen, QStringLiteral("stock-supplier-search")));
    auto *page = qobject_cast<PosSupplierSearchScreen *>(context.navigator->top());
    QVERIFY(page);
    typeInto(child<QLineEdit>(page, QStringLiteral("supplier-field")), QStringLiteral("frutas"));
    QTest::keyClick(child<QLineEdit>(page, QStringLiteral("supplier-field")), Qt::Key_Return);
    QTRY_VERIFY(child<QPushButton>(page, QStringLiteral("supplier-row-0")));
    tap(child<QPushButton>(page, QStringLiteral("supplier-row-0")));
    QTRY_COMPARE(context.navigator->top(), screen);
    // The field held 12 before the supplier was picked, so this shows only that the pick kept the
    // number. The name below shows that the row of the reply was taken over.
    QCOMPARE(supplier->text(), QStringLiteral("12"));
    QTRY_COMPARE(child<QLabel>(screen, QStringLiteral("stock-supplier-name"))->text(), QStringLiteral("Frutas do Vale Lda"));
    saveShot(screen, QStringLiteral("stock_entrance.png"));

    tap(child<QToolButton>(screen, QStringLiteral("stock-send-0")));
    QTRY_COMPARE(context.presenter.shown.size(), 1);
    // The server writes the description with underscores, Lata_de_50, and the screen shows it with
    // spaces.
    QTRY_COMPARE(noticeOf(screen), literal("{p0} enviado com sucesso.", "Lata de 50"));
    const auto save = office.requestsFor("SaveStock").first();
    // The query tells the two kinds of booking apart: Entrance here, Stock in the inventory. The
    // supplier goes along as Entity.
    QCOMPARE(save.query, std::optional<QString>("Entrance"));
    QCOMPARE(save.value("Entity"), std::optional<QString>("12"));

    // The company switch: supplier and list cleared, the footer follows, the text is searched again.
    auto *company = child<QComboBox>(screen, QStringLiteral("stock-company"));
    QVERIFY(company->isVisibleTo(screen));
    QCOMPARE(company->count(), 3);
    QCOMPARE(company->itemText(1), QStringLiteral("2 · Loja Sul"));
    // Counted just before the switch, so the check below does not depend on how many searches came
    // earlier.
    const int searches = int(office.requestsFor("POS.ReadProduct").size());
    company->setCurrentIndex(1);
    // Qt sends activated only when the user picks an entry, not when code sets the index, so the
    // test sends it itself. Index 1 is company 2, Loja Sul.
    emit company->activated(1);
    QCOMPARE(screen->state().session.empresa(), QStringLiteral("2"));
    QVERIFY(supplier->text().isEmpty());
    QVERIFY(screen->findChild<SessionCompanyFooter *>()->text().startsWith(QStringLiteral("Empresa 2")));
    QTRY_COMPARE(office.requestsFor("POS.ReadProduct").size(), searches + 1);
    // The row is back although the switch emptied the list, so the search text was kept and used
    // for the new company.
    QTRY_VERIFY(child<QWidget>(screen, QStringLiteral("stock-product-0")));
}

void TstPosStockScreen::voiceBox()
{
    TestContext context;
    BackOffice office;
    office.answer("POS.ReadProduct", productReply({product("L50", "Lata_de_50")}));
    auto *screen = openFront(context, stockSession(office));
    auto *add = child<QPushButton>(screen, QStringLiteral("stock-voice-add"));
    QVERIFY(!add->isEnabled());
    auto *voice = child<QPlainTextEdit>(screen, QStringLiteral("stock-voice-text"));
    voice->setFocus();
    // The semicolon parts two orders: 45 of L50 becomes item 0 and the 1200 become item 1. Both
    // are added by the one Enter, which also empties the box.
    QTest::keyClicks(voice, QStringLiteral("45 do L50; 1200 do por1234 cor 0"));
    QVERIFY(add->isEnabled());
    QTest::keyClick(voice, Qt::Key_Return); // Enter adds the lines
    QTRY_VERIFY(child<QWidget>(screen, QStringLiteral("stock-voice-item-1")));
    QVERIFY(voice->toPlainText().isEmpty());
    QCOMPARE(noticeOf(screen), literal("{p0} linha(s) adicionada(s) por voz/texto.", "2"));

    // The toggle: this desktop has no recogniser for Portuguese.
    tap(child<QToolButton>(screen, QStringLiteral("stock-voice-toggle")));
    QTRY_COMPARE(noticeOf(screen), literal("O reconhecimento de voz não está disponível."));
    saveShot(screen, QStringLiteral("stock_voice.png"));

    tap(child<QToolButton>(screen, QStringLiteral("stock-voice-use-0")));
    // The first request of the test: adding the lines asked nothing of the server. Using item 0
    // puts its 45 into the quantity and L50 into the search field, and searches without an Enter.
    QTRY_COMPARE(office.requestsFor("POS.ReadProduct").size(), 1);
    QCOMPARE(office.requestsFor("POS.ReadProduct").first().query, std::optional<QString>("L50"));
    QCOMPARE(child<QLineEdit>(screen, QStringLiteral("stock-quantity"))->text(), QStringLiteral("45"));
    QCOMPARE(child<QLineEdit>(screen, QStringLiteral("stock-search"))->text(), QStringLiteral("L50"));
    QTRY_VERIFY(child<QWidget>(screen, QStringLiteral("stock-product-0")));

    tap(child<QToolButton>(screen, QStringLiteral("stock-voice-remove-1")));
    QTRY_VERIFY(!child<QWidget>(screen, QStringLiteral("stock-voice-item-1")));
    // Using item 0 did not take it off the list, so there is still one for the clear key to
    // remove.
    tap(child<QPushButton>(screen, QStringLiteral("stock-voice-clear")));
    QTRY_VERIFY(!child<QWidget>(screen, QStringLiteral("stock-voice-item-0")));
}

void TstPosStockScreen::dictation()
{
    // Declared first, so the engine is in place before the screen looks for one and is still there
    // when the context takes the screen down.
    FakeSpeechRecognition speech;
    TestContext context;
    BackOffice office;
    auto *screen = openFront(context, stockSession(office));
    auto *toggle = child<QToolButton>(screen, QStringLiteral("stock-voice-toggle"));
    auto *voice = child<QPlainTextEdit>(screen, QStringLiteral("stock-voice-text"));
    // Opening the screen prepares the engine once, for pt-PT from the session's language pt, and
    // does not start listening.
    QTRY_COMPARE(speech.calls, QStringList{"initialize:pt-PT"});
    QCOMPARE(toggle->toolTip(), ui("speak"));

    tap(toggle);
    QTRY_COMPARE(noticeOf(screen), literal("A ouvir stock..."));
    QCOMPARE(toggle->toolTip(), ui("stop"));
    // The false marks a phrase still being spoken: it shows in the box but adds no item.
    speech.hear(QStringLiteral("45 do L"), false);
    QTRY_COMPARE(voice->toPlainText(), QStringLiteral("45 do L"));
    saveShot(screen, QStringLiteral("stock_voice_listening.png"));
    // The final phrase replaces the partial one and is not added to it: "45 do L" becomes "45 do
    // L50". It makes item 0 and ends the listening. The text stays in the box here, while a typed
    // line is cleared by Enter.
    speech.hear(QStringLiteral("45 do L50"), true);
    QTRY_VERIFY(child<QWidget>(screen, QStringLiteral("stock-voice-item-0")));
    QCOMPARE(voice->toPlainText(), QStringLiteral("45 do L50"));
    QCOMPARE(toggle->toolTip(), ui("speak"));

    // The engine fails while listening: the notice says so and the key listens no more.
    tap(toggle);
    QTRY_COMPARE(toggle->toolTip(), ui("stop"));
    speech.fail();
    QTRY_COMPARE(toggle->toolTip(), ui("speak"));
    QCOMPARE(noticeOf(screen), literal("O reconhecimento de voz não está disponível."));
    saveShot(screen, QStringLiteral("stock_voice_failed.png"));
}

void TstPosStockScreen::scanBooksOneProduct()
{
    FakeBarcodeScanners scanners; // outlives the pages that the navigator deletes with the context
    TestContext context;
    BackOffice office;
    office.answer("POS.ReadProduct", productReply({product("5601234567890", "Lata_de_50")}));
    office.answer("SaveStock", saved());
    auto *screen = openFront(context, stockSession(office));
    tap(child<QToolButton>(screen, QStringLiteral("stock-scan")));
    auto *page = qobject_cast<_StockBarcodeScannerPage *>(context.navigator->top());
    QVERIFY(page);
    // The scanner page has a quantity of its own. It is set before the code is shown, because the
    // scan itself sends the booking.
    auto *quantity = child<QLineEdit>(page, QStringLiteral("scanner-quantity"));
    quantity->clear();
    typeInto(quantity, QStringLiteral("2"));
    // One code does it all: the product is looked up and 2 of it are saved, with no further tap
    // and no dialog.
    scanners.show(QStringLiteral("5601234567890"));
    QTRY_COMPARE(office.requestsFor("SaveStock").size(), 1);
    const auto save = office.requestsFor("SaveStock").first();
    QCOMPARE(save.value("Product"), std::optional<QString>("5601234567890"));
    QCOMPARE(save.value("Qty"), std::optional<QString>("2"));
    QCOMPARE(context.navigator->top(), page); // continuous: the page stays for the next code
    QVERIFY(context.presenter.shown.isEmpty());
    tap(child<QPushButton>(page, QStringLiteral("scanner-exit")));
    QTRY_COMPARE(context.navigator->top(), screen);
    // The success notice is read on the stock screen once the scanner page has closed.
    QTRY_COMPARE(noticeOf(screen), literal("{p0} enviado com sucesso.", "Lata de 50"));
}

QTEST_MAIN(TstPosStockScreen)
#include "tst_pos_stock_screen.moc"
