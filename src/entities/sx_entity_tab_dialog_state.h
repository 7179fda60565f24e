#pragma once

#include "entity_form_dialog_state.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

// How one field of a sub-record dialog is drawn.
enum class SxFieldControl {
    text,      // a text field (read-only ones included)
    choice,    // a drop-down over the field's choices; picking writes the code
    entry,     // a drop-down of the list's entries; the current entry keeps the field's own text
    entryText, // the label of the current entry, read-only
    checkBox   // the correspondence box of an address
};

// One field as the dialog shows it, worked out from the dialog's state.
struct SxFieldView
{
    QString key;
    QString label;
    SxFieldControl control = SxFieldControl::text;
    bool readOnly = false;
    bool enabled = true;             // false while a job runs, or for a drop-down with nothing to choose
    QList<_LookupValue> choices;     // drop-downs: the items in order (for `entry`, code = the item's value)
    int current = -1;                // drop-downs: the shown item, -1 for none
    QString shownText;               // `entryText`: the label shown; `checkBox`: unused
    std::optional<QString> error;    // the line under the field
    int maxLength = 0;               // 0: no limit
    bool numeric = false;            // the decimal keyboard with a sign
};

// A contact, an address or a map entry of an entity, created, changed or deleted in a modal dialog. It sends
// nothing itself: `onSubmit` and `onDelete` are the form's jobs. Drawn by _SxEntityTabDialog; tests drive it
// alone. An address ("Morada") has its own form of eleven rows, the server's say over four of its fields, a
// map to place it, and checks of its values before they go.
class _SxEntityTabDialogState : public QObject
{
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<void>(EntityFields values)>;
    using Delete = std::function<QCoro::Task<void>()>;

    static constexpr char addressTitle[] = "Morada";
    // Width from which an address row lays its fields side by side.
    static constexpr int addressRowWideWidth = 560;
    static constexpr int coordinateDecimals = 7;

    _SxEntityTabDialogState(QString dialogTitle, EntityFields initialValues, SxLookups lookups, bool canDelete,
                            Submit onSubmit, Delete onDelete, PosText text, QObject *parent = nullptr);

    const QString &dialogTitle() const { return _dialogTitle; }
    const EntityFields &initialValues() const { return _initialValues; }
    const SxLookups &lookups() const { return _lookups; }
    bool canDelete() const { return _canDelete; }
    bool isAddress() const { return _dialogTitle == QLatin1String(addressTitle); }
    const PosText &posText() const { return _text; }

    bool working() const { return _working; }
    // A save or a delete went to the server, whatever came of it: the tab's rows may have changed.
    bool sentJob() const { return _sentJob; }
    bool showMap() const { return _showMap; }
    const std::optional<QString> &dialogError() const { return _dialogError; }

    // The field keys in order, and the text of each.
    QStringList keys() const;
    QString text(const QString &key) const;
    // The operator typed or chose a value (refused while a job runs and for read-only fields).
    void setText(const QString &key, const QString &value);
    // An item of a drop-down was chosen (its code or value); refused when it may not be chosen.
    void choose(const QString &key, const QString &value);
    // The correspondence box.
    void setChecked(const QString &key, bool on);

    SxFieldView _field(const QString &key) const;
    QString label(const QString &key) const;
    bool readOnly(const QString &key) const;

    // The address form: its rows (only the keys this dialog has), the notice of restricted fields, the map panel.
    QList<QStringList> addressRows() const;
    bool showsRestrictedNotice() const;
    bool _addressCanEdit(const QString &key) const;
    void toggleMap();
    // The position the map starts from: "X" and "Y" read as numbers.
    std::optional<double> initialLatitude() const;
    std::optional<double> initialLongitude() const;
    // The map reported a position.
    void _picked(double latitude, double longitude);

    EntityFields _values() const;
    QCoro::Task<void> _save();
    QCoro::Task<void> _delete();

    // The address rules of the save, applied to the values of the fields; fails with a state error.
    EntityFields _addressRules(EntityFields values) const;

    // The dialog is gone (closed or dismissed): late answers change nothing.
    void close() { _open = false; }
    bool isOpen() const { return _open; }

    // A number's shortest decimal text that reads back as the same number, with a point and at least one digit
    // after it (10 gives 10.0; below 0.000001 the exponent form, 1e-7).
    static QString shortestDecimal(double value);
    // A number typed by the operator: a comma or a point for the decimals, an exponent allowed.
    static std::optional<double> readNumber(const QString &text);
    // A coordinate as the map writes it: seven decimals after a point.
    static QString coordinateText(double value);

signals:
    void changed();
    // A field's text changed other than by the operator's typing in it.
    void textChanged(const QString &key);
    // Closed with true: saved or deleted.
    void finished();
    void transientMessage(const QString &message);

private:
    static bool stillOpen(const QPointer<_SxEntityTabDialogState> &alive) { return alive && alive->_open; }
    QString _initial(const QString &key) const;
    QList<_LookupValue> _choicesOf(const QString &key, const QString &present) const;
    QString _failureText(const std::exception &error) const;
    void _writeText(const QString &key, const QString &value);

    QString _dialogTitle;
    EntityFields _initialValues;
    SxLookups _lookups;
    bool _canDelete;
    Submit _onSubmit;
    Delete _onDelete;
    PosText _text;

    EntityFields _fieldControllers;
    bool _working = false;
    bool _sentJob = false;
    bool _showMap = false;
    std::optional<QString> _dialogError;
    bool _open = true;
};
