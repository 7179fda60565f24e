/*
 * Registers a command card on the server, or reads its registration back, as one SOAP job. Both
 * read and register_ go through _request, which checks the texts, normalises the card number,
 * makes a ComId, builds and sends the envelope, then hands the reply to parseResponse. The same
 * ComId, card and operation go into the envelope and into the check, which is how a reply is tied
 * to its request. No state is kept between calls, and a refused check comes out as a
 * FormatException.
 */
#include "pos_command_service.h"

#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_service.h"
#include "pos_single_retry.h"
#include "pos_soap_rows.h"
#include "pos_xml_text.h"
#include "shared_functions.h"

namespace {
// Counts the levels of XML carried inside the reply. The reply itself is one more, hence the + 1
// at levels, which makes 7.
constexpr int maxReplyDepth = 6;

// The confirmations of a reply: every PosCommand element, in the reply and in the XML that it carries (as the escaped
// text of a leaf or split over XML_ leaves), down to maxReplyDepth levels of it; each child element a field of all
// the text inside it, a repeated name keeping its first text.
const PosRowRules &confirmationRows()
{
    static const PosRowRules rules = [] {
        PosRowRules r;
        r.rowElements = PosRowRules::RowElements::named;
        r.rowNames = {QStringLiteral("PosCommand")};
        r.emptyRowNames = r.rowNames;
        r.namedNeedsLeaf = false;
        r.fieldValues = PosRowRules::FieldValues::first;
        r.xmlParts = PosRowRules::XmlParts::leavesAsFields;
        r.carriers = PosRowRules::Carriers::anyLeaf;
        r.levels = maxReplyDepth + 1;
        r.allTopElements = true;
        r.failures = PosRowRules::Failures::repository;
        r.faultText = QStringLiteral("O servidor recusou o registo da comanda.");
        r.tooNestedText = QStringLiteral("Resposta POS.Command inválida.");
        return r;
    }();
    return rules;
}

using PosXmlText::element;

QCoro::Task<std::optional<QString>> sendCommand(QString request, std::optional<QUrl> endpoint)
{
    // The parameters are taken by value so that they live in the coroutine's frame while it is
    // suspended; references could dangle by then.
    auto post = SharedFunctions::soapPost(PosService::mobAction(),
                                          request, endpoint, /*returnBodyOnError*/ true);
    co_return co_await std::move(post);
}
} // namespace

QString PosCommandService::buildEnvelope(const GlobalData &session, const QString &comId, const QString &table,
                                         const QString &operation, const QString &nome, const QString &telefone)
{
    const QString name = nome.trimmed();
    const QString phone = telefone.trimmed();
    // Lengths are taken after trimming, so 50 letters with a space behind them pass. size() counts
    // UTF-16 units, so a character outside the basic plane takes two of the 50.
    if (name.size() > maxTextLength || phone.size() > maxTextLength)
        throw FormatException(QStringLiteral("Nome e telefone permitem até 50 caracteres."));

    // table goes in as given: _request has normalised it already, and parseResponse expects the
    // normalised form back.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>")
           + QStringLiteral("<Mob xmlns=\"") + PosService::serviceNamespace()
           + QStringLiteral("\">") + element(QStringLiteral("Session"), session.sessao())
           + QStringLiteral("<job><xml ComId=\"") + PosXmlText::escapeAttribute(comId) + QStringLiteral("\">")
           + element(QStringLiteral("Action"), QStringLiteral("POS.Command"))
           + element(QStringLiteral("Version"), QStringLiteral("1.0")) + element(QStringLiteral("Query"), operation)
           + element(QStringLiteral("Table"), table) + element(QStringLiteral("Name"), name)
           + element(QStringLiteral("Phone"), phone) + element(QStringLiteral("RequestId"), comId)
           + QStringLiteral("</xml></job></Mob></soap:Body></soap:Envelope>");
}

PosCommandRegistration PosCommandService::parseResponse(const QString &reply, const QString &comId,
                                                        const QString &table, const QString &operation)
{
    // _request turns an absent reply into an empty text, so no answer and a blank answer both end
    // here as noReply.
    if (reply.trimmed().isEmpty())
        throw FormatException(QStringLiteral("Sem resposta ao registo da comanda."), PosFailure::noReply);

    const QList<PosSoapRow> found = readPosSoapRows(reply, confirmationRows());
    // With two or more rows nothing tells which one answers this request, so that is refused just
    // like none; first() below relies on this test.
    if (found.size() != 1)
        throw FormatException(QStringLiteral("O servidor não suporta o registo da comanda."), PosFailure::unconfirmed);

    const QString card = PosNumberRules::normalizeTable(table);
    const PosSoapRow &c = found.first();
    // Compared exactly, so a Status of "ok" is refused. The reply's Table is not normalised, only
    // the requested card is.
    if (c.value(QStringLiteral("Command_Contract")) != u"1" || c.value(QStringLiteral("Status")) != u"OK"
        || c.value(QStringLiteral("ComId")) != comId || c.value(QStringLiteral("Operation")) != operation
        || c.value(QStringLiteral("Table")) != card)
        throw FormatException(QStringLiteral("A confirmação da comanda não corresponde ao pedido."),
                              PosFailure::mismatched);
    if (operation == u"Register" && c.value(QStringLiteral("Talao")).isEmpty())
        throw FormatException(QStringLiteral("O servidor não confirmou o talão da comanda."), PosFailure::unconfirmed);

    return PosCommandRegistration(c.value(QStringLiteral("Name")), c.value(QStringLiteral("Phone")));
}

QCoro::Task<PosCommandRegistration> PosCommandService::_request(GlobalData session, QString table, QString operation,
                                                                QString nome, QString telefone)
{
    // Checked before a ComId is made or anything is sent. Inside a coroutine the exception reaches
    // the caller when the task is awaited.
    if (nome.trimmed().size() > maxTextLength || telefone.trimmed().size() > maxTextLength)
        throw FormatException(QStringLiteral("Nome e telefone permitem até 50 caracteres."));
    const QString card = PosNumberRules::normalizeTable(table);
    const QString comId = PosService::newComId(session);
    const QString request = buildEnvelope(session, comId, card, operation, nome, telefone);

    // The sender lambda is no coroutine itself: it copies the endpoint into sendCommand's
    // parameters, so no suspended frame refers to its capture.
    const std::optional<QUrl> endpoint = PosService::_apiOverride(session);
    // The sending task is made before it is awaited: GCC 12 destroys a temporary std::function twice when it is
    // built inside the co_await expression.
    PosSingleRetry::Sender sender = [endpoint](QString text) { return sendCommand(std::move(text), endpoint); };
    auto sending = PosSingleRetry::postWithSingleRetry(request, sender);
    const auto reply = co_await std::move(sending);

    co_return parseResponse(reply.value_or(QString()), comId, card, operation);
}

QCoro::Task<PosCommandRegistration> PosCommandService::read(GlobalData session, QString table)
{
    co_return co_await _request(std::move(session), std::move(table), QStringLiteral("Read"));
}

// The trailing underscore is needed because register is a reserved word in C++.
QCoro::Task<PosCommandRegistration> PosCommandService::register_(GlobalData session, QString table, QString nome,
                                                                 QString telefone)
{
    co_return co_await _request(std::move(session), std::move(table), QStringLiteral("Register"), std::move(nome),
                                std::move(telefone));
}
