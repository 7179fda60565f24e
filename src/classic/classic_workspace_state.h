#pragma once

#include "app_config.h"
#include "classic_catalog.h"
#include "classic_line_queue.h"
#include "classic_pos_inputs.h"
#include "classic_pos_repository.h"
#include "classic_ticket_panel.h"
#include "classic_workspace_host.h"
#include "entity_records.h"
#include "global_data.h"
#include "linha_pos.h"
#include "pos_fiscal_data.h"
#include "pos_invoice_payment_part.h"
#include "pos_iva_summary.h"
#include "pos_text.h"
#include "pos_ticket.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ClassicKeypad;

// The state of one classic sale station: the company's configuration, the layout, the position being served, its
// open ticket with lines, totals and customer, and the serial queue of line changes. It draws nothing: the
// workspace widget builds the sale screen from `inputs()` on every `changed()`. Every coroutine of it checks,
// after each wait, that the state still exists and is still shown before it touches anything.
class _ClassicWorkspaceState : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<void>()>;
    using Row = ClassicPosRepository::Row;
    using Rows = ClassicPosRepository::Rows;

    static constexpr std::chrono::milliseconds ticketRereadDelay = ClassicLineQueue::rereadDelay;
    static constexpr int defaultNumeroMesas = 10;
    static constexpr int maxNumeroMesas = 999;
    static inline const QString tableZero = QStringLiteral("0");
    static inline const QString insertMode = QStringLiteral("I");
    static inline const QString deleteMode = QStringLiteral("E");
    static inline const QString finalConsumerName = QStringLiteral("Consumidor final");

    // `host` opens the pages around the workspace (the program's own when none is given).
    _ClassicWorkspaceState(GlobalData session, PosTerminal terminal,
                           std::shared_ptr<ClassicWorkspaceHost> host = nullptr, QObject *parent = nullptr);
    ~_ClassicWorkspaceState() override;

    // Starts the language sync without waiting for it and runs `_start` under `_run`, then (when the start went
    // well) the settling of the full closes left in flight; the task ends with those jobs.
    QCoro::Task<void> initState();
    // The workspace is closed: nothing more reaches the screen, the debounced reread is cancelled.
    void dispose();
    bool isShown() const { return _shown; }
    // Whether the state behind `alive` still exists and is shown.
    static bool stillShown(const QPointer<_ClassicWorkspaceState> &alive) { return alive && alive->_shown; }

    // What the sale screen is built from.
    ClassicPosInputs inputs();

    // ---- Modes of the terminal kind.
    const GlobalData &session() const { return _session; }
    PosTerminal terminal() const { return _terminal; }
    bool mesaZero() const;
    bool entryOnly() const;
    bool _isCard() const;
    QString _activeMesa() const;
    // "-1" on command-card terminals, else "00".
    QString _positionCode() const;
    // "2.0" on command-card terminals, else "1.0".
    QString _insertVersion() const;
    QString _positionCaption() const;
    PosText _text() const;
    QString _companyCountry() const;
    ClassicBrand _brand() const;
    ClassicWorkspaceHost &host() const { return *_host; }
    std::shared_ptr<ClassicWorkspaceHost> _hostRef() const { return _host; }
    std::shared_ptr<ClassicPosRepository> repository();

    // ---- Start, language and jobs.
    QCoro::Task<void> _start();
    QCoro::Task<void> _syncConfiguredLocale();
    static int _readNumeroMesas(const Row &row);
    static std::optional<QDateTime> _readAccessDate(const QString &text);
    // The one runner of this screen's flows. A session expiry always ends here: the transport has told the
    // operator and shown the login, so the workspace ends, once (`_endSession`). Any other failure goes on to the
    // caller as before.
    QCoro::Task<void> _perform(Job job);
    // Runs one job under the busy flag; a job asked for while busy is dropped. Never fails: an expiry ends the
    // session as under `_perform`, any other failure becomes the status line and a snack bar.
    QCoro::Task<void> _run(Job job);
    // The session has ended: nothing more reaches the screen or the server, and every dialog still open closes.
    // Only the first call does anything.
    void _endSession();
    static bool _isSessionExpiry(const std::exception_ptr &error);

    // ---- The open ticket.
    QCoro::Task<void> _ticket();
    void _applyTemporaryLines(const QList<LinhaPos> &lines);
    void _updateTicketPanel(QList<ClassicTicketLine> lines, std::optional<Money> subtotal, std::optional<Money> tax,
                            std::optional<Money> total);
    // The customer the ticket carries becomes the ticket's; it replaces the chosen one unless the ticket names no
    // customer of its own.
    void _applyTicketCustomerInfo(PosTicketCustomer customer);
    static QList<ClassicTicketLine> _displayLines(const QList<LinhaPos> &sorted);
    // The open ticket as the panel shows it: the ticket of its row and line rows, its lines in line-number order
    // and the display lines of those.
    struct _TicketRead
    {
        PosTicket ticket;
        QList<LinhaPos> sorted;
        QList<ClassicTicketLine> shown;
    };
    static _TicketRead _readTicket(const std::optional<Row> &ticketRow, const Rows &lineRows);

    // ---- Line entry and the queue of line changes (ClassicLineQueue orders them; these forward to it).
    QCoro::Task<void> _insert(ClassicArticle article, QPointer<ClassicKeypad> keypad, QString positionText);
    // On a command-card terminal without a position, the command code typed in `positionText` becomes the position.
    void _adoptCommandCode(const QString &positionText);
    void _enqueueServerMutation(_ClassicPendingMutation mutation);
    // Sends one change and applies what the server answers; fails as the request fails.
    QCoro::Task<void> _sendServerMutation(_ClassicPendingMutation mutation);
    void _scheduleTicketRefresh();
    QCoro::Task<bool> _drainServerQueueForClose();
    ClassicLineQueue &lineQueue() { return *_lineQueue; }

    // ---- Commands (classic_workspace_commands.cpp).
    QCoro::Task<void> _action(QString command, QPointer<ClassicKeypad> keypad, QString positionText);
    QCoro::Task<void> _command(QString command, QPointer<ClassicKeypad> keypad, QString positionText);
    QCoro::Task<void> _choosePosition();
    QCoro::Task<void> _positionSubmitted(QString text);
    QCoro::Task<void> _category(QString code);
    QCoro::Task<void> _others();
    QCoro::Task<void> _notice(QString title, QString text);

    // ---- The close of the ticket ("Fechar", "Quick") and the entry-only finish: ClassicTicketClose does the work,
    // these forward to it.
    // The full closes whose outcome the program did not see (ClassicTicketClose::settleClosesInFlight).
    QCoro::Task<void> _settleClosesInFlight();
    QCoro::Task<void> _close(QString positionText, bool quick);
    QString _paymentTicketSnapshot() const;
    static bool _temErroFecho(const QString &reply);
    QString _mensagemErroFecho(const QString &reply) const;
    static bool _soapOk(const QString &reply);
    QString _paymentLabel(const QString &code) const;
    QCoro::Task<void> _prepareTicketPayment(QString amount, QString code, QString ticket);
    QCoro::Task<void> _prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket);
    QCoro::Task<PosFiscalData> _buscarDadosFiscaisAposFecho(QString ticket);
    QCoro::Task<QList<PosIvaSummary>> _buscarResumoIvaAposFecho(QString ticket);
    QCoro::Task<void> _confirmarFechoNaMesa(QString ticket, bool tablePreview);
    QCoro::Task<void> _finishEntry();
    QCoro::Task<QList<ClassicTicketLine>> _commitTemporaryEntry();

    // ---- Customer of the ticket (classic_workspace_customer.cpp).
    QCoro::Task<void> _selectEntity();
    QCoro::Task<void> _selectEntityFlow();
    QCoro::Task<void> _editVat();
    QCoro::Task<void> _applyCustomerVat(QString vat, std::optional<PosEntitySearchResult> entity = std::nullopt);
    QCoro::Task<void> _applyCustomerVatFlow(QString vat, std::optional<PosEntitySearchResult> entity);
    QCoro::Task<void> _saveVat();
    QCoro::Task<PosEntitySearchResult> _loadEntityEmail(PosEntitySearchResult entity);
    QCoro::Task<std::optional<PosEntitySearchResult>> _findEntityByVat(QString vat);
    void _requireSelectedTicketIdentity(const QString &code, const QString &vat) const;

    // ---- Read access to the fields.
    const ClassicCategories &categories() const { return _categories; }
    const ClassicArticles &articles() const { return _articles; }
    const QList<ClassicTicketLine> &lines() const { return _lines; }
    const QList<LinhaPos> &ticketLines() const { return _ticketLines; }
    const QString &mesa() const { return _mesa; }
    const QString &talao() const { return _talao; }
    const QString &mode() const { return _mode; }
    const std::optional<PosEntitySearchResult> &entity() const { return _entity; }
    const std::optional<QString> &message() const { return _message; }
    bool busy() const { return _busy; }
    int pendingMutations() const { return _lineQueue->pending(); }
    bool refreshing() const { return _lineQueue->rereading(); }
    bool refreshRequested() const { return _lineQueue->rereadRequested(); }
    bool refreshScheduled() const { return _lineQueue->rereadScheduled(); }
    const QString &vat() const { return _vat; }
    const QString &ticketEntity() const { return _ticketEntity; }
    const QString &ticketVat() const { return _ticketVat; }
    const QString &companyDocumentType() const { return _companyDocumentType; }
    const std::optional<QString> &configuredLocale() const { return _configuredLocale; }
    int categoryRequest() const { return _categoryRequest; }
    std::optional<Money> subtotal() const { return _subtotal; }
    std::optional<Money> tax() const { return _tax; }
    std::optional<Money> total() const { return _total; }
    ClassicTicketPanel &ticketPanel() { return *_ticketPanel; }
    const std::optional<QDateTime> &ticketOpenedAt() const { return _ticketOpenedAt; }
    const std::optional<QDateTime> &accessDate() const { return _accessDate; }
    int numeroMesas() const { return _numeroMesas; }

Q_SIGNALS:
    // The screen is to be rebuilt from `inputs()`.
    void changed();

private:
    friend class ClassicWorkspaceCommands;
    friend class ClassicTicketClose;

    // Emits `changed` while the workspace is shown.
    void _rebuild();
    // A failure of a flow that shows its failures: an expiry ends the session, anything else is shown.
    void _fail(const std::exception_ptr &error);
    // The failure as the operator reads it: on the status line, with a rebuild, and in a snack bar.
    void _showFailure(const std::exception_ptr &error);
    void _snack(const QString &text) const;
    // A reread of the queue has ended (with its failure, when it failed).
    void _ticketRereadEnded(const std::exception_ptr &failure);

    const GlobalData _session;
    const PosTerminal _terminal;
    std::shared_ptr<ClassicWorkspaceHost> _host;
    bool _shown = true;

    std::shared_ptr<ClassicPosRepository> _repository;
    ClassicCategories _categories;
    ClassicArticles _articles;
    QList<ClassicTicketLine> _lines;
    QList<LinhaPos> _ticketLines;
    QString _mesa;
    QString _talao;
    QString _mode = insertMode;
    std::optional<PosEntitySearchResult> _entity;
    std::optional<QString> _message;
    bool _busy = false;
    ClassicLineQueue *_lineQueue;
    QString _vat;
    QString _ticketEntity;
    QString _ticketVat;
    QString _companyDocumentType;
    std::optional<QString> _configuredLocale;
    int _categoryRequest = 0;
    std::optional<Money> _subtotal;
    std::optional<Money> _tax;
    std::optional<Money> _total;
    std::unique_ptr<ClassicTicketPanel> _ticketPanel;
    std::optional<QDateTime> _ticketOpenedAt;
    std::optional<QDateTime> _accessDate;
    int _numeroMesas = defaultNumeroMesas;
};
