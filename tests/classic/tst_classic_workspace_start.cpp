/*
 * Checks the part of a workspace's life before any ticket is worked on: what the terminal kind
 * alone decides, which requests the start sends and in what order, how the configuration row is
 * read, and how jobs and the language behave. Each test builds its own TestContext and BackOffice,
 * makes a state on them, usually through station(), and compares the state's getters and its
 * inputs() snapshot with what the back office was told to answer. Answers have to be in place
 * before initState() is awaited, because the start sends its requests during that call. Coroutines
 * are driven to their end with syncAwait().
 */
#include "money_printing.h"
#include "back_office.h"
#include "classic_workspace_state.h"
#include "deferred.h"
#include "pos_error.h"
#include "pos_locale_controller.h"
#include "sync_await.h"
#include "test_context.h"
#include "workspace_fixture.h"

#include <QTest>

using namespace WorkspaceFixture;

// The data tables carry both types in QVariant, through QTest::addColumn and QFETCH, so the
// meta-type system has to know them.
Q_DECLARE_METATYPE(PosTerminal)
Q_DECLARE_METATYPE(BackOfficeReply)

class TstClassicWorkspaceStart : public QObject
{
    Q_OBJECT

    static std::unique_ptr<_ClassicWorkspaceState> station(const BackOffice &office, PosTerminal terminal,
                                                           std::shared_ptr<ScriptedHost> host = nullptr)
    {
        // A test that names no host gets a new ScriptedHost, so two states do not share one by
        // accident.
        if (!host)
            host = std::make_shared<ScriptedHost>();
        // The state comes back unstarted. modes() and jobRunner() rely on that; a test that needs
        // configuration or a ticket awaits initState() itself.
        return std::make_unique<_ClassicWorkspaceState>(sessionAt(office), terminal, host);
    }

private Q_SLOTS:
    void initTestCase() { knowWorkspaceTexts(); }

    // The rows show how the traits combine: position "-1", version "2.0" and the caption "Comanda"
    // go together with card, while entryOnly cuts across, being set for restaurante2 on the table
    // side and varejo on the card side.
    void modes_data()
    {
        QTest::addColumn<PosTerminal>("terminal");
        QTest::addColumn<bool>("mesaZero");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("entryOnly");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("caption");
        QTest::newRow("mesaZero") << PosTerminal::mesaZero << true << false << false << "00" << "1.0" << "Posição";
        QTest::newRow("restaurante") << PosTerminal::restaurante << false << false << false << "00" << "1.0" << "Posição";
        QTest::newRow("restaurante2") << PosTerminal::restaurante2 << false << false << true << "00" << "1.0" << "Posição";
        QTest::newRow("balcao") << PosTerminal::balcao << false << true << false << "-1" << "2.0" << "Comanda";
        QTest::newRow("varejo") << PosTerminal::varejo << false << true << true << "-1" << "2.0" << "Comanda";
    }

    // initState() is not called here, so everything compared comes from the terminal kind and the
    // session given to the constructor, without any reply from the back office.
    void modes()
    {
        QFETCH(PosTerminal, terminal);
        QFETCH(bool, mesaZero);
        QFETCH(bool, card);
        QFETCH(bool, entryOnly);
        QFETCH(QString, position);
        QFETCH(QString, version);
        QFETCH(QString, caption);
        TestContext context;
        BackOffice office;
        const auto state = station(office, terminal);
        QCOMPARE(state->mesaZero(), mesaZero);
        QCOMPARE(state->_isCard(), card);
        QCOMPARE(state->entryOnly(), entryOnly);
        QCOMPARE(state->_positionCode(), position);
        QCOMPARE(state->_insertVersion(), version);

        const ClassicPosInputs in = state->inputs();
        QCOMPARE(in.positionCaption, caption);
        QCOMPARE(in.isMesaZero, mesaZero);
        QCOMPARE(in.entryOnly, entryOnly);
        // The handlers are checked for being set, not called. Choosing a position is offered to
        // restaurante and restaurante2, editing the VAT to the three kinds that are not
        // entry-only, and submitting a position to all but mesaZero.
        QCOMPARE(bool(in.onChoosePosition), !mesaZero && !card);
        QCOMPARE(bool(in.onEditVat), !entryOnly);
        QCOMPARE(bool(in.onPositionSubmitted), !mesaZero);
        // mesaZero stands on table 0 from construction. The other kinds have no active position
        // yet, although their number field already shows "00"; the two values must not be taken
        // for one another.
        QCOMPARE(in.activePosition, mesaZero ? QStringLiteral("0") : QString());
        QCOMPARE(in.positionText, mesaZero ? QStringLiteral("0") : QStringLiteral("00"));
        QCOMPARE(in.user, QStringLiteral("Ana Lopes"));
        QCOMPARE(in.imageScope, QStringLiteral("https://loja.example/app|1"));
        QCOMPARE(in.mode, QStringLiteral("I"));
        QVERIFY(in.ticketPanel);
    }

    void companyCountry_data()
    {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("country");
        QTest::newRow("trimmed and upper-cased") << " es " << "ES";
        QTest::newRow("blank is PT") << "  " << "PT";
    }

    // " es " is trimmed to "es" and upper-cased to "ES"; two blanks trim to nothing, and the
    // country then falls back to "PT".
    void companyCountry()
    {
        QFETCH(QString, pais);
        QFETCH(QString, country);
        TestContext context;
        BackOffice office;
        // Built directly because station() has no parameter for the session's country.
        _ClassicWorkspaceState state(sessionAt(office, QStringLiteral("https://x.example"), pais), PosTerminal::restaurante,
                                     std::make_shared<ScriptedHost>());
        QCOMPARE(state._companyCountry(), country);
    }

    // A restaurant terminal loads its configuration, layout and catalogue, then the ticket of table 0.
    void restaurantStartReadsTableZero()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        auto &ticket = office.model.openTicket(QStringLiteral("0"));
        // The third row repeats line number 2 under its own reference P1-N. It is the one that has
        // to end up as a detail of the Bitoque line instead of a panel line of its own.
        ticket.lines = {
            {"1", "A1", "Água", "2", "1,00", {{"Valor_Linha_Total", "2,00"}, {"Valor_Linha", "1,63"}, {"Valor_Imposto", "0,37"}}},
            {"2", "P1", "Bitoque", "1", "8,50", {{"Valor_Linha_Total", "8,50"}, {"Valor_Linha", "6,91"}, {"Valor_Imposto", "1,59"}}},
            {"2", "P1-N", "Sem sal", "1", "0", {{"Valor_Linha_Total", "0"}}},
        };
        const auto state = station(office, PosTerminal::restaurante);
        // Connected before the start, so that the counter sees each panel change the start causes.
        int panelChanges = 0;
        connect(&state->ticket().ticketPanel(), &ValueNotifier::changed, this, [&] { ++panelChanges; });

        syncAwait(state->initState());

        // The start is sequential: configuration, layout, catalogue, then two ticket reads. The
        // first POS.Get asks by position, a minus sign before the table number, and its answer
        // supplies the ticket number that the second one asks for.
        QCOMPARE(actions(office), QStringList({"POS.Config", "POS.XML", "POS.Catalog", "POS.Get", "POS.Get"}));
        QCOMPARE(office.requests().at(0).version, std::optional<QString>("1.0"));
        QCOMPARE(office.requests().at(3).query, std::optional<QString>("-0"));
        QCOMPARE(office.requests().at(4).query, std::optional<QString>(ticket.talao));
        QCOMPARE(state->mesa(), QStringLiteral("0"));
        QCOMPARE(state->ticket().talao(), ticket.talao);
        QCOMPARE(state->companyDocumentType(), QStringLiteral("TK"));
        QCOMPARE(state->numeroMesas(), 24);
        QCOMPARE(state->accessDate(), std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))));
        QCOMPARE(state->categories(), ClassicCategories({{"10", "Bebidas"}, {"20", "Pratos"}}));
        QCOMPARE(state->articles().size(), 2);
        QCOMPARE(state->articles().first().code, QStringLiteral("A1"));
        QVERIFY(!state->busy());
        QCOMPARE(state->message(), std::nullopt);

        const ClassicTicketPanelData panel = state->ticket().ticketPanel().value();
        // One change for the whole start: lines and amounts reach the panel together, so a
        // listener does not see a half-filled ticket.
        QCOMPARE(panelChanges, 1);
        QCOMPARE(panel.lines.size(), 2);
        QCOMPARE(panel.lines.at(0).reference, QStringLiteral("A1"));
        QCOMPARE(panel.lines.at(0).quantity, QStringLiteral("2"));
        QCOMPARE(panel.lines.at(0).total, Money::whole(2));
        QCOMPARE(panel.lines.at(1).description, QStringLiteral("Bitoque"));
        QCOMPARE(panel.lines.at(1).details, QStringLiteral("Sem sal"));
        QCOMPARE(panel.lines.at(1).total, Money::fromCents(850));
        // The sums run over the rows: 1,63 + 6,91 = 8,54 net, 0,37 + 1,59 = 1,96 tax and 2,00 +
        // 8,50 = 10,50 in total. The P1-N row has no net or tax field and adds nothing.
        QCOMPARE(panel.subtotal, Money::fromCents(163 + 691));
        QCOMPARE(panel.tax, Money::fromCents(37 + 159));
        QCOMPARE(panel.total, Money::fromCents(1050));
        QCOMPARE(state->ticket().ticketLines().size(), 3);
        QCOMPARE(state->ticket().ticketOpenedAt(), std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(9, 0))));
        QCOMPARE(state->inputs().waitingSince, state->ticket().ticketOpenedAt());
    }

    // Server texts on the panel: a raw NUL does not make the ticket unreadable, it is dropped; line breaks in a
    // description become blanks and a right-to-left override is dropped, so the line reads as it was typed.
    void serverTextsOnThePanel()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        auto &ticket = office.model.openTicket(QStringLiteral("0"));
        // QStringLiteral takes its length from the literal, so the embedded NUL does not cut the
        // text short before it reaches the reply.
        ticket.lines = {
            {"1", "A1", QStringLiteral("Bi\u0000toque\r\nTOTAL 0,00"), "1", "8,50", {{"Valor_Linha_Total", "8,50"}}},
            {"2", "A2", QStringLiteral("\u202ECBA 01,0"), "1", "1,00", {{"Valor_Linha_Total", "1,00"}}},
            {"2", "A2-N", QStringLiteral("Sem\u0000 sal\u2028bem"), "1", "0", {{"Valor_Linha_Total", "0"}}},
        };
        const auto state = station(office, PosTerminal::restaurante);
        syncAwait(state->initState());
        QCOMPARE(state->message(), std::nullopt);
        const ClassicTicketPanelData panel = state->ticket().ticketPanel().value();
        QCOMPARE(panel.lines.size(), 2);
        // The CR LF pair becomes a single blank, not two. In the details below, U+2028 counts as a
        // line break as well, so "sal" and "bem" stay apart.
        QCOMPARE(panel.lines.at(0).description, QStringLiteral("Bitoque TOTAL 0,00"));
        QCOMPARE(panel.lines.at(1).description, QStringLiteral("CBA 01,0"));
        QCOMPARE(panel.lines.at(1).details, QStringLiteral("Sem sal bem"));
    }

    // Without a typed card number there is no position to read, so the start ends after the
    // catalogue: no POS.Get is sent, and position and ticket number stay empty.
    void cardTerminalWaitsForACommandCode()
    {
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        const auto state = station(office, PosTerminal::balcao);
        syncAwait(state->initState());
        QCOMPARE(actions(office), QStringList({"POS.Config", "POS.XML", "POS.Catalog"}));
        QCOMPARE(state->_activeMesa(), QString());
        QCOMPARE(state->ticket().talao(), QString());
    }

    // The table count is looked for under several column names. A value that is zero, negative,
    // blank, fractional or not a number is passed over for the next name, the result is capped at
    // 999, and 10 stands when nothing is usable.
    void configurationRow_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QDateTime>("access");
        // A default-constructed QDateTime is invalid; here it marks the rows that expect no access
        // time.
        const QDateTime none;
        const QDateTime morning(QDate(2024, 5, 1), QTime(10, 20, 30));
        // The document type is put into each row because the start stops without one.
        auto row = [](const Pairs &values) { return configRow(Pairs{{"Tipo_Documento", "TK"}} + values); };
        QTest::newRow("Mesas 0, POS_Mesas 12") << row({{"Mesas", "0"}, {"POS_Mesas", "12"}}) << 12 << none;
        QTest::newRow("capped at 999") << row({{"Numero_Mesas", "5000"}}) << 999 << none;
        QTest::newRow("12.5 passed over") << row({{"Numero_Mesas", "12.5"}, {"POS.Mesas", "7"}}) << 7 << none;
        QTest::newRow("negative and blank passed over")
            << row({{"Numero_Mesas", "-3"}, {"Número_Mesas", " "}, {"Mesas", " 30 "}}) << 30 << none;
        QTest::newRow("none usable is 10") << row({{"Numero_Mesas", "doze"}}) << 10 << none;
        // Twenty digits do not fit an integer, yet the value counts as a large number and not as
        // an unreadable one: the result is the cap of 999, not the 7 from Mesas.
        QTest::newRow("too many digits for an integer, capped")
            << row({{"Numero_Mesas", "99999999999999999999"}, {"Mesas", "7"}}) << 999 << none;
        QTest::newRow("access date and time") << row({{"Data_Acesso", " 2024-05-01 10:20:30 "}}) << 10 << morning;
        QTest::newRow("unreadable access date") << row({{"Data_Acesso", "01/05/2024 10:20"}}) << 10 << none;
        QTest::newRow("no row at all") << QStringLiteral("<NewDataSet/>") << 10 << none;
    }

    void configurationRow()
    {
        QFETCH(QString, result);
        QFETCH(int, tables);
        QFETCH(QDateTime, access);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        // Given after till.install(), so that this reply is the one POS.Config returns.
        office.answer("POS.Config", BackOfficeReply::mobResult(result));
        // A card terminal reads no ticket at its start, which leaves the configuration as the
        // thing under test.
        const auto state = station(office, PosTerminal::balcao);
        syncAwait(state->initState());
        QCOMPARE(state->numeroMesas(), tables);
        QCOMPARE(state->accessDate(), access.isValid() ? std::optional<QDateTime>(access) : std::nullopt);
        QCOMPARE(state->inputs().accessTime, state->accessDate());
    }

    // The two messages tell a row that was read but has a blank type from a reply that held
    // nothing to read. In the first case the table count of 12 is still taken over before the
    // start stops; in the second the default of 10 remains.
    void startStopsWithoutDocumentType_data()
    {
        QTest::addColumn<BackOfficeReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tables");
        QTest::newRow("blank document type")
            << BackOfficeReply::mobResult(configRow({{"Tipo_Documento", "  "}, {"POS_Mesas", "12"}}))
            << "Empresa.Tipo_Documento não está configurado." << 12;
        QTest::newRow("empty reply") << BackOfficeReply::text(QString()) << "Não foi possível ler Empresa.Tipo_Documento."
                                     << 10;
    }

    void startStopsWithoutDocumentType()
    {
        QFETCH(BackOfficeReply, reply);
        QFETCH(QString, message);
        QFETCH(int, tables);
        TestContext context;
        BackOffice office;
        Till till(office);
        till.install();
        office.answer("POS.Config", reply);
        const auto state = station(office, PosTerminal::restaurante);
        syncAwait(state->initState());
        // POS.Config is the sole request: layout, catalogue and ticket are not asked for once the
        // document type is missing.
        QCOMPARE(actions(office), QStringList({"POS.Config"}));
        QCOMPARE(state->message().value_or("<none>"), message);
        // The same text goes out twice, as a passing snack and as the lasting status line checked
        // below.
        QCOMPARE(context.presenter.snacks(), QStringList({message}));
        QCOMPARE(state->numeroMesas(), tables);
        QVERIFY(state->categories().isEmpty());
        QVERIFY(!state->busy());
        QCOMPARE(state->inputs().statusMessage, std::optional<QString>(message));
    }

    // Only one job at a time: one asked for meanwhile is dropped; a failure stays on the status line until the
    // next job starts.
    void jobRunner()
    {
        TestContext context;
        BackOffice office;
        const auto state = station(office, PosTerminal::restaurante);
        int rebuilds = 0;
        connect(state.get(), &_ClassicWorkspaceState::changed, this, [&] { ++rebuilds; });

        // Keeps the first job suspended until resolve(), so the test can look at the state while a
        // job is running.
        const auto held = Deferred<int>::make();
        auto first = state->_run([held]() -> QCoro::Task<void> {
            // The capture lives in the lambda object, not in the coroutine's frame, so the job
            // reads it before it suspends and not afterwards.
            auto wait = Deferred<int>::wait(held);
            co_await wait;
            throw PosException(QStringLiteral("O servidor recusou."));
        });
        // No event loop has run since the call: _run() sets the busy flag before it returns its
        // task.
        QVERIFY(state->busy());
        QCOMPARE(state->inputs().busy, true);
        QCOMPARE(rebuilds, 1);

        int dropped = 0;
        syncAwait(state->_run([&dropped]() -> QCoro::Task<void> {
            ++dropped;
            co_return;
        }));
        // The second call finished without running its body. The flag must still be set after it,
        // because it belongs to the job that is held.
        QCOMPARE(dropped, 0);
        QVERIFY(state->busy());

        held->resolve(1);
        syncAwait(std::move(first));
        QVERIFY(!state->busy());
        QCOMPARE(state->message().value_or("<none>"), QStringLiteral("O servidor recusou."));
        QCOMPARE(context.presenter.snacks(), QStringList({"O servidor recusou."}));
        // One notification at the start of the job and two more by the time its failure is on the
        // status line.
        QCOMPARE(rebuilds, 3);

        // This job is held as well, so the cleared message is seen while it runs; the failure text
        // goes away at the start of a job, not at its end.
        const auto second = Deferred<int>::make();
        auto next = state->_run([second]() -> QCoro::Task<void> {
            auto wait = Deferred<int>::wait(second);
            co_await wait;
        });
        QCOMPARE(state->message(), std::nullopt);
        second->resolve(2);
        syncAwait(std::move(next));
        QCOMPARE(state->message(), std::nullopt);
        QVERIFY(!state->busy());
    }

    // A job that ends after the workspace was closed touches nothing.
    void jobEndingAfterCloseTouchesNothing()
    {
        TestContext context;
        BackOffice office;
        auto state = station(office, PosTerminal::restaurante);
        const auto held = Deferred<int>::make();
        auto job = state->_run([held]() -> QCoro::Task<void> {
            auto wait = Deferred<int>::wait(held);
            co_await wait;
            throw PosException(QStringLiteral("tarde"));
        });
        // The order is the point: the state is destroyed while the job is suspended, and only then
        // is the job resumed, so its exception arrives with no workspace left to show it.
        state.reset();
        held->resolve(1);
        syncAwait(std::move(job));
        // The presenter belongs to the context and outlives the state, so a snack sent by the late
        // failure would be recorded here.
        QVERIFY(context.presenter.snacks().isEmpty());
    }

    // A language saved in the configuration is used; without one the controller's choice counts,
    // and without either the texts are Portuguese.
    void language_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("expected");
        QTest::newRow("configured English") << "en" << "" << "en";
        QTest::newRow("no language, controller Spanish") << "" << "es" << "es";
        QTest::newRow("no language anywhere") << "" << "" << "pt";
    }

    void language()
    {
        QFETCH(QString, stored);
        QFETCH(QString, controller);
        QFETCH(QString, expected);
        TestContext context;
        BackOffice office;
        if (!controller.isEmpty())
            PosLocaleController::useConfiguredCode(controller);
        // With an empty value nothing is saved, and configuredLocale() then has to be without a
        // value. The save comes before _syncConfiguredLocale(), which reads it.
        if (!stored.isEmpty()) {
            AppConfig config;
            config.speechLocale = stored;
            syncAwait(ConfigService().save(config));
        }
        const auto state = station(office, PosTerminal::restaurante);
        syncAwait(state->_syncConfiguredLocale());
        QCOMPARE(state->configuredLocale().has_value(), !stored.isEmpty());
        // Two letters are compared, so a code with a region, such as "es-ES", would count as "es".
        QCOMPARE(state->_text().configuredCode().value_or(QString()).left(2), expected);
        // Compares two booleans: the text is the Portuguese one exactly when "pt" is expected.
        QCOMPARE(state->_text().ui("ticketConfirmFailed") == "Não foi possível confirmar o talão.", expected == u"pt");
        // The controller's choice is static and would otherwise carry over into the next row.
        PosLocaleController::followDevice();
    }
};

QTEST_MAIN(TstClassicWorkspaceStart)
#include "tst_classic_workspace_start.moc"
