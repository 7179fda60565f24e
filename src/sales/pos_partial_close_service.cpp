/*
 * Sends a partial close through PosCloseAttemptStore and keeps the request as JSON with the
 * attempt, so that it can be rebuilt later. partialClosePOS checks the customer rules, adds the
 * encoded request to the attempt and gives the store callbacks that build the body, make a ComId,
 * post, and judge a reply. The ComId of the last body built is shared between the build callback
 * and the final reading of the reply. encodeRequest and decodeRequest must agree on every key, and
 * send takes a whole Request and passes its parts on.
 */
#include "pos_partial_close_service.h"

#include "customer_document_policy.h"
#include "json_fields.h"
#include "pos_close_attempt_store.h"
#include "pos_error.h"
#include "pos_service.h"

#include <memory>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

using JsonFields::textOf;
using JsonFields::utf8;

// A missing or non-numeric value gives 0, and so does a number stored as text. For a line's
// quantity that means acceptsLine refuses the line when the request is built.
double numberOf(const json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

// Quantities are stored as JSON numbers but amounts as text, and decodeRequest reads them back the
// same way. A key renamed here must be renamed there too, and requests already stored would still
// carry the old one.
QString PosPartialCloseService::encodeRequest(const Request &request)
{
    const PosCloseRequest &close = request.close;
    json out = json::object();
    out["ticket"] = utf8(request.ticket);
    out["table"] = utf8(request.table);
    out["documentType"] = utf8(close.documentType);
    out["series"] = utf8(close.series);
    out["paymentType"] = utf8(close.paymentType);
    out["amount"] = utf8(close.amount);
    out["taxId"] = utf8(close.taxId);
    out["customerName"] = utf8(close.customerName);
    out["email"] = utf8(close.email);
    out["originType"] = utf8(close.originType);
    out["originSeries"] = utf8(close.originSeries);
    out["originNumber"] = utf8(close.originNumber);
    out["reason"] = utf8(close.reason);
    // Starting from an explicit array makes an empty list "[]" rather than null, for the tenders
    // below as well.
    json lines = json::array();
    for (const PosPartialCloseLine &line : request.lines)
        lines.push_back({{"numeroLinha", utf8(line.numeroLinha())},
                         {"numeroLinhaDocumento", utf8(line.numeroLinhaDocumento())},
                         {"referencia", utf8(line.referencia())},
                         {"descricao", utf8(line.descricao())},
                         {"quantity", line.quantity().toDouble()},
                         {"originalQuantity", line.originalQuantity().toDouble()},
                         {"valor", utf8(line.valor())},
                         {"valorLinhaTotal", utf8(line.valorLinhaTotal())},
                         {"percentagemImposto", utf8(line.percentagemImposto())},
                         {"flavours", utf8(line.flavours())},
                         {"lei", utf8(line.lei())}});
    out["lines"] = lines;
    json tenders = json::array();
    for (const PosInvoicePaymentPart &tender : request.tenders)
        tenders.push_back({{"methodCode", utf8(tender.methodCode)},
                           {"methodLabel", utf8(tender.methodLabel)},
                           {"amount", utf8(tender.amount.serverText())}});
    out["tenders"] = tenders;
    out["requestContext"] = utf8(request.requestContext);
    return QString::fromStdString(out.dump(-1, ' ', /*ensure_ascii*/ false));
}

std::optional<PosPartialCloseService::Request> PosPartialCloseService::decodeRequest(const QString &text)
{
    // With exceptions off, broken text gives a discarded value instead of a throw, so damaged
    // stored data ends as nullopt.
    const json value = json::parse(utf8(text), nullptr, /*allow_exceptions*/ false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    Request request;
    request.ticket = textOf(value, "ticket");
    request.table = textOf(value, "table");
    request.close = PosCloseRequest{.documentType = textOf(value, "documentType"),
                                    .series = textOf(value, "series"),
                                    .paymentType = textOf(value, "paymentType"),
                                    .amount = textOf(value, "amount"),
                                    .taxId = textOf(value, "taxId"),
                                    .customerName = textOf(value, "customerName"),
                                    .email = textOf(value, "email"),
                                    .originType = textOf(value, "originType"),
                                    .originSeries = textOf(value, "originSeries"),
                                    .originNumber = textOf(value, "originNumber"),
                                    .reason = textOf(value, "reason")};
    // Elements that are not objects are skipped, and a missing list or one of another type counts
    // as empty.
    if (const auto it = value.find("lines"); it != value.end() && it->is_array())
        for (const json &line : *it)
            if (line.is_object())
                request.lines << PosPartialCloseLine({.numeroLinha = textOf(line, "numeroLinha"),
                                                      .numeroLinhaDocumento = textOf(line, "numeroLinhaDocumento"),
                                                      .referencia = textOf(line, "referencia"),
                                                      .descricao = textOf(line, "descricao"),
                                                      .quantity = Quantity::fromDouble(numberOf(line, "quantity")),
                                                      .originalQuantity = Quantity::fromDouble(numberOf(line, "originalQuantity")),
                                                      .valor = textOf(line, "valor"),
                                                      .valorLinhaTotal = textOf(line, "valorLinhaTotal"),
                                                      .percentagemImposto = textOf(line, "percentagemImposto"),
                                                      .flavours = textOf(line, "flavours"),
                                                      .lei = textOf(line, "lei")});
    // Tenders may stay empty: the request then gets one payment from the close's own payment type
    // and amount.
    if (const auto it = value.find("tenders"); it != value.end() && it->is_array())
        for (const json &tender : *it)
            if (tender.is_object())
                request.tenders << PosInvoicePaymentPart{textOf(tender, "methodCode"), textOf(tender, "methodLabel"),
                                                         Money::parse(textOf(tender, "amount"))};
    request.requestContext = textOf(value, "requestContext");
    // Without a ticket or a line there is nothing to close. A "lines" of [1, 2] also ends here,
    // since neither element is an object. The line numbers and quantities are not checked until
    // the envelope is built.
    if (request.ticket.isEmpty() || request.lines.isEmpty())
        return std::nullopt;
    return request;
}

// The parts of the request are copied because partialClosePOS takes them by value; as a coroutine
// it can outlive the caller's references while it is suspended.
QCoro::Task<std::optional<PosPartialCloseAck>> PosPartialCloseService::send(GlobalData session, Request request,
                                                                            QMap<QString, QString> attempt)
{
    auto sent = partialClosePOS(std::move(session), request.ticket, request.table, request.close, request.lines,
                                request.tenders, request.requestContext, std::move(attempt));
    co_return co_await sent;
}

QCoro::Task<std::optional<PosPartialCloseAck>>
PosPartialCloseService::partialClosePOS(GlobalData session, QString ticket, QString table, PosCloseRequest close,
                                        QList<PosPartialCloseLine> lines, QList<PosInvoicePaymentPart> tenders,
                                        QString requestContext, QMap<QString, QString> attempt)
{
    // Comes before the attempt is touched, so a document that the customer policy refuses never
    // reaches the store or the server.
    if (!CustomerDocumentPolicy::canIssue(close.documentType, close.taxId))
        throw FormatException(QStringLiteral("TAX_ID_REQUIRED"));
    const QString mesa = PosService::_formatMesa(table);
    // Stores the table as it was given, not the formatted mesa, so a decoded request can go
    // through send and be formatted again in the same way. Any request already in the attempt
    // under this name is replaced.
    attempt.insert(requestName, encodeRequest({ticket, table, close, lines, tenders, requestContext}));

    // The ComId of the last request built: the one sent, or the one of the stored attempt given back.
    auto lastComId = std::make_shared<QString>();
    // The values are captured by copy, so each body built for this attempt has the same content
    // apart from its ComId and token.
    const PosCloseAttemptStore::BuildBody buildBody = [ticket, mesa, close, lines, tenders,
                                                       lastComId](const QString &comId, const QString &token) {
        // The ComId is recorded only after the envelope is built; if building throws, the earlier
        // value stays.
        QString body = PosPartialCloseContract::buildSoapEnvelope(token, comId, ticket, mesa, close, lines, tenders);
        *lastComId = comId;
        return body;
    };
    const PosCloseAttemptStore::NewComId newComId = [session] { return PosService::newComId(session); };
    // The session is copied into the callback, and the request text is moved on because it is not
    // needed again here.
    const PosCloseAttemptStore::Post post = [session](QString request) {
        return PosService::_send(session, std::move(request), partialCloseTimeout);
    };
    // Only the verdict matters here, so the parsed acknowledgement is dropped. parseAck reports
    // unreadable, refused and mismatched replies alike as FormatException, and each of them counts
    // as not accepted; other exceptions pass through.
    const PosCloseAttemptStore::IsAccepted isAccepted = [](const QString &reply, const QString &comId) {
        try {
            PosPartialCloseContract::parseAck(reply, comId);
            return true;
        } catch (const FormatException &) {
            return false;
        }
    };

    PosCloseAttemptStore store;
    // The store and the callbacks are locals of this coroutine, so they stay alive until the
    // awaited send has finished.
    const QString reply = co_await store.send(session, ticket, requestContext, buildBody, newComId, post, isAccepted,
                                             std::move(attempt));
    // No reply is returned as nullopt, not as the noReply error parseAck would raise for blank
    // text, so callers must handle both an empty result and exceptions.
    if (reply.trimmed().isEmpty())
        co_return std::nullopt;
    // Read again because the store returns only text. A reply that was not accepted raises its
    // specific error here. The check uses the last ComId built: after bodies for A and then B, a
    // reply naming A is a mismatch.
    co_return PosPartialCloseContract::parseAck(reply, *lastComId);
}
