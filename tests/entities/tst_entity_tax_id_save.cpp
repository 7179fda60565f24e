#include "entity_fixture.h"
#include "sync_await.h"
#include "vat_register_stand_in.h"

using namespace EntityFixture;

namespace {

const QString viesPrefix = QStringLiteral("IVA intracomunitário (VIES): ");

QString ui(const char *key)
{
    return PosText::current().ui(QString::fromLatin1(key));
}

// The customer search with its back office and the VAT register stand-in the forms check against.
struct Page
{
    TestContext context;
    BackOffice office;
    VatRegisterStandIn registry;
    _PosEntitySearchScreenState state;

    Page() : state(sessionAt(office), PosText::current(), registry.url())
    {
        answerLookups(office);
        office.answer("Entity.Create", sxRows({{{"Entidade", "9"}, {"Confirmado", "1"}}}));
        office.answer("Entity.Update", sxRows({{{"Entidade", "8"}, {"Confirmado", "1"}}}));
    }

    _EntityFormDialogState &form() { return *state.form(); }

    // A new form, its lists read, with the fields every save requires filled except the name and the address.
    _EntityFormDialogState &newForm(const QString &country)
    {
        state._new();
        waitUntil([&] { return !form().lookups().entries("Estado").isEmpty() || !form().lookups().lookupsLoading(); });
        if (form().text("Pais") != country)
            form().pick("Pais", country);
        form().setText("Localidade", "Madrid");
        form().setText("Codigo_Postal", "28001");
        form().setText("Descricao_Postal", "Madrid");
        return form();
    }

    void save()
    {
        syncAwait(form()._save());
    }

    QList<BackOfficeRequest> creates() const { return office.requestsFor("Entity.Create"); }
};

} // namespace

// The tax-id check of new customers and the save of the record.
class TstEntityTaxIdSave : public QObject
{
    Q_OBJECT
private slots:
    // A new Spanish customer that the register confirms is created with the note line and the register's name
    // and address, and the list comes back.
    void confirmedSpanishCustomerIsCreated()
    {
        Page page;
        page.registry.answer(VatRegisterStandIn::response(
            VatRegisterStandIn::fields("ES", "12345678Z", "true", "Comercial Ibérica SL", "Calle Mayor 1, Madrid")));
        page.office.answer("Entity.Query", sxRows({{{"Entidade", "8"}, {"Nome", "Ana"}}}));
        page.state.setSearchText("ana");
        auto &form = page.newForm("ES");
        form.setText("Contribuinte", " es-12.345.678 z ");
        page.save();

        QCOMPARE(page.registry.requests().size(), 1);
        QCOMPARE(page.creates().size(), 1);
        const BackOfficeRequest &create = page.creates().first();
        QVERIFY(create.body.contains(u"<Query></Query>")); // a new entity has no code yet
        QCOMPARE(fichaValue(create, "Nome"), std::optional<QString>("Comercial Ibérica SL"));
        QCOMPARE(fichaValue(create, "Name"), std::optional<QString>("Comercial Ibérica SL"));
        QCOMPARE(fichaValue(create, "Morada1"), std::optional<QString>("Calle Mayor 1, Madrid"));
        QCOMPARE(fichaValue(create, "Observacoes"), std::optional<QString>(viesPrefix + "ES12345678Z"));
        QCOMPARE(fichaValue(create, "Pais"), std::optional<QString>("ES"));
        QCOMPARE(fichaValue(create, "Type"), std::optional<QString>("C"));
        QCOMPARE(fichaValue(create, "Tipo_Entidade"), std::optional<QString>("C"));
        QCOMPARE(fichaValue(create, "Activo"), std::optional<QString>("1"));
        QCOMPARE(fichaValue(create, "Privado"), std::optional<QString>("0"));
        QCOMPARE(fichaValue(create, "Entidade"), std::nullopt); // blank: left out
        QVERIFY(!page.state.form());
        QVERIFY(waitUntil([&] { return !page.office.requestsFor("Entity.Query").isEmpty() && !page.state.loading(); }));
        QCOMPARE(page.office.requestsFor("Entity.Query").last().query, std::optional<QString>("ana"));
    }

    // The note line names the country as the register does and goes in once; typing in the tax id removes it.
    void noteLine_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("line");
        QTest::newRow("Greece as EL") << "GR" << "GR-094.259.216" << "EL094259216";
        QTest::newRow("Spain") << "ES" << "12345678Z" << "ES12345678Z";
    }
    void noteLine()
    {
        QFETCH(QString, country);
        QFETCH(QString, taxId);
        QFETCH(QString, line);
        Page page;
        page.registry.answer(
            VatRegisterStandIn::response(VatRegisterStandIn::fields(line.left(2), line.mid(2), "true", "Firma", "Odos 1")));
        auto &form = page.newForm(country);
        form.setText("Nome", "Typed name");
        form.setText("Observacoes", "Cliente antigo");
        form.setText("Contribuinte", taxId);
        syncAwait(form._checkTaxId());
        syncAwait(form._checkTaxId());
        QCOMPARE(form.text("Observacoes"), "Cliente antigo\n" + viesPrefix + line);
        QCOMPARE(form.text("Nome"), QString("Typed name")); // a typed name is never overwritten
        QCOMPARE(form.text("Morada1"), QString("Odos 1"));
        QVERIFY(page.registry.requests().first().body.contains(
            QStringLiteral("<countryCode>%1</countryCode>").arg(line.left(2)).toUtf8()));

        form.setText("Contribuinte", taxId + "1");
        QCOMPARE(form.text("Observacoes"), QString("Cliente antigo"));
        QVERIFY(!form.checkingTaxId());
    }

    // Numbers the register is not asked about: the Portuguese final consumer and countries outside it.
    void savedWithoutTheRegister_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("taxId");
        QTest::newRow("PT final consumer") << "PT" << "999999990";
        QTest::newRow("Switzerland, no local rule") << "CH" << "CHE-123.456.788";
        QTest::newRow("no tax id") << "ES" << "";
    }
    void savedWithoutTheRegister()
    {
        QFETCH(QString, country);
        QFETCH(QString, taxId);
        Page page;
        auto &form = page.newForm(country);
        form.setText("Nome", "Loja");
        form.setText("Morada1", "Rua 1");
        form.setText("Contribuinte", taxId);
        page.save();
        QVERIFY(page.registry.requests().isEmpty());
        QCOMPARE(page.creates().size(), 1);
        QCOMPARE(fichaValue(page.creates().first(), "Observacoes"), std::nullopt);
        QCOMPARE(fichaValue(page.creates().first(), "Contribuinte"),
                 taxId.isEmpty() ? std::nullopt : std::optional<QString>(taxId));
    }

    // The register does not know the number: the operator is told, and the customer is still saved.
    void notRegisteredStillSaves()
    {
        Page page;
        page.registry.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("ES", "12345678Z", "false")));
        auto &form = page.newForm("ES");
        form.setText("Nome", "Loja");
        form.setText("Morada1", "Calle 2");
        form.setText("Contribuinte", "12345678Z");
        QSignalSpy notices(&form, &_EntityFormDialogState::transientMessage);
        page.save();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 PosText::current().literal("Não registado no VIES; o NIF nacional pode continuar válido."));
        QCOMPARE(page.creates().size(), 1);
        QCOMPARE(fichaValue(page.creates().first(), "Observacoes"), std::nullopt);
    }

    // A number that fails its country's rule stops the save before anything is sent; corrected, it goes.
    void locallyInvalidTaxIdStopsTheSave()
    {
        Page page;
        page.registry.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "123456789", "true", "Loja", "Rua")));
        auto &form = page.newForm("PT");
        form.setText("Nome", "Loja");
        form.setText("Morada1", "Rua 1");
        form.setText("Contribuinte", "123456780");
        form.setText("Localidade", ""); // not even validated
        page.save();
        QCOMPARE(form.taxIdError(), std::optional<QString>(ui("taxIdInvalid")));
        QCOMPARE(form.requiredError("Localidade"), std::nullopt);
        QVERIFY(page.creates().isEmpty());
        QVERIFY(page.registry.requests().isEmpty());

        form.setText("Contribuinte", "123456789");
        QCOMPARE(form.taxIdError(), std::nullopt);
        form.setText("Localidade", "Lisboa");
        page.save();
        QCOMPARE(page.creates().size(), 1);
        QCOMPARE(fichaValue(page.creates().first(), "Contribuinte"), std::optional<QString>("123456789"));
    }

    // Blank required fields: each shows "required" and nothing is sent.
    void requiredFields()
    {
        Page page;
        auto &form = page.newForm("ES");
        form.setText("Nome", "Loja");
        form.setText("Localidade", "  ");
        page.save();
        QCOMPARE(form.requiredError("Localidade"), std::optional<QString>(ui("required")));
        QCOMPARE(form.requiredError("Morada1"), std::optional<QString>(ui("required")));
        QCOMPARE(form.requiredError("Nome"), std::nullopt);
        QCOMPARE(form.requiredError("Codigo_Postal"), std::nullopt);
        QVERIFY(page.creates().isEmpty());
    }

    // A faulty save reply keeps the form open with every text and says the entity was not saved; a create that got
    // no reply at all says it may have been saved.
    void faultySaveKeepsTheForm_data()
    {
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("fault") << BackOfficeReply::fault("Violation of PRIMARY KEY") << ui("entitySaveFailed");
        QTest::newRow("exception text") << BackOfficeReply::soapResult("SX", "<Erro>SqlException</Erro>") << ui("entitySaveFailed");
        // Read and never answered: the customer may exist now, and the operator is told to look before saving again.
        QTest::newRow("nothing") << BackOfficeReply::text("").withStatus(500) << ui("customerSaveUnanswered");
        QTest::newRow("connection closed unanswered") << BackOfficeReply::dropped() << ui("customerSaveUnanswered");
    }
    void faultySaveKeepsTheForm()
    {
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, message);
        Page page;
        page.office.answer("Entity.Create", reply);
        auto &form = page.newForm("CH");
        form.setText("Nome", "Loja");
        form.setText("Morada1", "Rua 1");
        page.save();
        QCOMPARE(page.creates().size(), 1);
        QVERIFY(page.state.form());
        QCOMPARE(form.saveError(), std::optional<QString>(message));
        QVERIFY(!form.saving());
        QCOMPARE(form.text("Nome"), QString("Loja"));
        QCOMPARE(form.text("Localidade"), QString("Madrid"));
    }

    // A save the server refuses by its status is not saved: the form stays open with every text, and its error line
    // gives the server's reason after our own words.
    void refusedSaveShowsTheReason_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("reason");
        QTest::newRow("create: Status NOK with Erro")
            << true << sxRows({{{"Entidade", "0"}, {"Status", "NOK"}, {"Erro", "Contribuinte duplicado"}}})
            << QStringLiteral("Contribuinte duplicado");
        QTest::newRow("create: the result's own text")
            << true << BackOfficeReply::soapResult("SX", "ERRO: Contribuinte duplicado") << QStringLiteral("Contribuinte duplicado");
        QTest::newRow("update: Resultado ERRO without a reason")
            << false << sxRows({{{"Entidade", "8"}, {"Resultado", "ERRO"}}}) << QString();
    }
    void refusedSaveShowsTheReason()
    {
        QFETCH(bool, isNew);
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, reason);
        Page page;
        page.office.answer(isNew ? "Entity.Create" : "Entity.Update", reply);
        page.office.answer("Entity.Read", sxRows({{{"Entidade", "8"}, {"Nome", "Ana"}, {"Pais", "CH"},
                                                   {"Morada1", "Rua 1"}, {"Localidade", "Madrid"},
                                                   {"Codigo_Postal", "28001"}, {"Descricao_Postal", "Madrid"}}}));
        if (isNew) {
            page.newForm("CH");
        } else {
            syncAwait(page.state._edit({{"Entidade", "8"}, {"Nome", "Ana"}}));
            QVERIFY(page.state.form());
            QVERIFY(waitUntil([&] { return settled(page.state); }));
        }
        auto &form = page.form();
        form.setText("Nome", "Loja Nova");
        form.setText("Morada1", "Rua 1");
        page.save();
        QCOMPARE(page.office.requestsFor(isNew ? "Entity.Create" : "Entity.Update").size(), 1);
        QVERIFY(page.state.form());
        const QString failed = ui("entitySaveFailed");
        QCOMPARE(form.saveError(), std::optional<QString>(reason.isEmpty() ? failed : failed + u' ' + reason));
        QVERIFY(!form.saving());
        QCOMPARE(form.text("Nome"), QString("Loja Nova"));
        QCOMPARE(form.text("Localidade"), QString("Madrid"));
        QVERIFY(page.office.requestsFor("Entity.Query").isEmpty()); // the list is not searched again
    }

    // Edit, rename, save: the update carries the record's non-blank values in their order, with no tax-id check,
    // and the list shows the new name.
    void existingCustomerIsUpdated()
    {
        Page page;
        page.office.answer("Entity.Read",
                           sxRows({{{"Entidade", "8"}, {"Nome", "Ana"}, {"Pais", "PT"}, {"Contribuinte", "501964843"},
                                    {"Morada1", "Rua 1"}, {"Localidade", "Lisboa"}, {"Codigo_Postal", "1000-001"},
                                    {"Descricao_Postal", "Lisboa"}, {"Telefone", "211234567"}, {"Tipo_Entidade", "C"},
                                    {"Activo", "1"}}}));
        page.office.answerWith("Entity.Query", [&page](const BackOfficeRequest &) {
            const bool renamed = !page.office.requestsFor("Entity.Update").isEmpty();
            return sxRows({{{"Entidade", "8"}, {"Nome", renamed ? "Ana Maria" : "Ana"}}});
        });
        page.state.setSearchText("ana");
        page.state._runSearchNow();
        QVERIFY(waitUntil([&] { return !page.state.rows().isEmpty(); }));
        syncAwait(page.state._edit(page.state.rows().first()));
        QVERIFY(waitUntil([&] { return !page.form().lookups().lookupsLoading(); }));
        auto &form = page.form();
        form.setText("Nome", " Ana Maria ");
        form.setText("Telefone", "");
        form.pickType("F");
        page.save();

        QVERIFY(page.registry.requests().isEmpty());
        const auto updates = page.office.requestsFor("Entity.Update");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().query, std::optional<QString>("8"));
        const QList<std::pair<QString, QString>> expected{
            {"Entidade", "8"},      {"Nome", "Ana Maria"},       {"Contribuinte", "501964843"}, {"Pais", "PT"},
            {"Morada1", "Rua 1"},   {"Localidade", "Lisboa"},    {"Codigo_Postal", "1000-001"},
            {"Descricao_Postal", "Lisboa"},                      {"Tipo_Entidade", "F"},         {"Cor", "Green"},
            {"Codigo", "8"},        {"Entity", "8"},             {"Name", "Ana Maria"},          {"Country", "PT"},
            {"VatNumber", "501964843"},                          {"Address", "Rua 1"},           {"District", "Lisboa"},
            {"ZipCode", "1000-001"}, {"Zip", "Lisboa"},          {"Type", "F"},                  {"Activo", "1"},
            {"Privado", "0"}};
        QCOMPARE(fichaOf(updates.first()), expected); // the emptied phone is not sent at all

        QVERIFY(!page.state.form());
        QVERIFY(waitUntil([&] {
            return !page.state.loading() && !page.state.rows().isEmpty()
                && _PosEntitySearchScreenState::titleOf(page.state.rows().first()) == u"Ana Maria";
        }));
    }

    // The Brazilian municipal registration goes under its three names.
    void brazilianRegistrationNames()
    {
        Page page;
        auto &form = page.newForm("BR");
        form.setText("Nome", "Loja");
        form.setText("Morada1", "Rua 1");
        form.setText("Inscricao_Municipal", "778");
        form.setText("Inscricao_Estadual", "110");
        page.save();
        QCOMPARE(page.creates().size(), 1);
        for (const char *name : {"Inscricao_Municipal", "MunicipalRegistration", "Numero_Estadual"})
            QCOMPARE(fichaValue(page.creates().first(), name), std::optional<QString>("778"));
        for (const char *name : {"Inscricao_Estadual", "StateRegistration", "IE"})
            QCOMPARE(fichaValue(page.creates().first(), name), std::optional<QString>("110"));
    }
};

QTEST_MAIN(TstEntityTaxIdSave)
#include "tst_entity_tax_id_save.moc"
