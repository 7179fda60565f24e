/*
 * Carries a sale station from start-up to disposal: it reads the language, the company's
 * configuration, the layout and the open ticket, and gives the screen a fresh set of values and
 * callbacks whenever asked. Long work goes through `_run`, which admits one job at a time through
 * the shared busy flag and turns its failure into the status line. `initState` runs two such jobs
 * in order, the start and then the settling of closes. State changes reach the screen through
 * `_rebuild`, which falls silent once `dispose` lowers `_shown`. A coroutine may find the object
 * gone after a wait, so it holds a `QPointer` and tests it before using a member.
 */
#include "classic_workspace_state.h"

#include "app_context.h"
#include "back_office_reach.h"
#include "classic_keypad.h"
#include "classic_logging.h"
#include "detach.h"
#include "pos_error.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_service.h"
#include "presenter.h"

#include <QRegularExpression>

namespace {

const QString commandPosition = QStringLiteral("-1");
const QString tablePosition = QStringLiteral("00");
const QString commandVersion = QStringLiteral("2.0");
const QString tableVersion = QStringLiteral("1.0");
const QString positionCaption = QStringLiteral("Posição");
const QString defaultLanguage = QStringLiteral("pt");
const QString defaultCountry = QStringLiteral("PT");

// Where the company's number of tables may be written, in the order they are looked at.
const QStringList numeroMesasKeys{QStringLiteral("Numero_Mesas"), QStringLiteral("Número_Mesas"),
                                  QStringLiteral("Mesas"),        QStringLiteral("POS_Mesas"),
                                  QStringLiteral("POS.Numero_Mesas"), QStringLiteral("POS.Mesas")};

} // namespace

// The parts receive `*this` before it is fully built. The QObject base, session, terminal and host
// are ready by then, so the queue part can already make its line queue a child of this object.
// Parts are built in the order of their declaration, so the constructor of one must not reach for
// a later one.
_ClassicWorkspaceState::_ClassicWorkspaceState(GlobalData session, PosTerminal terminal,
                                               std::shared_ptr<ClassicWorkspaceHost> host, QObject *parent)
    : QObject(parent), _session(std::move(session)), _terminal(terminal),
      _host(host ? std::move(host) : ClassicWorkspaceHost::none()),
      _ticketPart(std::make_unique<ClassicWorkspaceTicket>(*this)),
      _queuePart(std::make_unique<ClassicWorkspaceQueue>(*this)),
      _commandsPart(std::make_unique<ClassicWorkspaceCommands>(*this)),
      _customerPart(std::make_unique<ClassicWorkspaceCustomer>(*this)),
      _closePart(std::make_unique<ClassicWorkspaceClose>(*this))
{
    // The status line says the server cannot be reached for as long as that lasts.
    connect(&BackOfficeReach::instance(), &BackOfficeReach::changed, this, [this] { _rebuild(); });
}

_ClassicWorkspaceState::~_ClassicWorkspaceState()
{
    // The line queue is a QObject child, deleted by the base destructor after `_queuePart` is
    // gone, while its callbacks still hold that part's `this`. Stopping it here ends its work
    // while both exist.
    dispose();
}

QCoro::Task<void> _ClassicWorkspaceState::initState()
{
    // This sync can go unawaited because `_start` runs another one and waits for it before it
    // takes its texts.
    _syncConfiguredLocale();
    QPointer<_ClassicWorkspaceState> alive(this);
    {
        auto job = _run([this] { return _start(); });
        co_await job;
    }
    // `_run` does not rethrow, so the message is how a failed start is recognised: `_run` clears
    // it on entry and `_fail` sets it.
    if (!stillShown(alive) || _message)
        co_return; // the start failed: it says so, and the closes in flight wait for a start that works
    auto settle = _run([this] {
        _busyCaption = _text().ui(QStringLiteral("startSettlingCloses"));
        return _closePart->_settleClosesInFlight();
    });
    co_await settle;
}

void _ClassicWorkspaceState::dispose()
{
    // The flag falls before the queue is stopped, so nothing that happens during the stop can emit
    // `changed`.
    _shown = false;
    _queuePart->stop();
}

// ---- Modes.

bool _ClassicWorkspaceState::mesaZero() const
{
    return _terminal == PosTerminal::mesaZero;
}

bool _ClassicWorkspaceState::entryOnly() const
{
    // Overlaps with `_isCard`: restaurante2 is entry-only, balcao is a card terminal and varejo is
    // both. In this mode the queue sends changes through `PosTemporaryService` and the screen gets
    // no tax-number editing.
    return _terminal == PosTerminal::restaurante2 || _terminal == PosTerminal::varejo;
}

bool _ClassicWorkspaceState::_isCard() const
{
    return _terminal == PosTerminal::balcao || _terminal == PosTerminal::varejo;
}

QString _ClassicWorkspaceState::_activeMesa() const
{
    // An empty result means that no position is chosen: `_insert` then refuses the entry and
    // `_start` skips the ticket read. With `mesaZero()` the stored `_mesa` is ignored, so the
    // result is never empty there.
    return mesaZero() ? tableZero : _mesa.trimmed();
}

QString _ClassicWorkspaceState::_positionCode() const
{
    return _isCard() ? commandPosition : tablePosition;
}

QString _ClassicWorkspaceState::_insertVersion() const
{
    return _isCard() ? commandVersion : tableVersion;
}

QString _ClassicWorkspaceState::_positionCaption() const
{
    return _isCard() ? ClassicPosInputs::commandCaption : positionCaption;
}

PosText _ClassicWorkspaceState::_text() const
{
    // The station's own code comes first, then the one held by `PosLocaleController`, then "pt". A
    // code made only of blanks counts as absent at both steps.
    QString code = _configuredLocale.value_or(QString());
    if (code.trimmed().isEmpty())
        code = PosLocaleController::configuredCode().value().value_or(QString());
    if (code.trimmed().isEmpty())
        code = defaultLanguage;
    return PosText::fromCode(code);
}

QString _ClassicWorkspaceState::_companyCountry() const
{
    const QString country = _session.pais().trimmed().toUpper();
    return country.isEmpty() ? defaultCountry : country;
}

ClassicBrand _ClassicWorkspaceState::_brand() const
{
    return classicBrandForServer(_session.apiOverride().value_or(_session.caminho()));
}

std::shared_ptr<ClassicPosRepository> _ClassicWorkspaceState::repository()
{
    // Created on first use and then kept, so later calls share one repository. Callers get a
    // shared pointer and can keep it alive through a wait even if this object goes.
    if (!_repository)
        _repository = std::make_shared<ClassicPosRepository>(_session);
    return _repository;
}

// ---- What the screen is built from.

ClassicPosInputs _ClassicWorkspaceState::inputs()
{
    // The callbacks can outlive this object on the screen, so they capture a guarded pointer and
    // do nothing once it is null. `ticketPanel` has no such guard: it points into a part owned
    // here.
    const QPointer<_ClassicWorkspaceState> self(this);
    ClassicPosInputs in;
    in.articles = _articles;
    in.categories = _categories;
    in.ticketPanel = &_ticketPart->ticketPanel();
    // Only lines tapped for the active position are shown: one still waiting for table 3 stays
    // hidden while table 5 is active.
    in.waitingLines = _queuePart->waitingLines(_activeMesa());
    in.imageScope = _session.caminho() + u'|' + _session.empresa();
    in.activePosition = _activeMesa();
    in.user = _session.utilizador();
    const std::optional<PosEntitySearchResult> &entity = _ticketPart->entity();
    in.customerTaxId = _ticketPart->vat().trimmed();
    in.customerName = entity ? entity->name().trimmed() : QString();
    in.busy = _busy;
    in.isMesaZero = mesaZero();
    in.entryOnly = entryOnly();
    in.positionCaption = _positionCaption();
    // An unset callback marks an operation this terminal does not offer, so a caller must test it
    // before calling.
    if (!mesaZero() && !_isCard())
        in.onChoosePosition = [self] {
            if (self)
                self->commands()._choosePosition();
        };
    if (!entryOnly())
        in.onEditVat = [self] {
            if (self)
                self->customer()._editVat();
        };
    in.mode = _queuePart->mode();
    // Padding is for display only: "7" becomes "07", "123" stays whole, and no position gives "00"
    // although `activePosition` is empty. The fixed table stays "0".
    in.positionText = mesaZero() ? tableZero : _mesa.trimmed().rightJustified(2, u'0');
    // The unreachable notice covers `_message` without erasing it, so the earlier message returns
    // with the rebuild that follows the server's return.
    in.statusMessage = BackOfficeReach::instance().reachable()
        ? _message
        : std::optional<QString>(_text().ui(QStringLiteral("serverUnreachable")));
    in.waitingSince = _ticketPart->ticketOpenedAt();
    in.accessTime = _accessDate;
    in.brand = _brand();
    in.onInsert = [self](const ClassicArticle &article, ClassicKeypad &keypad, const QString &position) {
        if (self)
            detach(self->queue()._enter(article, &keypad, position), "sale screen entry");
    };
    in.onAction = [self](const QString &command, ClassicKeypad &keypad, const QString &position) {
        if (self)
            detach(self->commands()._action(command, &keypad, position), "sale screen command");
    };
    in.onCategory = [self](const QString &code) {
        if (self)
            self->commands()._category(code);
    };
    if (!mesaZero())
        in.onPositionSubmitted = [self](const QString &position) {
            if (self)
                self->commands()._positionSubmitted(position);
        };
    return in;
}

void _ClassicWorkspaceState::_rebuild()
{
    if (_shown)
        Q_EMIT changed();
}

void _ClassicWorkspaceState::_snack(const QString &text) const
{
    if (auto *presenter = AppContext::instance().presenter)
        presenter->snack(text);
}

void _ClassicWorkspaceState::_fail(const std::exception_ptr &error)
{
    if (_shown)
        _showFailure(error);
}

// Does not test `_shown` itself: after disposal the rebuild is silent but the snack bar would
// still appear. Flows that may end late go through `_fail`.
void _ClassicWorkspaceState::_showFailure(const std::exception_ptr &error)
{
    const QString text = _text().message(error);
    qCDebug(lcClassic) << "failure shown:" << errorText(error);
    _message = text;
    _rebuild();
    _snack(text);
}

// ---- Start.

QCoro::Task<void> _ClassicWorkspaceState::_start()
{
    QPointer<_ClassicWorkspaceState> alive(this);
    // The ring says which step it waits for.
    const auto step = [this](const char *key) {
        // Uses `this` unguarded, so a step may be announced only before the first wait or straight
        // after a `stillShown` check.
        _busyCaption = _text().ui(QString::fromLatin1(key));
        _rebuild();
    };
    step("startReadingConfiguration");
    auto sync = _syncConfiguredLocale();
    co_await sync;
    if (!stillShown(alive))
        co_return;
    const PosText text = _text();

    // Table terminals begin at table "0" unless a position is already set. Card terminals keep an
    // empty position until a code is entered.
    if (mesaZero())
        _mesa = tableZero;
    else if ((_terminal == PosTerminal::restaurante || _terminal == PosTerminal::restaurante2) && _mesa.isEmpty())
        _mesa = tableZero;

    // The copy lives in the coroutine's frame, so it stays valid if this object is destroyed
    // during the request.
    const GlobalData session = _session;
    auto configRead = PosService::getPosConfig(session);
    const std::optional<QString> reply = co_await configRead;
    if (!stillShown(alive))
        co_return;
    if (!reply || reply->trimmed().isEmpty())
        throw PosException(text.ui(QStringLiteral("companyDocumentTypeReadFailed")));

    const Rows rows = ClassicPosRepository::rows(*reply);
    // Only the first row counts. A reply without rows gives an empty one, whose missing document
    // type ends the start below.
    const Row row = rows.isEmpty() ? Row() : rows.first();
    _companyDocumentType = row.value(QStringLiteral("Tipo_Documento")).trimmed().toUpper();
    _numeroMesas = _readNumeroMesas(row);
    _accessDate = _readAccessDate(row.value(QStringLiteral("Data_Acesso")));
    if (_companyDocumentType.isEmpty())
        throw PosException(text.ui(QStringLiteral("companyDocumentTypeNotConfigured")));

    step("startReadingArticles");
    const std::shared_ptr<ClassicPosRepository> layout = repository();
    auto load = layout->loadLayout();
    co_await load;
    if (!stillShown(alive))
        co_return;
    auto categoriesRead = layout->categories();
    const ClassicCategories categories = co_await categoriesRead;
    if (!stillShown(alive))
        co_return;
    _categories = categories;
    // The screen opens on the first category. Without categories the articles are still requested,
    // with an empty code.
    const QString firstCode = categories.isEmpty() ? QString() : categories.first().code;
    auto articlesRead = layout->articles(firstCode);
    const ClassicArticles articles = co_await articlesRead;
    if (!stillShown(alive))
        co_return;
    _articles = articles;

    if (!_activeMesa().isEmpty()) {
        step("startReadingTicket");
        auto read = _ticketPart->_ticket();
        co_await read;
    }
}

int _ClassicWorkspaceState::_readNumeroMesas(const Row &row)
{
    // The first key with a usable number wins; zero, negative or non-numeric text passes on to the
    // next key. "12" gives 12, "1500" is capped to 999, and if no key qualifies the result is 10.
    for (const QString &key : numeroMesasKeys) {
        if (!row.contains(key))
            continue;
        const QString text = row.value(key).trimmed();
        bool whole = false;
        const qlonglong value = text.toLongLong(&whole);
        if (!whole) {
            // Digits too many for the integer type still make a whole number above 0, far above the cap.
            static const QRegularExpression longWhole(QStringLiteral("^\\+?0*[1-9][0-9]*$"));
            if (longWhole.match(text).hasMatch())
                return maxNumeroMesas;
            continue;
        }
        if (value <= 0)
            continue;
        return int(std::min<qlonglong>(value, maxNumeroMesas));
    }
    return defaultNumeroMesas;
}

std::optional<QDateTime> _ClassicWorkspaceState::_readAccessDate(const QString &text)
{
    QString value = text.trimmed();
    const qsizetype blank = value.indexOf(u' ');
    // Only the first blank is replaced, turning "2024-05-01 10:20:30" into the ISO form
    // "2024-05-01T10:20:30". Text that still does not parse gives no date.
    if (blank >= 0)
        value[blank] = u'T';
    const QDateTime date = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QCoro::Task<void> _ClassicWorkspaceState::_syncConfiguredLocale()
{
    QPointer<_ClassicWorkspaceState> alive(this);
    const ConfigService service;
    auto load = service.load();
    const std::optional<AppConfig> config = co_await load;
    if (!stillShown(alive) || !config)
        co_return;
    const QString configured = config->speechLocale.trimmed();
    if (configured.isEmpty())
        co_return;
    const QString code = PosLocaleCatalog::normalizeConfiguredCode(configured);
    PosLocaleController::useConfiguredCode(code);
    // An unset locale differs from any code, so the first sync rebuilds. A repeated sync with the
    // same code does not.
    if (_configuredLocale != code) {
        _configuredLocale = code;
        _rebuild();
    }
}

// ---- Jobs.

QCoro::Task<void> _ClassicWorkspaceState::_run(Job job)
{
    if (_busy)
        co_return;
    QPointer<_ClassicWorkspaceState> alive(this);
    _busy = true;
    _message.reset();
    _rebuild();
    std::exception_ptr failure;
    try {
        // `job` is a parameter of this coroutine, so the function and its captures live until the
        // task ends.
        auto task = job();
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillShown(alive))
        co_return;
    // The failure is shown while the busy flag is still up; the last rebuild then releases the
    // screen with the message in place.
    if (failure)
        _fail(failure);
    _busy = false;
    _busyCaption.clear();
    _rebuild();
}
