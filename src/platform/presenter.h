#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QDialog;

// Modal messages, choices and snack bars. Every dialog is awaited, never run in a nested event loop.
class Presenter
{
public:
    virtual ~Presenter() = default;

    // A modal message with one button.
    virtual QCoro::Task<void> alert(QString title, QString message, QString okLabel) = 0;
    // A modal question: true for the confirm button, false for cancel or closing.
    virtual QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, QString cancelLabel) = 0;
    // A list of choices: the index chosen, or -1 when the dialog was closed. The options from `apartFrom` on stand
    // apart from the others, below a gap: a way out (such as the logout) that a finger must not reach by mistake
    // while it aims at its neighbour. -1 keeps them all together.
    virtual QCoro::Task<int> choose(QString title, QStringList options, QString cancelLabel, int apartFrom) = 0;
    // A short non-modal notice.
    virtual void snack(QString message) = 0;
    // Shows a dialog modally and awaits its result code (QDialog::Accepted, Rejected or done(n)).
    // The presenter owns the dialog and deletes it once it has finished.
    virtual QCoro::Task<int> showDialog(QDialog *dialog) = 0;
    // Closes every dialog still open as if it had been cancelled (each awaiting caller gets its "closed" answer).
    // The session has ended: nothing a screen opened stays over the login screen.
    virtual void closeAll() = 0;
};
