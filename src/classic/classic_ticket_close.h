#pragma once

#include "classic_close_reads.h"
#include "classic_close_recovery.h"
#include "classic_payment_inputs.h"
#include "classic_payment_request.h"
#include "classic_ticket_panel.h"
#include "linha_pos.h"
#include "pos_close_attempt_store.h"
#include "pos_close_in_flight_store.h"
#include "pos_partial_close_service.h"
#include "pos_fiscal_data.h"
#include "pos_invoice.h"
#include "pos_invoice_payment_part.h"
#include "pos_iva_summary.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class _ClassicWorkspaceState;

// The close of the open ticket from the classic front ("Fechar", and "Quick" for the quick close): the drain of
// the line queue, the reading before payment, the payment screen, the server close with its customer rules, tax
// id, tenders (ClassicCloseTenders) and close request, the reads that prove the document was issued
// (ClassicCloseReads), and its preview. On entry-only terminals the Close key commits the temporary entry instead
// (ClassicEntryFinish).
//
// A partial close goes through the close-attempt store; a full close is kept as in flight until its document is in
// hand. A pending attempt that this close cannot repeat, and a full close whose reply was lost, are settled by
// ClassicCloseRecovery before the close asked for runs on.
//
// An object lives for one call on the workspace; every wait is followed by the check that the workspace still
// exists and is shown.
class ClassicTicketClose
{
public:
    static constexpr std::chrono::seconds posVatLimit{15};
    static inline const QString defaultSeries = QStringLiteral("A");
    static inline const QString defaultPaymentCode = QStringLiteral("N");
    static inline const QString tablePreviewPaymentCode = QStringLiteral("CC");
    static inline const QString tablePreviewType = QStringLiteral("VM");
    static inline const QString deliveryNoteType = QStringLiteral("TL");
    static inline const QString partialContextPrefix = QStringLiteral("classic-partial|");

    // `storeUnreadableSaid`: whether the workspace has said already that the secure store cannot be read.
    ClassicTicketClose(_ClassicWorkspaceState &state, bool &storeUnreadableSaid);

    // ---- The close.
    QCoro::Task<void> close(QString positionText, bool quick);

    // ---- What the close decides from texts alone.
    // The ticket as the close compares it: table, ticket number, total and the lines (order ignored), as JSON.
    static QString ticketSnapshot(const QString &mesa, const QString &talao, std::optional<Money> total,
                                  const QList<LinhaPos> &lines);
    // The operator's message for a close reply that refuses the close.
    static QString mensagemErroFecho(const QString &reply, const PosText &text);


    // The texts the close fails with.
    static inline const QString noFiscalIdentity = QStringLiteral(
        "Documento fechado, mas os dados fiscais definitivos ainda não estão disponíveis. Consulte o histórico antes de "
        "imprimir.");
    static inline const QString pendingUnreadable =
        QStringLiteral("O registo do fecho pendente deste talão não pode ser lido.");
    static inline const QString lostStillOpen = QStringLiteral(
        "A resposta do fecho perdeu-se e o talão continua aberto: nenhum documento foi emitido. Pode fechar o talão "
        "de novo.");
    static inline const QString lostUnknown = QStringLiteral(
        "A resposta do fecho perdeu-se e não foi possível ler o talão. O fecho será verificado no próximo fecho "
        "deste talão ou no próximo arranque.");
    static inline const QString closeUnanswered = QStringLiteral(
        "O fecho não respondeu dentro do limite e o talão continua aberto: o documento pode ainda ser emitido. O "
        "talão será verificado de novo antes de poder ser fechado outra vez.");
    static inline const QString issuedStoppedOnScreen =
        QStringLiteral("Este documento foi emitido, mas o programa terminou com ele no ecrã.");
    static inline const QString issuedAnswerLost =
        QStringLiteral("Este documento foi emitido, mas a resposta do fecho perdeu-se.");
    // Said once, the first time a full close meets a secure store that cannot be read; the close goes on.
    static inline const QString secureStoreUnreadable = QStringLiteral(
        "Não foi possível ler o armazenamento seguro deste computador: os fechos parciais pendentes não podem ser "
        "verificados. O fecho continua.");
    // How many times a close runs on after resolving a pending one.
    static constexpr int maxPasses = 3;

private:
    // The values of one run of the close, shared with the payment screen's callbacks.
    struct Run
    {
        QString position;
        bool quick = false;
        bool reloaded = false;
        QString snapshot;
        QString closeFailure;
        QString paymentCode = defaultPaymentCode;
        std::optional<ClassicPaymentRequest> request;
        bool repeat = false;
    };
    // What this close issues, from the payment request or the quick close's defaults.
    struct Values
    {
        QString documentType;
        QString series;
        QString taxId;
        QString entityCode;
        Money amount;
        QString customerName;
        QString paymentCode;
        QString email;
        QString originType;
        QString originSeries;
        QString originNumber;
        QString reason;
        QList<PosInvoicePaymentPart> paymentParts;
        QList<PosPartialCloseLine> partialLines;
    };

    bool _shown() const;
    // Reads the ticket into the workspace; false when the workspace is gone, before or after.
    QCoro::Task<bool> _reread();
    QCoro::Task<void> _readBeforePayment(std::shared_ptr<Run> run);
    // The full closes of this table still in flight, settled once the table shows no ticket to close: true when
    // one of them was (its document shown, or its failure).
    QCoro::Task<bool> _settleInFlightOfTable();
    QCoro::Task<void> _settleEach(QList<PosCloseInFlightStore::Close> closes, std::shared_ptr<bool> settled);
    ClassicPaymentInputs _paymentInputs(std::shared_ptr<Run> run);
    static QCoro::Task<ClassicPaymentTicket> _discount(QPointer<_ClassicWorkspaceState> state, std::shared_ptr<Run> run,
                                                       double percent, double amount);
    static QCoro::Task<ClassicPaymentTicket> _joinTables(QPointer<_ClassicWorkspaceState> state,
                                                         std::shared_ptr<Run> run, QStringList tickets);
    // The ticket read again after the payment screen changed it: the new snapshot of the run, and what the screen
    // shows; fails with `changed` when the ticket is another one now.
    static QCoro::Task<ClassicPaymentTicket> _ticketAfterEdit(QPointer<_ClassicWorkspaceState> state,
                                                              std::shared_ptr<Run> run, QString talao, QString changed);
    QCoro::Task<void> _serverClose(std::shared_ptr<Run> run);
    // One pass of the server close; true when a pending close was resolved and the close must run again.
    QCoro::Task<bool> _serverClosePass(std::shared_ptr<Run> run, bool afterResolution);
    void _clearTicket();
    static QDateTime _now();
    Values _values(const Run &run) const;
    QCoro::Task<void> _sendTaxId(const Values &values);
    QCoro::Task<void> _openPreview(PosInvoice invoice, QString notice);

    _ClassicWorkspaceState &_state;
    QPointer<_ClassicWorkspaceState> _alive;
    ClassicCloseReads _reads;
    ClassicCloseRecovery _recovery;
    bool &_storeUnreadableSaid;
};
