#pragma once

#include "pos_fiscal_data.h"
#include "pos_iva_summary.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>

class _ClassicWorkspaceState;

// The reads that prove a close issued its document: the document's fiscal fields (read again for a short while
// until they carry a fiscal identity), its tax summary, and the table without the closed ticket.
class ClassicCloseReads
{
public:
    static constexpr int fiscalReads = 6;
    static constexpr std::chrono::milliseconds fiscalReadPause{700};
    static constexpr int tableReads = 3;
    static constexpr std::chrono::milliseconds tableReadPause{350};
    static inline const QString fiscalReadVersion = QStringLiteral("2.0");
    static inline const QString pendingConfirmation = QStringLiteral("Fecho pendente de confirmação. Consulte o histórico.");

    explicit ClassicCloseReads(_ClassicWorkspaceState &state);

    QCoro::Task<PosFiscalData> fiscalAfterClose(QString ticket);
    QCoro::Task<QList<PosIvaSummary>> ivaSummaryAfterClose(QString ticket);
    QCoro::Task<void> confirmOnTable(QString ticket, bool tablePreview);

private:
    _ClassicWorkspaceState &_state;
    QPointer<_ClassicWorkspaceState> _alive;
};
