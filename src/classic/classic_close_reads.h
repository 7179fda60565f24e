#pragma once

#include "linha_pos.h"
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

    // An issued document as the history reads it: its fiscal fields and its lines, from one reply.
    struct Issued
    {
        PosFiscalData fiscal;
        QList<LinhaPos> lines;
    };

    explicit ClassicCloseReads(_ClassicWorkspaceState &state);

    QCoro::Task<PosFiscalData> fiscalAfterClose(QString ticket);
    // The fiscal reads of fiscalAfterClose, with the lines of the reply that gave the fiscal fields: what the
    // settling of a close whose outcome was not seen shows, where the lines of the close are not in hand.
    QCoro::Task<Issued> issuedAfterClose(QString ticket);
    // One reading of the document of `reply`.
    static Issued readIssued(const QString &reply);
    QCoro::Task<QList<PosIvaSummary>> ivaSummaryAfterClose(QString ticket);
    QCoro::Task<void> confirmOnTable(QString ticket, bool tablePreview);

private:
    QCoro::Task<Issued> _readUntilFiscal(QString ticket, bool withLines);

    _ClassicWorkspaceState &_state;
    QPointer<_ClassicWorkspaceState> _alive;
};
