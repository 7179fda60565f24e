#include "deferred.h"
#include "entity_fixture.h"
#include "sync_await.h"

using namespace EntityFixture;

// Lets EntityRow travel through a QVariant, which QTest::addColumn and QFETCH need for the data
// rows. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(EntityRow)

namespace {

using Rows = QHash<QString, EntityRows>;

// The standard code lists, as the page hands them to the form.
Rows standardLists()
{
    // The key is the action the form asks for, and each list has its own code column. The VAT list
    // carries Taxa in place of Descricao, and listRules expects that rate as its label.
    return {
        {"Soap_Sx.Ver_Paises", {{{"Pais", "PT"}, {"Descricao", "Portugal"}}, {{"Pais", "BR"}, {"Descricao", "Brasil"}}}},
        {"Soap_Sx.Ver_Actividades", {{{"Actividade", "00"}, {"Descricao", "Geral"}}}},
        {"Soap_Sx.Ver_Tipos_Entidade", {{{"Tipo_Entidade", "C"}, {"Descricao", "Cliente"}}, {{"Tipo_Entidade", "F"}, {"Descricao", "Fornecedor"}}}},
        {"Soap_Sx.Ver_Tipos_Preco", {{{"Tipo_Preco", "-"}, {"Descricao", "Normal"}}}},
        {"Soap_Sx.Ver_Prazos_Pagamento", {{{"Prazo_Pagamento", "30"}, {"Descricao", "30 dias"}}}},
        {"Soap_Sx.Ver_Ivas_Empresa", {{{"Codigo_Iva_Empresa", "23"}, {"Taxa", "23%"}}}},
        {"Soap_Sx.Ver_Estados", {{{"Estado", "11"}, {"Descricao", "Lisboa"}}}},
        {"Soap_Sx.Ver_Municipios", {{{"Municipio", "1106"}, {"Descricao", "Lisboa"}}}},
    };
}

// A form whose page answers from `lists` (actions missing from it fail) and records what it was asked.
struct Form
{
    // Declared before `state`, so it is built first and still exists while the form is being
    // destroyed.
    TestContext context;
    Rows lists = standardLists();
    // One entry per request, in the order asked. It is not cleared by a second open().
    QStringList asked;
    std::function<QCoro::Task<EntityRows>(QString, QString)> override; // answers instead of `lists` when set
    std::unique_ptr<_EntityFormDialogState> state;
    int closed = 0;
    QList<EntityFields> saved;

    // A coroutine with nothing to await, so the save callback can return a task that is already
    // finished.
    static QCoro::Task<void> nothingToDo() { co_return; }

    // The rows are taken by value because the coroutine keeps its own copy, whatever happens to
    // `lists` afterwards.
    static QCoro::Task<EntityRows> answer(EntityRows rows, bool fail)
    {
        // Since the function is a coroutine, the exception is stored in the task and thrown where
        // the form awaits it, not out of the callback call.
        if (fail)
            throw StateError(QStringLiteral("Soap_Sx sem resposta."));
        co_return rows;
    }

    // May be called again on the same Form: the new state replaces the old one, while `asked`,
    // `saved` and `closed` go on counting. The callbacks capture `this`, so the Form must stay
    // where it is as long as its state lives.
    void open(EntityRow initial, bool isNew)
    {
        EntityFormCallbacks callbacks;
        callbacks.onLookup = [this](QString action, QString query) {
            // An empty query still leaves the separating space, so the country list is logged as
            // "Soap_Sx.Ver_Paises " with a blank at the end.
            asked << action + u' ' + query;
            if (override)
                return override(action, query);
            // An action missing from `lists` fails, but one present with no rows succeeds with an
            // empty answer. failedListsLockTheirFields relies on the two being different.
            return answer(lists.value(action), !lists.contains(action));
        };
        callbacks.onClose = [this] { ++closed; };
        callbacks.onSave = [this](EntityFields values) {
            saved << values;
            return nothingToDo();
        };
        state = std::make_unique<_EntityFormDialogState>(std::move(initial), isNew, std::move(callbacks), PosText::current());
        state->start();
    }
};

QString ui(const char *key)
{
    return PosText::current().ui(QString::fromLatin1(key));
}

} // namespace

// The entity record form: its start values, its lists and their rules, the Brazilian registrations, the postal
// split, the boxes and the required fields.
class TstEntityForm : public QObject
{
    Q_OBJECT
private slots:
    void newFormDefaults()
    {
        Form form;
        // Holds back the country list, the first one asked. The lists are read one after another,
        // so the type list stays unread too and the loading state can be checked without a race.
        auto countries = Deferred<EntityRows>::make();
        form.override = [&form, countries](QString action, QString) -> QCoro::Task<EntityRows> {
            // The lambda only passes a task on and is no coroutine itself, so no suspended frame
            // depends on its captures.
            if (action == u"Soap_Sx.Ver_Paises")
                return Deferred<EntityRows>::wait(countries);
            return Form::answer(form.lists.value(action), false);
        };
        form.open({{"Tipo_Entidade", "C"}, {"Activo", "1"}, {"Privado", "0"}, {"Pais", "PT"}, {"Actividade", "00"}}, true);
        const auto &s = *form.state;
        QCOMPARE(s.text("Desconto1"), QString("0"));
        QCOMPARE(s.text("Desconto2"), QString("0"));
        QCOMPARE(s.text("Limite_Credito"), QString("0"));
        QCOMPARE(s.text("Tipo_Preco"), QString("-"));
        QCOMPARE(s.text("Cor"), QString("Green"));
        QCOMPARE(s.text("Contribuinte"), QString()); // no final-consumer number in a new form
        QVERIFY(s.active());
        QVERIFY(!s.canChangeActive());
        QVERIFY(!s.isPrivate());
        QVERIFY(s.lookups().lookupsLoading());
        QCOMPARE(s.lookups().typeLabel(), ui("noDescription")); // until the types have been read
        countries->resolve(form.lists.value("Soap_Sx.Ver_Paises"));
        QVERIFY(waitUntil([&] { return !s.lookups().lookupsLoading(); }));
        QCOMPARE(s.lookups().typeLabel(), QString("Cliente"));
        // Even with the types read, a new form keeps the type it was opened with; an existing
        // record may change it, as existingRecordState shows.
        QVERIFY(!s.lookups().canChangeType());
    }

    // Start values of an existing record: aliases, the final consumer, the type, the boxes and the colour.
    void existingRecordValues_data()
    {
        QTest::addColumn<EntityRow>("initial");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // An empty Nome gives way to Descricao. The address row further down does the opposite: an
        // empty Morada is present, so it wins over the filled Address.
        QTest::newRow("name from Descricao") << EntityRow{{"Nome", ""}, {"Descricao", "Loja"}} << "Nome" << "Loja";
        QTest::newRow("own text wins") << EntityRow{{"Nome", "Ana"}, {"Descricao", "Loja"}} << "Nome" << "Ana";
        QTest::newRow("first alias present, even empty")
            << EntityRow{{"Morada", ""}, {"Address", "Rua 2"}} << "Morada1" << "";
        QTest::newRow("municipal registration from Numero_Estadual")
            << EntityRow{{"Numero_Estadual", "778"}} << "Inscricao_Municipal" << "778";
        // Only the country differs between this row and the next: a Portuguese record without a
        // tax id starts with the final-consumer number, a Spanish one stays empty.
        QTest::newRow("PT without tax id") << EntityRow{{"Pais", "PT"}, {"Nome", "Ana"}} << "Contribuinte" << "999999990";
        QTest::newRow("ES without tax id") << EntityRow{{"Pais", "ES"}, {"Nome", "Ana"}} << "Contribuinte" << "";
        // A missing colour and an empty one are different cases: without any key the text becomes
        // Green, with an empty Color it stays empty.
        QTest::newRow("no colour: green") << EntityRow{} << "Cor" << "Green";
        QTest::newRow("empty Color stays empty") << EntityRow{{"Color", ""}} << "Cor" << "";
        QTest::newRow("Color read") << EntityRow{{"Color", "Red"}} << "Cor" << "Red";
    }
    void existingRecordValues()
    {
        QFETCH(EntityRow, initial);
        QFETCH(QString, key);
        QFETCH(QString, text);
        Form form;
        // Opened as an existing record, because a new form fills Contribuinte differently:
        // newFormDefaults finds it empty for PT.
        form.open(initial, false);
        QCOMPARE(form.state->text(key), text);
    }

    void existingRecordState()
    {
        Form form;
        // The odd values are deliberate inputs: the blanks around the name must be gone from the
        // tax id note, and "sim" must count as a ticked box just as "1" does.
        form.open({{"Entidade", "8"}, {"Nome", " Ana "}, {"Pais", "PT"}, {"Tipo_Entidade", "F"}, {"Activo", "0"},
                   {"Privado", "sim"}, {"Color", ""}},
                  false);
        const auto &s = *form.state;
        QCOMPARE(s.type(), QString("F"));
        QVERIFY(!s.active());
        QVERIFY(s.isPrivate());
        QCOMPARE(s.colorValue(), QString("Green")); // shown green, the text stays empty
        QCOMPARE(s.taxIdNote(), std::optional<QString>("Ana"));
        // The types have to be read before picking, since a pick is checked against the server's
        // list.
        QVERIFY(waitUntil([&] { return !s.lookups().lookupsLoading(); }));
        QVERIFY(s.lookups().canChangeType());
        form.state->pickType("X"); // not a type of the server
        QCOMPARE(s.type(), QString("F"));
        form.state->pickType("C");
        QCOMPARE(s.type(), QString("C"));
    }

    // Each of the two records breaks one condition of the note: the first has no tax id but is
    // Spanish, the second is Portuguese but has a number.
    void noteOnlyForPortugueseRecordsWithoutTaxId()
    {
        Form form;
        form.open({{"Entidade", "8"}, {"Nome", "Ana"}, {"Pais", "ES"}}, false);
        QCOMPARE(form.state->taxIdNote(), std::nullopt);
        form.open({{"Entidade", "8"}, {"Nome", "Ana"}, {"Pais", "PT"}, {"Contribuinte", "501964843"}}, false);
        QCOMPARE(form.state->taxIdNote(), std::nullopt);
    }

    // The list rules: a value the server list lacks shows first; described lists label it "no description" and
    // do not offer it, the with-current lists offer it under its own code.
    void listRules()
    {
        Form form;
        // The first row gives its code under Codigo and has no description. It must still be read
        // as PT, labelled "no description", and remain on offer.
        form.lists["Soap_Sx.Ver_Paises"] = {{{"Codigo", "PT"}}, {{"Pais", "ES"}, {"Descricao", "Espanha"}}};
        form.open({{"Entidade", "8"}, {"Pais", "XX"}, {"Prazo_Pagamento", "90"}, {"Codigo_Iva_Empresa", "23"},
                   {"Actividade", "77"}},
                  false);
        QVERIFY(waitUntil([&] { return !form.state->lookups().lookupsLoading(); }));
        const auto &s = *form.state;
        const QString none = ui("noDescription");
        // XX is put in front of the server's rows because the record holds it; the server's own
        // order follows.
        QCOMPARE(s.lookups().entries("Pais"), (QList<_LookupValue>{{"XX", none, false}, {"PT", none, true}, {"ES", "Espanha", true}}));
        QVERIFY(!s.lookups().canPick("Pais", "XX"));
        QVERIFY(s.lookups().canPick("Pais", "ES"));
        QCOMPARE(s.lookups().entries("Prazo_Pagamento"), (QList<_LookupValue>{{"90", "90", true}, {"30", "30 dias", true}}));
        QVERIFY(s.lookups().canPick("Prazo_Pagamento", "90"));
        // The record's 23 is already in the list, so no second entry is added for it.
        QCOMPARE(s.lookups().entries("Codigo_Iva_Empresa"), (QList<_LookupValue>{{"23", "23%", true}}));
        // The last member of an entry does not settle by itself whether it can be picked: 77 has
        // true here and canPick still refuses it below.
        QCOMPARE(s.lookups().entries("Actividade"), (QList<_LookupValue>{{"77", none, true}, {"00", "Geral", true}}));
        QVERIFY(!s.lookups().canPick("Actividade", "77"));
        QVERIFY(s.lookups().canPick("Actividade", "00"));
        QCOMPARE(s.lookups().fieldError("Pais"), std::nullopt);
    }

    // A list that fails or comes back empty leaves its field locked with the error line; the next lists still go.
    void failedListsLockTheirFields()
    {
        Form form;
        // Two kinds of failure are set up: the activities throw, while the types and states answer
        // with no rows. Both must end in the same error line.
        form.lists.remove("Soap_Sx.Ver_Actividades");
        form.lists["Soap_Sx.Ver_Tipos_Entidade"] = {};
        form.lists["Soap_Sx.Ver_Estados"] = {};
        form.open({{"Entidade", "8"}, {"Pais", "PT"}}, false);
        // Seven requests are all there should be: six lists without a query, then the states of
        // PT. The record has no state, so no municipalities are asked for.
        QVERIFY(waitUntil([&] { return form.asked.size() == 7; }));
        const auto &s = *form.state;
        const auto noResponse = std::optional<QString>(ui("soapSxNoResponse"));
        QCOMPARE(s.lookups().fieldError("Actividade"), noResponse);
        QVERIFY(!s.lookups().canChange("Actividade"));
        QCOMPARE(s.lookups().typeError(), noResponse);
        QVERIFY(!s.lookups().canChangeType());
        QCOMPARE(s.lookups().fieldError("Estado"), noResponse);
        QCOMPARE(s.lookups().fieldError("Municipio"), std::nullopt); // no state chosen
        QCOMPARE(s.lookups().fieldError("Prazo_Pagamento"), std::nullopt);
        QCOMPARE(form.asked.mid(0, 7),
                 (QStringList{"Soap_Sx.Ver_Paises ", "Soap_Sx.Ver_Actividades ", "Soap_Sx.Ver_Tipos_Entidade ",
                              "Soap_Sx.Ver_Tipos_Preco ", "Soap_Sx.Ver_Prazos_Pagamento ", "Soap_Sx.Ver_Ivas_Empresa ",
                              "Soap_Sx.Ver_Estados PT"}));
    }

    // Choosing a country empties state and municipality and reads the new states; an answer for a country that is
    // no longer chosen is dropped.
    void countryChangeAndLateStates()
    {
        Form form;
        // Holds the answer to the states query for BR until the test releases it; the other
        // requests are answered at once.
        auto spanish = Deferred<EntityRows>::make();
        form.override = [&form, spanish](QString action, QString query) -> QCoro::Task<EntityRows> {
            if (action == u"Soap_Sx.Ver_Estados" && query == u"BR")
                return Deferred<EntityRows>::wait(spanish);
            return Form::answer(form.lists.value(action), false);
        };
        form.open({{"Entidade", "8"}, {"Pais", "PT"}, {"Estado", "11"}, {"Municipio", "1106"}}, false);
        // Municipalities are read after the states they depend on, so their arrival means the
        // whole chain is through.
        QVERIFY(waitUntil([&] { return !form.state->lookups().entries("Municipio").isEmpty(); }));
        auto &s = *form.state;

        s.pick("Pais", "BR");
        QCOMPARE(s.text("Estado"), QString());
        QCOMPARE(s.text("Municipio"), QString());
        QVERIFY(s.lookups().entries("Estado").isEmpty());
        QCOMPARE(s.lookups().fieldError("Estado"), std::optional<QString>(ui("soapSxNoResponse"))); // until the states arrive
        // Goes back to PT while the request for BR is still open, so two state requests overlap
        // and the older one will answer last.
        s.pick("Pais", "PT");
        QVERIFY(waitUntil([&] { return !s.lookups().entries("Estado").isEmpty(); }));
        spanish->resolve({{{"Estado", "SP"}, {"Descricao", "São Paulo"}}}); // late, for Brazil
        // If the late answer were accepted, the first state would now be SP instead of 11.
        QCOMPARE(s.lookups().entries("Estado").first().code, QString("11"));

        // The country change emptied the state, so it has to be chosen again before municipalities
        // are read. Their query joins country and state as "PT|11".
        s.pick("Estado", "11");
        QVERIFY(waitUntil([&] { return !s.lookups().entries("Municipio").isEmpty(); }));
        QCOMPARE(form.asked.last(), QString("Soap_Sx.Ver_Municipios PT|11"));
    }

    // The registrations show only for Brazil and keep their texts for any other country.
    void brazilianRegistrations()
    {
        Form form;
        form.open({{"Entidade", "8"}, {"Pais", "BR"}, {"Numero_Estadual", "778"}}, false);
        QVERIFY(waitUntil([&] { return !form.state->lookups().lookupsLoading(); }));
        QVERIFY(form.state->showsBrazilianRegistrations());
        QCOMPARE(form.state->text("Inscricao_Municipal"), QString("778"));
        form.state->pick("Pais", "PT");
        QVERIFY(!form.state->showsBrazilianRegistrations());
        QCOMPARE(form.state->text("Inscricao_Municipal"), QString("778"));
    }

    // In a new form an eleventh digit starts the postal description.
    void postalSplit_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("place");
        // The ten digits 1234567890 stay in the code with their hyphen and blank; the eleventh
        // digit, the 1 of the last group, opens the description "1234".
        QTest::newRow("eleven digits") << true << "1234-567 890 1234" << "" << "1234-567 890" << "1234";
        // Everything from the eleventh digit on moves, letters included, and goes before the text
        // already there: "1 Lisboa" and "Centro" give "1 Lisboa Centro".
        QTest::newRow("before the former description") << true << "1234-567 890 1 Lisboa" << "Centro"
                                                        << "1234-567 890" << "1 Lisboa Centro";
        // Letters alone do not split: with only ten digits the place name stays in the code field.
        QTest::newRow("ten digits and a place") << true << "1234-567 890 Lisboa" << "" << "1234-567 890 Lisboa" << "";
        QTest::newRow("existing form") << false << "1234-567 890 1234" << "" << "1234-567 890 1234" << "";
    }
    void postalSplit()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, typed);
        QFETCH(QString, description);
        QFETCH(QString, code);
        QFETCH(QString, place);
        Form form;
        form.open({{"Pais", "PT"}, {"Descricao_Postal", description}}, isNew);
        form.state->setText("Codigo_Postal", typed);
        QCOMPARE(form.state->text("Codigo_Postal"), code);
        // An existing form must leave the description as it was opened, so the expected place is
        // not used there.
        QCOMPARE(form.state->text("Descricao_Postal"), isNew ? place : description);
    }

    void privateBoxNotice()
    {
        Form form;
        form.open({{"Pais", "PT"}}, true);
        form.state->setPrivate(true);
        form.state->setPrivate(false);
        QCOMPARE(form.context.presenter.snacks().size(), 0); // the form only signals; the view shows it
        // The spy starts after the first on/off pair, so it sees only the second pair, and those
        // two calls must yield a single notice.
        QSignalSpy notices(form.state.get(), &_EntityFormDialogState::transientMessage);
        form.state->setPrivate(true);
        form.state->setPrivate(false);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), ui("originalButtonPending"));
    }

    // The values of a save: the record keys in order, their copies, the type and the two boxes.
    void valuesOfASave()
    {
        Form form;
        form.open({{"Entidade", "8"}, {"Nome", "Ana"}, {"Tipo_Entidade", "F"}, {"Inscricao_Municipal", "778"},
                   {"Activo", "0"}, {"Privado", "1"}},
                  false);
        const EntityFields values = form.state->_values();
        QStringList keys;
        for (const auto &[key, value] : values)
            keys << key;
        // 32 record keys, then 23 copies under other names, then Type and the two boxes: 58 in
        // all. A field added to the form shifts these counts and the positions below.
        QCOMPARE(keys.size(), 32 + 23 + 3);
        QCOMPARE(keys.mid(0, 4), (QStringList{"Entidade", "Nome", "Alias", "Contribuinte"}));
        QCOMPARE(keys.at(24), QString("Tipo_Entidade"));
        // Straddles the border between the groups: index 31 is the last record key, 32 and 33 are
        // the first copies.
        QCOMPARE(keys.mid(31, 3), (QStringList{"Observacoes", "Codigo", "Entity"}));
        QCOMPARE(keys.mid(keys.size() - 3), (QStringList{"Type", "Activo", "Privado"}));
        QCOMPARE(values.at(24).second, QString("F"));
        QCOMPARE(entityRowValue(values, "Type"), std::optional<QString>("F"));
        QCOMPARE(entityRowValue(values, "Activo"), std::optional<QString>("0"));
        QCOMPARE(entityRowValue(values, "Privado"), std::optional<QString>("1"));
        // One text is saved under several names: the 778 of Inscricao_Municipal comes back under
        // this key and under Numero_Estadual.
        QCOMPARE(entityRowValue(values, "MunicipalRegistration"), std::optional<QString>("778"));
        QCOMPARE(entityRowValue(values, "Numero_Estadual"), std::optional<QString>("778"));
    }

    // The decimal fields take numbers as the form writes them: a decimal comma or point, finite, within the
    // field's range; anything else keeps the save back with the field's own error line.
    void decimalFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("discount with a comma") << "Desconto1" << "12,5" << true;
        QTest::newRow("discount with a point") << "Desconto2" << " 7.25 " << true;
        QTest::newRow("discount of 100") << "Desconto1" << "100" << true;
        QTest::newRow("blank") << "Desconto1" << "  " << true;
        QTest::newRow("credit limit") << "Limite_Credito" << "2500,00" << true;
        // 1e308 would still fit a double, so this row proves that exponent notation itself is
        // refused, not just its size.
        QTest::newRow("exponent") << "Limite_Credito" << "01e308" << false;
        QTest::newRow("not a number") << "Limite_Credito" << "0NaN" << false;
        QTest::newRow("infinity") << "Desconto1" << "inf" << false;
        // Four hundred nines are plain digits but exceed the largest double, about 1.8e308, so the
        // finite check has to catch them.
        QTest::newRow("beyond the doubles") << "Limite_Credito" << QString(400, u'9') << false;
        // Just over the limit; together with the accepted 100 it pins the upper bound as
        // inclusive.
        QTest::newRow("discount above 100") << "Desconto2" << "100,01" << false;
        QTest::newRow("negative discount") << "Desconto1" << "-1" << false;
        QTest::newRow("negative credit limit") << "Limite_Credito" << "-5" << false;
        QTest::newRow("two separators") << "Desconto1" << "1,2,3" << false;
        QTest::newRow("letters") << "Desconto1" << "dez" << false;
    }
    void decimalFields()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(_EntityFormDialogState::isValidNumber(key, text), valid);

        Form form;
        // The name, address and postal fields are filled so that the number under test is the only
        // thing that can hold the save back.
        form.open({{"Entidade", "8"}, {"Nome", "Ana"}, {"Morada1", "Rua 1"}, {"Localidade", "Lisboa"},
                   {"Codigo_Postal", "1100-053"}, {"Descricao_Postal", "Lisboa"}, {"Pais", "PT"}},
                  false);
        form.state->setText(key, text);
        // Runs the save to its end, so `saved` and the error line can be checked straight away.
        syncAwait(form.state->_save());
        QCOMPARE(form.saved.size(), valid ? 1 : 0);
        QCOMPARE(form.state->numberError(key), valid ? std::nullopt : std::optional<QString>(ui("numberInvalid")));
        if (valid)
            return;
        QCOMPARE(entityRowValue(form.state->_values(), key), std::optional<QString>(text)); // kept as typed
        // 10 lies within the range of the discounts and of the credit limit, so one correction
        // serves every refused row.
        form.state->setText(key, QStringLiteral("10"));
        syncAwait(form.state->_save());
        // One, not two: the refused attempt never reached the save callback.
        QCOMPARE(form.saved.size(), 1);
        QVERIFY(!form.state->numberError(key));
    }

    void backCallsTheClose()
    {
        Form form;
        form.open({{"Pais", "PT"}}, true);
        form.state->back();
        // Checked without waiting, so the close callback must run inside back() itself.
        QCOMPARE(form.closed, 1);
    }
};

// Supplies main() with the application object whose event loop waitUntil needs. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstEntityForm)
#include "tst_entity_form.moc"
