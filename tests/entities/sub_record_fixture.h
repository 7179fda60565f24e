#pragma once

// An existing customer's record form on the customer search page, against the scripted back office, with the
// sub-record dialogs shown to the test instead of the operator.

#include "deferred.h"
#include "entity_fixture.h"
#include "sx_entity_tab_dialog_state.h"
#include "sync_await.h"

#include <memory>

namespace SubRecordFixture {

using namespace EntityFixture;

// Stands where the operator would see the dialog: holds it until the test closes it (or it closes itself after
// a save or a delete).
struct DialogDriver
{
    QPointer<_SxEntityTabDialogState> dialog;
    std::shared_ptr<Deferred<bool>> result;
    int shown = 0;

    static QCoro::Task<bool> show(std::shared_ptr<DialogDriver> self, _SxEntityTabDialogState *dialog)
    {
        ++self->shown;
        self->dialog = dialog;
        self->result = Deferred<bool>::make();
        QObject::connect(dialog, &_SxEntityTabDialogState::finished, dialog, [done = self->result] { done->resolve(true); });
        return Deferred<bool>::wait(self->result);
    }
    // "Fechar".
    void dismiss()
    {
        if (result)
            result->resolve(false);
    }
};

// The office's answers for a customer with two contacts, two addresses (one of them read-only for the operator)
// and the address options.
inline void answerSubRecords(BackOffice &office)
{
    office.answer("Entity.Read", sxRows({{{"Entidade", "12"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "501964843"},
                                          {"Pais", "PT"}, {"Estado", "11"}, {"Morada1", "Rua Augusta 10"},
                                          {"Localidade", "Lisboa"}, {"Codigo_Postal", "1100-053"},
                                          {"Descricao_Postal", "Lisboa"}, {"Tipo_Entidade", "C"}}}));
    office.answer("Entity.Contact.Query",
                  sxRows({{{"Contacto", "3"}, {"Nome", "Rui"}, {"Observacoes", "Armazém"}, {"Data", "2026-01-05"}},
                          {{"Contacto", "4"}, {"Nome", ""}, {"Nome_Contacto", "Ana"}, {"Sistema", "1"}}}));
    office.answer("Entity.Address.Query",
                  sxRows({{{"Codigo_Morada", "1"}, {"Nome", "Sede"}, {"Morada", "Rua Augusta 10"}, {"Numero", "10"},
                           {"Localidade", "Lisboa"}, {"Pais", "pt"}, {"Codigo_Postal", "1100-053"},
                           {"Tipo_Morada", "Se"}, {"Correspondencia", "true"}, {"Vendedor_Percentagem", "0"},
                           {"Comissionista_Percentagem", "0"}, {"X", "38.7223"}, {"Y", "-9.1393"},
                           {"Data", "2026-02-01T10:00:00"}, {"Sistema", "0"}},
                          {{"Codigo_Morada", "2"}, {"Morada", "Armazém"}, {"Pais", "XX"}, {"Pais_Descricao", "Marte"}},
                          {{"Codigo_Morada", "3"}, {"Morada", "Loja"}, {"Pais_Descricao", "Portugal"}}}));
    office.answer("Entity.Address.Options",
                  sxRows({{{"Pode_Tipo_Morada", "1"}, {"Pode_Codigo", "1"}, {"Pode_GLN", "1"}, {"Pode_GLN_Entrega", "1"}},
                          {{"Grupo", "Tipo_Morada"}, {"Codigo", "Se"}, {"Descricao", "Sede"}},
                          {{"Grupo", "Tipo_Morada"}, {"Codigo", "En"}, {"Descricao", "Entrega"}},
                          {{"Grupo", "Comissionista"}, {"Codigo", "C1"}, {"Descricao", "Carla"}}}));
    office.answer("Lookup.Seller", sxRows({{{"Utilizador", "V1"}, {"Nome", "Vera"}}}));
    office.answer("Entity.Address.Create", sxRows({{{"Confirmado", "1"}}}));
    office.answer("Entity.Address.Update", sxRows({{{"Confirmado", "1"}}}));
    office.answer("Criar_Contacto", sxRows({{{"Contacto", "5"}}}));
    office.answer("Eliminar_Contacto", sxRows({{{"Ok", "1"}}}));
}

struct Page
{
    TestContext context;
    BackOffice office;
    _PosEntitySearchScreenState state;
    std::shared_ptr<DialogDriver> driver = std::make_shared<DialogDriver>();

    Page() : state(sessionAt(office), PosText::current(), QUrl(QStringLiteral("https://127.0.0.1:9/vies")))
    {
        answerLookups(office);
        answerSubRecords(office);
    }

    // The form of customer 12, its lists read; the dialogs it opens go to `driver`.
    _EntityFormDialogState &open()
    {
        syncAwait(state._edit({{QStringLiteral("Entidade"), QStringLiteral("12")}}));
        _EntityFormDialogState &f = *state.form();
        // the record's own lists, down to the cities of its state
        waitUntil([&] {
            const auto cities = f.lookups().entries(QStringLiteral("Municipio"));
            return settled(state) && std::any_of(cities.cbegin(), cities.cend(), [](const _LookupValue &e) {
                return e.code == u"1106";
            });
        });
        f.tabs().setTabDialogShower([driver = driver](_SxEntityTabDialogState *dialog) { return DialogDriver::show(driver, dialog); });
        office.clearRequests();
        return f;
    }
    _EntityFormDialogState &form() { return *state.form(); }

    // Selects a tab and waits for its rows.
    void select(int tab)
    {
        form().tabs()._selectTab(tab);
        waitUntil([&] { return !form().tabs().tabLoading(); });
    }

    // Opens the dialog of a tab (a row, or a new record) and waits until it shows or is refused.
    void openDialog(int tab, const EntityRow &row = {})
    {
        const int before = driver->shown;
        form().tabs()._openTabDialog(tab, row);
        waitUntil([&] { return driver->shown > before || !form().tabs().tabDialogOpen(); });
    }
    _SxEntityTabDialogState *dialog() const { return driver->dialog; }
};

} // namespace SubRecordFixture
