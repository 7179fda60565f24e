#include "pos_command_service.h"

#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_service.h"
#include "pos_single_retry.h"
#include "pos_xml_text.h"
#include "shared_functions.h"
#include "xml_tree.h"

#include <QHash>

namespace {
constexpr int maxReplyDepth = 6;

using ChildTexts = QHash<QString, QString>;

// The direct children of a confirmation by local name (the first of each name), trimmed.
ChildTexts childTexts(const pugi::xml_node &element)
{
    ChildTexts texts;
    for (const auto &child : XmlTree::childElements(element)) {
        const QString name = XmlTree::localName(child);
        if (!texts.contains(name))
            texts.insert(name, XmlTree::innerText(child).trimmed());
    }
    return texts;
}

std::unique_ptr<pugi::xml_document> parseOrThrow(const QString &text)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    const auto result = doc->load_buffer(utf8.constData(), size_t(utf8.size()),
                                         pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result || !doc->document_element())
        throw FormatException(QStringLiteral("Resposta XML inválida: %1").arg(QString::fromUtf8(result.description())));
    if (XmlTree::tooDeep(*doc))
        throw FormatException(QStringLiteral("Resposta XML inválida: demasiado profunda"));
    return doc;
}

void walkElements(const pugi::xml_node &node, std::vector<pugi::xml_node> &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (!XmlTree::isElement(child))
            continue;
        out.push_back(child);
        walkElements(child, out);
    }
}

void collectConfirmations(const QString &text, int depth, QList<ChildTexts> &found)
{
    if (depth > maxReplyDepth)
        throw FormatException(QStringLiteral("Resposta POS.Command inválida."), PosFailure::malformed);

    if (text.trimmed().startsWith(QStringLiteral("&lt;"))) {
        const auto wrapped = parseOrThrow(QStringLiteral("<r>") + text + QStringLiteral("</r>"));
        collectConfirmations(XmlTree::innerText(wrapped->document_element()), depth + 1, found);
        return;
    }

    const auto doc = parseOrThrow(text);
    std::vector<pugi::xml_node> elements;
    walkElements(*doc, elements);
    for (const auto &element : elements)
        if (XmlTree::localName(element) == u"Fault")
            throw FormatException(QStringLiteral("O servidor recusou o registo da comanda."), PosFailure::fault);

    QString joined;
    bool anyXmlPart = false;
    for (const auto &element : elements) {
        const QString name = XmlTree::localName(element);
        if (name == u"PosCommand")
            found.append(childTexts(element));
        if (name.startsWith(QStringLiteral("XML_")) && !XmlTree::hasElementChildren(element)) {
            joined += XmlTree::innerText(element);
            anyXmlPart = true;
        }
    }
    if (anyXmlPart)
        collectConfirmations(joined, depth + 1, found);

    for (const auto &element : elements) {
        if (XmlTree::hasElementChildren(element) || XmlTree::localName(element).startsWith(QStringLiteral("XML_")))
            continue;
        const QString inner = XmlTree::innerText(element).trimmed();
        if (inner.startsWith(u'<') || inner.startsWith(QStringLiteral("&lt;")))
            collectConfirmations(inner, depth + 1, found);
    }
}

using PosXmlText::element;

QCoro::Task<std::optional<QString>> sendCommand(QString request, std::optional<QUrl> endpoint)
{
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
    if (name.size() > maxTextLength || phone.size() > maxTextLength)
        throw FormatException(QStringLiteral("Nome e telefone permitem até 50 caracteres."));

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
    if (reply.trimmed().isEmpty())
        throw FormatException(QStringLiteral("Sem resposta ao registo da comanda."), PosFailure::noReply);

    QList<ChildTexts> found;
    collectConfirmations(reply, 0, found);
    if (found.size() != 1)
        throw FormatException(QStringLiteral("O servidor não suporta o registo da comanda."), PosFailure::unconfirmed);

    const QString card = PosNumberRules::normalizeTable(table);
    const ChildTexts &c = found.first();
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
    if (nome.trimmed().size() > maxTextLength || telefone.trimmed().size() > maxTextLength)
        throw FormatException(QStringLiteral("Nome e telefone permitem até 50 caracteres."));
    const QString card = PosNumberRules::normalizeTable(table);
    const QString comId = PosService::newComId(session);
    const QString request = buildEnvelope(session, comId, card, operation, nome, telefone);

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

QCoro::Task<PosCommandRegistration> PosCommandService::register_(GlobalData session, QString table, QString nome,
                                                                 QString telefone)
{
    co_return co_await _request(std::move(session), std::move(table), QStringLiteral("Register"), std::move(nome),
                                std::move(telefone));
}
