#include "sub_record_fixture.h"

using namespace SubRecordFixture;

Q_DECLARE_METATYPE(BackOfficeReply)

namespace {

QString ui(const char *key)
{
    return PosText::current().ui(QString::fromLatin1(key));
}

EntityRow rowOf(const _EntityFormDialogState &form, int tab, int index)
{
    return form.tabs().tabRows(tab).value_or(EntityRows()).value(index);
}

} // namespace

// The sub-records of an existing customer as the server sees them: the tab reads, the contact and address jobs
// with their rereads, and the address dialog's gates and options.
class TstEntitySubRecords : public QObject
{
    Q_OBJECT
private slots:
    // Each tab reads its rows once, with the entity code as query; "maps" reads the addresses' job.
    void tabsReadTheirJobs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("job");
        QTest::newRow("contacts") << 1 << "Entity.Contact.Query";
        QTest::newRow("addresses") << 2 << "Entity.Address.Query";
        QTest::newRow("brand and model") << 3 << "Ver_Marca_Modelo";
        QTest::newRow("prices") << 8 << "Ver_Precos";
        QTest::newRow("maps") << 9 << "Entity.Address.Query";
    }
    void tabsReadTheirJobs()
    {
        QFETCH(int, tab);
        QFETCH(QString, job);
        Page page;
        page.office.answer("Ver_Marca_Modelo", sxRows({{{"Marca_Modelo", "Fiat Uno"}}}));
        page.office.answer("Ver_Precos", sxRows({{{"Referencia", "A1"}, {"Preco", "2,50"}}}));
        auto &form = page.open();
        page.select(tab);
        page.select(0);
        page.select(tab);
        QCOMPARE(actions(page.office), QStringList{job});
        QCOMPARE(page.office.requests().first().query, std::optional<QString>("12"));
        QVERIFY(form.tabs().tabRows(tab).has_value());
        QVERIFY(!form.tabs().tabRows(tab)->isEmpty());
    }

    // A new contact is created with the entity code as query and its non-blank values in the record element;
    // the dialog closes and the contacts are read once more.
    void newContactIsCreatedAndReread()
    {
        Page page;
        auto &form = page.open();
        page.select(1);
        page.office.clearRequests();
        page.openDialog(1);
        _SxEntityTabDialogState *dialog = page.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->keys(), (QStringList{"Entidade", "Nome", "Observacoes", "Sistema", "Data"}));
        QCOMPARE(dialog->text("Entidade"), QString("12"));
        QVERIFY(dialog->readOnly("Entidade") && dialog->readOnly("Sistema") && dialog->readOnly("Data"));
        QCOMPARE(dialog->_field("Nome").control, SxFieldControl::text);
        QVERIFY(!dialog->_field("Nome").readOnly);
        QVERIFY(!dialog->canDelete());

        dialog->setText("Nome", "  Marta ");
        dialog->setText("Entidade", "99"); // read-only
        syncAwait(dialog->_save());
        QVERIFY(waitUntil([&] { return !form.tabs().tabLoading() && form.tabs().tabRows(1).has_value(); }));
        QCOMPARE(actions(page.office), (QStringList{"Criar_Contacto", "Entity.Contact.Query"}));
        const BackOfficeRequest &create = page.office.requests().first();
        QCOMPARE(create.query, std::optional<QString>("12"));
        QCOMPARE(fichaOf(create), (QList<std::pair<QString, QString>>{{"Entidade", "12"}, {"Nome", "Marta"}}));
        QVERIFY(!page.dialog()); // closed and gone
    }

    // "Eliminar" sends the row as it was read, without a question, even after the fields were edited; a row of
    // the system has no delete; "Fechar" sends nothing and reads nothing again.
    void deleteSendsTheRowAsRead()
    {
        Page page;
        auto &form = page.open();
        page.select(1);
        page.openDialog(1, rowOf(form, 1, 1));
        QVERIFY(!page.dialog()->canDelete()); // Sistema 1
        page.driver->dismiss();
        QVERIFY(waitUntil([&] { return !form.tabs().tabDialogOpen(); }));

        page.office.clearRequests();
        page.openDialog(1, rowOf(form, 1, 0));
        _SxEntityTabDialogState *dialog = page.dialog();
        QVERIFY(dialog->canDelete());
        QCOMPARE(dialog->text("Contacto"), QString("3"));
        dialog->setText("Nome", "Outro");
        syncAwait(dialog->_delete());
        QVERIFY(waitUntil([&] { return !form.tabs().tabLoading() && form.tabs().tabRows(1).has_value(); }));
        QCOMPARE(actions(page.office), (QStringList{"Eliminar_Contacto", "Entity.Contact.Query"}));
        QCOMPARE(fichaValue(page.office.requests().first(), "Nome"), std::optional<QString>("Rui"));
        QCOMPARE(fichaValue(page.office.requests().first(), "Contacto"), std::optional<QString>("3"));

        page.office.clearRequests();
        page.openDialog(1, rowOf(form, 1, 0));
        page.driver->dismiss();
        QVERIFY(waitUntil([&] { return !form.tabs().tabDialogOpen(); }));
        QVERIFY(page.office.requests().isEmpty());
    }

    // A contact save without an answer, or one the server refuses with its reason, shows the message in a snack bar
    // and keeps the dialog open as it was.
    void unsavedContactKeepsItsDialog_data()
    {
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no answer") << BackOfficeReply::text("").withStatus(500)
                                   << PosText::current().message(QString("Soap_Sx sem resposta."));
        QTest::newRow("refused with its reason")
            << sxRows({{{"Status", "NOK"}, {"Erro", "Contacto duplicado"}}})
            << PosText::current().ui("entitySaveFailed") + QStringLiteral(" Contacto duplicado");
        QTest::newRow("refused without a reason")
            << sxRows({{{"Contacto", "0"}, {"Resultado", "ERRO"}}}) << PosText::current().ui("entitySaveFailed");
    }
    void unsavedContactKeepsItsDialog()
    {
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, message);
        Page page;
        page.office.answer("Criar_Contacto", reply);
        auto &form = page.open();
        page.select(1);
        page.office.clearRequests();
        page.openDialog(1);
        _SxEntityTabDialogState *dialog = page.dialog();
        QSignalSpy snacks(dialog, &_SxEntityTabDialogState::transientMessage);
        QSignalSpy finished(dialog, &_SxEntityTabDialogState::finished);
        dialog->setText("Nome", "Marta");
        syncAwait(dialog->_save());
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().first().toString(), message);
        QCOMPARE(finished.size(), 0);
        QVERIFY(page.dialog());
        QVERIFY(!dialog->working());
        QVERIFY(!dialog->dialogError());
        QCOMPARE(dialog->text("Nome"), QString("Marta"));
        QCOMPARE(page.office.requestsFor("Entity.Contact.Query").size(), 0);
        page.driver->dismiss();
        QVERIFY(waitUntil([&] { return !form.tabs().tabDialogOpen(); }));
    }

    // Opening an address reads the options, the states, the cities and the sellers in this order; an existing
    // address with only its name changed is updated with exactly the name and the four keys that always go.
    void changedAddressNameIsUpdated()
    {
        Page page;
        auto &form = page.open();
        page.select(2);
        page.office.clearRequests();
        page.openDialog(2, rowOf(form, 2, 0));
        QCOMPARE(actions(page.office), (QStringList{"Entity.Address.Options", "Lookup.State", "Lookup.City", "Lookup.Seller"}));
        QCOMPARE(page.office.requests().at(0).query, std::optional<QString>("12"));
        QCOMPARE(page.office.requests().at(1).query, std::optional<QString>("pt"));
        QVERIFY(page.office.requests().at(2).body.contains(u"pt")); // the country and, apart, the state
        _SxEntityTabDialogState *dialog = page.dialog();
        QVERIFY(dialog && dialog->isAddress());
        QCOMPARE(dialog->text("Tipo_Morada"), QString("Se"));

        page.office.clearRequests();
        dialog->setText("Nome", "Sede nova");
        syncAwait(dialog->_save());
        QVERIFY(waitUntil([&] { return !form.tabs().tabLoading() && form.tabs().tabRows(2).has_value(); }));
        QCOMPARE(actions(page.office), (QStringList{"Entity.Address.Update", "Entity.Address.Query"}));
        const BackOfficeRequest &update = page.office.requests().first();
        QCOMPARE(update.value("Nome"), std::optional<QString>("Sede nova"));
        QCOMPARE(update.value("Codigo_Morada"), std::optional<QString>("1"));
        QCOMPARE(update.value("Data"), std::optional<QString>("2026-02-01T10:00:00"));
        QCOMPARE(update.value("Sistema"), std::optional<QString>("0"));
        QCOMPARE(update.value("Entidade"), std::optional<QString>("12"));
        for (const char *unchanged : {"Morada", "Pais", "X", "Y", "Tipo_Morada", "Vendedor_Percentagem", "Correspondencia"})
            QVERIFY2(!update.value(QString::fromLatin1(unchanged)), unchanged);
    }

    // A pick on the map writes seven decimals, and the update then sends both coordinates as written.
    void pickedPositionIsSent()
    {
        Page page;
        auto &form = page.open();
        page.select(2);
        page.openDialog(2, rowOf(form, 2, 0));
        _SxEntityTabDialogState *dialog = page.dialog();
        dialog->_picked(38.72231234, -9.13934567);
        QCOMPARE(dialog->text("X"), QString("38.7223123"));
        QCOMPARE(dialog->text("Y"), QString("-9.1393457"));
        page.office.clearRequests();
        syncAwait(dialog->_save());
        QVERIFY(waitUntil([&] { return !form.tabs().tabLoading() && form.tabs().tabRows(2).has_value(); }));
        const BackOfficeRequest &update = page.office.requestsFor("Entity.Address.Update").value(0);
        QCOMPARE(update.value("X"), std::optional<QString>("38.7223123"));
        QCOMPARE(update.value("Y"), std::optional<QString>("-9.1393457"));
    }

    // A new address is created with its defaults: no coordinates, no date or system keys, both percentages 0.
    void newAddressIsCreatedWithItsDefaults()
    {
        Page page;
        auto &form = page.open();
        page.select(2);
        page.openDialog(2);
        _SxEntityTabDialogState *dialog = page.dialog();
        QVERIFY(!dialog->keys().contains("Codigo_Morada"));
        QCOMPARE(dialog->text("Tipo_Morada"), QString("Se"));
        QCOMPARE(dialog->_field("Correspondencia").current, 1);
        QCOMPARE(dialog->text("Pais"), QString("PT"));
        QCOMPARE(dialog->text("Vendedor_Percentagem"), QString("0"));
        QCOMPARE(dialog->text("X"), QString());
        dialog->setText("Morada", "Rua Nova 1");
        page.office.clearRequests();
        syncAwait(dialog->_save());
        QVERIFY(waitUntil([&] { return !form.tabs().tabLoading() && form.tabs().tabRows(2).has_value(); }));
        QCOMPARE(actions(page.office), (QStringList{"Entity.Address.Create", "Entity.Address.Query"}));
        const BackOfficeRequest &create = page.office.requests().first();
        QCOMPARE(create.value("Morada"), std::optional<QString>("Rua Nova 1"));
        QCOMPARE(create.value("Vendedor_Percentagem"), std::optional<QString>("0"));
        QCOMPARE(create.value("Comissionista_Percentagem"), std::optional<QString>("0"));
        QCOMPARE(create.value("Correspondencia"), std::optional<QString>("true"));
        for (const char *absent : {"X", "Y", "Data", "Sistema"})
            QVERIFY2(!create.value(QString::fromLatin1(absent)), absent);
        QVERIFY(create.value("Nome").has_value()); // empty values of a create still go
    }

    // An address write the server does not confirm keeps the dialog open with the error in its own line.
    void unconfirmedAddressShowsTheErrorLine()
    {
        Page page;
        page.office.answer("Entity.Address.Update", sxRows({{{"Confirmado", "0"}}}));
        auto &form = page.open();
        page.select(2);
        page.openDialog(2, rowOf(form, 2, 0));
        _SxEntityTabDialogState *dialog = page.dialog();
        dialog->setText("Nome", "Outra");
        syncAwait(dialog->_save());
        QCOMPARE(dialog->dialogError(), std::optional<QString>(ui("entitySaveFailed")));
        QVERIFY(page.dialog());
        page.driver->dismiss();
    }

    // Without all four option keys, or for an existing address without a date, no dialog opens and the panel
    // says the fields are restricted.
    void addressGates_data()
    {
        QTest::addColumn<BackOfficeReply>("options");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("opens");
        const auto full = sxRows({{{"Pode_Tipo_Morada", "0"}, {"Pode_Codigo", "0"}, {"Pode_GLN", "0"}, {"Pode_GLN_Entrega", "0"}}});
        QTest::newRow("all four keys, even 0") << full << 0 << true;
        QTest::newRow("no Pode_GLN_Entrega")
            << sxRows({{{"Pode_Tipo_Morada", "1"}, {"Pode_Codigo", "1"}, {"Pode_GLN", "1"}}}) << 0 << false;
        QTest::newRow("options fault") << BackOfficeReply::fault("boom") << 0 << false;
        QTest::newRow("existing address without Data") << full << 1 << false;
        QTest::newRow("new address") << full << -1 << true;
    }
    void addressGates()
    {
        QFETCH(BackOfficeReply, options);
        QFETCH(int, row);
        QFETCH(bool, opens);
        Page page;
        page.office.answer("Entity.Address.Options", options);
        auto &form = page.open();
        page.select(2);
        page.openDialog(2, row < 0 ? EntityRow() : rowOf(form, 2, row));
        QCOMPARE(page.driver->shown, opens ? 1 : 0);
        QCOMPARE(form.tabs().tabError(), opens ? std::nullopt : std::optional<QString>(ui("addressFieldsRestricted")));
        if (opens)
            page.driver->dismiss();
    }

    // The server's options decide which of the four keys may be edited; the others are read-only, never sent,
    // and the form says so when the code or the type is among them.
    void optionsRestrictFields()
    {
        Page page;
        page.office.answer("Entity.Address.Options",
                           sxRows({{{"Pode_Tipo_Morada", "1"}, {"Pode_Codigo", "0"}, {"Pode_GLN", "1"}, {"Pode_GLN_Entrega", "1"}},
                                   {{"Grupo", "Tipo_Morada"}, {"Codigo", "Se"}, {"Descricao", "Sede"}}}));
        auto &form = page.open();
        page.select(2);
        page.openDialog(2);
        _SxEntityTabDialogState *dialog = page.dialog();
        QVERIFY(dialog->readOnly("Codigo"));
        QVERIFY(!dialog->readOnly("GLN"));
        QVERIFY(dialog->showsRestrictedNotice());
        QCOMPARE(dialog->_field("Tipo_Morada").control, SxFieldControl::entry);
        dialog->setText("Codigo", "EDI-1"); // refused
        dialog->setText("Morada", "Rua Nova 1");
        syncAwait(dialog->_save());
        QVERIFY(waitUntil([&] { return !form.tabs().tabLoading(); }));
        const BackOfficeRequest create = page.office.requestsFor("Entity.Address.Create").value(0);
        QVERIFY(!create.value("Codigo"));
        QVERIFY(create.value("GLN").has_value());
    }

    // The country of an address that the country list lacks comes first, labelled "noDescription", and cannot be
    // chosen back once another is chosen; the table shows the list's label, the row's own description, or none.
    void countriesOfAddresses()
    {
        Page page;
        auto &form = page.open();
        page.select(2);
        QCOMPARE(form.tabs()._countryTableDescription(rowOf(form, 2, 0)), QString("Portugal"));
        QCOMPARE(form.tabs()._countryTableDescription(rowOf(form, 2, 1)), ui("noDescription"));
        QCOMPARE(form.tabs()._countryTableDescription(rowOf(form, 2, 2)), QString("Portugal"));

        EntityRow foreign = rowOf(form, 2, 1);
        entityRowSet(foreign, "Data", "2026-01-01");
        page.openDialog(2, foreign);
        _SxEntityTabDialogState *dialog = page.dialog();
        const SxFieldView country = dialog->_field("Pais");
        QCOMPARE(country.control, SxFieldControl::choice);
        QCOMPARE(country.choices.first(), (_LookupValue{"XX", ui("noDescription"), false}));
        QCOMPARE(country.current, 0);
        dialog->choose("Pais", "ES");
        QCOMPARE(dialog->text("Pais"), QString("ES"));
        dialog->choose("Pais", "XX");
        QCOMPARE(dialog->text("Pais"), QString("ES"));
        page.driver->dismiss();
    }
};

QTEST_MAIN(TstEntitySubRecords)
#include "tst_entity_sub_records.moc"
