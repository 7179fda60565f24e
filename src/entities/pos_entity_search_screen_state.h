#pragma once

#include "entity_row.h"
#include "global_data.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class _EntityFormDialogState;

// The customer search of the classic front: the search while typing, the rows found, and the record form that
// takes the list's place to edit one of them or create a new one. Every server call of the page and of its form
// goes through here; the form only gets callbacks. Drawn by PosEntitySearchScreen; tests drive it alone.
//
// Searches and detail reads may overlap: each carries the stamp of its generation, and only the newest one of
// its kind changes what is shown.
class _PosEntitySearchScreenState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds searchDebounce{400};
    static constexpr int minimumSearchLength = 2;

    // `taxIdRegister`: the address of the EU VAT register each record form checks new tax ids against.
    _PosEntitySearchScreenState(GlobalData session, PosText text, QUrl taxIdRegister, QObject *parent = nullptr);
    ~_PosEntitySearchScreenState() override;

    // The search field: every change of its text, cursor or selection restarts the pause before the search.
    const QString &searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    // The clear button of the field: the field, the list, the no-results line and the error line emptied.
    void clearSearch();

    bool loading() const { return _loading; }
    bool isNew() const { return _isNew; }
    bool searched() const { return _searched; }
    const std::optional<QString> &error() const { return _error; }
    const EntityRows &rows() const { return _rows; }
    const std::optional<EntityRow> &formValues() const { return _form; }
    // The open record form, or null in list mode.
    _EntityFormDialogState *form() const { return _formState; }
    int searchGeneration() const { return _searchGeneration; }
    int editGeneration() const { return _editGeneration; }
    const GlobalData &session() const { return _session; }
    const PosText &text() const { return _text; }

    // What a row of the list shows.
    static QString titleOf(const EntityRow &row);
    static QString subtitleOf(const EntityRow &row);

    void _scheduleSearch();
    // The search button and the field's search key: at once, without the pause.
    void _runSearchNow();
    QCoro::Task<void> _load();
    // Chooses the row for the sale: the page ends with it (finished).
    void _use(const EntityRow &row);
    // The customer a row stands for.
    PosEntitySearchResult _resultOf(const EntityRow &row) const;
    // Reads the row's whole record and opens the form on it.
    QCoro::Task<void> _edit(EntityRow row);
    // Opens the form for a new customer.
    void _new();
    // The form's back button: the list again, as it was.
    void _closeForm();

    // The form's callbacks.
    QCoro::Task<EntityRows> _lookup(QString action, QString query);
    QCoro::Task<EntityRows> _execute(QString action, QString query, EntityFields values);
    QCoro::Task<void> _save(EntityFields values);

    // The rows of a reply, read through up to three levels of XML carried as text. With `entity`, rows without
    // an entity code are left out. Raises FormatException when the reply is not XML.
    static EntityRows _maps(const QString &reply, bool entity = true);
    static bool _isSoapFault(const std::optional<QString> &reply);

    // The back arrow: the page ends with nothing.
    void back();
    // The page is gone: the pending search is cancelled and late answers change nothing.
    void close();
    bool isShown() const { return _shown; }
    static bool stillShown(const QPointer<_PosEntitySearchScreenState> &alive) { return alive && alive->_shown; }

signals:
    void changed();
    // The form opened or closed.
    void formChanged();
    // The page's outcome: the chosen customer, or none for the way back. Sent once.
    void finished(std::optional<PosEntitySearchResult> result);

private:
    bool _current(const QPointer<_PosEntitySearchScreenState> &alive, int stamp) const;
    void _openForm(EntityRow values);
    void _dropForm();
    void _finish(std::optional<PosEntitySearchResult> result);
    QString _lookupLanguage() const;

    GlobalData _session;
    PosText _text;
    QUrl _taxIdRegister;

    QString _searchText;
    QTimer _debounce;
    bool _loading = false;
    bool _isNew = false;
    bool _searched = false;
    int _searchGeneration = 0;
    int _editGeneration = 0;
    std::optional<QString> _error;
    EntityRows _rows;
    std::optional<EntityRow> _form;

    QPointer<_EntityFormDialogState> _formState;
    bool _shown = true;
    bool _finished = false;
};
