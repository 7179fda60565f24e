#pragma once

#include "classic_dialog_frame.h"
#include "pos_history_document.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

// The partial close of a ticket that the program sent without seeing its outcome, as the operator is shown it.
struct ClassicPendingClose
{
    QString ticket;
    QString table;
    QString amount;                 // as the operator reads it (two decimals, a decimal comma)
    std::optional<QDateTime> sentAt; // local time, to the second; none when neither the record nor its ComId tells
    // The record cannot be read: why (the attempt's own values are then unknown).
    std::optional<QString> unreadable;
    // The identical request can be sent again (the record keeps it).
    bool canRepeat = false;
};

// What the operator chose in the dialog.
struct ClassicPendingCloseChoice
{
    enum class Action {
        leave,   // closed without a choice: the attempt stays pending
        open,    // shows the chosen document of the history in the preview
        mark,    // the chosen document is the one this close issued
        repeat,  // sends the identical request again, with its ComId
        discard, // forgets the attempt (after a confirmation)
    };
    Action action = Action::leave;
    int candidate = -1; // the document chosen, for open and mark

    bool operator==(const ClassicPendingCloseChoice &) const = default;
};

// The documents of the history that may be the pending close's: of the ticket's table when the history row names
// one, issued at or after the time the attempt was sent (to the second; a row that gives only its day counts from
// that day, a row whose date does not read is kept). With an unreadable record, every document of the table.
QList<PosHistoryDocument> classicPendingCloseCandidates(const QList<PosHistoryDocument> &history,
                                                        const ClassicPendingClose &pending);
// The date and time a history row gives: with its time when it has one; none when it does not read as a date.
std::optional<QDateTime> classicHistoryDocumentTime(const QString &text, bool *withTime = nullptr);
// When the attempt was sent, from the time its ComId carries (yyyyMMddHHmmss before the last nine digits).
std::optional<QDateTime> classicComIdTime(const QString &comId);

// The state of the pending-close dialog: the attempt, the candidate documents and the one chosen. Drawn by
// ClassicPendingCloseDialog; tests drive it alone.
class ClassicPendingCloseState : public QObject
{
    Q_OBJECT
public:
    ClassicPendingCloseState(ClassicPendingClose pending, QList<PosHistoryDocument> candidates,
                             std::optional<QString> historyFailure, int selected = -1, QObject *parent = nullptr);

    const ClassicPendingClose &pending() const { return _pending; }
    const QList<PosHistoryDocument> &candidates() const { return _candidates; }
    const std::optional<QString> &historyFailure() const { return _historyFailure; }
    int selected() const { return _selected; }

    void select(int index);
    bool canOpen() const { return _selected >= 0; }
    bool canMark() const { return _selected >= 0 && !_pending.unreadable; }
    bool canRepeat() const { return _pending.canRepeat && !_pending.unreadable; }

signals:
    void changed();

private:
    ClassicPendingClose _pending;
    QList<PosHistoryDocument> _candidates;
    std::optional<QString> _historyFailure;
    int _selected = -1;
};

// The dialog: the pending attempt (ticket, table, amount, time sent), the documents that may be its own, and the
// keys to open one in the preview, mark one as this close's document, repeat the identical request or discard the
// attempt. Nothing is chosen for the operator: no document is selected until one is tapped.
//
// Object names: "pending-close-dialog"; "pending-close-attempt" (the attempt's lines), "pending-close-unreadable",
// "pending-close-candidate-N" (N from 0, in the history's order), "pending-close-no-candidates",
// "pending-close-history-failed"; keys "pending-close-open", "pending-close-mark", "pending-close-repeat",
// "pending-close-discard", "pending-close-cancel" (also Esc).
class ClassicPendingCloseDialog : public ClassicDialogFrame
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 840;

    ClassicPendingCloseDialog(ClassicPendingClose pending, QList<PosHistoryDocument> candidates,
                              std::optional<QString> historyFailure, int selected = -1, QWidget *parent = nullptr);

    ClassicPendingCloseState &state() { return *_state; }
    // The choice; shared so that it outlives the dialog.
    std::shared_ptr<const ClassicPendingCloseChoice> choice() const { return _choice; }

    // One line of the attempt, as the dialog shows it.
    static QString attemptText(const ClassicPendingClose &pending, const PosText &text);
    static QString candidateText(const PosHistoryDocument &document, const PosText &text);

private:
    void _redraw();
    void _finish(ClassicPendingCloseChoice::Action action);

    ClassicPendingCloseState *_state;
    std::shared_ptr<ClassicPendingCloseChoice> _choice = std::make_shared<ClassicPendingCloseChoice>();
    QList<QToolButton *> _rows;
    ClassicButton *_open;
    ClassicButton *_mark;
    ClassicButton *_repeat;
};

// Shows the dialog modally through the presenter and gives the operator's choice (leave when it is closed).
QCoro::Task<ClassicPendingCloseChoice> showClassicPendingCloseDialog(QWidget *context, ClassicPendingClose pending,
                                                                     QList<PosHistoryDocument> candidates,
                                                                     std::optional<QString> historyFailure,
                                                                     int selected = -1);
