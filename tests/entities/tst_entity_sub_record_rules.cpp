/*
 * Checks the state behind the entity form's tabs and the address dialog directly, without building
 * their widgets. Form records each tab read as an unanswered Deferred, so a test decides when and
 * in which order answers arrive. Address builds a dialog state from chosen server options and
 * holds its submit open until the test resolves the job. The address rules are run from a table
 * that gives the starting values, what was typed, and either the expected error or the values to
 * be sent.
 */
#include "deferred.h"
#include "entity_fixture.h"
#include "sx_entity_tab_dialog_state.h"
#include "sync_await.h"

using namespace EntityFixture;

namespace {

// Expected texts go through the same lookup as the code under test, so the tests hold in whatever
// language is current.
QString ui(const char *key)
{
    return PosText::current().ui(QString::fromLatin1(key));
}

// A record form whose page answers each tab read when the test says so.
struct Form
{
    TestContext context;
    QList<std::pair<QString, std::shared_ptr<Deferred<EntityRows>>>> reads; // action + query, and its answer
    // Declared after reads, so it is destroyed first, while the list its lookup callback appends
    // to still exists.
    std::unique_ptr<_EntityFormDialogState> state;

    // The callbacks capture this, so a Form must stay where it was built. By default it is the
    // existing entity 12.
    explicit Form(EntityRow initial = {{"Entidade", "12"}, {"Nome", "Ana"}}, bool isNew = false)
    {
        EntityFormCallbacks callbacks;
        callbacks.onLookup = [this](QString action, QString query) {
            auto answer = Deferred<EntityRows>::make();
            // Only actions that belong to a tab are kept for the test. Other lookups are answered
            // at once with no rows, so they neither stay pending nor upset the counts of reads.
            if (!action.startsWith(u"Soap_Sx.Ver_") || action == u"Soap_Sx.Ver_Paises" || !tabAction(action))
                answer->resolve({}); // the record's own lists: nothing
            else
                reads.append({action + u' ' + query, answer});
            // The tab waits on the same Deferred that was stored in reads, so resolving the stored
            // one resumes the tab.
            return Deferred<EntityRows>::wait(answer);
        };
        callbacks.onSave = [](EntityFields) -> QCoro::Task<void> { co_return; };
        state = std::make_unique<_EntityFormDialogState>(std::move(initial), isNew, std::move(callbacks), PosText::current());
    }
    // Asks the production table of tabs which action each one uses, so the filter follows when a
    // tab changes its action.
    static bool tabAction(const QString &action)
    {
        for (int tab : EntityFormTabsState::tabNumbers())
            if (EntityFormTabsState::tabAction(tab) == action)
                return true;
        return false;
    }
    // The reads in the order they were sent, each as the action, a space and the query, such as
    // "Soap_Sx.Ver_Contactos 12".
    QStringList asked() const
    {
        QStringList out;
        for (const auto &[what, answer] : reads)
            out << what;
        return out;
    }
};

// Nome holds just a space while Nome_Contacto has a name, so the first table column has to fall
// back to "Ana".
const EntityRows contacts{{{"Nome", " "}, {"Nome_Contacto", "Ana"}, {"Data", "2026-01-05"}}};

// An address dialog over `initial`, with the server's options allowing `allowed`.
struct Address
{
    std::unique_ptr<_SxEntityTabDialogState> state;
    // Unresolved until a test settles it, so a submit stays under way for as long as the test
    // needs.
    std::shared_ptr<Deferred<bool>> job = Deferred<bool>::make();
    // Empty until submit is reached, so it also tells whether the rules let a save through.
    std::optional<EntityFields> sent;

    // A static coroutine with the pointer as a parameter, because parameters are copied into the
    // coroutine frame while a lambda's captures are not. The values are stored before the wait, so
    // they can be read while the save is still running.
    static QCoro::Task<void> submit(Address *self, EntityFields values)
    {
        self->sent = values;
        co_await Deferred<bool>::wait(self->job);
    }

    explicit Address(EntityFields initial, QStringList allowed = {"Tipo_Morada", "Codigo", "GLN", "GLN_Entrega"},
                     bool optionsReady = true)
    {
        // The options travel as ordinary lookup lists under reserved keys: one entry marks them as
        // loaded, and another list names each field the server lets the dialog write.
        SxLookups lookups;
        if (optionsReady)
            lookups["_AddressOptionsReady"] = {{"1", "1", true}};
        for (const QString &key : allowed)
            lookups["_AddressCapabilities"].append({key, key, true});
        lookups["Pais"] = {{"PT", "Portugal", true}};
        // The submit callback only forwards to the static coroutine above; the second callback
        // completes at once.
        state = std::make_unique<_SxEntityTabDialogState>(
            QStringLiteral("Morada"), std::move(initial), lookups, false,
            [this](EntityFields values) { return submit(this, std::move(values)); },
            [] { return QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }()); }, PosText::current());
    }
};

// A filled-in new address: it has no Codigo_Morada, its percentages start at "0", and the
// position, Data and Sistema are empty.
EntityFields newAddress()
{
    return {{"Entidade", "12"}, {"Nome", ""}, {"Contribuinte", ""}, {"Tipo_Morada", "Se"}, {"Codigo", ""}, {"GLN", ""},
            {"GLN_Entrega", ""}, {"Correspondencia", "true"}, {"Morada", "Rua Augusta"}, {"Numero", ""}, {"Morada2", ""},
            {"Localidade", ""}, {"Pais", "PT"}, {"Estado", ""}, {"Municipio", ""}, {"Codigo_Postal", ""},
            {"Descricao_Postal", ""}, {"Vendedor", ""}, {"Comissionista", ""}, {"Vendedor_Percentagem", "0"},
            {"Comissionista_Percentagem", "0"}, {"X", ""}, {"Y", ""}, {"Data", ""}, {"Sistema", ""}};
}

EntityFields storedAddress()
{
    EntityFields fields = newAddress();
    // The position in the list matters: the "only the name changed" row compares the complete
    // output, where Codigo_Morada comes straight after Entidade.
    fields.insert(1, {"Codigo_Morada", "1"});
    entityRowSet(fields, "Nome", "Sede");
    entityRowSet(fields, "X", "38.7223");
    entityRowSet(fields, "Y", "-9.1393");
    entityRowSet(fields, "Data", "2026-02-01");
    entityRowSet(fields, "Sistema", "0");
    return fields;
}


} // namespace

// Lets the test tables carry EntityFields through addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(EntityFields)

// The rules of the sub-record tabs (which reads count, which are dropped) and of the address values.
class TstEntitySubRecordRules : public QObject
{
    Q_OBJECT
private slots:
    // A new entity: only the record tab reacts, and nothing is read.
    void newEntityOnlyHasTheRecordTab()
    {
        Form form({{"Nome", ""}}, true);
        for (int tab : EntityFormTabsState::tabNumbers())
            QCOMPARE(form.state->tabs().tabEnabled(tab), tab == 0);
        // Selecting a disabled tab is ignored and the record tab stays selected.
        form.state->tabs()._selectTab(1);
        QCOMPARE(form.state->tabs().selectedTab(), 0);
        // Calls the load directly, past the selection, to show that it too refuses to read for an
        // entity that is not stored yet.
        syncAwait(form.state->tabs()._loadTab(2));
        QVERIFY(form.reads.isEmpty());
    }

    // A tab read once is kept; the answer of a tab left before it came is dropped, and the next selection reads
    // it again.
    void keptAndDroppedAnswers()
    {
        Form form;
        // The second selection comes before the first answer, so two reads are now open and only
        // the one for tab 2 still counts.
        form.state->tabs()._selectTab(1);
        form.state->tabs()._selectTab(2);
        QCOMPARE(form.asked(), (QStringList{"Soap_Sx.Ver_Contactos 12", "Soap_Sx.Ver_Moradas 12"}));
        QVERIFY(form.state->tabs().tabLoading());
        form.reads.at(0).second->resolve(contacts); // the contacts, too late
        QVERIFY(!form.state->tabs().tabRows(1));
        // The late answer must not end the loading state, which now belongs to tab 2.
        QVERIFY(form.state->tabs().tabLoading());
        form.reads.at(1).second->resolve({});
        // An empty list is a finished read with no rows, which differs from nullopt, the mark of a
        // tab not read yet.
        QCOMPARE(form.state->tabs().tabRows(2), std::optional<EntityRows>(EntityRows()));
        QVERIFY(!form.state->tabs().tabLoading());

        // The dropped contacts were not stored, so coming back to the tab sends a third read.
        form.state->tabs()._selectTab(1);
        QCOMPARE(form.reads.size(), 3);
        form.reads.at(2).second->resolve(contacts);
        QCOMPARE(form.state->tabs().tabRows(1), std::optional<EntityRows>(contacts));
        // The fourth read is left unanswered. Going back to the kept contacts must still clear the
        // loading state, as the last check shows.
        form.state->tabs()._selectTab(9);
        form.state->tabs()._selectTab(1);
        form.state->tabs()._selectTab(1);
        QCOMPARE(form.reads.size(), 4); // the maps; the contacts are kept
        QCOMPARE(form.state->tabs().tabRows(1), std::optional<EntityRows>(contacts));
        QVERIFY(!form.state->tabs().tabLoading());
    }

    // A failed read shows its message in the error line; selecting the tab again clears it and reads again.
    void failedReadIsReadAgain()
    {
        Form form;
        form.state->tabs()._selectTab(1);
        // Fails the read itself. The tab then has an error, no rows and no loading state, so it
        // counts as unread.
        form.reads.at(0).second->fail(StateError(QStringLiteral("Soap_Sx sem resposta.")));
        QCOMPARE(form.state->tabs().tabError(), std::optional<QString>(PosText::current().message(QString("Soap_Sx sem resposta."))));
        QVERIFY(!form.state->tabs().tabRows(1));
        QVERIFY(!form.state->tabs().tabLoading());
        form.state->tabs()._selectTab(1);
        // The old error goes as soon as the tab is selected again, before the second read is
        // answered.
        QVERIFY(!form.state->tabs().tabError());
        QCOMPARE(form.reads.size(), 2);
    }

    // The entity code of every read: the record's code, else the initial "Codigo", else the initial "Entidade".
    void entityCode_data()
    {
        QTest::addColumn<EntityFields>("initial");
        QTest::addColumn<QString>("code");
        // Codes are trimmed: " 12 " is sent as "12".
        QTest::newRow("record code") << EntityFields{{"Entidade", " 12 "}} << "12";
        QTest::newRow("Codigo only") << EntityFields{{"Codigo", " 7 "}} << "7";
        // A name alone gives no code, so the result is empty and not an error.
        QTest::newRow("nothing") << EntityFields{{"Nome", "Ana"}} << "";
    }
    void entityCode()
    {
        QFETCH(EntityFields, initial);
        QFETCH(QString, code);
        Form form(initial);
        QCOMPARE(form.state->tabs()._entityCode(), code);
        form.state->tabs()._selectTab(1);
        QCOMPARE(form.reads.isEmpty(), code.isEmpty()); // without a code nothing is sent
        // Without a code the tab must not stay loading for an answer that cannot come.
        if (code.isEmpty())
            QVERIFY(!form.state->tabs().tabLoading() && !form.state->tabs().tabRows(1));
    }

    // What the tables show and which of them can be edited.
    void tablesAndButtons()
    {
        Form form;
        const auto contactColumns = EntityFormTabsState::_tableColumns(1);
        // Nome is blank in this row, so the first column shows Nome_Contacto instead.
        QCOMPARE(contactColumns.first().value(contacts.first()), QString("Ana"));
        QStringList maps;
        for (const auto &column : EntityFormTabsState::_tableColumns(9))
            maps << column.header;
        QCOMPARE(maps, (QStringList{"Morada", "X", "Y"}));
        // These two tabs are for reading: they have neither a new button nor editable rows.
        for (int tab : {3, 8})
            QVERIFY(!EntityFormTabsState::tabHasNewButton(tab) && !EntityFormTabsState::tabRowsEditable(tab));
        QCOMPARE(form.state->tabs()._newButtonText(1), ui("newContact"));
        QCOMPARE(form.state->tabs()._newButtonText(2), ui("newAddress"));
        QCOMPARE(form.state->tabs()._newButtonText(9), ui("editMaps"));
        // Some of the tabs' text keys have another name in the shared texts: "none" is looked up
        // as noResults and "companyVat" as vat.
        QCOMPARE(form.state->tabs()._sxText("none"), ui("noResults"));
        QCOMPARE(form.state->tabs()._sxText("companyVat"), ui("vat"));
        // Tab 7 cannot be selected even for an existing entity, so the selection stays on the
        // record tab.
        form.state->tabs()._selectTab(7);
        QCOMPARE(form.state->tabs().selectedTab(), 0);
    }

    // The address rules of a save, in their order.
    void addressRules_data()
    {
        QTest::addColumn<EntityFields>("initial");
        QTest::addColumn<EntityFields>("typed");
        QTest::addColumn<QString>("error");    // a ui key, or empty
        QTest::addColumn<EntityFields>("sent"); // the values that go (only checked for these keys)
        // Keys that must be missing from the output. The single entry "#only" means instead that
        // the output must equal the sent column exactly.
        QTest::addColumn<QStringList>("absent");

        const EntityFields fresh = newAddress();
        // Percentages nobody touched go out as they came, "0" and not "0.0", and the empty
        // position, Data and Sistema are left out.
        QTest::newRow("new, defaults") << fresh << EntityFields{} << ""
                                       << EntityFields{{"Vendedor_Percentagem", "0"}, {"Comissionista_Percentagem", "0"}}
                                       << QStringList{"X", "Y", "Data", "Sistema"};
        // A decimal comma is accepted and sent as a point: 12,5 becomes 12.5.
        QTest::newRow("12,5 percent") << fresh << EntityFields{{"Vendedor_Percentagem", "12,5"}} << ""
                                      << EntityFields{{"Vendedor_Percentagem", "12.5"}} << QStringList{};
        // The upper bound belongs to the range. A typed number is rewritten, so 90 goes out as
        // "90.0", while 90,5 in the next row is refused.
        QTest::newRow("90 percent") << fresh << EntityFields{{"Comissionista_Percentagem", "90"}} << ""
                                    << EntityFields{{"Comissionista_Percentagem", "90.0"}} << QStringList{};
        QTest::newRow("90,5 percent") << fresh << EntityFields{{"Vendedor_Percentagem", "90,5"}} << "addressNumberInvalid"
                                      << EntityFields{} << QStringList{};
        QTest::newRow("-1 percent") << fresh << EntityFields{{"Vendedor_Percentagem", "-1"}} << "addressNumberInvalid"
                                    << EntityFields{} << QStringList{};
        // Both limits are themselves valid: X runs from -90 to 90 and Y from -180 to 180.
        QTest::newRow("bounds pass") << fresh << EntityFields{{"X", "-90"}, {"Y", "180"}} << ""
                                     << EntityFields{{"X", "-90.0"}, {"Y", "180.0"}} << QStringList{};
        // Exponents are read and written: 3.87e1 becomes 38.7, and 0,0000001 becomes 1e-7.
        QTest::newRow("exponent") << fresh << EntityFields{{"X", "3.87e1"}, {"Y", "0,0000001"}} << ""
                                  << EntityFields{{"X", "38.7"}, {"Y", "1e-7"}} << QStringList{};
        QTest::newRow("X 91") << fresh << EntityFields{{"X", "91"}, {"Y", "0"}} << "addressNumberInvalid"
                              << EntityFields{} << QStringList{};
        // Just past the limit, by one ten-thousandth, to show that the value is not rounded before
        // the comparison.
        QTest::newRow("Y -180,0001") << fresh << EntityFields{{"X", "0"}, {"Y", "-180,0001"}} << "addressNumberInvalid"
                                     << EntityFields{} << QStringList{};
        QTest::newRow("X letters") << fresh << EntityFields{{"X", "norte"}, {"Y", "1"}} << "addressNumberInvalid"
                                   << EntityFields{} << QStringList{};
        // Two errors at once: the missing address is reported before the unreadable X. Spaces
        // alone count as blank.
        QTest::newRow("blank address first") << fresh << EntityFields{{"Morada", "   "}, {"X", "norte"}} << "required"
                                             << EntityFields{} << QStringList{};
        QTest::newRow("blank country") << fresh << EntityFields{{"Pais", " "}} << "required" << EntityFields{}
                                       << QStringList{};
        // A position needs both coordinates, so a typed X with an empty Y is refused.
        QTest::newRow("only X typed") << fresh << EntityFields{{"X", "38.7"}} << "addressNumberInvalid"
                                      << EntityFields{} << QStringList{};

        const EntityFields stored = storedAddress();
        // An existing address sends the changed fields plus Entidade, Codigo_Morada, Data and
        // Sistema. Fields that kept their value are left out.
        QTest::newRow("only the name changed")
            << stored << EntityFields{{"Nome", "Sede nova"}} << ""
            << EntityFields{{"Entidade", "12"}, {"Codigo_Morada", "1"}, {"Nome", "Sede nova"}, {"Data", "2026-02-01"},
                            {"Sistema", "0"}}
            << QStringList{"#only"};
        // Clearing one coordinate of a stored pair leaves half a position, which is refused like
        // typing only one.
        QTest::newRow("X cleared, Y kept") << stored << EntityFields{{"X", ""}} << "addressNumberInvalid"
                                           << EntityFields{} << QStringList{};
        // A record can already hold half a position. As long as X and Y are not touched, that must
        // not block a change elsewhere, and neither is sent.
        EntityFields halfStored = stored;
        entityRowSet(halfStored, "X", "38.7");
        entityRowSet(halfStored, "Y", "");
        QTest::newRow("half a position left alone") << halfStored << EntityFields{{"Nome", "Outra"}} << ""
                                                    << EntityFields{{"Nome", "Outra"}} << QStringList{"X", "Y"};
        // Coordinates are compared as numbers, not as text: 38.7223000 equals the stored 38.7223,
        // so nothing has changed and neither is sent.
        QTest::newRow("same point picked again") << stored << EntityFields{{"X", "38.7223000"}, {"Y", "-9.1393000"}} << ""
                                                 << EntityFields{} << QStringList{"X", "Y"};
        // When one coordinate moves, both are sent, including the X that kept its value.
        QTest::newRow("one coordinate moved") << stored << EntityFields{{"X", "38.7223000"}, {"Y", "-9.2"}} << ""
                                              << EntityFields{{"X", "38.7223"}, {"Y", "-9.2"}} << QStringList{};
        // A stored address must still have its Data when saved; with it emptied, the save is
        // refused even though nothing was typed.
        QTest::newRow("existing without date") << [] { auto f = storedAddress(); entityRowSet(f, "Data", ""); return f; }()
                                               << EntityFields{} << "entitySaveFailed" << EntityFields{} << QStringList{};
    }
    void addressRules()
    {
        QFETCH(EntityFields, initial);
        QFETCH(EntityFields, typed);
        QFETCH(QString, error);
        QFETCH(EntityFields, sent);
        QFETCH(QStringList, absent);
        Address address(initial);
        // The rules take the complete set of fields, so the typed values are laid over the initial
        // ones, as they would be after editing.
        EntityFields values = initial;
        for (const auto &[key, value] : typed)
            entityRowSet(values, key, value);
        if (!error.isEmpty()) {
            try {
                address.state->_addressRules(values);
                QFAIL("the rules passed");
            } catch (const StateError &failure) {
                QCOMPARE(failure.message(), ui(error.toLatin1().constData()));
            }
            return;
        }
        const EntityFields out = address.state->_addressRules(values);
        // Compares the complete list, so an extra field or a different order fails as well.
        if (absent == QStringList{"#only"}) {
            QCOMPARE(out, sent);
            return;
        }
        for (const auto &[key, value] : sent)
            QCOMPARE(entityRowValue(out, key), std::optional<QString>(value));
        // The key has to be missing altogether; being present with an empty value is not enough.
        for (const QString &key : absent)
            QVERIFY2(!entityRowValue(out, key), qPrintable(key));
    }

    // Without the options, or with a key the server keeps, the save fails or leaves the key out.
    void optionsOfTheSave()
    {
        // The values are the same ones that pass elsewhere; the missing ready mark alone makes the
        // rules throw.
        Address unready(newAddress(), {}, false);
        QVERIFY_THROWS_EXCEPTION(StateError, unready.state->_addressRules(newAddress()));

        // Codigo and GLN_Entrega are not allowed here, so they are dropped from the output without
        // an error.
        Address restricted(newAddress(), {"Tipo_Morada", "GLN"});
        const EntityFields out = restricted.state->_addressRules(newAddress());
        QVERIFY(!entityRowValue(out, "Codigo") && !entityRowValue(out, "GLN_Entrega"));
        QVERIFY(entityRowValue(out, "GLN") && entityRowValue(out, "Tipo_Morada"));
        // The withheld field is also locked on screen, so nobody types a value that would not be
        // sent.
        QVERIFY(restricted.state->readOnly("Codigo"));
        QVERIFY(restricted.state->showsRestrictedNotice());
        Address open(newAddress());
        // With every one of the four optional fields allowed there is nothing to announce.
        QVERIFY(!open.state->showsRestrictedNotice());
    }

    // A pick writes seven decimals; one that comes while the save runs is dropped; a failed save shows its
    // error in the dialog's line and the next save clears it.
    void picksAndTheSave()
    {
        Address address(storedAddress());
        // The eighth decimal is rounded, not cut: -9.13934567 becomes -9.1393457.
        address.state->_picked(38.72231234, -9.13934567);
        QCOMPARE(address.state->text("X"), QString("38.7223123"));
        QCOMPARE(address.state->text("Y"), QString("-9.1393457"));
        // Whole numbers are padded as well, so 0 is written as 0.0000000.
        address.state->_picked(-9.1393, 0);
        QCOMPARE(address.state->text("X"), QString("-9.1393000"));
        QCOMPARE(address.state->text("Y"), QString("0.0000000"));

        address.state->setText("Morada", " ");
        // The blank address stops the save before submit. Otherwise this wait would hang, because
        // the job is not resolved yet.
        syncAwait(address.state->_save());
        QCOMPARE(address.state->dialogError(), std::optional<QString>(ui("required")));
        address.state->setText("Morada", "Rua Augusta 10");
        // The save starts at once and runs up to the wait on the job, so the checks below see it
        // in progress.
        auto save = address.state->_save();
        QVERIFY(address.state->working());
        QVERIFY(!address.state->dialogError());
        // The values are being sent, so a pick now must not change the fields under them.
        address.state->_picked(10, 10);
        QCOMPARE(address.state->text("X"), QString("-9.1393000"));
        address.job->resolve(true);
        syncAwait(std::move(save));
        QVERIFY(!address.state->working());
        // The field shows the padded "-9.1393000", but the sent number is its shortest form.
        QCOMPARE(entityRowValue(*address.sent, "X"), std::optional<QString>("-9.1393"));
    }

    // The shortest decimal text of a number.
    void shortestDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5 << "12.5";
        // A whole number keeps one decimal, so 10 is written as "10.0".
        QTest::newRow("10") << 10.0 << "10.0";
        QTest::newRow("38.7223000") << 38.7223 << "38.7223";
        // Small numbers change to an exponent without a padded zero: 1e-7, not 1e-07.
        QTest::newRow("1e-7") << 1e-7 << "1e-7";
        QTest::newRow("-2.5e-8") << -2.5e-8 << "-2.5e-8";
        // The change comes below this value: 0.000001 is still written out, while 1e-7 is not.
        QTest::newRow("0.000001") << 0.000001 << "0.000001";
        QTest::newRow("0") << 0.0 << "0.0";
    }
    void shortestDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The function is static, so the test needs no dialog state.
        QCOMPARE(_SxEntityTabDialogState::shortestDecimal(value), text);
    }
};

QTEST_MAIN(TstEntitySubRecordRules)
#include "tst_entity_sub_record_rules.moc"
