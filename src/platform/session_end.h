#pragma once

#include <QCoroTask>

// The end of the operator's session once the server has said it expired. The program answers it at start-up;
// the transport awaits it before it raises the expiry to its callers, so every caller goes on only once the
// operator has been told and the login is shown alone.
class SessionEnd
{
public:
    virtual ~SessionEnd() = default;

    // Tells the operator, closes whatever the session's screens had open and shows the login alone; ends when all
    // of that is done.
    virtual QCoro::Task<void> endSession() = 0;
};
