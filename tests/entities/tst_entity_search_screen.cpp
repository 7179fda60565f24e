#include "entity_fixture.h"
#include "pos_entity_search_screen.h"
#include "sync_await.h"
#include "vat_register_stand_in.h"
#include "widget_actions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace EntityFixture;

namespace {

// Members are destroyed in reverse order, so the pending task goes before the navigator, office
// and registry it was opened with. Keep waiting last.
struct Screen
{
    TestContext context;
    BackOffice office;
    VatRegisterStandIn registry;
    // Optional because the task can start only in the constructor body, once the answers and the
    // workspace page are in place.
    std::optional<QCoro::Task<std::optional<PosEntitySearchResult>>> waiting;

    Screen()
    {
        answerLookups(office);
        // The two rows differ on purpose: the first has a Contribuinte and no Pais, the second a
        // Pais and no Contribuinte. typeAndSelect relies on that gap in the second.
        office.answer("Entity.Query", sxRows({{{"Entidade", "12"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"}},
                                              {{"Entidade", "7"}, {"Nome", "Rui Costa"}, {"Pais", "PT"}}}));
        // This record is entity 12, so it matches the first row alone. Estado is the code 11,
        // which the form has to turn into a name through the lookups.
        office.answer("Entity.Read", sxRows({{{"Entidade", "12"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"},
                                              {"Pais", "PT"}, {"Estado", "11"}, {"Morada1", "Rua Augusta 10"},
                                              {"Localidade", "Lisboa"}, {"Codigo_Postal", "1100-053"},
                                              {"Descricao_Postal", "Lisboa"}, {"Telefone", "213000000"},
                                              {"Tipo_Entidade", "C"}, {"Cor", "Blue"}}}));
        // The page below the search gives the tests a route to fall back to: once the search
        // closes, the route list must be just "workspace".
        context.navigator->push(new QWidget, QStringLiteral("workspace"));
        context.navigator->resize(1100, 900);
        // isVisible() is true only when every ancestor is shown too, so the visibility checks need
        // the navigator on screen.
        context.navigator->show();
        waiting.emplace(PosEntitySearchScreen::open(sessionAt(office), context.navigator.get(), registry.url()));
    }

    // Gives null when the top page is not the search, for example after a selection has closed it.
    PosEntitySearchScreen *screen() const
    {
        return qobject_cast<PosEntitySearchScreen *>(context.navigator->top());
    }
    // Searches again on every call, because rows and form fields appear while the test runs. It
    // gives null when the page or the widget is not there, so wait for a widget before using the
    // pointer.
    template<typename W>
    W *child(const QString &name) const
    {
        return screen() ? screen()->findChild<W *>(name) : nullptr;
    }
    // Moves the task out, so call it once per Screen. It blocks until the page closes with a
    // selection or with nothing.
    std::optional<PosEntitySearchResult> outcome()
    {
        return syncAwait(std::move(*waiting));
    }
};

} // namespace

// The customer search page as the operator sees and uses it.
class TstEntitySearchScreen : public QObject
{
    Q_OBJECT
private slots:
    void typeAndSelect()
    {
        Screen s;
        QVERIFY(s.screen());
        QCOMPARE(s.context.navigator->routeNames(), (QStringList{"workspace", "entity-search"}));
        auto *field = s.child<QLineEdit>("entity-search-field");
        QVERIFY(field);
        field->setFocus();
        typeInto(field, "lopes");
        // Typing alone starts the search after a pause, so the rows have to be waited for.
        QVERIFY(waitUntil([&] { return s.child<QWidget>("entity-row-1") && s.child<QWidget>("entity-row-1")->isVisible(); }));
        // The whole word costs one request, not one for each letter.
        QCOMPARE(s.office.requestsFor("Entity.Query").size(), 1);
        QVERIFY(s.child<QToolButton>("entity-search-clear")->isVisible());
        saveShot(s.screen(), "entity-search-list.png");

        tap(s.child<QPushButton>("entity-row-select-1"));
        // The second row came without a Contribuinte, and the result carries 999999990 in its
        // place.
        QCOMPARE(s.outcome(), std::optional<PosEntitySearchResult>(PosEntitySearchResult("7", "Rui Costa", "999999990", "")));
        // The page may leave the navigator a little after the result is delivered, hence the wait.
        QVERIFY(waitUntil([&] { return s.context.navigator->routeNames() == QStringList{"workspace"}; }));
    }

    void tapOnTheLineSelects()
    {
        Screen s;
        typeInto(s.child<QLineEdit>("entity-search-field"), "ana");
        tap(s.child<QPushButton>("entity-search-button")); // at once, without the pause
        QVERIFY(waitUntil([&] { return s.child<QWidget>("entity-row-0") != nullptr; }));
        // Taps the row itself instead of its select button; both must end the search with that
        // row's entity.
        tap(s.child<QWidget>("entity-row-0"));
        QCOMPARE(s.outcome()->code(), QString("12"));
    }

    void backGivesNothing()
    {
        Screen s;
        tap(s.child<QToolButton>("entity-back"));
        // Going back completes the task with an empty optional, which is how the caller tells
        // leaving from choosing.
        QCOMPARE(s.outcome(), std::nullopt);
        QVERIFY(waitUntil([&] { return s.context.navigator->routeNames() == QStringList{"workspace"}; }));
    }

    void noResultsLine()
    {
        Screen s;
        // Replaces the two rows set by the constructor, so it must come before the typing.
        s.office.answer("Entity.Query", sxRows({}));
        typeInto(s.child<QLineEdit>("entity-search-field"), "zz");
        QVERIFY(waitUntil([&] { return s.child<QLabel>("entity-no-results")->isVisible(); }));
        tap(s.child<QToolButton>("entity-search-clear"));
        // Checked without waiting: the clear button has to hide the line and empty the field
        // within the tap itself.
        QVERIFY(!s.child<QLabel>("entity-no-results")->isVisible());
        QCOMPARE(s.child<QLineEdit>("entity-search-field")->text(), QString());
    }

    // Edit opens the record in the list's place; its back button brings the list back.
    void editShowsTheRecord()
    {
        Screen s;
        typeInto(s.child<QLineEdit>("entity-search-field"), "ana");
        QVERIFY(waitUntil([&] { return s.child<QWidget>("entity-row-0") != nullptr; }));
        tap(s.child<QPushButton>("entity-row-edit-0"));
        // The lookup lists arrive after the form is built. Waiting for a filled Municipio list and
        // for Estado to show Lisboa (code 11) means the checks below see a finished form.
        QVERIFY(waitUntil([&] {
            auto *city = s.child<QComboBox>("entity-lookup-Municipio");
            return city && city->count() > 0 && s.child<QComboBox>("entity-lookup-Estado")->currentText() == u"Lisboa";
        }));
        // The search panel is hidden, not destroyed, so it can still be found here and come back
        // later.
        QVERIFY(!s.child<QWidget>("entity-search-panel")->isVisible());
        QCOMPARE(s.child<QLineEdit>("entity-field-Entidade")->text(), QString("12"));
        QVERIFY(s.child<QLineEdit>("entity-field-Entidade")->isReadOnly());
        QCOMPARE(s.child<QLineEdit>("entity-field-Morada1")->text(), QString("Rua Augusta 10"));
        QCOMPARE(s.child<QComboBox>("entity-lookup-Pais")->currentText(), QString("Portugal"));
        // The stored value is in the item's data, so the check does not depend on the colour's
        // translated text.
        QCOMPARE(s.child<QComboBox>("entity-color")->currentData().toString(), QString("Blue"));
        QVERIFY(s.child<QCheckBox>("entity-active")->isEnabled());
        QVERIFY(!s.child<QWidget>("entity-box-Inscricao_Estadual")->isVisible());
        QCOMPARE(s.child<QPushButton>("entity-form-save")->text(), PosText::current().ui("editCustomer"));
        saveShot(s.screen(), "entity-form-existing.png");
        // A screen reader names every input by its label.
        QCOMPARE(unnamedInputs(s.child<QWidget>("entity-form")).join(u','), QString());
        QCOMPARE(accessibleNameOf(s.child<QLineEdit>("entity-field-Nome")), PosText::current().ui("name"));
        QCOMPARE(accessibleNameOf(s.child<QLineEdit>("entity-field-Desconto1")), PosText::current().ui("discount1"));
        QCOMPARE(s.child<QComboBox>("entity-lookup-Pais")->accessibleName(), PosText::current().ui("country"));
        QCOMPARE(s.child<QComboBox>("entity-color")->accessibleName(), PosText::current().ui("color"));
        QCOMPARE(accessibleNameOf(s.child<QWidget>("entity-field-Observacoes")), PosText::current().ui("notes"));
        // The search field can be checked here although its panel is hidden, since findChild
        // ignores visibility.
        QCOMPARE(accessibleNameOf(s.child<QLineEdit>("entity-search-field")), PosText::current().ui("searchEntity"));

        tap(s.child<QPushButton>("entity-form-back"));
        QVERIFY(waitUntil([&] { return s.child<QWidget>("entity-search-panel")->isVisible(); }));
        // The second row is still there, so returning shows the earlier list and not an empty
        // panel.
        QVERIFY(s.child<QWidget>("entity-row-1"));
    }

    // A new form: its defaults on screen, and the tax-id check when the field loses the focus.
    void newFormChecksTheTaxIdOnLeavingIt()
    {
        Screen s;
        // Set before the form opens, because moving the focus further down sends the request.
        s.registry.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "501964843", "true", "Loja Lda", "Rua 5")));
        tap(s.child<QPushButton>("entity-new"));
        QVERIFY(waitUntil([&] {
            auto *type = s.child<QLineEdit>("entity-type");
            return type && type->text() == u"Cliente" && s.child<QComboBox>("entity-lookup-Estado")->count() > 0;
        }));
        // A new customer has no code yet, so the form has no field for it.
        QVERIFY(!s.child<QLineEdit>("entity-field-Entidade"));
        QCOMPARE(s.child<QLineEdit>("entity-field-Desconto1")->text(), QString("0"));
        // The box is ticked but locked: a new customer starts active and this cannot be changed
        // while creating it.
        QVERIFY(!s.child<QCheckBox>("entity-active")->isEnabled());
        QVERIFY(s.child<QCheckBox>("entity-active")->isChecked());
        QCOMPARE(s.child<QPushButton>("entity-form-save")->text(), PosText::current().ui("createCustomer"));

        auto *taxId = s.child<QLineEdit>("entity-field-Contribuinte");
        taxId->setFocus();
        typeInto(taxId, "501964843");
        // Moving the focus to another field is what starts the check, so the tax id must have had
        // the focus first.
        s.child<QLineEdit>("entity-field-Alias")->setFocus();
        // The name was blank, so "Loja Lda" can only have come from the register's answer.
        QVERIFY(waitUntil([&] { return s.child<QLineEdit>("entity-field-Nome")->text() == u"Loja Lda"; }));
        QCOMPARE(s.registry.requests().size(), 1);
        QCOMPARE(s.child<QLineEdit>("entity-field-Morada1")->text(), QString("Rua 5"));
        saveShot(s.screen(), "entity-form-new.png");

        // Saving with the remaining required fields blank marks them and sends nothing.
        tap(s.child<QPushButton>("entity-form-save"));
        // The register filled in the name and address but no town, so Localidade is still blank
        // and must be marked.
        QVERIFY(waitUntil([&] { return s.child<QLabel>("entity-error-Localidade")->isVisible(); }));
        QCOMPARE(s.child<QLabel>("entity-error-Localidade")->text(), PosText::current().ui("required"));
        QVERIFY(s.office.requestsFor("Entity.Create").isEmpty());
    }

    // While the tax id of a new customer is being checked with the register (the save's own check, or the one that
    // leaving the field started), the save key is held: a second tap sends nothing, and the customer is created
    // once when the register answers.
    void saveKeyHeldWhileTheTaxIdIsChecked_data()
    {
        QTest::addColumn<bool>("leaveTheField");
        QTest::newRow("the save's check") << false;
        QTest::newRow("the check on leaving the field") << true;
    }
    void saveKeyHeldWhileTheTaxIdIsChecked()
    {
        QFETCH(bool, leaveTheField);
        Screen s;
        s.office.answer("Entity.Create", sxRows({{{"Entidade", "40"}, {"Confirmado", "1"}}}));
        // The stalled answer keeps the check open until release(), which gives the test time to
        // tap the held key.
        s.registry.answer({200, {}, /*stall*/ true});
        tap(s.child<QPushButton>("entity-new"));
        QVERIFY(waitUntil([&] { return s.child<QComboBox>("entity-lookup-Estado") && s.child<QComboBox>("entity-lookup-Estado")->count() > 0; }));
        // Fills the required fields, so that the save gets past them and as far as the tax id
        // check.
        for (const auto &[key, value] : QList<std::pair<QString, QString>>{{"Nome", "Loja Lda"}, {"Morada1", "Rua 5"},
                                                                           {"Localidade", "Lisboa"}, {"Codigo_Postal", "1100"},
                                                                           {"Descricao_Postal", "Lisboa"}}) {
            auto *field = s.child<QLineEdit>("entity-field-" + key);
            field->setFocus();
            typeInto(field, value);
        }
        auto *taxId = s.child<QLineEdit>("entity-field-Contribuinte");
        taxId->setFocus();
        typeInto(taxId, "501964843");
        // A finished save closes the form and can delete the button. QPointer then turns null
        // instead of dangling.
        QPointer<QPushButton> save = s.child<QPushButton>("entity-form-save");
        QVERIFY(save->isEnabled());
        if (leaveTheField)
            s.child<QLineEdit>("entity-field-Alias")->setFocus();
        else
            tap(save);
        // Waits until the register has the request, so the check is surely under way when the key
        // is examined.
        QVERIFY(syncAwait(s.registry.waitForRequests(1)));
        QVERIFY(!save->isEnabled());
        // These taps land on a disabled button. If they were queued or let through, the count of
        // creates at the end would exceed one.
        tap(save);
        tap(save);
        saveShot(s.screen(), "entity-form-checking.png");

        const auto confirmed = VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "501964843", "true", "Loja Lda", "Rua 5"));
        s.registry.answer(confirmed); // for the save's own check after the one on leaving the field
        s.registry.release(confirmed);
        // Either the form has gone with its button, after the save's own check, or the key is free
        // again, after the check on leaving the field.
        QVERIFY(waitUntil([&] { return !save || save->isEnabled(); }));
        // The check on leaving the field saves nothing by itself, so this case needs a tap of its
        // own.
        if (leaveTheField) {
            QVERIFY(s.office.requestsFor("Entity.Create").isEmpty());
            tap(save);
        }
        QVERIFY2(waitUntil([&] { return s.child<QWidget>("entity-search-panel") && s.child<QWidget>("entity-search-panel")->isVisible(); }),
                 qPrintable(actions(s.office).join(u' ')));
        QCOMPARE(s.office.requestsFor("Entity.Create").size(), 1);
        // Leaving the field costs one check and the save that follows a second; a direct save
        // costs just one.
        QCOMPARE(s.registry.requests().size(), leaveTheField ? 2 : 1);
    }
};

// The moc file is included after this because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstEntitySearchScreen)
#include "tst_entity_search_screen.moc"
