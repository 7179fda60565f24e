#include "pos_partial_close_service.h"

#include "customer_document_policy.h"
#include "pos_close_attempt_store.h"
#include "pos_error.h"
#include "pos_service.h"

#include <memory>

QCoro::Task<std::optional<PosPartialCloseAck>>
PosPartialCloseService::partialClosePOS(GlobalData session, QString ticket, QString table, PosCloseRequest close,
                                        QList<PosPartialCloseLine> lines, QList<PosInvoicePaymentPart> tenders,
                                        QString requestContext, QMap<QString, QString> attempt)
{
    if (!CustomerDocumentPolicy::canIssue(close.documentType, close.taxId))
        throw FormatException(QStringLiteral("TAX_ID_REQUIRED"));
    const QString mesa = PosService::_formatMesa(table);

    // The ComId of the last request built: the one sent, or the one of the stored attempt given back.
    auto lastComId = std::make_shared<QString>();
    const PosCloseAttemptStore::BuildBody buildBody = [ticket, mesa, close, lines, tenders,
                                                       lastComId](const QString &comId, const QString &token) {
        QString body = PosPartialCloseContract::buildSoapEnvelope(token, comId, ticket, mesa, close, lines, tenders);
        *lastComId = comId;
        return body;
    };
    const PosCloseAttemptStore::NewComId newComId = [session] { return PosService::newComId(session); };
    const PosCloseAttemptStore::Post post = [session](QString request) {
        return PosService::_send(session, std::move(request), partialCloseTimeout);
    };
    const PosCloseAttemptStore::IsAccepted isAccepted = [](const QString &reply, const QString &comId) {
        try {
            PosPartialCloseContract::parseAck(reply, comId);
            return true;
        } catch (const FormatException &) {
            return false;
        }
    };

    PosCloseAttemptStore store;
    const QString reply = co_await store.send(session, ticket, requestContext, buildBody, newComId, post, isAccepted,
                                             std::move(attempt));
    if (reply.trimmed().isEmpty())
        co_return std::nullopt;
    co_return PosPartialCloseContract::parseAck(reply, *lastComId);
}
