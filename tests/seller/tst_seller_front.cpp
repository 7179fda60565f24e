/*
 * Checks the way into and out of the seller front: who may use it, what its menu and footer show,
 * how the back key walks through the sections, what exit leaves on the navigator, and that session
 * start brings it up for a seller terminal. The tests tap keys or write to the screen's state, and
 * use showSection to redraw from that state. Where a case expects silence, they compare the back
 * office's requests after letting pending events run.
 */
#include "seller_fixture.h"

#include "app_config.h"
#include "seller_notice_box.h"
#include "session_company_footer.h"
#include "session_start_screen.h"
#include "sync_await.h"

#include <QLabel>
#include <QSignalSpy>

using namespace SellerFixture;

namespace {
// Registers a bare label in place of a real login screen. Its object name is how the exit test
// recognises the page on top of the navigator.
void registerLoginRoute(StackNavigator &navigator)
{
    navigator.registerRoute(QStringLiteral("/login"), [] {
        auto *login = new QLabel(QStringLiteral("login"));
        login->setObjectName(QStringLiteral("login"));
        return login;
    });
}
} // namespace

class TstSellerFront : public QObject
{
    Q_OBJECT
private slots:
    void accessGate_data()
    {
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QString>("posFlag");
        QTest::addColumn<QString>("vendedor");
        QTest::addColumn<bool>("allowed");
        // The flag counts as set despite the capital and the trailing blank, and it shuts out a
        // level 1 operator who would get in with the flag at 0.
        QTest::newRow("level 1, point-of-sale flag capitalised sim") << "1" << "Sim " << "" << false;
        QTest::newRow("level 0") << "0" << "" << "" << true;
        QTest::newRow("level 1") << "1" << "0" << "" << true;
        // Level 2 depends on the seller field: YES lets the operator in, while 0 in the next row
        // does not. The blanks around the 2 must not matter.
        QTest::newRow("level 2 in blanks, seller YES") << " 2 " << "" << "YES" << true;
        QTest::newRow("level 2, seller zero") << "2" << "" << "0" << false;
        // The seller field is set here and still does not help, so it opens the front for level 2
        // but not for level 3.
        QTest::newRow("level 3") << "3" << "" << "1" << false;
        // A missing or unreadable level must not be taken for level 0, which is allowed.
        // QString::toInt returns 0 for both "" and "abc", so its success flag has to be heeded.
        QTest::newRow("no level") << "" << "" << "1" << false;
        QTest::newRow("level in letters") << "abc" << "" << "1" << false;
    }
    // Opens the front with one row's session fields and ties three things to the same verdict:
    // which widgets exist, whether the lists start loading, and whether a request goes out.
    void accessGate()
    {
        QFETCH(QString, nivel);
        QFETCH(QString, posFlag);
        QFETCH(QString, vendedor);
        QFETCH(bool, allowed);
        Seller seller;
        seller.scriptQuietLookups();
        auto f = sessionFields();
        f.nivel = nivel;
        f.posFlag = posFlag;
        f.vendedor = vendedor;
        seller.open(f);
        QCOMPARE(seller.state().allowed(), allowed);
        // child and button give null for a widget that is not there, so these lines show that the
        // blocked view and the working one exclude each other rather than one being hidden.
        QCOMPARE(seller.child(QStringLiteral("seller-blocked")) != nullptr, !allowed);
        QCOMPARE(seller.button(QStringLiteral("seller-exit")) != nullptr, allowed);
        QCOMPARE(seller.screen->findChild<SessionCompanyFooter *>() != nullptr, allowed);
        // The lists are asked for at once when the operator may use the front, and never otherwise.
        QCOMPARE(seller.state().lookups()._loadingLookups, allowed);
        if (allowed) {
            QVERIFY(seller.started());
            QVERIFY(!seller.office.requests().isEmpty());
        } else {
            // Lets queued work run first; without this, a request that was merely waiting in the
            // event loop would go unnoticed.
            QCoreApplication::processEvents();
            QVERIFY(seller.office.requests().isEmpty());
            QCOMPARE(seller.child<QLabel>(QStringLiteral("seller-blocked-title"))->text(),
                     seller.state().text().ui(QStringLiteral("noSellerAccess")));
            seller.shot(QStringLiteral("seller_blocked.png"));
        }
    }

    void menuAndFooter()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.open();
        QVERIFY(seller.started());
        auto *footer = seller.screen->findChild<SessionCompanyFooter *>();
        QVERIFY(footer);
        QVERIFY(footer->text().startsWith(QStringLiteral("Empresa E1  •  Rita  •  Nível 1")));
        auto *title = seller.child<QLabel>(QStringLiteral("seller-menu-title"));
        QCOMPARE(title->text(), seller.state().text().ui(QStringLiteral("menu")));
        seller.shot(QStringLiteral("seller_menu.png"));
        QCOMPARE(unnamedInputs(seller.screen).join(u','), QString()); // every section's inputs named by their labels
        // A chosen customer's name follows the title on one line, in full as its tooltip.
        seller.state()._clientCode = QStringLiteral("5");
        seller.state()._clientName = QStringLiteral(" Ana Lda ");
        // Writing the name to the state does not change the label. Showing the section again does,
        // even though the menu is already the current one. The blanks around "Ana Lda" are dropped
        // on the way.
        seller.state().showSection(_VendorSection::menu);
        QCOMPARE(title->text(), seller.state().text().ui(QStringLiteral("menu")) + QStringLiteral(" - Ana Lda"));
        QCOMPARE(title->toolTip(), Qt::convertFromPlainText(QStringLiteral("Ana Lda"), Qt::WhiteSpaceNormal));
        // A name that looks like markup shows as written, in the title and in its tooltip.
        seller.state()._clientName = QStringLiteral("<b>Bife</b> & Cia");
        seller.state().showSection(_VendorSection::menu);
        // QLabel guesses the format by default and would show Bife in bold. With plain text the
        // tags appear as typed.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(title->text().endsWith(QStringLiteral(" - <b>Bife</b> & Cia")));
        // A tooltip has no format setting and Qt renders text that looks like markup, so the name
        // has to be escaped there instead.
        QCOMPARE(title->toolTip(), QStringLiteral("<p>&lt;b&gt;Bife&lt;/b&gt; &amp; Cia</p>"));
    }

    void sectionsAndBack()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        auto *status = seller.child<SellerNoticeBox>(QStringLiteral("seller-status"));

        tap(seller.button(QStringLiteral("seller-menu-history")));
        QCOMPARE(state._section, _VendorSection::historico);
        QCOMPARE(seller.child<SellerNoticeBox>(QStringLiteral("seller-history-notice"))->text(),
                 state.text().ui(QStringLiteral("sellerHistoryPending")));
        // More than one section has a key named seller-back, so the search starts at the current
        // section and not at the screen.
        tap(seller.screen->currentSection()->findChild<QPushButton *>(QStringLiteral("seller-back")));
        QCOMPARE(state._section, _VendorSection::menu);

        tap(seller.button(QStringLiteral("seller-menu-search")));
        QCOMPARE(state._section, _VendorSection::pesquisarEntidade);
        tap(seller.screen->currentSection()->findChild<QPushButton *>(QStringLiteral("seller-back")));
        QCOMPARE(state._section, _VendorSection::menu);

        // The order goes back to the form, the form to the menu; each back clears the notice.
        state._clientCode = QStringLiteral("5");
        state.cart()._startRequest();
        QCOMPARE(state._section, _VendorSection::encomenda);
        // The notice is written to the state and the same section shown again, so that the box is
        // really visible before back is expected to clear it.
        state._status = QStringLiteral("Linha lançada.");
        state.showSection(_VendorSection::encomenda);
        QVERIFY(status->isVisible());
        tap(seller.screen->currentSection()->findChild<QPushButton *>(QStringLiteral("seller-back")));
        QCOMPARE(state._section, _VendorSection::criarEntidade);
        QVERIFY(!state._status);
        QVERIFY(!status->isVisible());
        // A second notice, set without a redraw, shows that the step from the form to the menu
        // clears the state too and does not just profit from the step before.
        state._status = QStringLiteral("x");
        tap(seller.screen->currentSection()->findChild<QPushButton *>(QStringLiteral("seller-back")));
        QCOMPARE(state._section, _VendorSection::menu);
        QVERIFY(!state._status);
    }

    void exitLeavesOneFreshLoginAndSendsNothing()
    {
        Seller seller;
        registerLoginRoute(*seller.context.navigator);
        seller.scriptQuietLookups();
        // Puts a page beneath the front, so that a single /login in routeNames proves the whole
        // stack was replaced and not just its top.
        seller.context.navigator->push(new QLabel(QStringLiteral("earlier")), QStringLiteral("earlier"));
        seller.open();
        QVERIFY(seller.started());
        // Counted once the start-up reads are over, so that any further request must come from the
        // exit.
        const auto sent = seller.office.requests().size();
        tap(seller.button(QStringLiteral("seller-exit")));
        QCOMPARE(seller.context.navigator->routeNames(), QStringList{QStringLiteral("/login")});
        QCOMPARE(seller.context.navigator->top()->objectName(), QStringLiteral("login"));
        QCoreApplication::processEvents();
        QCOMPARE(seller.office.requests().size(), sent);
    }

    void sessionStartShowsTheSellerFront()
    {
        Seller seller;
        seller.scriptQuietLookups();
        AppConfig config;
        // The terminal type is saved and the front registered before the start screen is built,
        // because the screen decides from both which content to show once it has finished loading.
        config.terminal = PosTerminal::vendedor;
        syncAwait(ConfigService().save(config));
        PosVendedorScreen::installAsSessionFront();
        SessionStartScreen start(seller.session());
        QVERIFY(QTest::qWaitFor([&] { return start.content() != SessionStartScreen::Content::loading; }, 8000));
        QCOMPARE(start.content(), SessionStartScreen::Content::front);
        QVERIFY(qobject_cast<PosVendedorScreen *>(start.contentWidget()));
        // The registration is static and outlives the test, so an empty one is put in its place at
        // the end.
        SessionStartScreen::registerFront(PosTerminal::vendedor, {});
    }
};

QTEST_MAIN(TstSellerFront)
#include "tst_seller_front.moc"
