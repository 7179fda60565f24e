#pragma once

#include "app_config.h"
#include "classic_catalog.h"
#include "classic_pos_inputs.h"
#include "classic_pos_repository.h"
#include "classic_workspace_close.h"
#include "classic_workspace_commands.h"
#include "classic_workspace_customer.h"
#include "classic_workspace_host.h"
#include "classic_workspace_queue.h"
#include "classic_workspace_ticket.h"
#include "entity_records.h"
#include "global_data.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ClassicKeypad;

// The state of one classic sale station: the company's configuration, the layout, the position being served and
// the runner of its jobs, with its parts: the open ticket (`ticket()`), line entry and its queue (`queue()`), the
// command words (`commands()`), the ticket's customer (`customer()`) and the close (`closing()`). Each part keeps
// its own fields and changes the others only through their public operations. It draws nothing: the workspace
// widget builds the sale screen from `inputs()` on every `changed()`. Every coroutine checks, after each wait,
// that the state still exists and is still shown before it touches anything.
class _ClassicWorkspaceState : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<void>()>;
    using Row = ClassicPosRepository::Row;
    using Rows = ClassicPosRepository::Rows;

    static constexpr int defaultNumeroMesas = 10;
    static constexpr int maxNumeroMesas = 999;
    static inline const QString tableZero = QStringLiteral("0");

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

    // ---- The parts.
    ClassicWorkspaceTicket &ticket() const { return *_ticketPart; }
    ClassicWorkspaceQueue &queue() const { return *_queuePart; }
    ClassicWorkspaceCommands &commands() const { return *_commandsPart; }
    ClassicWorkspaceCustomer &customer() const { return *_customerPart; }
    ClassicWorkspaceClose &closing() const { return *_closePart; }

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
    // Held by every wait on a page, so that the host outlives it.
    std::shared_ptr<ClassicWorkspaceHost> host() const { return _host; }
    std::shared_ptr<ClassicPosRepository> repository();

    // ---- Language and jobs.
    // Takes the interface language of the stored configuration, when it names one.
    QCoro::Task<void> _syncConfiguredLocale();
    // Runs one job under the busy flag; a job asked for while busy is dropped. Never fails: a failure, the end of the
    // session among them, becomes the status line and a snack bar while the workspace is shown.
    QCoro::Task<void> _run(Job job);
    // A failure of a flow that shows its failures, shown while the workspace is. The end of the session is one too;
    // by then the program has removed the workspace with the session, so nothing is shown.
    void _fail(const std::exception_ptr &error);
    // The failure as the operator reads it: on the status line, with a rebuild, and in a snack bar.
    void _showFailure(const std::exception_ptr &error);
    void _snack(const QString &text) const;
    // Emits `changed` while the workspace is shown.
    void _rebuild();

    // ---- The fields of the station; the parts change them through these (the caller rebuilds).
    void _setMesa(QString mesa) { _mesa = std::move(mesa); }
    void _setArticles(ClassicArticles articles) { _articles = std::move(articles); }
    void _setBusy(bool busy) { _busy = busy; }
    // What the busy ring says it waits for (the start-up's steps); cleared as the job ends.
    void _setMessage(std::optional<QString> message) { _message = std::move(message); }
    const ClassicCategories &categories() const { return _categories; }
    const ClassicArticles &articles() const { return _articles; }
    const QString &mesa() const { return _mesa; }
    const std::optional<QString> &message() const { return _message; }
    bool busy() const { return _busy; }
    const QString &busyCaption() const { return _busyCaption; }
    const QString &companyDocumentType() const { return _companyDocumentType; }
    const std::optional<QString> &configuredLocale() const { return _configuredLocale; }
    const std::optional<QDateTime> &accessDate() const { return _accessDate; }
    int numeroMesas() const { return _numeroMesas; }

Q_SIGNALS:
    // The screen is to be rebuilt from `inputs()`.
    void changed();

private:
    // ---- Start and language.
    QCoro::Task<void> _start();
    static int _readNumeroMesas(const Row &row);
    static std::optional<QDateTime> _readAccessDate(const QString &text);

    const GlobalData _session;
    const PosTerminal _terminal;
    std::shared_ptr<ClassicWorkspaceHost> _host;
    bool _shown = true;

    std::shared_ptr<ClassicPosRepository> _repository;
    ClassicCategories _categories;
    ClassicArticles _articles;
    QString _mesa;
    std::optional<QString> _message;
    bool _busy = false;
    QString _busyCaption;
    QString _companyDocumentType;
    std::optional<QString> _configuredLocale;
    std::optional<QDateTime> _accessDate;
    int _numeroMesas = defaultNumeroMesas;

    std::unique_ptr<ClassicWorkspaceTicket> _ticketPart;
    std::unique_ptr<ClassicWorkspaceQueue> _queuePart;
    std::unique_ptr<ClassicWorkspaceCommands> _commandsPart;
    std::unique_ptr<ClassicWorkspaceCustomer> _customerPart;
    std::unique_ptr<ClassicWorkspaceClose> _closePart;
};
