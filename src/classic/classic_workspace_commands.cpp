/*
 * Turns a word from the sale screen into work on the shared workspace state. `_command` drops the
 * words that do not apply, looks the rest up in a static hash of handlers and shows a notice for a
 * word without one. A handler typically opens a page or dialog, waits for the answer and passes it
 * to the queue, the ticket, the customer or the closing. The workspace can close during a wait, so
 * code that needs the state afterwards first tests `stillShown` on a QPointer taken before it.
 * Copying, deleting all lines and rereading the ticket go as jobs through `_run`.
 */
#include "classic_workspace_commands.h"

#include "classic_workspace_state.h"

#include "app_context.h"
#include "classic_article_search_dialog.h"
#include "classic_command_words.h"
#include "copy_document_dialog.h"
#include "classic_keypad.h"
#include "classic_logging.h"
#include "image_cache/product_image_cache.h"
#include "pos_error.h"
#include "pos_service.h"
#include "pos_temporary_service.h"
#include "presenter.h"
#include "produto_pos.h"

#include <QHash>
#include <QWidget>

namespace {

namespace Command = ClassicCommandWord;

// What an entry-only terminal does not offer.
const QStringList notOnEntryOnly{Command::entities, Command::taxpayer, Command::history, Command::reports,
                                 Command::copy,     Command::quick,    Command::delivery};

// The options of the Others menu, in the order shown: the key of the caption and the word the option stands for.
struct OthersOption
{
    QString key;
    QString word;
};
// The place in this list is the index the chooser returns, and `_others` sets the last entry apart
// from the rest, so "Sair" has to stay last. `_others` also compares each word literally: a word
// changed here and not there would select nothing.
const QList<OthersOption> othersOptions{{QStringLiteral("refreshTicket"), QStringLiteral("Atualizar talão")},
                                        {QStringLiteral("refreshImages"), QStringLiteral("Renovar imagens")},
                                        {QStringLiteral("configuration"), QStringLiteral("Configuração")},
                                        {QStringLiteral("exit"), QStringLiteral("Sair")}};

const QString copyAction = QStringLiteral("POS.Copy");
// Sent by both branches of `deleteAllLines`, with 0 and an empty string in the two arguments after
// the position.
const QString clearCommand = QStringLiteral("R");
// The ticket number a copy sends while the ticket has none of its own.
const QString noTicket = QStringLiteral("0");
// This text and the two below are shown through `text.literal`; they are not keys for `text.ui`.
const QString barcodeTitle = QStringLiteral("Código de barras");
const QString copyTitle = QStringLiteral("Copiar documento");
const QString copyNeedsTicket = QStringLiteral("Selecione primeiro um talão aberto.");

// A text or product entered as a line: no category, no picture.
ClassicArticle looseArticle(const QString &code, const QString &name)
{
    return ClassicArticle{code, name, QString(), std::nullopt};
}

// The reference typed in the keypad, trimmed, entered as an article of that code and name; nothing when blank.
QCoro::Task<void> enterTypedReference(_ClassicWorkspaceState &state, QPointer<ClassicKeypad> keypad, QString positionText)
{
    // The pointer turns null when the keypad widget is destroyed, and then there is no field left
    // to read.
    if (!keypad)
        co_return;
    // A typed " 123 " becomes "123" and is entered with "123" as both code and name; blanks alone
    // come out empty and enter nothing.
    const QString reference = keypad->value(ClassicField::reference).trimmed();
    if (reference.isEmpty())
        co_return;
    auto enter = state.queue()._enter(looseArticle(reference, reference), keypad, std::move(positionText));
    co_await enter;
}

// The products of a barcode: none when the server gave no reply, an unreadable one, or could not be reached.
QCoro::Task<QList<ProdutoPos>> productsOfBarcode(GlobalData session, QString entityCode, QString code)
{
    // Stays empty unless a reply is parsed, so a failed search and a search without matches look
    // the same to `readBarcode`, which shows the no-product notice for both.
    QList<ProdutoPos> products;
    try {
        auto search = PosService::searchProdutos(session, entityCode, code);
        const std::optional<QString> reply = co_await search;
        if (reply)
            products = parseProdutosFromXml(*reply);
    } catch (const std::exception &error) {
        // The parse is inside the try as well, so a reply that makes it throw is logged here and
        // does not end the command.
        qCDebug(lcClassic) << "barcode search failed:" << errorText(error);
    }
    co_return products;
}

// Copies the document `request` names into the ticket of `mesa`, then reads the ticket again.
QCoro::Task<void> copyDocument(QPointer<_ClassicWorkspaceState> state, GlobalData session, QString mesa,
                               QString talao, CopyDocumentRequest request)
{
    // A new id is made for each copy. The session, table, ticket number and request are parameters
    // taken by value, so they live in the coroutine's own frame and stay valid even if the
    // workspace goes away during the wait.
    const QString comId = PosService::newComId(session);
    const PosTicketEdit edit{.documentType = request.documentType, .series = request.series, .number = request.number};
    auto copy = PosService::editTicket(copyAction, comId, session, mesa, talao, edit);
    co_await copy;
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;
    // Awaited directly, without `_run`, because this coroutine is itself the job that `copy`
    // handed to `_run`.
    auto read = state->ticket()._ticket();
    co_await read;
}

// Removes every line of the ticket of `mesa`: the temporary entry's through POS.Entry, else through POS.Insert
// followed by a read of the ticket.
QCoro::Task<void> deleteAllLines(QPointer<_ClassicWorkspaceState> state, GlobalData session, QString mesa,
                                 QString position, QString version, bool entryOnly)
{
    // The temporary entry answers with its remaining lines, which are applied as they come, so
    // this branch needs no second read. The other branch gets no lines from its reply and has to
    // read the ticket again.
    if (entryOnly) {
        auto clear = PosTemporaryService::insertTemporary(clearCommand, session, mesa, position, 0, QString());
        const PosTemporaryResult entry = co_await clear;
        if (_ClassicWorkspaceState::stillShown(state))
            state->ticket()._applyTemporaryLines(entry.lines());
        co_return;
    }
    auto clear = PosService::insertPOS(clearCommand, session, mesa, position, 0, QString(), version);
    const std::optional<QString> reply = co_await clear;
    // Comes ahead of both the shown test and the reread, so a fault raised here ends the job
    // before the ticket is read.
    ClassicPosRepository::requireNoFault(reply);
    if (!_ClassicWorkspaceState::stillShown(state))
        co_return;
    auto read = state->ticket()._ticket();
    co_await read;
}

// ---- The commands: one handler per word.

// The handlers of the command words. Each runs under the workspace's runner (`_action`) and reads the state as it
// is when the word arrives.
class CommandHandlers
{
public:
    using Handler = QCoro::Task<void> (*)(_ClassicWorkspaceState &state, QString word, QPointer<ClassicKeypad> keypad,
                                          QString positionText);

    // The word and its handler; a word not here gets the notice of words without an action.
    static const QHash<QString, Handler> &table()
    {
        // Built once, on the first call. `insert` and `remove` share one handler, as do `close`
        // and `quick`; that is why a handler receives the word, to tell the two apart. A new word
        // needs an entry here, and also one in `notOnEntryOnly` if entry-only terminals must
        // ignore it.
        static const QHash<QString, Handler> handlers{
            {Command::articles, &articles},      {Command::insertReference, &insertReference},
            {Command::readBarcode, &readBarcode}, {Command::entities, &entities},
            {Command::insert, &entryMode},       {Command::remove, &entryMode},
            {Command::history, &history},        {Command::reports, &reports},
            {Command::others, &others},          {Command::delivery, &delivery},
            {Command::copy, &copy},              {Command::close, &close},
            {Command::quick, &close},            {Command::deleteAll, &deleteAll},
        };
        return handlers;
    }

private:
    static QCoro::Task<void> articles(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad> keypad,
                                      QString positionText)
    {
        // The state arrives as a plain reference, which says nothing about whether the object
        // still exists after a wait. This pointer turns null when the state is destroyed, so it
        // has to be taken before the first `co_await`.
        QPointer<_ClassicWorkspaceState> alive(&state);
        const QString entityCode = state.ticket().entity() ? state.ticket().entity()->code() : QString();
        // Null when the state's parent is not a widget; the dialog then opens without a parent
        // widget.
        QWidget *context = qobject_cast<QWidget *>(state.parent());
        auto search = showClassicArticleSearchDialog(context, state.session(), entityCode);
        const std::optional<ProdutoPos> product = co_await search;
        // Three ways to end without an entry: the dialog gave no product, the workspace went away,
        // or the keypad did. The article is entered with the product's reference as its code and
        // its description as its name.
        if (!product || !_ClassicWorkspaceState::stillShown(alive) || !keypad)
            co_return;
        auto enter = state.queue()._enter(looseArticle(product->referencia(), product->descricao()), keypad,
                                  positionText);
        co_await enter;
    }

    static QCoro::Task<void> insertReference(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad> keypad,
                                             QString positionText)
    {
        auto enter = enterTypedReference(state, keypad, positionText);
        co_await enter;
    }

    static QCoro::Task<void> readBarcode(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad> keypad,
                                         QString positionText)
    {
        QPointer<_ClassicWorkspaceState> alive(&state);
        // The shared pointer is copied so that the host lives through the scan even if the state
        // releases its own. Session and texts are copied for the same reason: they are needed
        // after the wait.
        const std::shared_ptr<ClassicWorkspaceHost> pages = state.host();
        const GlobalData session = state.session();
        const PosText text = state._text();
        auto scan = pages->scanBarcode();
        const QString code = co_await scan;
        if (!_ClassicWorkspaceState::stillShown(alive) || code.trimmed().isEmpty())
            co_return;
        // The customer the ticket has now: a reread while the page was open may have changed it.
        const QString customerCode = state.ticket().entity() ? state.ticket().entity()->code() : QString();
        // Takes values only, no reference to the state, so the search can finish after the
        // workspace has closed; the test after it then discards the result.
        auto search = productsOfBarcode(session, customerCode, code.trimmed());
        const QList<ProdutoPos> products = co_await search;
        if (!_ClassicWorkspaceState::stillShown(alive))
            co_return;
        // Only a single match is entered. With none the notice key is `barcodeNoProduct`, and with
        // two or more it is `barcodeMultipleMatches`; in both cases nothing is added to the
        // ticket. The keypad is tested only on this path because the notice does without it.
        if (products.size() == 1) {
            if (!keypad)
                co_return;
            const ProdutoPos &product = products.first();
            auto enter = state.queue()._enter(looseArticle(product.referencia(), product.descricao()), keypad,
                                      positionText);
            co_await enter;
            co_return;
        }
        const QString key = products.isEmpty() ? QStringLiteral("barcodeNoProduct")
                                               : QStringLiteral("barcodeMultipleMatches");
        auto notice = state.commands()._notice(text.literal(barcodeTitle), text.ui(key));
        co_await notice;
    }

    static QCoro::Task<void> entities(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        auto select = state.customer()._selectEntityFlow();
        co_await select;
    }

    // "Inserir" and "Eliminar": the mode of the next entry, then the reference typed, if any, entered with it.
    static QCoro::Task<void> entryMode(_ClassicWorkspaceState &state, QString word, QPointer<ClassicKeypad> keypad,
                                       QString positionText)
    {
        // The mode is set before the reference is entered, so that entry already uses it. When the
        // reference field is blank nothing is entered and the mode simply stays for the next
        // entry. Any word other than `insert` selects the delete mode, so a further word mapped to
        // this handler would delete.
        state.queue()._setMode(word == Command::insert ? ClassicWorkspaceQueue::insertMode : ClassicWorkspaceQueue::deleteMode);
        state._rebuild();
        auto enter = enterTypedReference(state, keypad, positionText);
        co_await enter;
    }

    static QCoro::Task<void> history(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        const std::shared_ptr<ClassicWorkspaceHost> pages = state.host();
        auto page = pages->documentHistory(state.session());
        co_await page;
    }

    static QCoro::Task<void> reports(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        const std::shared_ptr<ClassicWorkspaceHost> pages = state.host();
        auto page = pages->reports(state.session());
        co_await page;
    }

    static QCoro::Task<void> others(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        auto menu = state.commands()._others();
        co_await menu;
    }

    static QCoro::Task<void> delivery(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        const std::shared_ptr<ClassicWorkspaceHost> pages = state.host();
        // An empty optional when the ticket has no customer; the page is opened in that case too
        // and receives it as it is.
        const std::optional<PosEntitySearchResult> entity = state.ticket().entity();
        auto page = pages->deliveryAddresses(state.session(), entity, state._brand());
        co_await page;
    }

    static QCoro::Task<void> copy(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        QPointer<_ClassicWorkspaceState> alive(&state);
        const GlobalData session = state.session();
        const PosText text = state._text();
        // Pending line changes are sent first, so the copy does not overtake them. When the drain
        // reports false the command ends before any dialog is shown.
        auto drain = state.queue()._drainServerQueueForClose();
        const bool drained = co_await drain;
        if (!drained || !_ClassicWorkspaceState::stillShown(alive))
            co_return;
        // Tested after the drain, so the check sees the table as it is once the pending changes
        // are through.
        if (state._activeMesa().isEmpty()) {
            auto notice = state.commands()._notice(text.literal(copyTitle), text.literal(copyNeedsTicket));
            co_await notice;
            co_return;
        }
        // Captures the session by value, so the dialog can call the loader without reaching back
        // into the state.
        const CopyDocumentTypesLoader loader = [session] { return readCopyDocumentTypes(session); };
        QWidget *context = qobject_cast<QWidget *>(state.parent());
        auto dialog = showCopyDocumentDialog(context, loader);
        const std::optional<CopyDocumentRequest> request = co_await dialog;
        if (!request || !_ClassicWorkspaceState::stillShown(alive))
            co_return;
        const CopyDocumentRequest chosen = *request;
        _ClassicWorkspaceState *self = &state;
        // The lambda is not a coroutine: it reads the table and ticket number when the job starts,
        // not when the dialog opened, and passes everything by value to `copyDocument`. The
        // running copy therefore does not depend on the lambda staying alive. Turning it into a
        // coroutine would leave its captures tied to the closure.
        const _ClassicWorkspaceState::Job job = [self, session, chosen] {
            // An empty ticket number is sent as "0"; a ticket numbered "57" is sent as "57".
            const QString ticket = self->ticket().talao().isEmpty() ? noTicket : self->ticket().talao();
            return copyDocument(QPointer<_ClassicWorkspaceState>(self), session, self->_activeMesa(), ticket, chosen);
        };
        auto run = state._run(job);
        co_await run;
    }

    // "Fechar" and "Quick": the close of the ticket.
    // On a command-card terminal without a position, the command code typed becomes the position first.
    static QCoro::Task<void> close(_ClassicWorkspaceState &state, QString word, QPointer<ClassicKeypad>, QString positionText)
    {
        // Has to come before `_close`, which should find the position already in place. The last
        // argument of `_close` is true only for `quick`, the one difference between the two words
        // here.
        state.queue()._adoptCommandCode(positionText);
        auto close = state.closing()._close(positionText, word == Command::quick);
        co_await close;
    }

    static QCoro::Task<void> deleteAll(_ClassicWorkspaceState &state, QString, QPointer<ClassicKeypad>, QString)
    {
        // Without a table or without lines there is nothing to remove, so the question is not
        // asked.
        if (state._activeMesa().isEmpty() || state.ticket().lines().isEmpty())
            co_return;
        Presenter *presenter = AppContext::instance().presenter;
        // No presenter means no way to ask for confirmation, so nothing is deleted.
        if (!presenter)
            co_return;
        QPointer<_ClassicWorkspaceState> alive(&state);
        const GlobalData session = state.session();
        const PosText text = state._text();
        const QString title = text.ui(QStringLiteral("deleteAllLinesQuestion"));
        const QString yes = text.ui(QStringLiteral("delete"));
        const QString no = text.ui(QStringLiteral("cancel"));
        auto question = presenter->confirm(title, QString(), yes, no);
        const bool confirmed = co_await question;
        if (!confirmed || !_ClassicWorkspaceState::stillShown(alive))
            co_return;
        _ClassicWorkspaceState *self = &state;
        // Table, position, version and terminal kind are read when the job starts, after the
        // operator has answered, so they match the ticket of that moment and not the one shown
        // when the question opened.
        const _ClassicWorkspaceState::Job job = [self, session] {
            return deleteAllLines(QPointer<_ClassicWorkspaceState>(self), session, self->_activeMesa(),
                                  self->_positionCode(), self->_insertVersion(), self->entryOnly());
        };
        auto run = state._run(job);
        co_await run;
    }
};

} // namespace

// Keeps a reference and no ownership: the state must outlive this object.
ClassicWorkspaceCommands::ClassicWorkspaceCommands(_ClassicWorkspaceState &state) : _state(state)
{
}

// ---- Dispatch.

QCoro::Task<void> ClassicWorkspaceCommands::_action(QString command, QPointer<ClassicKeypad> keypad, QString positionText)
{
    auto run = _command(command, keypad, positionText);
    co_await run;
}

QCoro::Task<void> ClassicWorkspaceCommands::_command(QString command, QPointer<ClassicKeypad> keypad, QString positionText)
{
    // A word that arrives while the workspace is busy is dropped, not kept for later.
    if (_state.busy())
        co_return;
    if (_state.entryOnly() && notOnEntryOnly.contains(command))
        co_return;
    // Words with this prefix have no handler, so without this exit they would reach the notice at
    // the end. The same holds for the previous-table word below, which is dropped only when
    // `mesaZero` is true; otherwise it does get the notice.
    if (command.startsWith(Command::selectLinePrefix))
        co_return;
    if (_state.mesaZero() && command == Command::previousTable)
        co_return;
    // QHash returns a null function pointer for a word it does not hold, which is what sends that
    // word on to the notice.
    if (const auto handler = CommandHandlers::table().value(command)) {
        auto run = handler(_state, command, keypad, positionText);
        co_await run;
        co_return;
    }
    auto notice = _notice(command, _state._text().ui(QStringLiteral("originalButtonPending")));
    co_await notice;
}

// ---- The Others menu.

QCoro::Task<void> ClassicWorkspaceCommands::_others()
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return;
    QPointer<_ClassicWorkspaceState> alive(&_state);
    const std::shared_ptr<ClassicWorkspaceHost> pages = _state.host();
    const PosText text = _state._text();
    QStringList captions;
    // Captions are added in the order of `othersOptions`, so the index that comes back leads to
    // the right word. Sorting or filtering them here would break that link.
    for (const OthersOption &option : othersOptions)
        captions << text.ui(option.key);
    const QString title = text.ui(QStringLiteral("others"));
    const QString cancel = text.ui(QStringLiteral("cancel"));
    // The logout stands apart: a finger aiming at the configuration must not end the session.
    auto menu = presenter->choose(title, captions, cancel, int(othersOptions.size()) - 1);
    const int index = co_await menu;
    // With four options the valid indexes are 0 to 3; anything else, such as a negative index,
    // chooses nothing.
    if (index < 0 || index >= othersOptions.size() || !_ClassicWorkspaceState::stillShown(alive))
        co_return;
    // From here on the fixed word decides and not the caption, which comes from `text.ui`.
    const QString word = othersOptions.at(index).word;

    if (word == u"Atualizar talão") {
        const _ClassicWorkspaceState::Job job = [this] { return _state.ticket()._ticket(); };
        auto run = _state._run(job);
        co_await run;
    } else if (word == u"Renovar imagens") {
        // The exception is stored so that success and failure share the one shown test below, and
        // `_showFailure` is reached only while the workspace is still on screen.
        std::exception_ptr failure;
        try {
            auto clear = ProductImageCache::shared().clearAll();
            co_await clear;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!_ClassicWorkspaceState::stillShown(alive))
            co_return;
        if (failure) {
            _state._showFailure(failure); // in the status line, and told once
            co_return;
        }
        // The screen is rebuilt once the cache is empty, and only then is the operator told.
        _state._rebuild();
        _state._snack(text.ui(QStringLiteral("imagesRenewed")));
    } else if (word == u"Configuração" || word == u"Sair") {
        // Line changes already tapped reach the server first; only an expired session drops them.
        auto drain = _state.queue()._drainServerQueueForClose();
        const bool drained = co_await drain;
        // A drain that reports false leaves the operator on the sale screen: neither the
        // configuration nor the login is opened.
        if (!drained || !_ClassicWorkspaceState::stillShown(alive))
            co_return;
        if (word == u"Configuração") {
            auto page = pages->configuration();
            co_await page;
        } else {
            auto leave = pages->exitToLogin();
            co_await leave;
        }
    }
}

// ---- Positions.

QCoro::Task<void> ClassicWorkspaceCommands::_choosePosition()
{
    if (_state.busy())
        co_return;
    QPointer<_ClassicWorkspaceState> alive(&_state);
    const std::shared_ptr<ClassicWorkspaceHost> pages = _state.host();
    auto select = pages->selectTable(_state.session(), _state.terminal(), _state.mesa(), _state.companyDocumentType(),
                                     _state.numeroMesas());
    const std::optional<QString> chosen = co_await select;
    if (!chosen || !_ClassicWorkspaceState::stillShown(alive))
        co_return;
    const QString position = *chosen;
    // The order matters: the new table is set first, because the read at the end is for the table
    // in force, and the old customer and lines are cleared before it starts, so they do not appear
    // under the new table while the reply is awaited. The entry mode goes back to insert, so a
    // delete mode chosen for the previous table does not carry over.
    const _ClassicWorkspaceState::Job job = [this, position] {
        _state._setMesa(position);
        _state.ticket()._setCustomer(QString(), std::nullopt);
        _state.ticket()._forgetLines();
        _state.queue()._setMode(ClassicWorkspaceQueue::insertMode);
        return _state.ticket()._ticket();
    };
    auto run = _state._run(job);
    co_await run;
}

QCoro::Task<void> ClassicWorkspaceCommands::_positionSubmitted(QString text)
{
    // Changes only the position before the read; unlike `_choosePosition` it does not clear the
    // customer, the lines or the entry mode itself.
    const _ClassicWorkspaceState::Job job = [this, text] {
        _state._setMesa(text);
        return _state.ticket()._ticket();
    };
    auto run = _state._run(job);
    co_await run;
}

// ---- Categories.

QCoro::Task<void> ClassicWorkspaceCommands::_category(QString code)
{
    QPointer<_ClassicWorkspaceState> alive(&_state);
    // Each call takes the next number and keeps its own copy. If one category takes 1 and a second
    // takes 2 before the first reply arrives, that reply finds 1 against 2 and is dropped,
    // whichever order the server answers in.
    const int request = ++_categoryRequest;
    if (_state.isShown()) {
        // The previous category's articles are cleared before the wait, so they are not shown
        // under the new choice.
        _state._setArticles({});
        _state._rebuild();
    }
    // Copied so that the repository outlives the read even if the state lets go of it.
    const std::shared_ptr<ClassicPosRepository> source = _state.repository();
    try {
        auto read = source->articles(code);
        const ClassicArticles articles = co_await read;
        // The shown test stands first on purpose: the member counter is read only once the
        // workspace is known to be there.
        if (!_ClassicWorkspaceState::stillShown(alive) || request != _categoryRequest)
            co_return;
        _state._setArticles(articles);
        _state._rebuild();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A late failure is dropped like a late reply, so an older category cannot put its error
        // over the newer one.
        if (!_ClassicWorkspaceState::stillShown(alive) || request != _categoryRequest)
            co_return;
        // The failure ends here as a message on the screen; the caller sees a normal finish.
        _state._setMessage(_state._text().message(failure));
        _state._rebuild();
    }
}

// ---- Notices.

QCoro::Task<void> ClassicWorkspaceCommands::_notice(QString title, QString text)
{
    Presenter *presenter = AppContext::instance().presenter;
    // Without a presenter the notice is skipped and the caller goes on as if it had been closed.
    if (!presenter)
        co_return;
    const QString ok = _state._text().ui(QStringLiteral("ok"));
    auto alert = presenter->alert(title, text, ok);
    co_await alert;
}
