#pragma once

#include "global_data.h"
#include "pos_invoice_payment_part.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The tenders of a close sent to the ticket: the ticket's tenders cleared, then one added for each, in order;
// the first one the server does not take fails the close, naming it.
class ClassicCloseTenders
{
public:
    ClassicCloseTenders(GlobalData session, PosText text);

    QCoro::Task<void> prepareTicketPayment(Money amount, QString code, QString ticket);
    QCoro::Task<void> prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket);
    // The label of a payment code, as the tender and its failures name it.
    static QString paymentLabel(const QString &code, const PosText &text);

private:
    GlobalData _session;
    PosText _text;
};
