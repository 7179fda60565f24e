// The sub-record tabs and dialogs of the record form as the operator sees and uses them, with the address map
// in the real web engine (on a real X server) over loopback tiles.
#include "address_location_picker.h"
#include "leaflet_files.h"
#include "pos_translation_assets.h"
#include "pos_entity_search_screen.h"
#include "sub_record_fixture.h"
#include "sx_entity_tab_dialog.h"
#include "tile_host.h"
#include "widget_actions.h"
#include "widget_presenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

using namespace SubRecordFixture;

namespace {

// In milliseconds. It bounds the two waits that depend on the web engine, the first tiles and the
// coordinates after a click. Those waits end as soon as their condition holds, so the 30 seconds
// are spent in full only when a check fails.
constexpr int mapWait = 30000;

// One operator session: a window, prepared server answers and the search screen opened over them.
// Each test builds its own, so answers and requests do not carry over. The accessors search the
// widget tree anew on each call and give null for what is not there, which lets the tests wait
// both for a widget to appear and for it to go.
struct Screen
{
    // Members are destroyed in reverse order, so the task and the presenter go before the context
    // that holds their window.
    TestContext context;
    BackOffice office;
    std::unique_ptr<WidgetPresenter> presenter;
    // Optional because the screen can be opened only after the constructor body has set the
    // answers, the window and the presenter. The tests work on the open screen and do not await
    // its result.
    std::optional<QCoro::Task<std::optional<PosEntitySearchResult>>> waiting;

    Screen()
    {
        // The answers are set before the screen opens, so that even its first requests find them.
        answerLookups(office);
        answerSubRecords(office);
        // The one customer a search finds, shown as row 0 in openRecord(). Its code 12 is what the
        // contact dialog later shows under "Entidade".
        office.answer("Entity.Query", sxRows({{{"Entidade", "12"}, {"Nome", "Ana Lopes"}}}));
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        context.navigator->resize(1100, 860);
        // The window must be shown, since isVisible() is false for every child of a hidden window
        // and many checks rely on it.
        context.navigator->show();
        // The dialogs open over the window, as in the program.
        presenter = std::make_unique<WidgetPresenter>(context.navigator.get());
        // Set before the screen is opened, so that its dialogs use this presenter and not the
        // context's own.
        AppContext::instance().presenter = presenter.get();
        waiting.emplace(PosEntitySearchScreen::open(sessionAt(office), context.navigator.get(),
                                                    QUrl(QStringLiteral("https://127.0.0.1:9/vies"))));
    }
    ~Screen()
    {
        // Open dialogs are closed while their presenter and window still exist.
        presenter->closeAll();
        // The application context holds a plain pointer, so it is turned back to the context's
        // presenter before the members, and this presenter with them, are destroyed.
        AppContext::instance().presenter = &context.presenter;
    }

    // Null when another widget is on top. The record form is found inside this same screen, so the
    // accessor serves before and after a record is opened.
    PosEntitySearchScreen *screen() const { return qobject_cast<PosEntitySearchScreen *>(context.navigator->top()); }
    template<typename W>
    W *child(const QString &name) const
    {
        // Null for a missing name and also for a widget of another type, since findChild matches
        // both.
        return screen() ? screen()->findChild<W *>(name) : nullptr;
    }
    // Searched from the window and not from the screen, because the presenter opens dialogs over
    // the window. Null means the dialog has been destroyed; a hidden one would still be found.
    _SxEntityTabDialog *dialog() const { return context.navigator->findChild<_SxEntityTabDialog *>(); }
    template<typename W>
    W *inDialog(const QString &name) const
    {
        return dialog() ? dialog()->findChild<W *>(name) : nullptr;
    }

    // The record of customer 12, its lists read down to the cities.
    void openRecord()
    {
        typeInto(child<QLineEdit>("entity-search-field"), "ana");
        QVERIFY(waitUntil([&] { return child<QWidget>("entity-row-0") != nullptr; }));
        tap(child<QPushButton>("entity-row-edit-0"));
        // The cities are the last list to be read. Waiting for their entries keeps the record's
        // own lookups out of the requests a test counts later.
        QVERIFY(waitUntil([&] {
            auto *city = child<QComboBox>("entity-lookup-Municipio");
            return city && city->count() > 0;
        }));
    }
    QTableWidget *table() const { return child<QTableWidget>("entity-tab-table"); }
    bool tableShown(int rows) const { return table() && table()->isVisible() && table()->rowCount() == rows; }
    void tapCell(int row, int column)
    {
        // An item view takes mouse events on its viewport, and visualItemRect() gives viewport
        // coordinates, so both the target and the point come from there.
        QTableWidget *t = table();
        QVERIFY(t);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, column)).center());
    }
};

} // namespace

// Each test drives the widgets with typing, taps and clicks, then checks two things: what the
// operator sees, and which requests reached the prepared office and in which order.
class TstEntitySubRecordScreen : public QObject
{
    Q_OBJECT
private slots:
    // The program's own texts, as the operator reads them.
    void initTestCase()
    {
        // This context is needed only while the texts load. They stay in place for the later
        // tests, which compare labels with PosText::current().
        TestContext context;
        syncAwait(PosTranslationAssets::load());
    }

    // The strip of six tabs, the tables as read, and which of them answer a tap.
    void tabsAndTables()
    {
        Screen s;
        s.openRecord();
        QStringList labels;
        // The tab numbers are part of the button names and are not consecutive: 0, 1, 2, 3, 8 and
        // 9, in the order of the labels below.
        for (int tab : EntityFormTabsState::tabNumbers()) {
            auto *button = s.child<QPushButton>(QStringLiteral("entity-tab-%1").arg(tab));
            QVERIFY(button && button->isEnabled());
            labels << button->toolTip();
        }
        QCOMPARE(labels, (QStringList{PosText::current().ui("record"), PosText::current().ui("contacts"),
                                      PosText::current().ui("addresses"), PosText::current().ui("brandModel"),
                                      PosText::current().ui("prices"), PosText::current().ui("maps")}));
        QVERIFY(s.child<QWidget>("entity-record-panel")->isVisible());

        tap(s.child<QPushButton>("entity-tab-1"));
        QVERIFY(waitUntil([&] { return s.tableShown(2); }));
        QVERIFY(!s.child<QWidget>("entity-record-panel")->isVisible());
        QCOMPARE(s.table()->horizontalHeaderItem(0)->text(), QString("Nome contacto"));
        QCOMPARE(s.table()->item(1, 0)->text(), QString("Ana"));
        QCOMPARE(s.child<QPushButton>("entity-tab-new")->text(), PosText::current().ui("newContact"));
        saveShot(s.screen(), "entity-tab-contacts.png");

        tap(s.child<QPushButton>("entity-tab-2"));
        QVERIFY(waitUntil([&] { return s.tableShown(3); }));
        QCOMPARE(s.table()->columnCount(), 9);
        QCOMPARE(s.table()->item(0, 5)->text(), QString("Portugal"));
        // The country of the second address is missing from the country list and the row has no
        // description of its own, so the cell shows the placeholder text.
        QCOMPARE(s.table()->item(1, 5)->text(), PosText::current().ui("noDescription"));
        saveShot(s.screen(), "entity-tab-addresses.png");

        tap(s.child<QPushButton>("entity-tab-9"));
        QVERIFY(waitUntil([&] { return s.tableShown(3); }));
        // The maps tab reads the same three addresses as the tab before it, but shows them in 3
        // columns instead of 9.
        QCOMPARE(s.table()->columnCount(), 3);
        QCOMPARE(s.child<QPushButton>("entity-tab-new")->text(), PosText::current().ui("editMaps"));

        // Prices: no new button, and a tap on a row opens nothing.
        s.office.answer("Ver_Precos", sxRows({{{"Referencia", "A1"}, {"Descricao", "Café"}, {"Preco", "0,80"}}}));
        tap(s.child<QPushButton>("entity-tab-8"));
        QVERIFY(waitUntil([&] { return s.tableShown(1); }));
        QVERIFY(!s.child<QPushButton>("entity-tab-new"));
        // Cleared just before the tap, so that the empty list below speaks for the tap alone.
        s.office.clearRequests();
        s.tapCell(0, 1);
        QVERIFY(!s.dialog());
        QVERIFY(s.office.requests().isEmpty());
        saveShot(s.screen(), "entity-tab-prices.png");

        // A tab without rows says so.
        s.office.answer("Ver_Marca_Modelo", sxRows({}));
        tap(s.child<QPushButton>("entity-tab-3"));
        QVERIFY(waitUntil([&] {
            auto *none = s.child<QLabel>("entity-tab-none");
            return none && none->isVisible();
        }));
        QCOMPARE(s.child<QLabel>("entity-tab-none")->text(), PosText::current().ui("noResults"));
    }

    // A new entity: every tab but the record's is disabled.
    void newEntityTabsAreDisabled()
    {
        Screen s;
        tap(s.child<QPushButton>("entity-new"));
        QVERIFY(waitUntil([&] { return s.child<QPushButton>("entity-tab-1") != nullptr; }));
        QVERIFY(s.child<QPushButton>("entity-tab-0")->isEnabled());
        for (int tab : {1, 2, 3, 8, 9})
            QVERIFY(!s.child<QPushButton>(QStringLiteral("entity-tab-%1").arg(tab))->isEnabled());
        saveShot(s.screen(), "entity-tabs-new-entity.png");
    }

    // A new contact typed into its dialog is created, and the table shows the contacts read again.
    void newContactThroughItsDialog()
    {
        Screen s;
        s.openRecord();
        tap(s.child<QPushButton>("entity-tab-1"));
        QVERIFY(waitUntil([&] { return s.tableShown(2); }));
        tap(s.child<QPushButton>("entity-tab-new"));
        QVERIFY(waitUntil([&] { return s.dialog() && s.dialog()->isVisible(); }));
        QCOMPARE(s.dialog()->width(), _SxEntityTabDialog::otherWidth);
        QVERIFY(s.inDialog<QLineEdit>("sx-field-Entidade")->isReadOnly());
        QCOMPARE(s.inDialog<QLineEdit>("sx-field-Entidade")->text(), QString("12"));
        QVERIFY(!s.inDialog<QPushButton>("sx-dialog-delete"));
        typeInto(s.inDialog<QLineEdit>("sx-field-Nome"), "Marta");
        saveShot(s.dialog(), "contact-dialog-new.png");
        // Joined into one text so that a failure prints the names of the inputs without an
        // accessible name.
        QCOMPARE(unnamedInputs(s.dialog()).join(u','), QString());
        QCOMPARE(accessibleNameOf(s.inDialog<QLineEdit>("sx-field-Nome")), s.dialog()->state()->label("Nome"));
        s.office.clearRequests();
        tap(s.inDialog<QPushButton>("sx-dialog-save"));
        // The dialog must be gone and the contacts read exactly once; the save runs
        // asynchronously, so both are waited for.
        QVERIFY(waitUntil([&] { return !s.dialog() && s.office.requestsFor("Entity.Contact.Query").size() == 1; }));
        QCOMPARE(actions(s.office), (QStringList{"Criar_Contacto", "Entity.Contact.Query"}));
        QCOMPARE(fichaValue(s.office.requests().first(), "Nome"), std::optional<QString>("Marta"));
        // Still two rows, not three: the prepared answer to the contact query does not change when
        // a contact is created.
        QVERIFY(waitUntil([&] { return s.tableShown(2); }));
    }

    // While the save runs, Esc and the window's close leave the dialog open; once the server has answered it
    // closes and the contacts are read again.
    void noWayOutWhileTheSaveRuns()
    {
        Screen s;
        s.openRecord();
        tap(s.child<QPushButton>("entity-tab-1"));
        QVERIFY(waitUntil([&] { return s.tableShown(2); }));
        tap(s.child<QPushButton>("entity-tab-new"));
        QVERIFY(waitUntil([&] { return s.dialog() && s.dialog()->isVisible(); }));
        typeInto(s.inDialog<QLineEdit>("sx-field-Nome"), "Marta");
        // The reply to the next create is kept back until release(), which holds the save in its
        // running state for the checks between.
        s.office.answerOnce("Criar_Contacto", sxRows({{{"Contacto", "5"}}}).held());
        s.office.clearRequests();
        tap(s.inDialog<QPushButton>("sx-dialog-save"));
        // One held reply proves that the request has reached the server, so the attempts to leave
        // come during the save and not before it.
        QVERIFY(waitUntil([&] { return s.office.heldCount() == 1; }));

        QTest::keyClick(s.dialog(), Qt::Key_Escape);
        // QWidget::close() returns false when the widget ignores the close event.
        QVERIFY(!s.dialog()->close());
        // Lets queued events run, so that a close that was only postponed would show in the next
        // check.
        QCoreApplication::processEvents();
        QVERIFY(s.dialog() && s.dialog()->isVisible());
        QVERIFY(!s.inDialog<QPushButton>("sx-dialog-close")->isEnabled());
        QVERIFY(s.office.requestsFor("Entity.Contact.Query").isEmpty());

        s.office.release();
        QVERIFY(waitUntil([&] { return !s.dialog() && s.office.requestsFor("Entity.Contact.Query").size() == 1; }));
        QCOMPARE(actions(s.office), (QStringList{"Criar_Contacto", "Entity.Contact.Query"}));
        // The attempts to leave must not have sent the create a second time.
        QCOMPARE(s.office.requestsFor("Criar_Contacto").size(), 1);
    }

    // A save the server refused keeps the dialog; leaving it then reads the contacts again, since what the
    // server holds may have changed.
    void refusedSaveThenClose()
    {
        Screen s;
        s.openRecord();
        tap(s.child<QPushButton>("entity-tab-1"));
        QVERIFY(waitUntil([&] { return s.tableShown(2); }));
        tap(s.child<QPushButton>("entity-tab-new"));
        QVERIFY(waitUntil([&] { return s.dialog() && s.dialog()->isVisible(); }));
        typeInto(s.inDialog<QLineEdit>("sx-field-Nome"), "Marta");
        s.office.answerOnce("Criar_Contacto", BackOfficeReply::fault("Server was unable to process request."));
        s.office.clearRequests();
        tap(s.inDialog<QPushButton>("sx-dialog-save"));
        // The close button is disabled while a save runs, so its being enabled marks the end of
        // the refused save.
        QVERIFY(waitUntil([&] { return s.inDialog<QPushButton>("sx-dialog-close")
                                       && s.inDialog<QPushButton>("sx-dialog-close")->isEnabled(); }));
        QVERIFY(s.dialog()->isVisible());
        QCOMPARE(s.inDialog<QLineEdit>("sx-field-Nome")->text(), QString("Marta"));
        // Esc works again now. A dialog left without any save attempt reads nothing again, but
        // this one has sent a create, so the reread must follow.
        QTest::keyClick(s.dialog(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !s.dialog() && s.office.requestsFor("Entity.Contact.Query").size() == 1; }));
        QCOMPARE(actions(s.office), (QStringList{"Criar_Contacto", "Entity.Contact.Query"}));
    }

    // An address opened from its row: the form of eleven rows, the map panel with the real map, a pick on it,
    // the narrow layout, and the update with its reread.
    void addressWithItsMap()
    {
        TileHost tiles;
        // The sources are installed before the dialog builds its map, and the tile host is
        // declared before the screen so that it outlives it.
        AddressMapSources::install(AddressMapSources{tiles.tileTemplate(), LeafletFiles::baseUrl()});
        Screen s;
        s.openRecord();
        tap(s.child<QPushButton>("entity-tab-2"));
        QVERIFY(waitUntil([&] { return s.tableShown(3); }));
        s.tapCell(0, 1);
        QVERIFY(waitUntil([&] { return s.dialog() && s.dialog()->isVisible(); }));
        _SxEntityTabDialog *dialog = s.dialog();
        QCOMPARE(dialog->width(), _SxEntityTabDialog::addressWidth);
        QCOMPARE(s.inDialog<QLineEdit>("sx-field-Codigo_Morada")->text(), QString("1"));
        QVERIFY(s.inDialog<QLineEdit>("sx-field-Codigo_Morada")->isReadOnly());
        QVERIFY(s.inDialog<QCheckBox>("sx-field-Correspondencia")->isChecked());
        QCOMPARE(s.inDialog<QComboBox>("sx-field-Tipo_Morada")->currentText(), QString("Sede"));
        QCOMPARE(s.inDialog<QComboBox>("sx-field-Pais")->currentText(), QString("Portugal"));
        QCOMPARE(s.inDialog<QLineEdit>("sx-field-Morada")->maxLength(), 80);
        QVERIFY(!s.inDialog<QLabel>("sx-address-restricted"));
        QCOMPARE(unnamedInputs(dialog).join(u','), QString());
        // The row widgets are kept and looked at again after the resize; the same rows change
        // their layout and are not replaced.
        const auto rows = dialog->findChildren<_SxAddressRow *>();
        QCOMPARE(rows.size(), 11);
        QVERIFY(std::none_of(rows.cbegin(), rows.cend(), [](const _SxAddressRow *row) { return row->stacked(); }));

        tap(s.inDialog<QPushButton>("sx-address-map"));
        QVERIFY(waitUntil([&] { return s.inDialog<QWidget>("sx-address-picker") != nullptr; }));
        QVERIFY(s.inDialog<QLabel>("sx-address-map-help")->isVisible());
        QCOMPARE(s.inDialog<QWidget>("sx-address-picker")->height(), _SxEntityTabDialog::mapHeight);
        // Tile requests at the host show that the map page has really loaded and is drawing; the
        // picker widget exists earlier than that.
        QTRY_VERIFY_WITH_TIMEOUT(tiles.paths.size() >= 4, mapWait);
        QCOMPARE(tiles.zooms(), QSet<int>{16}); // the address's own position
        auto *body = s.inDialog<QScrollArea>("sx-dialog-body");
        body->ensureWidgetVisible(s.inDialog<QWidget>("sx-address-picker"));
        QTest::qWait(500); // the map's tiles and marker drawn for the picture
        saveShot(dialog, "address-dialog-map.png");

        // A click on the map writes the position into the coordinate fields.
        QWidget *web = s.inDialog<QWidget>("web-view");
        // The web view hands its input to a focus proxy, so a click sent to the view itself would
        // not reach the page.
        QWidget *surface = web->focusProxy() ? web->focusProxy() : web;
        // The map is centred on the address, so 60 pixels right and 40 down means east and south.
        // At zoom 16 with 256 pixel tiles, a pixel is about 0.0000215 degrees of longitude:
        // roughly -9.1393 becomes -9.1380 and 38.7223 becomes 38.7216.
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center() + QPoint(60, 40));
        QTRY_VERIFY_WITH_TIMEOUT(s.inDialog<QLineEdit>("sx-field-X")->text() != u"38.7223", mapWait);
        const QString latitude = s.inDialog<QLineEdit>("sx-field-X")->text();
        // Picked positions are written with seven decimals, while the value read from the server,
        // 38.7223, has four.
        QVERIFY2(latitude.section(u'.', 1).size() == 7, qPrintable(latitude));
        QVERIFY(latitude.toDouble() < 38.7223);
        QVERIFY(s.inDialog<QLineEdit>("sx-field-Y")->text().toDouble() > -9.1393);

        // Narrow, every row's fields stand one under the other.
        dialog->setMinimumWidth(0);
        // The minimum width is lifted first, because a widget cannot be resized below its minimum.
        dialog->resize(520, dialog->height());
        QVERIFY(waitUntil([&] {
            auto *country = s.inDialog<QWidget>("sx-box-Pais");
            auto *state = s.inDialog<QWidget>("sx-box-Estado");
            return std::all_of(rows.cbegin(), rows.cend(), [](const _SxAddressRow *row) { return row->stacked(); })
                && state->y() > country->y() + country->height() && state->x() == country->x()
                && std::all_of(rows.cbegin(), rows.cend(), [](const _SxAddressRow *row) {
                       // A row lower than its size hint would squeeze its stacked fields into each
                       // other.
                       return row->height() >= row->minimumSizeHint().height();
                   });
        }));
        body->ensureWidgetVisible(s.inDialog<QWidget>("sx-field-Pais"));
        saveShot(dialog, "address-dialog-narrow.png");

        s.office.clearRequests();
        tap(s.inDialog<QPushButton>("sx-dialog-save"));
        QVERIFY(waitUntil([&] { return !s.dialog() && s.office.requestsFor("Entity.Address.Query").size() == 1; }));
        QCOMPARE(actions(s.office), (QStringList{"Entity.Address.Update", "Entity.Address.Query"}));
        // The update must carry the latitude exactly as the field showed it after the pick, not
        // the one first read.
        QCOMPARE(s.office.requests().first().value("X"), std::optional<QString>(latitude));
        // The installed sources are not tied to this function, so they are withdrawn before the
        // tile host they point to is gone.
        AddressMapSources::install(std::nullopt);
    }
};

// Supplies the main function with the QApplication that widgets need. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstEntitySubRecordScreen)
#include "tst_entity_sub_record_screen.moc"
