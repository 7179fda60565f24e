#pragma once

#include <QCoroTask>

// Starts `task` from a slot or a callback that cannot wait for it. The coroutine runs on by itself; a failure that
// escapes it is written to the log with `what` (the flow's name), where it would otherwise be lost unseen.
//
//   in.onAction = [self](QString word) { if (self) detach(self->_action(word), "sale screen command"); };
void detach(QCoro::Task<void> task, const char *what);
