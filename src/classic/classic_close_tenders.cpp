/*
 * Replaces the payments held by a ticket with the given ones, one request at a time. A single
 * payment is wrapped as a list of one and takes the same path; each reply is judged before the
 * next request goes out.
 */
#include "classic_close_tenders.h"

#include "classic_close_support.h"
#include "pos_error.h"
#include "pos_service.h"

ClassicCloseTenders::ClassicCloseTenders(GlobalData session, PosText text)
    : _session(std::move(session)), _text(std::move(text))
{
}

QString ClassicCloseTenders::paymentLabel(const QString &code, const PosText &text)
{
    // Trimmed and upper-cased first, so " m " matches M. A code with no label of its own is
    // returned in this normalised form, and an empty one gets the general payment label.
    const QString value = code.trimmed().toUpper();
    if (value == u"N")
        return text.ui(QStringLiteral("cash"));
    if (value == u"M")
        return text.ui(QStringLiteral("multibanco"));
    if (value == u"V")
        return text.ui(QStringLiteral("visa"));
    if (value == u"C")
        return text.ui(QStringLiteral("cheque"));
    if (value.isEmpty())
        return text.ui(QStringLiteral("payment"));
    return value;
}

QCoro::Task<void> ClassicCloseTenders::prepareTicketPayment(Money amount, QString code, QString ticket)
{
    const PosInvoicePaymentPart tender{code, paymentLabel(code, _text), amount};
    auto send = prepareTicketPayments({tender}, ticket);
    co_await send;
}

QCoro::Task<void> ClassicCloseTenders::prepareTicketPayments(QList<PosInvoicePaymentPart> tenders, QString ticket)
{
    // An empty list leaves the ticket's present payments alone, as the clearing is skipped too.
    if (tenders.isEmpty())
        co_return;
    const GlobalData session = _session;
    const PosText text = _text;
    auto clear = PosService::clearTalaoPaymentsPOS(session, ticket);
    const std::optional<QString> cleared = co_await clear;
    if (const auto refusal = ClassicCloseSupport::jobRefusal(cleared))
        throw PosException(text.ui(QStringLiteral("clearTicketPaymentsFailed"),
                                   {{QStringLiteral("response"), cleared.value_or(QString())}}),
                           refusal->failure);
    // If the second of three is refused, the first has already been accepted and the third is not
    // sent; a new call starts by clearing again.
    for (const PosInvoicePaymentPart &tender : tenders) {
        auto add = PosService::addTalaoPaymentPOS(session, tender, ticket);
        const std::optional<QString> added = co_await add;
        if (const auto refusal = ClassicCloseSupport::jobRefusal(added))
            throw PosException(text.ui(QStringLiteral("addTicketPaymentFailed"),
                                       {{QStringLiteral("payment"), tender.methodLabel},
                                        {QStringLiteral("response"), added.value_or(QString())}}),
                               refusal->failure);
    }
}
