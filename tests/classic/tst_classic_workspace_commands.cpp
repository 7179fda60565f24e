// The command words of the classic sale screen as the workspace carries them out: the pages it opens, the
// requests it sends to the back office, the questions and notices it shows, and what it ignores.

#include "money_printing.h"
#include "classic_article_search_dialog.h"
#include "classic_button.h"
#include "copy_document_dialog.h"
#include "classic_keypad.h"
#include "image_cache/product_image_cache.h"
#include "pos_text.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"
#include "widget_presenter.h"
#include "workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

// Lets a BackOfficeReply travel inside a QVariant, which addColumn<BackOfficeReply>() and QFETCH
// need in the barcode and failedJobIsShown tests. Without it those two tables do not compile.
Q_DECLARE_METATYPE(BackOfficeReply)

using namespace WorkspaceFixture;
using namespace std::chrono_literals;

namespace {

// The requests that change something or look a product up, each described by what matters of it.
QStringList edits(const BackOffice &office)
{
    // Other actions, such as POS.Get or Lookup.DocumentType, leave no entry, so a test comparing
    // this list does not depend on how often the ticket is read. An absent field shows as "?" (or
    // "-" for the Command of a POS.Entry), while a field sent empty shows as nothing: a clear of
    // every line reads "POS.Insert:R:".
    QStringList out;
    for (const auto &request : office.requests()) {
        const QString action = request.action;
        if (action == u"POS.Insert")
            out << QStringLiteral("POS.Insert:%1:%2").arg(request.value("Command").value_or("?"),
                                                           request.value("Reference").value_or("?"));
        else if (action == u"POS.Copy")
            out << QStringLiteral("POS.Copy:%1|%2|%3|%4|%5")
                       .arg(request.value("Table").value_or("?"), request.query.value_or("?"),
                            request.value("Doc_Type").value_or("?"), request.value("Serie").value_or("?"),
                            request.value("Number").value_or("?"));
        else if (action == u"POS.Entry")
            out << QStringLiteral("POS.Entry:%1:%2:%3").arg(request.query.value_or("?"),
                                                            request.value("Command").value_or("-"),
                                                            request.value("Table").value_or("?"));
        else if (action == u"POS.ReadProduct")
            out << QStringLiteral("POS.ReadProduct:%1").arg(request.query.value_or("?"));
    }
    return out;
}

// Keeps the order of showing and repeats a kind shown twice, so comparing it with a one-element
// list also proves that nothing else came up.
QStringList kindsShown(const FakePresenter &presenter)
{
    QStringList out;
    for (const auto &shown : presenter.shown)
        out << shown.kind;
    return out;
}

// Rows are numbered from 1: productRows(2) gives R1 and R2. A count of 0 gives a row set without
// rows, which is how the barcode test scripts a search that finds nothing.
QString productRows(int count)
{
    QList<Pairs> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({{"Referencia", QStringLiteral("R%1").arg(i)},
                     {"Descricao", QStringLiteral("Produto %1").arg(i)},
                     {"Preco_Venda", "2.00"}});
    return BackOffice::rowsXml(rows);
}

// Holds the two types the copy tests select, FT and FR. fillCopyDialog can only choose one of
// these, so a test using another type needs its row here.
QString documentTypeRows()
{
    return BackOffice::rowsXml({{{"Tipo_Documento", "FT"}, {"Descricao", "Fatura"}, {"Activo", "1"}, {"Documento", "0"}},
                                {{"Tipo_Documento", "FR"}, {"Descricao", "Fatura-recibo"}, {"Activo", "1"}, {"Documento", "0"}}});
}

// The confirmation of a copy: the request's ComId and, for a ticket of its own, that ticket; into "0" a new one.
BackOfficeReply confirmCopy(const BackOfficeRequest &request)
{
    const QString ticket = request.query.value_or(QString());
    const QString talao = ticket == u"0" ? QStringLiteral("9") : ticket;
    return BackOfficeReply::mobResult(
        QStringLiteral("<r><Status>OK</Status><ComId>%1</ComId><Talao>%2</Talao></r>").arg(request.comId, talao));
}

// A POS.Entry confirmation of whatever the request asked for: one line, none after a clear ("R").
BackOfficeReply confirmEntry(const BackOfficeRequest &request)
{
    // Operation, table and ComId are echoed from the request, so one handler serves the opening of
    // an entry and its later changes. A request without a Command counts as not cleared and gets
    // the line A1; Insert with "R" gets an empty Lines element.
    const QString operation = request.query.value_or(QString());
    const bool cleared = request.value("Command").value_or(QString()) == u"R";
    const QString lines = cleared ? QString()
                                  : QStringLiteral("<Line><Numero_Linha>1</Numero_Linha><Numero_Linha_Documento>11</Numero_Linha_Documento>"
                                                   "<Referencia>A1</Referencia>"
                                                   "<Descricao>Água</Descricao><Quantidade>1</Quantidade>"
                                                   "<Valor_Linha_Total>1,50</Valor_Linha_Total></Line>");
    return BackOfficeReply::mobResult(
        QStringLiteral("<PosEntry><Entry_Contract>1</Entry_Contract><Status>OK</Status><ComId>%1</ComId>"
                       "<Entry_Operation>%2</Entry_Operation><Table>%3</Table><Lines>%4</Lines></PosEntry>")
            .arg(request.comId, operation, request.value("Table").value_or(QString()), lines));
}

// The barcode page, while it is open, sees the ticket's customer change (as a reread of the ticket may do), and then
// gives `code`.
QCoro::Task<QString> scanWhileTheCustomerChanges(_ClassicWorkspaceState *state, PosEntitySearchResult customer,
                                                 QString code)
{
    // The arguments are taken by value and so live in the coroutine's own frame, as does this
    // optional, which therefore survives the suspension at co_await. The code is returned only
    // after the customer change has finished, so the workspace meets the barcode with the new
    // customer already in place.
    const std::optional<PosEntitySearchResult> given = customer;
    auto apply = state->customer()._applyCustomerVat(customer.taxId(), given);
    co_await apply;
    co_return code;
}

// Fills in the copy dialog once its document types are loaded, and presses its main button.
int fillCopyDialog(QDialog *dialog, const QString &type, const QString &series, const QString &number)
{
    // A presenter hook receives whatever dialog the workspace opens. For any other dialog the
    // answer is Rejected, so no copy is sent and the caller's checks on POS.Copy fail instead of a
    // null pointer being used.
    auto *copy = qobject_cast<_CopyDocumentDialog *>(dialog);
    if (!copy)
        return QDialog::Rejected;
    // The types come from an asynchronous Lookup.DocumentType request. Selecting before that reply
    // has arrived would find no type to select, so the helper gives up with Rejected if loading
    // does not end.
    if (!waitUntil([copy] { return !copy->state().loading; }))
        return QDialog::Rejected;
    copy->state().selectType(type);
    copy->findChild<QLineEdit *>("copy-document-series")->setText(series);
    copy->findChild<QLineEdit *>("copy-document-number")->setText(number);
    copy->findChild<ClassicButton *>("copy-document-copy")->click();
    // The result is read right after the click, so the button has to finish the dialog within
    // click(). Input the dialog does not accept leaves no result here and counts as Rejected.
    return copy->result() ? int(QDialog::Accepted) : int(QDialog::Rejected);
}

// One sale station on the scripted back office: a terminal of the given kind, its till, the pages answered from
// the test, and the keypad of its screen.
struct Station
{
    // Members are built in this order and destroyed in reverse. The till is constructed from the
    // office and the state uses the context, office and host, so each of these must stay declared
    // above its user; moving one below would leave the user with an object not yet built or
    // already gone.
    TestContext context;
    BackOffice office;
    Till till{office};
    std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
    // Null until start() has run. act() and settle() use it without a check, so a test calls
    // start() first and stops if it fails.
    std::unique_ptr<_ClassicWorkspaceState> state;
    ClassicKeypad keypad;
    // Taken from the constructor and handed to the state only in start().
    PosTerminal terminal;

    explicit Station(PosTerminal kind = PosTerminal::restaurante) : terminal(kind) { till.install(); }

    // A ticket "7" on table "0" with one line of A1.
    void openTicketOnTableZero()
    {
        // Changes only the scripted office, not the workspace. It has to come before start(),
        // whose initial read then brings ticket 7 and its line into the state; called later, the
        // workspace would not know of it until its next read.
        auto &ticket = office.model.openTicket(QStringLiteral("0"));
        ticket.talao = QStringLiteral("7");
        ticket.lines.append({"1", "A1", "Água", "1", "1,50", {{"Valor_Linha_Total", "1,50"}}});
    }

    // Starts the workspace and forgets what the start sent and showed.
    bool start()
    {
        // Model and answers that the initial load should meet are to be set before this point.
        // Answers meant only for the command under test can be scripted afterwards, as the barcode
        // and failure tests do.
        state = std::make_unique<_ClassicWorkspaceState>(sessionAt(office), terminal, host);
        syncAwait(state->initState());
        // A message left after initState() counts as a failed start. It is printed as a warning
        // because the caller's QVERIFY would show only that start() returned false.
        if (state->message()) {
            qWarning() << "start failed:" << *state->message();
            return false;
        }
        forget();
        return true;
    }

    // Empties the three logs and nothing else: the office model, the scripted answers and the
    // workspace keep their state. Tests call it again after extra preparation, such as typing a
    // position, so that only the command under test is counted.
    void forget()
    {
        office.clearRequests();
        host->calls.clear();
        context.presenter.shown.clear();
    }

    // Returns when the command's task ends, which for a line entry is before the back office has
    // answered: the change waits in the queue. Follow it with settle() before looking at requests
    // or lines.
    void act(const QString &command, const QString &positionText = {})
    {
        syncAwait(state->commands()._action(command, &keypad, positionText));
    }

    // The line changes have been sent and the ticket read again.
    bool settle()
    {
        // All four conditions are needed, because one stage leads to the next: once the last
        // mutation is gone a refresh may be scheduled, then be running, and a copy keeps the
        // workspace busy meanwhile. Testing only the mutations could return between the change and
        // the reread.
        return waitUntil([this] {
            return state->queue().pendingMutations() == 0 && !state->queue().refreshScheduled() && !state->queue().refreshing()
                   && !state->busy();
        });
    }
};

// Shared by the test with the fake presenter and the one that reads the real message box, so both
// expect the same wording.
const QString pendingText = QStringLiteral("Esta função mantém o botão original. A integração específica está pendente.");

} // namespace

// Qt Test runs initTestCase first and then the private slots in the order of their declaration; a
// slot ending in _data fills the table for the slot of the same name. Each test builds its own
// Station, so tickets and scripted answers do not pass from one test to the next. The image cache
// folder on disk is shared, and the tests that touch it clean up after themselves.
class TstClassicWorkspaceCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void dispatch_data();
    void dispatch();
    void wordWithoutAction_data();
    void wordWithoutAction();
    void entryOnlyIgnores_data();
    void entryOnlyIgnores();
    void busyIgnoresEverything();

    void deleteMode_data();
    void deleteMode();
    void deleteAll_data();
    void deleteAll();
    void deleteAllOfATemporaryEntry();

    void barcode_data();
    void barcode();
    void articleSearchEntersTheChosenProduct();

    void copyWaitsForPendingChanges();
    void copyGoesCompactWithAFreshComId_data();
    void copyGoesCompactWithAFreshComId();
    void copyCancelledSendsNothing();
    void copyWithoutPosition();
    void failedJobIsShown_data();
    void failedJobIsShown();

    void othersMenu_data();
    void othersMenu();
    void failedImageRenewalIsShown();
    void menuAndNoticeOnScreen();

    void choosePositionClearsTheTicket();
    void choosePositionDismissed();
    void typedPositionReadsItsTicket();
    void closeTakesTheTypedCommandCode_data();
    void closeTakesTheTypedCommandCode();
    void categoryTapsShowTheLatest();
};

void TstClassicWorkspaceCommands::initTestCase()
{
    // The image cache of the process lives under the test's own data folder.
    QStandardPaths::setTestModeEnabled(true);
    // This context lasts only while the assets load; every Station brings its own. The loaded
    // texts stay for the whole process, and the tests compare messages with them word for word.
    TestContext context;
    syncAwait(PosTranslationAssets::load());
}

// ---- Dispatch.

void TstClassicWorkspaceCommands::dispatch_data()
{
    // One row is one command word on a restaurante terminal with ticket 7 open. `reference` is
    // typed into the keypad and `confirm` answers a question if one is asked. The expectations are
    // the host's page calls, the requests as edits() writes them, and the kinds of dialogs shown.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("shown");

    const QStringList none;
    QTest::newRow("Histórico") << "Histórico" << "" << false << QStringList{"documentHistory"} << none << none;
    QTest::newRow("Relatórios") << "Relatórios" << "" << false << QStringList{"reports"} << none << none;
    QTest::newRow("Entidades, closed") << "Entidades" << "" << false << QStringList{"searchCustomer"} << none << none;
    QTest::newRow("Entrega") << "Entrega" << "" << false << QStringList{"deliveryAddresses:-"} << none << none;
    // The host has no scan answer here, so the page closes without a code. The empty `sent` proves
    // that no product is then looked up.
    QTest::newRow("Ler código de barras, left") << "Ler código de barras" << "" << false
                                                << QStringList{"scanBarcode"} << none << none;
    QTest::newRow("Outros, dismissed") << "Outros" << "" << false << none << none << QStringList{"choose"};
    QTest::newRow("Artigos, cancelled") << "Artigos" << "" << false << none << none << QStringList{"dialog"};
    QTest::newRow("Copiar, cancelled") << "Copiar" << "" << false << none << none << QStringList{"dialog"};
    // The surrounding spaces are trimmed: " A2 " is sent as "A2". In the next row two spaces trim
    // to nothing, and the command then ends without a request and without a notice.
    QTest::newRow("Inserir referência") << "Inserir referência" << " A2 " << false << none
                                        << QStringList{"POS.Insert:I:A2"} << none;
    QTest::newRow("Inserir referência, blank") << "Inserir referência" << "  " << false << none << none << none;
    QTest::newRow("Inserir") << "Inserir" << "A2" << false << none << QStringList{"POS.Insert:I:A2"} << none;
    // With a reference typed the word deletes at once, by an insert request with Command "E". What
    // it does without one is covered by deleteMode.
    QTest::newRow("Eliminar") << "Eliminar" << "A1" << false << none << QStringList{"POS.Insert:E:A1"} << none;
    QTest::newRow("Elim. tudo, yes") << "Elim. tudo" << "" << true << none << QStringList{"POS.Insert:R:"}
                                     << QStringList{"confirm"};
    // A line selection is a word with its reference after the colon. It must not fall through to
    // the notice for words without an action, hence the empty `shown`.
    QTest::newRow("Selecionar: a line") << "Selecionar:A1" << "" << false << none << none << none;
}

void TstClassicWorkspaceCommands::dispatch()
{
    QFETCH(QString, command);
    QFETCH(QString, reference);
    QFETCH(bool, confirm);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, shown);

    Station station;
    station.openTicketOnTableZero();
    QVERIFY(station.start());
    // Makes sure the ticket really arrived. "Elim. tudo" asks nothing on an empty ticket, so
    // without this line a failed load would look like a fault of the command.
    QCOMPARE(station.state->ticket().lines().size(), 1);
    station.context.presenter.confirmAnswers = {confirm};
    station.keypad.setReference(reference);

    station.act(command);
    QVERIFY(station.settle());

    QCOMPARE(station.host->calls, pages);
    QCOMPARE(edits(station.office), sent);
    QCOMPARE(kindsShown(station.context.presenter), shown);
    // Holds for "Eliminar" too: given a reference it deletes that line and leaves the entry mode
    // at "I".
    QCOMPARE(station.state->queue().mode(), QString("I"));
    QVERIFY(!station.state->message());
}

void TstClassicWorkspaceCommands::wordWithoutAction_data()
{
    // The terminal kind is stored as an int and turned back into a PosTerminal in the test, so the
    // enum needs no metatype declaration.
    QTest::addColumn<int>("terminal");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("notice");

    QTest::newRow("unknown word") << int(PosTerminal::restaurante) << "Balança" << true;
    QTest::newRow("Mesa anterior on a table terminal") << int(PosTerminal::restaurante) << "Mesa anterior" << true;
    // The same word gives the notice on a restaurante terminal and is silent on table zero, so
    // whether a word is known depends on the terminal kind and not on the word alone.
    QTest::newRow("Mesa anterior on table zero") << int(PosTerminal::mesaZero) << "Mesa anterior" << false;
    QTest::newRow("Contribuinte, no action of its own") << int(PosTerminal::restaurante) << "Contribuinte" << true;
    // Commands are recognised by their Portuguese word. A translated caption passed in place of
    // the word is treated as unknown.
    QTest::newRow("a caption in another language") << int(PosTerminal::mesaZero) << "Delete" << true;
}

void TstClassicWorkspaceCommands::wordWithoutAction()
{
    QFETCH(int, terminal);
    QFETCH(QString, command);
    QFETCH(bool, notice);

    Station station{PosTerminal(terminal)};
    QVERIFY(station.start());
    station.act(command);

    QVERIFY(station.host->calls.isEmpty());
    QVERIFY(edits(station.office).isEmpty());
    // No pages and no edits were proved above for both cases; a row without a notice must in
    // addition show nothing at all.
    if (!notice) {
        QVERIFY(station.context.presenter.shown.isEmpty());
        return;
    }
    QCOMPARE(station.context.presenter.shown.size(), 1);
    const auto &alert = station.context.presenter.shown.first();
    QCOMPARE(alert.kind, QString("alert"));
    // The notice carries the word exactly as it was given, which tells the operator which button
    // has no action.
    QCOMPARE(alert.title, command);
    QCOMPARE(alert.message, pendingText);
    QCOMPARE(alert.buttons, QStringList{"OK"});
}

void TstClassicWorkspaceCommands::entryOnlyIgnores_data()
{
    QTest::addColumn<int>("terminal");
    QTest::addColumn<QString>("command");

    // Two terminals times seven words give fourteen rows. addRow formats its name like printf and
    // so takes plain char pointers; the command column is converted with fromUtf8 because several
    // words have accents.
    for (const auto &[terminal, name] :
         {std::pair{PosTerminal::restaurante2, "restaurante2"}, std::pair{PosTerminal::varejo, "varejo"}})
        for (const char *command :
             {"Entidades", "Contribuinte", "Histórico", "Relatórios", "Copiar", "Quick", "Entrega"})
            QTest::addRow("%s: %s", name, command) << int(terminal) << QString::fromUtf8(command);
}

void TstClassicWorkspaceCommands::entryOnlyIgnores()
{
    QFETCH(int, terminal);
    QFETCH(QString, command);

    Station station{PosTerminal(terminal)};
    // Set before the start because these terminals get their lines from POS.Entry replies, either
    // during the start or when the position is typed below.
    station.office.answerWith("POS.Entry", confirmEntry);
    QVERIFY(station.start());
    // A terminal that starts without a position gets "12" typed in, and what that sent is
    // forgotten. One that starts with a position skips this, so both kinds reach the check below
    // with an entry loaded.
    if (station.state->_activeMesa().isEmpty()) {
        syncAwait(station.state->commands()._positionSubmitted("12"));
        station.forget();
    }
    // One line is loaded, so the words below are ignored because of the terminal kind and not for
    // want of an open ticket.
    QCOMPARE(station.state->ticket().lines().size(), 1);

    station.act(command);
    QVERIFY(station.settle());
    QVERIFY(station.host->calls.isEmpty());
    // Compares every request rather than edits(), so even a read would fail the test.
    QVERIFY(station.office.requests().isEmpty());
    QVERIFY(station.context.presenter.shown.isEmpty());
}

void TstClassicWorkspaceCommands::busyIgnoresEverything()
{
    Station station;
    station.openTicketOnTableZero();
    QVERIFY(station.start());
    // Answers are ready for any question and for the menu. Should a command get past the busy
    // check, it would be carried out and leave a trace in the logs, instead of being quietly
    // dismissed.
    station.context.presenter.defaultConfirm = true;
    station.context.presenter.chooseAnswers = {0};
    station.keypad.setReference("A2");

    // A ticket read of another position keeps the workspace busy until the back office answers.
    station.office.answerOnce("POS.Get", BackOfficeReply::mobResult(getResult({}, "1.0")).held());
    // The task is kept and not awaited, since it cannot end before release(). The wait below makes
    // sure the read has reached the office, so that the busy state is certain before the commands
    // start.
    auto job = station.state->commands()._positionSubmitted("3");
    QVERIFY(waitUntil([&] { return station.office.heldCount() == 1; }));
    QVERIFY(station.state->busy());
    station.forget();

    // Fifteen words, among them "Balança", which has no action: while busy not even its notice
    // appears. Every act() must also return, so a command that waited for the busy state to end
    // would hang here.
    for (const char *command : {"Artigos", "Inserir referência", "Ler código de barras", "Entidades", "Inserir",
                                "Eliminar", "Histórico", "Relatórios", "Outros", "Entrega", "Copiar", "Fechar",
                                "Quick", "Elim. tudo", "Balança"})
        station.act(QString::fromUtf8(command));
    syncAwait(station.state->commands()._choosePosition());
    // "Eliminar" would have acted on the typed A2 or changed the mode, and an entry would have
    // emptied the field. Mode "I" and the reference still standing show that the commands stopped
    // before touching either.
    QCOMPARE(station.state->queue().mode(), QString("I"));
    QCOMPARE(station.keypad.value(ClassicField::reference), QString("A2"));

    // Exactly one request was held, so the ignored commands did not add another POS.Get behind the
    // first.
    QCOMPARE(station.office.release(), 1);
    // Awaited before the station goes out of scope; the task works on the station's state and must
    // not outlive it.
    syncAwait(std::move(job));
    QVERIFY(station.settle());
    QVERIFY(station.host->calls.isEmpty());
    QVERIFY(station.context.presenter.shown.isEmpty());
    QVERIFY(edits(station.office).isEmpty());
}

// ---- Line modes and deleting every line.

void TstClassicWorkspaceCommands::deleteMode_data()
{
    // Mode "I" makes the next entry insert and "E" makes it delete. With A1 typed, the command
    // sends the delete itself and the mode stays "I"; with an empty field nothing is sent and the
    // mode becomes "E".
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("mode");

    QTest::newRow("with a reference: a delete at once") << "A1" << QStringList{"POS.Insert:E:A1"} << "I";
    QTest::newRow("without one: the next entry deletes") << "" << QStringList{} << "E";
}

void TstClassicWorkspaceCommands::deleteMode()
{
    QFETCH(QString, reference);
    QFETCH(QStringList, sent);
    QFETCH(QString, mode);

    Station station;
    station.openTicketOnTableZero();
    QVERIFY(station.start());
    station.keypad.setReference(reference);
    station.act("Eliminar");
    QVERIFY(station.settle());
    QCOMPARE(edits(station.office), sent);
    QCOMPARE(station.state->queue().mode(), mode);
    // Without a reference only the mode has changed: the line is still there, because the delete
    // waits for the next entry.
    if (reference.isEmpty()) {
        QCOMPARE(station.state->ticket().lines().size(), 1);
        return;
    }
    QVERIFY(station.state->ticket().lines().isEmpty()); // read again after the delete
    // The field is emptied once its reference has been used, so pressing the key again does not
    // delete the same article a second time.
    QVERIFY(station.keypad.value(ClassicField::reference).isEmpty());
}

void TstClassicWorkspaceCommands::deleteAll_data()
{
    QTest::addColumn<int>("terminal");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("table");    // of the position served
    QTest::addColumn<QString>("position"); // and the codes of the terminal kind sent with the clear
    QTest::addColumn<QString>("version");

    const int table = int(PosTerminal::restaurante);
    // The answer here is yes, yet nothing may be sent: with no lines the command stops before the
    // question, and the prepared answer is not used.
    QTest::newRow("empty ticket: nothing asked") << table << false << true << QStringList{} << "0" << "00" << "1.0";
    QTest::newRow("yes: cleared and read again")
        << table << true << true << QStringList{"POS.Insert:R:"} << "0" << "00" << "1.0";
    QTest::newRow("no: nothing sent") << table << true << false << QStringList{} << "0" << "00" << "1.0";
    // A balcao terminal sends Position "-1" and version "2.0", where the table terminal sends "00"
    // and "1.0". The ticket stands on "12", which has to be typed because this kind starts without
    // a position.
    QTest::newRow("command card: its own codes")
        << int(PosTerminal::balcao) << true << true << QStringList{"POS.Insert:R:"} << "12" << "-1" << "2.0";
}

void TstClassicWorkspaceCommands::deleteAll()
{
    QFETCH(int, terminal);
    QFETCH(bool, lines);
    QFETCH(bool, answer);
    QFETCH(QStringList, sent);
    QFETCH(QString, table);
    QFETCH(QString, position);
    QFETCH(QString, version);

    Station station{PosTerminal(terminal)};
    // Filled before start() for the table terminal, which reads its ticket during the start. The
    // balcao terminal reads it when "12" is submitted.
    if (lines) {
        auto &ticket = station.office.model.openTicket(table);
        ticket.talao = QStringLiteral("7");
        ticket.lines.append({"1", "A1", "Água", "1", "1,50", {{"Valor_Linha_Total", "1,50"}}});
    }
    // A plain OK would leave the lines in the model, and the reread would bring them back. The
    // handler therefore empties the open ticket of the requested table on "R"; a table without an
    // open ticket is left alone and still gets OK.
    station.office.answerWith("POS.Insert", [&station](const BackOfficeRequest &request) {
        if (request.value("Command").value_or(QString()) == u"R")
            if (auto *ticket = station.office.model.openTicketOf(request.value("Table").value_or(QString())))
                ticket->lines.clear();
        return BackOfficeReply::mobResult(QStringLiteral("<Status>OK</Status>"));
    });
    QVERIFY(station.start());
    if (station.state->_activeMesa().isEmpty()) { // a command card is typed first
        syncAwait(station.state->commands()._positionSubmitted(table));
        station.forget();
    }
    station.context.presenter.confirmAnswers = {answer};

    station.act("Elim. tudo");
    QVERIFY(station.settle());

    QCOMPARE(edits(station.office), sent);
    if (!lines) {
        QVERIFY(station.context.presenter.shown.isEmpty());
        return;
    }
    QCOMPARE(station.context.presenter.shown.size(), 1);
    const auto &question = station.context.presenter.shown.first();
    QCOMPARE(question.kind, QString("confirm"));
    QCOMPARE(question.title, QString("Eliminar todas as linhas?"));
    QCOMPARE(question.buttons, (QStringList{"Eliminar", "Cancelar"}));
    // Refusing must leave no trace: no request of any kind, not just no clear, and the line still
    // on the ticket.
    if (!answer) {
        QVERIFY(station.office.requests().isEmpty());
        QCOMPARE(station.state->ticket().lines().size(), 1);
        return;
    }
    // Copied into a local so that begin() and end() belong to the same list and `clear` stays
    // valid through the checks below.
    const auto requests = station.office.requests();
    const auto clear = std::find_if(requests.begin(), requests.end(),
                                    [](const BackOfficeRequest &r) { return r.action == u"POS.Insert"; });
    QVERIFY(clear != requests.end());
    // A clear is an ordinary insert request with Command "R", quantity 0 and an empty reference.
    // The reference is sent as an empty field, not left out: an absent one would compare as
    // nullopt and fail.
    QCOMPARE(clear->value("Quantity"), std::optional<QString>("0"));
    QCOMPARE(clear->value("Reference"), std::optional<QString>(""));
    QCOMPARE(clear->value("Table"), std::optional<QString>(table));
    QCOMPARE(clear->value("Position"), std::optional<QString>(position));
    QCOMPARE(clear->version, std::optional<QString>(version));
    // The search starts after the clear, so a read that came before it does not count. Only a
    // later POS.Get can show what the server kept.
    QVERIFY2(std::any_of(clear + 1, requests.end(), [](const BackOfficeRequest &r) { return r.action == u"POS.Get"; }),
             "the ticket was not read again");
    QVERIFY(station.state->ticket().lines().isEmpty());
    // The panel is checked apart from the ticket's lines, because the operator sees the panel and
    // it could still show the old ones.
    QVERIFY(station.state->ticket().ticketPanel().value().lines.isEmpty());
}

void TstClassicWorkspaceCommands::deleteAllOfATemporaryEntry()
{
    Station station(PosTerminal::varejo);
    station.office.answerWith("POS.Entry", confirmEntry);
    QVERIFY(station.start());
    syncAwait(station.state->commands()._positionSubmitted("12"));
    // The line comes from the reply to the submitted position, since confirmEntry adds it to every
    // reply except that to "R". It is needed here: without lines the command would ask and send
    // nothing.
    QCOMPARE(station.state->ticket().lines().size(), 1);
    station.forget();
    station.context.presenter.confirmAnswers = {true};

    station.act("Elim. tudo");
    QVERIFY(station.settle());

    // Reads as operation Insert, Command "R", table 12. On this terminal the clear goes out as
    // POS.Entry, and no POS.Insert appears.
    QCOMPARE(edits(station.office), QStringList{"POS.Entry:Insert:R:12"});
    QCOMPARE(station.office.requests().size(), 1); // the reply carries the entry: nothing read again
    const auto &request = station.office.requests().first();
    // The quantity has three decimals here, whereas the POS.Insert clear in deleteAll sends a
    // plain "0".
    QCOMPARE(request.value("Quantity"), std::optional<QString>("0.000"));
    QCOMPARE(request.value("Position"), std::optional<QString>("-1"));
    QVERIFY(station.state->ticket().lines().isEmpty());
    // With no lines left the total must fall back to an empty Money and not keep the 1,50 of the
    // removed line.
    QCOMPARE(station.state->ticket().ticketPanel().value().total, Money());
}

// ---- Barcodes and the article search.

void TstClassicWorkspaceCommands::barcode_data()
{
    // `reply` answers the product lookup. An empty `notice` means the article is entered; any
    // other text is the exact alert expected, and then no POS.Insert may follow.
    QTest::addColumn<BackOfficeReply>("reply");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("customer"); // the entity code the ticket takes while the page is open; "" for none

    const QString code = QStringLiteral("5601234567890");
    const QString noProduct = QStringLiteral("Nenhum produto encontrado para este código de barras.");
    QTest::newRow("one product") << BackOfficeReply::mobResult(productRows(1))
                                 << QStringList{"POS.ReadProduct:" + code, "POS.Insert:I:R1"} << "" << "";
    // Two matches do not say which article was meant, so none is entered, not even the first, and
    // the notice differs from that for no match.
    QTest::newRow("two products") << BackOfficeReply::mobResult(productRows(2))
                                  << QStringList{"POS.ReadProduct:" + code}
                                  << "Este código de barras corresponde a vários artigos." << "";
    QTest::newRow("none") << BackOfficeReply::mobResult(productRows(0)) << QStringList{"POS.ReadProduct:" + code}
                          << noProduct << "";
    // The charset name is one no decoder knows, so the body cannot be read. The operator gets the
    // same notice as for an unknown barcode, as also for the fault in the next row, whose own
    // words are not shown.
    QTest::newRow("no reply") << BackOfficeReply::text("<r/>").withContentType("text/xml", "no-such-charset")
                              << QStringList{"POS.ReadProduct:" + code} << noProduct << "";
    QTest::newRow("a fault") << BackOfficeReply::fault("Artigo bloqueado") << QStringList{"POS.ReadProduct:" + code}
                             << noProduct << "";
    // The customer changes while the scan page is open. A workspace that noted the customer before
    // opening the page would search with "0"; the lookup has to carry "12".
    QTest::newRow("searched for the customer of the ticket when the code arrives")
        << BackOfficeReply::mobResult(productRows(1)) << QStringList{"POS.ReadProduct:" + code, "POS.Insert:I:R1"}
        << "" << "12";
}

void TstClassicWorkspaceCommands::barcode()
{
    QFETCH(BackOfficeReply, reply);
    QFETCH(QStringList, sent);
    QFETCH(QString, notice);
    QFETCH(QString, customer);

    Station station;
    QVERIFY(station.start());
    station.office.answer("POS.ReadProduct", reply);
    const QString code = QStringLiteral("5601234567890");
    // A customer chosen before the ticket has a number goes to it once the entry has given it one.
    BackOffice *office = &station.office;
    // The model keeps the customer on the ticket's lines, so a later read finds it there. The
    // request's query is the ticket number; an unknown ticket changes nothing and still gets OK.
    // The station is captured by pointer to its office, which outlives the handler's use.
    office->answerWith("Pos.Vat", [office](const BackOfficeRequest &request) {
        if (auto *ticket = office->model.ticket(request.query.value_or(QString())))
            for (auto &line : ticket->lines) {
                line.extra.insert("Entidade", request.value("Entity").value_or(QString()));
                line.extra.insert("Nome", QStringLiteral("Ana Lopes"));
            }
        return BackOfficeReply::mobResult(QStringLiteral("<Status>OK</Status>"));
    });
    // A coroutine lambda does not keep its captures alive once its closure is gone. The first
    // lambda is a coroutine but captures nothing; the second captures, but is a plain function
    // that passes copies on to scanWhileTheCustomerChanges. Turning the second into a coroutine
    // itself would tie it to the closure's lifetime.
    if (customer.isEmpty())
        station.host->onScanBarcode = []() -> QCoro::Task<QString> { co_return QStringLiteral("5601234567890"); };
    else
        station.host->onScanBarcode = [state = station.state.get(), customer, code] {
            return scanWhileTheCustomerChanges(state, PosEntitySearchResult(customer, "Ana Lopes", "", "ana@loja.pt"),
                                               code);
        };

    station.act("Ler código de barras");
    QVERIFY(station.settle());

    QCOMPARE(station.host->calls, QStringList{"scanBarcode"});
    QCOMPARE(edits(station.office), sent);
    // A ticket without a customer is looked up with entity "0", not with an empty field.
    const QString entitySent = customer.isEmpty() ? QStringLiteral("0") : customer;
    QCOMPARE(station.office.requestsFor("POS.ReadProduct").first().value("Entity"), std::optional<QString>(entitySent));
    if (notice.isEmpty()) {
        QVERIFY(station.context.presenter.shown.isEmpty());
        QCOMPARE(station.state->ticket().lines().size(), 1);
        QCOMPARE(station.state->ticket().lines().first().reference, QString("R1"));
        // The customer was chosen before the ticket had a number, so it can be saved only after
        // the entry. Exactly one save is expected then, and none when no customer was chosen.
        const auto saves = station.office.requestsFor("Pos.Vat");
        QCOMPARE(saves.size(), customer.isEmpty() ? 0 : 1);
        if (!customer.isEmpty()) {
            QCOMPARE(saves.first().value("Entity"), std::optional<QString>(customer));
            QCOMPARE(station.state->ticket().ticketEntity(), customer);
        }
        return;
    }
    QCOMPARE(station.context.presenter.shown.size(), 1);
    const auto &alert = station.context.presenter.shown.first();
    QCOMPARE(alert.kind, QString("alert"));
    QCOMPARE(alert.title, QString("Código de barras"));
    QCOMPARE(alert.message, notice);
    QVERIFY(station.state->ticket().lines().isEmpty());
}

void TstClassicWorkspaceCommands::articleSearchEntersTheChosenProduct()
{
    Station station;
    QVERIFY(station.start());
    station.office.answer("POS.ReadProduct", BackOfficeReply::mobResult(productRows(2)));
    // The hook stands in for the operator: it works on the dialog and returns the dialog code the
    // workspace will see. An unexpected dialog or row count returns Rejected, so nothing is
    // inserted and the comparison of the edits fails.
    station.context.presenter.onDialog = [](QDialog *dialog) {
        auto *search = qobject_cast<ClassicArticleSearchDialog *>(dialog);
        if (!search)
            return int(QDialog::Rejected);
        search->state().setQueryInput("produto");
        // The search is awaited here because the result rows exist only after its reply has come.
        syncAwait(search->state().runSearch());
        const auto rows = search->findChildren<ClassicArticleSearchRow *>();
        if (rows.size() != 2)
            return int(QDialog::Rejected);
        // The second row is chosen on purpose: R2 in the insert shows that the clicked article is
        // entered and not simply the first one found.
        rows.at(1)->click();
        return search->result();
    };
    // This text must not be sent as an article. The checks below expect only R2 to be inserted and
    // the field to be empty afterwards.
    station.keypad.setReference("ignored");

    station.act("Artigos");
    QVERIFY(station.settle());

    QCOMPARE(edits(station.office), (QStringList{"POS.ReadProduct:produto", "POS.Insert:I:R2"}));
    QCOMPARE(station.office.requestsFor("POS.ReadProduct").first().value("Entity"), std::optional<QString>("0"));
    QVERIFY(station.keypad.value(ClassicField::reference).isEmpty());
}

// ---- Copy of a document.

void TstClassicWorkspaceCommands::copyWaitsForPendingChanges()
{
    Station station;
    station.openTicketOnTableZero();
    station.office.answer("Lookup.DocumentType", BackOfficeReply::soapResult("SX", documentTypeRows()));
    station.office.answerWith("POS.Copy", confirmCopy);
    QVERIFY(station.start());

    // Scripted after the start and for a single request. Holding the reply keeps the insert
    // pending, which is the condition the copy has to wait for.
    station.office.answerOnce("POS.Insert", BackOfficeReply::mobResult("<Status>OK</Status>").held());
    station.keypad.setReference("A2");
    station.act("Inserir referência");
    QVERIFY(waitUntil([&] { return station.office.heldCount() == 1; }));

    bool dialogShown = false;
    station.context.presenter.onDialog = [&dialogShown](QDialog *dialog) {
        dialogShown = true;
        return fillCopyDialog(dialog, "FT", "A", "31");
    };
    // Started but not awaited: the copy cannot finish until the held insert is released further
    // down, so waiting here would block the test. The task runs up to its first suspension at
    // once, so the busy state and the message can be checked on the next lines.
    auto copy = station.state->commands()._action("Copiar", &station.keypad, QString());
    QVERIFY(station.state->busy());
    QCOMPARE(station.state->message(), std::optional<QString>("A terminar pedidos pendentes..."));
    // Lets the event loop run for 50 ms, so a copy that did not wait would have the chance to open
    // its dialog before the check.
    QTest::qWait(50);
    QVERIFY(!dialogShown);

    QCOMPARE(station.office.release(), 1);
    syncAwait(std::move(copy));
    QVERIFY(station.settle());
    QVERIFY(dialogShown);
    // The copy reads table 0, ticket 7, type FT, series A, number 31. It stands after the insert,
    // so the document is added to a ticket that already has A2.
    QCOMPARE(edits(station.office), (QStringList{"POS.Insert:I:A2", "POS.Copy:0|7|FT|A|31"}));
    // Reads of the ticket are taken out because their number and place are not the point here.
    // What remains shows that even the document types are asked for only after the insert.
    QStringList order = actions(station.office);
    order.removeAll("POS.Get");
    order.removeAll("POS.Lines");
    QCOMPARE(order, (QStringList{"POS.Insert", "Lookup.DocumentType", "POS.Copy"}));
    // The waiting message has to be gone again when the copy succeeds.
    QVERIFY(!station.state->message());
}

void TstClassicWorkspaceCommands::copyGoesCompactWithAFreshComId_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<QString>("sent");

    // The fields are table, ticket, type, series and number. Without an open ticket the second
    // field is "0", which asks the server to put the copy on a new ticket.
    QTest::newRow("into the open ticket") << true << "POS.Copy:0|7|FR|B|12";
    QTest::newRow("no ticket number: ticket 0") << false << "POS.Copy:0|0|FR|B|12";
}

void TstClassicWorkspaceCommands::copyGoesCompactWithAFreshComId()
{
    QFETCH(bool, ticket);
    QFETCH(QString, sent);

    Station station;
    if (ticket)
        station.openTicketOnTableZero();
    station.office.answer("Lookup.DocumentType", BackOfficeReply::soapResult("SX", documentTypeRows()));
    // Only for ticket "0" does the model gain a ticket with the line C1. Without it the reread
    // after the copy would find nothing on the table, and the last two checks would fail for that
    // row.
    station.office.answerWith("POS.Copy", [&station](const BackOfficeRequest &request) {
        if (request.query.value_or(QString()) == u"0") // the copy opens a ticket on the table
            station.office.model.openTicket("0").lines.append({"1", "C1", "Copiado", "1", "3,00", {}});
        return confirmCopy(request);
    });
    QVERIFY(station.start());
    QCOMPARE(station.state->ticket().talao(), ticket ? QString("7") : QString());
    // The series is typed with spaces around it and is expected in the request as "B".
    station.context.presenter.onDialog = [](QDialog *dialog) { return fillCopyDialog(dialog, "FR", " B ", "12"); };

    // Two copies in a row, so that their ComIds can be compared. After the first one the table has
    // a ticket in either case, so only the first request is compared with `sent`.
    station.act("Copiar");
    station.act("Copiar");
    QVERIFY(station.settle());

    const auto copies = station.office.requestsFor("POS.Copy");
    QCOMPARE(copies.size(), 2);
    QCOMPARE(edits(station.office).first(), sent);
    // Twelve fixed letters followed by exactly 23 digits, 35 characters in all. The anchors make a
    // longer or shorter id fail.
    const QRegularExpression comIdForm(QStringLiteral("^efghijklmnop\\d{23}$"));
    for (const auto &request : copies) {
        QVERIFY2(comIdForm.match(request.comId).hasMatch(), qPrintable(request.comId));
        // The compact form is recognised by what it leaves out: the XML declaration and the
        // xmlns:xsi namespace.
        QVERIFY2(!request.body.contains("<?xml") && !request.body.contains("xmlns:xsi"), "not the compact envelope");
        QCOMPARE(request.version, std::optional<QString>("1.0"));
    }
    // A repeated id would make the two copies look like one request, so each copy needs its own.
    QVERIFY(copies.at(0).comId != copies.at(1).comId);
    QVERIFY(!station.state->message());
    QVERIFY(!station.state->ticket().talao().isEmpty()); // read again after the copy
    QVERIFY(!station.state->ticket().lines().isEmpty());
}

void TstClassicWorkspaceCommands::copyCancelledSendsNothing()
{
    Station station;
    station.openTicketOnTableZero();
    station.office.answer("Lookup.DocumentType", BackOfficeReply::soapResult("SX", documentTypeRows()));
    station.office.answerWith("POS.Copy", confirmCopy);
    QVERIFY(station.start());
    station.context.presenter.onDialog = [](QDialog *dialog) {
        auto *copy = qobject_cast<_CopyDocumentDialog *>(dialog);
        if (!copy || !waitUntil([copy] { return !copy->state().loading; }))
            return int(QDialog::Accepted); // any other dialog would fail the check below
        copy->findChild<ClassicButton *>("copy-document-cancel")->click();
        // QDialog::result() is not virtual, so the cast makes sure the dialog code is returned and
        // not a result() of the derived class.
        return static_cast<QDialog *>(copy)->result();
    };

    station.act("Copiar");
    QVERIFY(station.settle());
    QCOMPARE(kindsShown(station.context.presenter), QStringList{"dialog"});
    QVERIFY(station.office.requestsFor("POS.Copy").isEmpty());
    // This is the full list of requests: the types are loaded for the dialog, but cancelling sends
    // no copy and does not read the ticket again.
    QCOMPARE(actions(station.office), QStringList{"Lookup.DocumentType"});
}

void TstClassicWorkspaceCommands::copyWithoutPosition()
{
    Station station(PosTerminal::balcao);
    QVERIFY(station.start());
    // A balcao terminal starts without a position, and this is the condition that makes the
    // command refuse.
    QVERIFY(station.state->_activeMesa().isEmpty());
    station.act("Copiar");
    // The refusal comes before the dialog is prepared: not even the document types are requested,
    // and the single item shown is the alert.
    QVERIFY(station.office.requests().isEmpty());
    QCOMPARE(station.context.presenter.shown.size(), 1);
    const auto &alert = station.context.presenter.shown.first();
    QCOMPARE(alert.kind, QString("alert"));
    QCOMPARE(alert.title, QString("Copiar documento"));
    QCOMPARE(alert.message, QString("Selecione primeiro um talão aberto."));
}

void TstClassicWorkspaceCommands::failedJobIsShown_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("action");
    QTest::addColumn<BackOfficeReply>("reply");
    QTest::addColumn<QString>("text"); // as PosText::message gives it with the shipped assets

    // The server's own words are not a text of ours: the general failure text.
    const QString failed = QStringLiteral("Não foi possível concluir a operação. Tente novamente.");
    // The transport succeeds and the refusal is in the Status field. "Documento inexistente" must
    // not reach the screen; the operator gets the general text instead.
    QTest::newRow("copy refused by the server")
        << "Copiar" << "POS.Copy"
        << BackOfficeReply::mobResult("<r><Status>ERROR</Status><Error>Documento inexistente</Error></r>")
        << failed;
    QTest::newRow("delete of every line with a fault")
        << "Elim. tudo" << "POS.Insert" << BackOfficeReply::fault("boom")
        << QStringLiteral("O Soap_Mob devolveu um erro.");
}

void TstClassicWorkspaceCommands::failedJobIsShown()
{
    QFETCH(QString, command);
    QFETCH(QString, action);
    QFETCH(BackOfficeReply, reply);
    QFETCH(QString, text);

    Station station;
    station.openTicketOnTableZero();
    station.office.answer("Lookup.DocumentType", BackOfficeReply::soapResult("SX", documentTypeRows()));
    QVERIFY(station.start());
    // Set after the start so that the failing reply meets only the command. Each row uses one of
    // the two prepared answers below: the copy needs the dialog hook, the delete needs the
    // confirmation.
    station.office.answer(action, reply);
    station.context.presenter.confirmAnswers = {true};
    station.context.presenter.onDialog = [](QDialog *dialog) { return fillCopyDialog(dialog, "FT", "A", "31"); };

    station.act(command);
    QVERIFY(station.settle());

    // Exactly one request: a failed change is not sent a second time.
    QCOMPARE(station.office.requestsFor(action).size(), 1);
    QCOMPARE(station.state->message().value_or("(none)"), text);
    // The failure appears twice with the same text, as the workspace's message and as one snack.
    QCOMPARE(station.context.presenter.snacks(), QStringList{text});
    QCOMPARE(station.state->ticket().lines().size(), 1); // nothing read, nothing changed
    QVERIFY(!station.state->busy());
}

// ---- The Others menu.

void TstClassicWorkspaceCommands::othersMenu_data()
{
    // `choice` is the index of the chosen button, counted from 0 in the order of the menu, and -1
    // stands for closing it without a choice. `reads` tells whether a POS.Get must follow; only
    // "Atualizar talão" expects one.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("snacks");
    QTest::addColumn<bool>("reads");

    QTest::newRow("Atualizar talão") << 0 << QStringList{} << QStringList{} << true;
    QTest::newRow("Renovar imagens")
        << 1 << QStringList{}
        << QStringList{"Imagens locais removidas. A tela vai descarregar novamente as imagens do servidor."} << false;
    QTest::newRow("Configuração") << 2 << QStringList{"configuration"} << QStringList{} << false;
    QTest::newRow("Sair") << 3 << QStringList{"exitToLogin"} << QStringList{} << false;
    QTest::newRow("dismissed") << -1 << QStringList{} << QStringList{} << false;
}

void TstClassicWorkspaceCommands::othersMenu()
{
    QFETCH(int, choice);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, snacks);
    QFETCH(bool, reads);

    // The path is built from the same cache location and folder name as the image store. Test
    // mode, switched on in initTestCase, keeps it away from the user's real cache.
    const QString images = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QString::fromLatin1(FileImageStore::folderName));
    QVERIFY(QDir().mkpath(images));
    // A marker file: it must be gone after "Renovar imagens" and still be there after every other
    // choice, so the test sees the disk itself and not only the notice.
    QFile kept(QDir(images).filePath("kept"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("png");
    kept.close();

    Station station;
    station.openTicketOnTableZero();
    QVERIFY(station.start());
    // Counts the state's change signals from here on, so those of the start are not included.
    int rebuilds = 0;
    QObject::connect(station.state.get(), &_ClassicWorkspaceState::changed, [&rebuilds] { ++rebuilds; });
    station.context.presenter.chooseAnswers = {choice};

    station.act("Outros");
    QVERIFY(station.settle());

    const auto &menu = station.context.presenter.shown.first();
    QCOMPARE(menu.kind, QString("choose"));
    QCOMPARE(menu.title, QString("Outros"));
    QCOMPARE(menu.buttons, (QStringList{"Atualizar talão", "Renovar imagens", "Configuração", "Sair"}));
    QCOMPARE(station.host->calls, pages);
    QCOMPARE(station.context.presenter.snacks(), snacks);
    QCOMPARE(station.office.requestsFor("POS.Get").isEmpty(), !reads);
    QCOMPARE(QFile::exists(kept.fileName()), choice != 1);
    // Removing the files alone would leave the old pictures on the screen; the state has to
    // announce a change so that the view loads them again.
    if (choice == 1)
        QVERIFY(rebuilds > 0);
    QVERIFY(!station.state->message());
    // Removes the marker for the choices that keep it; after the renewal it is already gone and
    // the call does nothing.
    QFile::remove(kept.fileName());
}

// The cache folder cannot be removed (here it is a link to a folder elsewhere, which even the superuser cannot
// remove as a folder): the failure reaches the status line, and no "removed" notice claims otherwise.
void TstClassicWorkspaceCommands::failedImageRenewalIsShown()
{
    const QString images = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QString::fromLatin1(FileImageStore::folderName));
    // The link needs a free name. An earlier test may have left a real folder there, which the
    // first call removes; a plain file or link is removed by the second. The parent folder is then
    // created, since a link cannot be made in a folder that does not exist.
    QDir(images).removeRecursively();
    QFile::remove(images);
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(QFileInfo(images).path()));
    QVERIFY(QFile::link(elsewhere.path(), images));
    // The link goes whatever the outcome, so no later test finds the image folder broken.
    const auto removeLink = qScopeGuard([&images] { QFile::remove(images); });

    Station station;
    station.openTicketOnTableZero();
    QVERIFY(station.start());
    station.context.presenter.chooseAnswers = {1};
    station.act("Outros");
    QVERIFY(station.settle());

    // The wording is not fixed; the test asks only that there is some failure text and that the
    // status line shows the same one.
    const QString failure = station.state->message().value_or(QString());
    QVERIFY2(!failure.isEmpty(), "no failure in the status line");
    QCOMPARE(station.state->inputs().statusMessage, std::optional<QString>(failure));
    QVERIFY(!station.context.presenter.snacks().contains(
        "Imagens locais removidas. A tela vai descarregar novamente as imagens do servidor."));
    // A failed removal must not leave the workspace busy, because it would then ignore every later
    // command.
    QVERIFY(!station.state->busy());
}

// The menu and a notice as the operator sees them, through the program's own presenter.
void TstClassicWorkspaceCommands::menuAndNoticeOnScreen()
{
    Station station;
    QVERIFY(station.start());
    QWidget window;
    window.resize(970, 600);
    window.show();
    // From here on the questions are real widgets and no prepared answer replies to them, so the
    // test has to find the keys and press them while the command is still waiting.
    AppContext::instance().presenter = new WidgetPresenter(&window); // owned by the window

    // The task ends only when a key of the menu is pressed, so it is kept and awaited after the
    // click. Awaiting it here would never return.
    auto menu = station.state->commands()._action("Outros", &station.keypad, QString());
    QDialog *chooser = nullptr;
    QVERIFY(waitUntil([&] { return (chooser = window.findChild<QDialog *>("choose")) && chooser->isVisible(); }));
    QCOMPARE(chooser->windowTitle(), QString("Outros"));
    // One key a choice, each tall enough for a finger; "Sair" stands apart below "Configuração".
    QStringList options;
    // The loop ends at the first number without a button, so the comparison below also fails if
    // there is one choice too few or too many.
    for (int i = 0; auto *option = chooser->findChild<QPushButton *>(QStringLiteral("choose-option-%1").arg(i)); ++i) {
        options << option->text();
        QVERIFY2(option->height() >= 44, qPrintable(option->text()));
    }
    QCOMPARE(options, (QStringList{"Atualizar talão", "Renovar imagens", "Configuração", "Sair"}));
    const QRect configuration = chooser->findChild<QPushButton *>("choose-option-2")->geometry();
    const QRect exit = chooser->findChild<QPushButton *>("choose-option-3")->geometry();
    // QRect::bottom() is top + height - 1. With "Configuração" at 100 and 44 high, bottom() is 143
    // and "Sair" has to start at 167 or lower, which leaves 23 free pixel rows between them.
    QVERIFY2(exit.top() - configuration.bottom() >= 24, qPrintable(QString::number(exit.top() - configuration.bottom())));
    // Gives the dialog time to paint before its picture is saved.
    QTest::qWait(30);
    saveShot(chooser, "workspace_others_menu.png");
    QTest::mouseClick(chooser->findChild<QPushButton *>("choose-cancel"), Qt::LeftButton);
    syncAwait(std::move(menu));
    // Cancel must be the same as no choice: no page is opened and nothing is sent.
    QVERIFY(station.host->calls.isEmpty());
    QVERIFY(station.office.requests().isEmpty());

    // The same pattern as with the menu: the command waits for OK, so the box is found and closed
    // first and the task awaited afterwards.
    auto notice = station.state->commands()._action("Balança", &station.keypad, QString());
    QMessageBox *box = nullptr;
    QVERIFY(waitUntil([&] { return (box = window.findChild<QMessageBox *>("alert")) && box->isVisible(); }));
    QCOMPARE(box->windowTitle(), QString("Balança"));
    QCOMPARE(box->text(), pendingText);
    QTest::qWait(30);
    saveShot(box, "workspace_pending_notice.png");
    QTest::mouseClick(box->findChild<QPushButton *>("alert-ok"), Qt::LeftButton);
    syncAwait(std::move(notice));
}

// ---- Positions and categories.

void TstClassicWorkspaceCommands::choosePositionClearsTheTicket()
{
    Station station;
    station.openTicketOnTableZero();
    // Opened after ticket 7, so the model numbers it 8; that is how the checks below tell it from
    // the ticket of table 0.
    station.office.model.openTicket("5").lines.append({"1", "P1", "Bitoque", "2", "9,00", {}});
    QVERIFY(station.start());
    QCOMPARE(station.state->ticket().talao(), QString("7"));
    // The task is dropped without waiting. It starts running at once and with an empty reference
    // has only the mode to change, so "E" is already set on the next line.
    station.state->commands()._action("Eliminar", &station.keypad, QString());
    QCOMPARE(station.state->queue().mode(), QString("E"));

    station.host->onSelectTable = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("5"); };
    syncAwait(station.state->commands()._choosePosition());

    // The first part is the table served when the page opens, still "0".
    QCOMPARE(station.host->calls, QStringList{"selectTable:0|TK|24"});
    QCOMPARE(station.state->mesa(), QString("5"));
    QCOMPARE(station.state->ticket().talao(), QString("8"));
    QCOMPARE(station.state->ticket().lines().size(), 1);
    QCOMPARE(station.state->ticket().lines().first().reference, QString("P1"));
    // The delete mode belonged to the previous ticket. Kept across the change of table, it would
    // make the first entry on table 5 a delete.
    QCOMPARE(station.state->queue().mode(), QString("I"));
    QVERIFY(!station.state->busy());
}

void TstClassicWorkspaceCommands::choosePositionDismissed()
{
    Station station;
    station.openTicketOnTableZero();
    QVERIFY(station.start());
    // The host has no answer for the table page, so no table comes back. The workspace then keeps
    // its table and its ticket, and does not even read the ticket again.
    syncAwait(station.state->commands()._choosePosition());
    QCOMPARE(station.host->calls, QStringList{"selectTable:0|TK|24"});
    QVERIFY(station.office.requests().isEmpty());
    QCOMPARE(station.state->mesa(), QString("0"));
    QCOMPARE(station.state->ticket().talao(), QString("7"));
    QCOMPARE(station.state->ticket().lines().size(), 1);
}

void TstClassicWorkspaceCommands::typedPositionReadsItsTicket()
{
    Station station(PosTerminal::balcao);
    station.office.model.openTicket("42").lines.append({"1", "P1", "Bitoque", "2", "9,00", {}});
    QVERIFY(station.start());
    // The terminal starts without a position, so the ticket in the model is not loaded until its
    // code is typed.
    QVERIFY(station.state->ticket().talao().isEmpty());

    syncAwait(station.state->commands()._positionSubmitted("42"));
    QCOMPARE(station.state->mesa(), QString("42"));
    // The first ticket this office opens gets number 1. It is a different value from the typed
    // position 42, so a mix-up of the two would show.
    QCOMPARE(station.state->ticket().talao(), QString("1"));
    QCOMPARE(station.state->ticket().lines().size(), 1);
    QVERIFY(!station.office.requestsFor("POS.Get").isEmpty());
    QVERIFY(!station.state->busy());
}

void TstClassicWorkspaceCommands::closeTakesTheTypedCommandCode_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mesa");

    // Spaces are trimmed but the leading zero stays: " 012 " becomes "012", not "12". The code is
    // handled as text, not as a number.
    QTest::newRow("Fechar with a code") << "Fechar" << " 012 " << "012";
    QTest::newRow("Quick with a code") << "Quick" << "7" << "7";
    // Seven digits are too many for a command code, so the position stays empty, just as when
    // nothing is typed.
    QTest::newRow("seven digits") << "Fechar" << "1234567" << "";
    QTest::newRow("nothing typed") << "Quick" << "" << "";
}

void TstClassicWorkspaceCommands::closeTakesTheTypedCommandCode()
{
    QFETCH(QString, command);
    QFETCH(QString, typed);
    QFETCH(QString, mesa);

    Station station(PosTerminal::balcao);
    QVERIFY(station.start());
    // The typed text is passed as the position text of the command, not through the keypad's
    // reference field.
    station.act(command, typed);
    QCOMPARE(station.state->mesa(), mesa);
    QCOMPARE(station.state->_activeMesa(), mesa);
}

void TstClassicWorkspaceCommands::categoryTapsShowTheLatest()
{
    Station station;
    QVERIFY(station.start());
    QCOMPARE(station.state->articles().size(), 2);
    // The start may already have counted requests, so the check below compares with this value and
    // not with zero.
    const int before = station.state->commands().categoryRequest();

    // Both tasks are started before either is awaited, so the two loads overlap like two quick
    // taps. The later one is awaited first; whatever the first does when it ends must not replace
    // the articles of category 20.
    auto first = station.state->commands()._category("10");
    auto second = station.state->commands()._category("20");
    syncAwait(std::move(second));
    syncAwait(std::move(first));

    // Every tap takes a new number, here two more than before. A load can tell from it whether it
    // is still the latest.
    QCOMPARE(station.state->commands().categoryRequest(), before + 2);
    QCOMPARE(station.state->articles().size(), 1);
    // P1 alone is the content of category 20. An answer of category 10 shown last would give
    // another article or another count.
    QCOMPARE(station.state->articles().first().code, QString("P1"));
    QVERIFY(!station.state->message());
}

QTEST_MAIN(TstClassicWorkspaceCommands)
#include "tst_classic_workspace_commands.moc"
