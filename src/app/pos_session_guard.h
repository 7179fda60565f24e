#pragma once

#include "session_end.h"

// The one owner of the end of a session in the program. When the server has said the session expired, the
// operator is told once in a modal notice; once it is closed, every dialog the session's screens still had open
// (menus, questions, notices, their own dialogs) closes and the login is shown alone, with the navigation history
// cleared so that the back action cannot return to the session. The screens go with their pages; the flows that
// were waiting on the server get the expiry only after that, and end without touching them.
class PosSessionGuard final : public SessionEnd
{
public:
    QCoro::Task<void> endSession() override;
};
