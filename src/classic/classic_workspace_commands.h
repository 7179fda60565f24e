#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

class ClassicKeypad;
class _ClassicWorkspaceState;

// The command words of the sale screen and what each does, the Others menu, the notices, the choice of a table,
// the position typed on the screen and the choice of a category. The words are the screen's Portuguese captions,
// whatever the interface language.
class ClassicWorkspaceCommands
{
public:
    explicit ClassicWorkspaceCommands(_ClassicWorkspaceState &state);

    // A command word from the screen; an expired session ends the workspace here.
    QCoro::Task<void> _action(QString command, QPointer<ClassicKeypad> keypad, QString positionText);
    QCoro::Task<void> _command(QString command, QPointer<ClassicKeypad> keypad, QString positionText);
    QCoro::Task<void> _choosePosition();
    QCoro::Task<void> _positionSubmitted(QString text);
    // Only the latest category asked for reaches the screen.
    QCoro::Task<void> _category(QString code);
    QCoro::Task<void> _others();
    // A modal notice with one button; ends when it is closed.
    QCoro::Task<void> _notice(QString title, QString text);

    int categoryRequest() const { return _categoryRequest; }

private:
    _ClassicWorkspaceState &_state;
    int _categoryRequest = 0;
};
