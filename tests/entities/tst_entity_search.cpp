/*
 * Drives the customer search page state in-process against a scripted back office and checks both
 * the requests it sends and the state it ends in. A test builds its own Page where it needs one,
 * registers answers by action name, then types, selects or edits and waits on conditions. Answers
 * have to be registered before the step that triggers the request, and recorded requests are
 * cleared where only the later ones count. Held answers let a test fix the moment at which a reply
 * arrives. Slots ending in _data supply the rows for the slot of the same name, and the reader
 * tests call the parser directly without a Page.
 */
#include "entity_fixture.h"
#include "pos_error.h"
#include "sync_await.h"

#include <QSignalSpy>

using namespace EntityFixture;
using namespace std::chrono_literals;

// addColumn and QFETCH carry the row through QVariant, which needs the type declared to the
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(EntityRow)

namespace {

// One search page with its own office and a record of how it ended. The connection made in the
// constructor captures this, so a Page must stay where it was built.
struct Page
{
    TestContext context;
    // Declared before state because state's initializer builds its session from office; the
    // reverse order of destruction also lets state go first.
    BackOffice office;
    _PosEntitySearchScreenState state;
    // One entry for each finished signal: a customer, or nullopt when the page closed without one.
    // The size therefore also shows whether the page ended twice.
    QList<std::optional<PosEntitySearchResult>> outcomes;

    // Tests here rely on the default country: a selected row without a country column is expected
    // to be treated as Portuguese.
    explicit Page(const QString &pais = QStringLiteral("PT"))
        : state(sessionAt(office, pais), PosText::current(), QUrl(QStringLiteral("https://127.0.0.1:1/vies")))
    {
        QObject::connect(&state, &_PosEntitySearchScreenState::finished,
                         [this](std::optional<PosEntitySearchResult> result) { outcomes << result; });
    }

    // Types the text and waits until its search has ended.
    bool search(const QString &text)
    {
        // The count is taken before typing because the search starts only after the pause. Waiting
        // for loading to be false could succeed before anything was sent, so a new request is
        // awaited first. The text needs at least two trimmed characters; with less, no request
        // comes and the result is false.
        const qsizetype before = office.requests().size();
        state.setSearchText(text);
        return waitUntil([&] { return office.requests().size() > before; }) && waitUntil([&] { return !state.loading(); });
    }
};

// Read from the current texts rather than written out, so the expected error line follows the
// interface language.
QString noResponse()
{
    return PosText::current().ui(QStringLiteral("soapSxNoResponse"));
}

} // namespace

// The customer search page: what it asks the server while the operator types, how it reads the answers, and what
// it gives back.
class TstEntitySearch : public QObject
{
    Q_OBJECT
private slots:
    // Typing "ab" and then "c" within the pause sends one search, for the three letters; nothing goes before the
    // pause is over.
    void oneSearchAfterThePause()
    {
        Page page;
        page.office.answer("Entity.Query", sxRows({{{"Entidade", "7"}, {"Nome", "Ana"}}}));
        page.state.setSearchText("ab");
        page.state.setSearchText("abc");
        // Checked before the event loop runs again: a request here would mean that setSearchText
        // sends directly instead of starting the pause.
        QVERIFY(page.office.requests().isEmpty());
        QVERIFY(waitUntil([&] { return !page.state.rows().isEmpty(); }));
        // A further full pause plus 100 ms gives a search left over from "ab" time to show up as a
        // second action below.
        QTest::qWait(int(_PosEntitySearchScreenState::searchDebounce.count()) + 100); // nothing else is on its way
        QCOMPARE(actions(page.office), QStringList{"Entity.Query"});
        QCOMPARE(page.office.requests().first().query, std::optional<QString>("abc"));
        QCOMPARE(page.office.requests().first().operation, QString("SX"));
    }

    // Under two trimmed characters nothing is sent, and the list, the error line and the no-results line go.
    void shortTextClearsTheList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one letter") << "a";
        // Five characters, but none after trimming; the next row has five as well and trims to
        // one. Both would pass a check on the untrimmed length.
        QTest::newRow("spaces") << "     ";
        QTest::newRow("one letter in spaces") << "  b  ";
    }
    void shortTextClearsTheList()
    {
        QFETCH(QString, text);
        Page page;
        page.office.answer("Entity.Query", sxRows({{{"Entidade", "7"}, {"Nome", "Ana"}}}));
        // Fills the list first, so that the empty list below is the result of clearing and not the
        // starting state.
        QVERIFY(page.search("ana"));
        QCOMPARE(page.state.rows().size(), 1);
        page.office.clearRequests();

        page.state.setSearchText(text);
        // Runs the search without the pause. Otherwise the missing request could just mean that
        // the pause was not over yet.
        page.state._runSearchNow();
        QVERIFY(page.state.rows().isEmpty());
        QVERIFY(!page.state.searched());
        QVERIFY(!page.state.error());
        QVERIFY(page.office.requests().isEmpty());
    }

    // A faulty SX answer sends the Mob search; with both faulty the error line shows and the earlier rows stay.
    void faultsFallBackToMob_data()
    {
        QTest::addColumn<BackOfficeReply>("sx");
        QTest::addColumn<BackOfficeReply>("mob");
        QTest::addColumn<bool>("found");
        // The reply arrives properly and carries the error as text inside the result, so the page
        // has to judge the content and not only the transport.
        QTest::newRow("SX exception, Mob rows")
            << BackOfficeReply::soapResult("SX", "<Erro>System.EXCEPTION: timeout</Erro>")
            << mobRows({{{"Entidade", "9"}, {"Nome", "Rui"}}}) << true;
        QTest::newRow("SX fault, Mob rows") << BackOfficeReply::fault("boom")
                                            << mobRows({{{"Entidade", "9"}, {"Nome", "Rui"}}}) << true;
        QTest::newRow("SX nothing, Mob rows") << BackOfficeReply::text("").withStatus(500)
                                              << mobRows({{{"Entidade", "9"}, {"Nome", "Rui"}}}) << true;
        QTest::newRow("both faulty") << BackOfficeReply::soapResult("SX", "SqlException")
                                     << BackOfficeReply::mobResult("Too many arguments specified") << false;
        QTest::newRow("Mob blank") << BackOfficeReply::fault("x") << BackOfficeReply::text("   ").withStatus(500) << false;
        QTest::newRow("Mob not XML") << BackOfficeReply::fault("x") << BackOfficeReply::text("plain words") << false;
    }
    void faultsFallBackToMob()
    {
        QFETCH(BackOfficeReply, sx);
        QFETCH(BackOfficeReply, mob);
        QFETCH(bool, found);
        Page page;
        // Answers only the first search. Its row, Ana, is the one that must still be listed when
        // both later answers are faulty.
        page.office.answerOnce("Entity.Query", sxRows({{{"Entidade", "7"}, {"Nome", "Ana"}}}));
        QVERIFY(page.search("ana"));
        // Makes the SX request number 0 and its fallback number 1 in the checks below.
        page.office.clearRequests();

        page.office.answer("Entity.Query", sx);
        page.office.answer("ReadEntity", mob);
        QVERIFY(page.search("rui"));
        QCOMPARE(actions(page.office), (QStringList{"Entity.Query", "ReadEntity"}));
        const BackOfficeRequest &fallback = page.office.requests().at(1);
        QCOMPARE(fallback.operation, QString("Mob"));
        QCOMPARE(fallback.version, std::optional<QString>("2.0"));
        QCOMPARE(fallback.query, std::optional<QString>("rui"));
        QCOMPARE(page.state.error(), found ? std::nullopt : std::optional<QString>(noResponse()));
        // With found true the Mob row Rui has replaced Ana; with found false Ana is still first,
        // so a failed search does not empty the list.
        QCOMPARE(_PosEntitySearchScreenState::titleOf(page.state.rows().first()), found ? QString("Rui") : QString("Ana"));

        // The next search clears the error line.
        page.office.answer("Entity.Query", sxRows({{{"Entidade", "3"}, {"Nome", "Eva"}}}));
        QVERIFY(page.search("eva"));
        QVERIFY(!page.state.error());
    }

    // Rows are listed by entity code, highest first, codes that are not numbers last.
    void rowsInCodeOrder()
    {
        Page page;
        // The codes tell number order from text order: descending as text would give A1, 7, 12,
        // 100, while the expected list is 100, 12, 7, A1.
        page.office.answer("Entity.Query", sxRows({{{"Entidade", "12"}}, {{"Entidade", "7"}}, {{"Entidade", "A1"}},
                                                   {{"Entidade", "100"}}}));
        QVERIFY(page.search("xx"));
        QStringList codes;
        // A row without the column would appear as "?" in the comparison instead of being passed
        // over.
        for (const auto &row : page.state.rows())
            codes << entityRowValue(row, "Entidade").value_or("?");
        QCOMPARE(codes, (QStringList{"100", "12", "7", "A1"}));
        QVERIFY(page.state.searched());
    }

    // The reader: rows of Table or Empresa elements, through at most three levels of XML carried as text; the
    // first present code column decides whether a row is an entity.
    void readerDepthAndFilter_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("entity");
        QTest::addColumn<QStringList>("names");
        const QString table = BackOffice::rowsXml({{{"Entidade", "1"}, {"Nome", "Ana"}}});
        QString wrapped = table;
        QStringList levels;
        // Each turn escapes the previous text and wraps it in a new element, so levels.at(i)
        // carries the table i + 1 levels deep: index 2 is the deepest that is still read, index 3
        // is one too many.
        for (int i = 0; i < 4; ++i) {
            wrapped = "<r>" + BackOffice::escape(wrapped) + "</r>";
            levels << wrapped;
        }
        QTest::newRow("plain") << table << true << QStringList{"Ana"};
        QTest::newRow("one level") << levels.at(0) << true << QStringList{"Ana"};
        QTest::newRow("three levels") << levels.at(2) << true << QStringList{"Ana"};
        // Past the limit the reader gives an empty list and does not throw.
        QTest::newRow("four levels") << levels.at(3) << true << QStringList{};
        QTest::newRow("Empresa rows") << "<d><Empresa><Codigo>4</Codigo><Nome>Rui</Nome></Empresa></d>" << true
                                      << QStringList{"Rui"};
        // Entidade is present in the first row, though empty, so it decides and the row is dropped
        // despite Codigo 5. The second row has no Entidade column at all, so Codigo 6 makes it an
        // entity.
        QTest::newRow("empty Entidade, filled Codigo")
            << BackOffice::rowsXml({{{"Entidade", ""}, {"Codigo", "5"}, {"Nome", "Eva"}}, {{"Codigo", "6"}, {"Nome", "Rita"}}})
            << true << QStringList{"Rita"};
        QTest::newRow("lookup rows keep rows without code")
            << BackOffice::rowsXml({{{"Pais", "PT"}, {"Nome", "Portugal"}}}) << false << QStringList{"Portugal"};
        // Two rules in one row: the second Nome replaces "a", and " b " comes out trimmed.
        QTest::newRow("later column of the same name wins")
            << "<d><Table><Entidade>1</Entidade><Nome>a</Nome><Nome> b </Nome></Table></d>" << true << QStringList{"b"};
        // Holds a direct row, Rui, with an empty code, and beside it the escaped table with Ana.
        // Read as entities, Rui is filtered out and the search goes on into the text; read as
        // lookup rows, Rui counts and the text is left alone.
        const QString codeless = "<d><Table><Entidade/><Nome>Rui</Nome></Table><y>" + BackOffice::escape(table) + "</y></d>";
        QTest::newRow("rows without a code give way to the XML carried beside them") << codeless << true
                                                                                      << QStringList{"Ana"};
        QTest::newRow("as lookup rows they are the rows") << codeless << false << QStringList{"Rui"};
        QTest::newRow("text that does not parse is skipped")
            << "<d><x>&lt;broken</x><y>" + BackOffice::escape(table) + "</y></d>" << true << QStringList{"Ana"};
    }
    void readerDepthAndFilter()
    {
        QFETCH(QString, reply);
        QFETCH(bool, entity);
        QFETCH(QStringList, names);
        QStringList found;
        for (const auto &row : _PosEntitySearchScreenState::_maps(reply, entity))
            found << entityRowFirst(row, EntityRowColumns::name).value_or("?");
        QCOMPARE(found, names);
    }

    // Only the outermost text has to be XML. Carried text that does not parse is skipped, as the
    // last reader row shows, but here there is nothing else to read.
    void readerRefusesWhatIsNotXml()
    {
        QVERIFY_THROWS_EXCEPTION(FormatException, _PosEntitySearchScreenState::_maps("not xml"));
    }

    // Selecting a row gives its code, name, tax id and e-mail; a Portuguese customer without a tax id is the final
    // consumer.
    void selectGivesTheCustomer_data()
    {
        QTest::addColumn<EntityRow>("row");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("email");
        QTest::newRow("PT without tax id") << EntityRow{{"Entidade", "5"}, {"Nome", "Ana"}, {"Pais", "PT"}} << "999999990" << "";
        QTest::newRow("GR without tax id") << EntityRow{{"Entidade", "5"}, {"Nome", "Ana"}, {"Pais", "GR"}} << "" << "";
        // Shows that Country is read as well: if it were ignored, the session's PT would apply and
        // the tax id would be 999999990.
        QTest::newRow("ES without tax id") << EntityRow{{"Entidade", "5"}, {"Nome", "Ana"}, {"Country", " es "}} << "" << "";
        // An empty Contribuinte counts as no tax id, so the final consumer number is filled in as
        // if the column were absent.
        QTest::newRow("no country column: the session's")
            << EntityRow{{"Entidade", "5"}, {"Nome", "Ana"}, {"Contribuinte", ""}} << "999999990" << "";
        QTest::newRow("tax id trimmed") << EntityRow{{"Entidade", "5"}, {"Nome", "Ana"}, {"VatNumber", " 123456789 "}}
                                        << "123456789" << "";
        // An Email of one space counts as blank, so the next column is tried, and its value is
        // trimmed.
        QTest::newRow("blank Email, then Mail")
            << EntityRow{{"Entidade", "5"}, {"Nome", "Ana"}, {"NIF", "501964843"}, {"Email", " "}, {"Mail", " a@b.pt "}}
            << "501964843" << "a@b.pt";
    }
    void selectGivesTheCustomer()
    {
        QFETCH(EntityRow, row);
        QFETCH(QString, taxId);
        QFETCH(QString, email);
        Page page;
        // The slot is a plain functor called directly by the signal, so the outcome can be checked
        // right after the call without waiting.
        page.state._use(row);
        QCOMPARE(page.outcomes.size(), 1);
        QCOMPARE(page.outcomes.first(), std::optional<PosEntitySearchResult>(PosEntitySearchResult("5", "Ana", taxId, email)));
        page.state._use(row);
        QCOMPARE(page.outcomes.size(), 1); // the page ends once
    }

    void backGivesNothing()
    {
        Page page;
        page.state.back();
        // Comparing the whole list checks both that the page ended exactly once and that it ended
        // without a customer.
        QCOMPARE(page.outcomes, (QList<std::optional<PosEntitySearchResult>>{std::nullopt}));
    }

    // An answer that arrives after the text changed again is dropped; the progress stays until the newer ends.
    void staleSearchIsDropped()
    {
        Page page;
        page.office.answerOnce("Entity.Query", sxRows({{{"Entidade", "1"}, {"Nome", "Old"}}}).held());
        page.office.answerOnce("Entity.Query", sxRows({{{"Entidade", "2"}, {"Nome", "New"}}}).held());
        page.state.setSearchText("old");
        page.state._runSearchNow();
        // The first request must be in before the text changes, so that the answer "Old" belongs
        // to the search for "old" and the second answer to "new".
        QVERIFY(waitUntil([&] { return page.office.heldCount() == 1; }));
        page.state.setSearchText("new");
        page.state._runSearchNow();
        QVERIFY(waitUntil([&] { return page.office.heldCount() == 2; }));
        page.office.release();
        // If the older answer ended the progress, this wait could finish too early and the checks
        // below would see a list without "New".
        QVERIFY(waitUntil([&] { return !page.state.loading(); }));
        QCOMPARE(page.state.rows().size(), 1);
        QCOMPARE(_PosEntitySearchScreenState::titleOf(page.state.rows().first()), QString("New"));
    }

    // Edit reads the whole record: the detail's columns over the search row's; a detail read that fails at the
    // transport, on SX and on Mob, opens the form from the search row.
    void editOpensTheRecord_data()
    {
        QTest::addColumn<BackOfficeReply>("sx");
        QTest::addColumn<BackOfficeReply>("mob");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("locality");
        QTest::newRow("SX detail") << sxRows({{{"Entidade", "8"}, {"Nome", "Ana Silva"}, {"Localidade", "Lisboa"}}})
                                   << mobRows({}) << "Ana Silva" << "Lisboa";
        // The Mob record has no Nome, so Ana is kept from the search row, while Localidade comes
        // from the detail.
        QTest::newRow("Mob detail") << BackOfficeReply::fault("x")
                                    << mobRows({{{"Entidade", "8"}, {"Localidade", "Porto"}}}) << "Ana" << "Porto";
        QTest::newRow("transport fails") << BackOfficeReply::text("").withStatus(500)
                                         << BackOfficeReply::text("").withStatus(500) << "Ana" << "";
    }
    void editOpensTheRecord()
    {
        QFETCH(BackOfficeReply, sx);
        QFETCH(BackOfficeReply, mob);
        QFETCH(QString, name);
        QFETCH(QString, locality);
        Page page;
        // Registered before the edit because an opened form starts loading its lists by itself.
        answerLookups(page.office);
        page.office.answer("Entity.Read", sx);
        page.office.answer("ReadEntity", mob);
        const EntityRow row{{"Entidade", "8"}, {"Nome", "Ana"}, {"Contribuinte", "123456789"}};
        syncAwait(page.state._edit(row));
        QVERIFY(page.state.form());
        QVERIFY(!page.state.isNew());
        QCOMPARE(page.office.requestsFor("Entity.Read").first().query, std::optional<QString>("8"));
        QCOMPARE(page.state.form()->text("Nome"), name);
        QCOMPARE(page.state.form()->text("Localidade"), locality);
        QCOMPARE(page.state.form()->text("Contribuinte"), QString("123456789")); // only in the search row
        QVERIFY(!page.state.loading());
    }

    // "New" while a detail read waits opens the new form; the detail answer is dropped.
    void newWinsOverAPendingDetail()
    {
        Page page;
        answerLookups(page.office);
        page.office.answer("Entity.Read", sxRows({{{"Entidade", "8"}, {"Nome", "Ana"}}}).held());
        // Kept in a variable and not awaited yet: the read has to be under way, with its answer
        // held, when "New" is pressed.
        auto edit = page.state._edit(EntityRow{{"Entidade", "8"}, {"Nome", "Ana"}});
        QVERIFY(waitUntil([&] { return page.office.heldCount() == 1; }));
        page.state._new();
        QVERIFY(page.state.form());
        // Kept to compare identity later: a detail answer that opened a form of its own would
        // change the pointer even if the values looked alike.
        const _EntityFormDialogState *form = page.state.form();
        QVERIFY(form->isNew());
        page.office.release();
        // Runs the edit to its end, so the late answer has been dealt with before the checks;
        // without it they could pass too early.
        syncAwait(std::move(edit));
        QCOMPARE(page.state.form(), form);
        QVERIFY(page.state.isNew());
        QCOMPARE(form->text("Nome"), QString());
        QCOMPARE(form->text("Pais"), QString("PT"));
        QCOMPARE(form->text("Actividade"), QString("00"));
        QVERIFY(!page.state.loading());
    }

    // The form's back button shows the earlier rows again without a request.
    void closingTheFormKeepsTheList()
    {
        Page page;
        answerLookups(page.office);
        page.office.answer("Entity.Query", sxRows({{{"Entidade", "7"}, {"Nome", "Ana"}}}));
        QVERIFY(page.search("ana"));
        page.state._new();
        // Lets the form's own lists load first. A lookup sent after clearRequests would be counted
        // as a request caused by closing the form.
        QVERIFY(waitUntil([&] { return !page.state.form()->lookups().entries("Estado").isEmpty(); }));
        page.office.clearRequests();
        page.state.form()->back();
        QVERIFY(!page.state.form());
        QVERIFY(!page.state.formValues());
        QCOMPARE(page.state.rows().size(), 1);
        // Leaves time for a request started through the event loop to appear before the list is
        // checked.
        QTest::qWait(50);
        QVERIFY(page.office.requests().isEmpty());
    }

    // The form's lists: the six code lists one after the other, then the states of the country, then the
    // municipalities of the state, each with the interface language.
    void lookupsInSequence()
    {
        Page page;
        answerLookups(page.office);
        // Set after answerLookups so that the first country request gets this held answer, which
        // stops the chain at its first list.
        page.office.answerOnce("Lookup.Country", sxRows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}}).held());
        page.office.answer("Entity.Read", sxRows({{{"Entidade", "8"}, {"Nome", "Ana"}, {"Pais", "PT"}, {"Estado", "11"}}}));
        syncAwait(page.state._edit(EntityRow{{"Entidade", "8"}}));
        QVERIFY(waitUntil([&] { return page.office.heldCount() == 1; }));
        // Lists requested side by side would show up within this time and break the exact
        // comparison below.
        QTest::qWait(50);
        QCOMPARE(actions(page.office), (QStringList{"Entity.Read", "Lookup.Country"})); // the next waits for it
        page.office.release();
        QVERIFY(waitUntil([&] { return !page.office.requestsFor("Lookup.City").isEmpty(); }));
        QCOMPARE(actions(page.office),
                 (QStringList{"Entity.Read", "Lookup.Country", "Lookup.Activity", "Lookup.EntityType", "Lookup.PriceType",
                              "Lookup.PaymentTerm", "Lookup.Vat", "Lookup.State", "Lookup.City"}));
        QCOMPARE(page.office.requestsFor("Lookup.State").first().query, std::optional<QString>("PT"));
        // The municipalities are asked for by country and state joined with a bar; both values
        // come from the detail record, as the search row holds only the code.
        QCOMPARE(page.office.requestsFor("Lookup.City").first().query, std::optional<QString>("PT|11"));
        QVERIFY(page.office.requestsFor("Lookup.Country").first().value("Codigo_Lingua"));
        // The request was seen above, but its answer may still be on the way, so the entries need
        // a wait of their own.
        QVERIFY(waitUntil([&] { return !page.state.form()->lookups().entries("Municipio").isEmpty(); }));
        QCOMPARE(page.state.form()->lookups().entries("Municipio").first().label, QString("Lisboa"));
    }

    // A sub-record address write must be confirmed by the server.
    void addressWriteNeedsConfirmation_data()
    {
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("failure");
        const QString unsaved = PosText::current().ui(QStringLiteral("entitySaveFailed"));
        QTest::newRow("confirmed") << sxRows({{{"Confirmado", "1"}}}) << "";
        QTest::newRow("not confirmed") << sxRows({{{"Confirmado", "0"}}}) << unsaved;
        // An empty answer is no confirmation: it must fail just like Confirmado 0, although the
        // server reported no fault.
        QTest::newRow("no rows") << sxRows({}) << unsaved;
        QTest::newRow("fault") << BackOfficeReply::fault("x") << "Soap_Sx sem resposta.";
    }
    void addressWriteNeedsConfirmation()
    {
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, failure);
        Page page;
        page.office.answer("Entity.Address.Create", reply);
        // Stays empty when nothing is thrown, so one comparison covers both success and the
        // failure text. Only StateError is caught; any other exception fails the test.
        QString failed;
        try {
            // The call names the operation Soap_Sx.Criar_Morada while the answer is registered as
            // Entity.Address.Create, so the confirmed row passes only if the one is sent as the
            // other.
            syncAwait(page.state._execute("Soap_Sx.Criar_Morada", "8", {{"Morada", "Rua 1"}}));
        } catch (const StateError &error) {
            failed = error.message();
        }
        QCOMPARE(failed, failure);
    }
};

// Supplies main with an application object, which the timers and waits need. The .moc file is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TstEntitySearch)
#include "tst_entity_search.moc"
