/*
 * Sends the jobs that change tickets and tables, and two plain reads (configuration and products).
 * Table numbers go through _formatMesa, values become elements, and PosService::_send carries the
 * envelope. insertPOS and the reads use the full form and hand the reply back unread. editTicket
 * and joinTables check their arguments before anything is sent, use the compact form with the
 * caller's ComId, and throw through refusal() unless the reply confirms the edit.
 */
#include "pos_service.h"

#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_service_job.h"

using namespace PosServiceJob;

namespace {
const QString copyAction = QStringLiteral("POS.Copy");
const QString discountAction = QStringLiteral("POS.Discount");

// The failure of an edit the server did not confirm: in the server's own words when it has any (a fault's or an
// error's), else in ours.
FormatException refusal(const std::optional<QString> &reply, const PosReplyFields &fields, const QString &fallback)
{
    // A fault is looked for before an Error, so a reply that holds both is reported as a fault.
    if (const QString text = fields.value(QStringLiteral("faultstring")); !text.isEmpty())
        return FormatException(text, PosFailure::fault);
    if (const QString text = fields.value(QStringLiteral("Error")); !text.isEmpty())
        return FormatException(text, PosFailure::refused);
    // No reply, or one of spaces only, becomes noReply; a reply with other text that confirms
    // nothing becomes unconfirmed, so the caller can tell silence from an answer.
    const bool blank = !reply || reply->trimmed().isEmpty();
    return FormatException(fallback, blank ? PosFailure::noReply : PosFailure::unconfirmed);
}

bool isWholeNumber(const QString &text)
{
    return PosNumberRules::readWholeNumber(text).has_value();
}
} // namespace

// The parameters are taken by value because the coroutine outlives the call expression once it
// suspends. Price and discount are only trimmed and escaped here: a decimal comma is sent as it
// stands.
QCoro::Task<std::optional<QString>> PosService::insertPOS(QString command, GlobalData session, QString table,
                                                          QString position, qint64 quantity, QString reference,
                                                          QString version, PosLinePricing pricing)
{
    const QString number = _formatMesa(table);
    // A blank position is sent as "00"; " 3 " is sent as "3".
    const QString place = position.trimmed().isEmpty() ? QStringLiteral("00") : position.trimmed();
    const QString elements = escaped(QStringLiteral("Command"), command.trimmed())
                             + escaped(QStringLiteral("Reference"), reference.trimmed())
                             + element(QStringLiteral("Quantity"), QString::number(quantity))
                             + escaped(QStringLiteral("Price"), pricing.price.trimmed())
                             + escaped(QStringLiteral("Discount"), pricing.discount.trimmed())
                             + element(QStringLiteral("Table"), number) + escaped(QStringLiteral("Position"), place);
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Insert"), version, QString(), elements));
}

QCoro::Task<PosReplyFields> PosService::editTicket(QString action, QString comId, GlobalData session, QString table,
                                                   QString ticket, PosTicketEdit edit)
{
    // The match is exact, and the confirmation below knows the rules of these two actions only.
    // Since this is a coroutine, the exception reaches the caller when the task is awaited.
    if (action != copyAction && action != discountAction)
        throw ArgumentError(QStringLiteral("action: ") + action);
    const QString number = _formatMesa(table);
    // QString::number writes a decimal point in every locale: a percent of 12.5 goes out as
    // "12.50000" and an amount of 3.5 as "3.50". Neither can hold a character that needs escaping.
    const QString elements = element(QStringLiteral("Table"), number)
                             + escaped(QStringLiteral("Doc_Type"), edit.documentType)
                             + escaped(QStringLiteral("Serie"), edit.series)
                             + escaped(QStringLiteral("Number"), edit.number)
                             + element(QStringLiteral("Discount"), QString::number(edit.percent, 'f', 5))
                             + element(QStringLiteral("Amount"), QString::number(edit.discountAmount, 'f', 2));
    const auto reply =
        co_await PosService::_send(session, compact(session, comId, action, QStringLiteral("1.0"), _xml(ticket), elements));

    const auto fields = PosReplyFields::parse(reply.value_or(QString()));
    // The reply must carry the ComId that was sent, which ties the confirmation to this very
    // request.
    bool confirmed = fields.value(QStringLiteral("Status")) == u"OK" && fields.value(QStringLiteral("ComId")) == comId;
    if (confirmed) {
        const QString talao = fields.value(QStringLiteral("Talao"));
        // A copy asked for ticket "0" cannot know the resulting number beforehand, so any whole
        // number above 0 confirms it: "57" does, while "0" or unreadable text falls to 0 and does
        // not. In the other cases the reply must name the same ticket, compared as text.
        if (action == copyAction && ticket == u"0")
            confirmed = PosNumberRules::readWholeNumber(talao).value_or(0) > 0;
        else
            confirmed = talao == ticket;
    }
    // A missing confirmation does not prove that the server left the ticket unchanged, hence the
    // fallback text that asks for a refresh before repeating.
    if (!confirmed)
        throw refusal(reply, fields,
                      QStringLiteral("Não foi possível confirmar ") + action
                          + QStringLiteral(". Atualize o talão antes de repetir."));
    co_return fields;
}

QCoro::Task<void> PosService::joinTables(QString comId, GlobalData session, QString destination, QStringList sources)
{
    bool valid = isWholeNumber(destination) && !sources.isEmpty();
    // One bad source spoils the whole request, and `valid` cannot become true again: with
    // destination "5" and sources "3" and "5", the second source turns it false and nothing is
    // sent.
    for (const auto &source : sources)
        valid = valid && isWholeNumber(source) && source != destination;
    if (!valid)
        throw ArgumentError(QStringLiteral("Invalid tickets"));

    const QString elements = escaped(QStringLiteral("DestinationTicket"), destination)
                             + escaped(QStringLiteral("SourceTickets"), sources.join(u','));
    // This job has no Query element; the tickets travel only in the elements, the sources as one
    // list such as "3,4".
    const auto reply = co_await PosService::_send(
        session, compact(session, comId, QStringLiteral("POS.JoinTables"), QStringLiteral("1.0"), std::nullopt, elements));

    const auto fields = PosReplyFields::parse(reply.value_or(QString()));
    // This job confirms in its own fields and spelling: OK must read "Ok", where editTicket
    // expects a Status of "OK", and the destination must come back as it was sent.
    if (fields.value(QStringLiteral("OK")) != u"Ok" || fields.value(QStringLiteral("Talao_Destino")) != destination)
        throw refusal(reply, fields, QStringLiteral("POS.JoinTables: no confirmation"));
}

QCoro::Task<std::optional<QString>> PosService::getPosConfig(GlobalData session)
{
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Config"), QStringLiteral("1.0"), QString(), {}));
}

QCoro::Task<std::optional<QString>> PosService::searchProdutos(GlobalData session, QString entity, QString query)
{
    // A blank entity is sent as "0". The text searched for goes into Query, while Reference stays
    // empty.
    const QString code = entity.trimmed().isEmpty() ? QStringLiteral("0") : entity.trimmed();
    const QString elements = escaped(QStringLiteral("Entity"), code) + element(QStringLiteral("Reference"), QString());
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.ReadProduct"), QStringLiteral("2.0"),
                                          _xml(query.trimmed()), elements));
}
