#pragma once

#include "classic_close_reads.h"
#include "global_data.h"
#include "linha_pos.h"
#include "pos_close_attempt_store.h"
#include "pos_close_in_flight_store.h"
#include "pos_close_preview.h"
#include "pos_partial_close_service.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class _ClassicWorkspaceState;

// The closes whose outcome the program did not see. A full close is kept as in flight until its document is in
// hand: when its reply is lost, or the program stopped before the end, the ticket tells whether it was issued (its
// document is then shown), at once or at the next start. A pending partial close that a close cannot repeat is
// settled by its accepted reply when the store kept one, or else resolved by the operator: one of the documents of
// the history marked as its own, the identical request repeated, or the attempt discarded after a confirmation.
// Nothing is settled on a guess.
class ClassicCloseRecovery
{
public:
    enum class InFlightOutcome { issued, stillOpen };

    explicit ClassicCloseRecovery(_ClassicWorkspaceState &state);

    // The full closes left in flight: each ticket is read, and the document of a closed one shown. Run once the
    // workspace has started.
    QCoro::Task<void> settleClosesInFlight();
    QCoro::Task<QList<PosCloseInFlightStore::Close>> closesInFlight();
    // Writes the record of `close` (keep) or forgets it; a failing secure store is logged, not raised.
    static QCoro::Task<void> keepInFlight(GlobalData session, PosCloseInFlightStore::Close close, bool keep);
    // Issued: its document shown (with a line saying its answer was lost, or that the program stopped with it on
    // screen), the record kept until the operator leaves the preview. Still open: nothing was issued yet, and the
    // record is forgotten, unless `keepWhenOpen` keeps it (a close that may still be applied). A ticket that cannot
    // be read fails and keeps it.
    QCoro::Task<InFlightOutcome> settleInFlight(PosCloseInFlightStore::Close close,
                                                std::optional<QList<LinhaPos>> lines, bool keepWhenOpen = false);
    // The pending attempt of `talao` that this close cannot repeat: true when it is settled (its document shown,
    // or the operator resolved it), false when it stays pending.
    QCoro::Task<bool> settleOrResolve(QString talao, PosCloseAttemptStore::Pending pending);
    QCoro::Task<bool> resolvePending(QString talao, std::optional<PosCloseAttemptStore::Pending> pending,
                                     std::optional<QString> unreadable);

private:
    bool _shown() const;
    // Whether `talao` is still the open ticket of `mesa`; none when the workspace went meanwhile.
    QCoro::Task<std::optional<bool>> _stillOpen(QString mesa, QString talao);
    // The issued document's fiscal data, tax summary and lines read for its preview, then the pending close of
    // `talao` settled in the store.
    struct IssuedRead
    {
        PosClosePreviewData data;
        QList<LinhaPos> lines;
    };
    QCoro::Task<IssuedRead> _readIssuedAndConfirm(GlobalData session, QString talao, QString issued);
    QCoro::Task<void> _repeatPending(QString talao, PosPartialCloseService::Request request);
    QCoro::Task<void> _showIssued(QString talao, QString issued, PosCloseAttemptStore::Pending pending);

    _ClassicWorkspaceState &_state;
    QPointer<_ClassicWorkspaceState> _alive;
    ClassicCloseReads _reads;
};
