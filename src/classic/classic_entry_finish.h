#pragma once

#include "classic_ticket_panel.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class _ClassicWorkspaceState;

// The Close key of an entry-only terminal: the line queue drained, the temporary entry committed, what was
// registered shown for review, and the next table chosen where tables are chosen.
class ClassicEntryFinish
{
public:
    static inline const QString entryNotRegistered = QStringLiteral("A entrada ainda não foi registada.");

    explicit ClassicEntryFinish(_ClassicWorkspaceState &state);

    QCoro::Task<void> finishEntry();
    QCoro::Task<QList<ClassicTicketLine>> commitTemporaryEntry();

private:
    bool _shown() const;
    QCoro::Task<void> _commitAndReview();

    _ClassicWorkspaceState &_state;
    QPointer<_ClassicWorkspaceState> _alive;
};
