#pragma once

#include "session_end.h"

#include <QPointer>

class StackNavigator;

// The one owner of the end of a session in the program. When the server has said the session expired, the
// operator is told once in a modal notice; once it is closed, every dialog the session's screens still had open
// (menus, questions, notices, their own dialogs) closes and the login is shown alone on `navigator`, with the
// navigation history cleared so that the back action cannot return to the session. The end is over once the pages
// of the session are gone: the flows that were waiting on the server get the expiry only then, and find none of
// their screens.
class PosSessionGuard final : public SessionEnd
{
public:
    explicit PosSessionGuard(StackNavigator *navigator);

    QCoro::Task<void> endSession() override;

private:
    QPointer<StackNavigator> _navigator;
};
