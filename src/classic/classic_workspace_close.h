#pragma once

#include "classic_ticket_panel.h"
#include "pos_fiscal_data.h"
#include "pos_invoice_payment_part.h"
#include "pos_iva_summary.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class _ClassicWorkspaceState;

// The close of the workspace's open ticket ("Fechar", "Quick"), the tenders it sends, the reads after it, the full
// closes left in flight, and the finish of an entry-only terminal. ClassicTicketClose does the work of one close,
// ClassicCloseTenders, ClassicCloseReads, ClassicCloseRecovery and ClassicEntryFinish the rest.
class ClassicWorkspaceClose
{
public:
    explicit ClassicWorkspaceClose(_ClassicWorkspaceState &state);

    QCoro::Task<void> _close(QString positionText, bool quick);
    // The full closes whose outcome the program did not see (ClassicCloseRecovery::settleClosesInFlight).
    QCoro::Task<void> _settleClosesInFlight();
    // The open ticket as the close compares it before and after the payment step.
    QString _paymentTicketSnapshot() const;
    static bool _temErroFecho(const QString &reply);
    QString _mensagemErroFecho(const QString &reply) const;
    static bool _soapOk(const QString &reply);
    QString _paymentLabel(const QString &code) const;
    QCoro::Task<void> _prepareTicketPayment(Money amount, QString code, QString ticket);
    QCoro::Task<void> _prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket);
    QCoro::Task<PosFiscalData> _buscarDadosFiscaisAposFecho(QString ticket);
    QCoro::Task<QList<PosIvaSummary>> _buscarResumoIvaAposFecho(QString ticket);
    QCoro::Task<void> _confirmarFechoNaMesa(QString ticket, bool tablePreview);
    QCoro::Task<void> _finishEntry();
    QCoro::Task<QList<ClassicTicketLine>> _commitTemporaryEntry();

private:
    _ClassicWorkspaceState &_state;
    // Said once a workspace: the secure store cannot be read (ClassicTicketClose).
    bool _storeUnreadableSaid = false;
};
