/*
 * Writes the SOAP login request and turns its reply into a GlobalData record. request() escapes
 * the user, password and client identity before they enter the template. read() parses the reply
 * once, takes single values by element name from anywhere in the tree, then walks the same tree
 * for the companies and offers the login's own company last. Nothing is kept between calls.
 */
#include "access_reply.h"

#include "build_constants.h"
#include "field_names.h"
#include "pos_error.h"
#include "pos_service.h"
#include "xml_tree.h"

#include <QSet>
#include <QStringList>

namespace AccessReply {

namespace {
// firstText() tries these from the top and matches case exactly, so a spelling that differs only
// in case needs its own entry there. directText() ignores case.
const QStringList headerNames{
    QStringLiteral("Cabecalho"),           QStringLiteral("Cabeçalho"),
    QStringLiteral("Empresa_Cabecalho"),   QStringLiteral("Cabecalho_Empresa"),
    QStringLiteral("UE_Empresa_Cabecalho"), QStringLiteral("Ue_Empresa_Cabecalho"),
    QStringLiteral("ue_empresa_cabecalho"), QStringLiteral("UE.Empresa.Cabecalho"),
    QStringLiteral("ue.empresa.cabecalho"), QStringLiteral("Empresa.Cabecalho"),
};

// The text of the first element anywhere in the reply whose local name is exactly `name`.
QString elementText(const pugi::xml_node &root, const QString &name)
{
    // A missing element gives an empty string, just as one without text does, so callers cannot
    // tell the two apart. Blanks are left for the caller to trim.
    const auto node = XmlTree::firstDescendant(root, name);
    return node ? XmlTree::innerText(node) : QString();
}

QString firstText(const pugi::xml_node &root, const QStringList &names)
{
    // The order of the names outranks the order in the document: for POS before TPV, a reply with
    // TPV "1" first and POS "0" after it gives "0". A blank POS falls through to TPV, but a second
    // POS element is not tried.
    for (const auto &name : names) {
        const QString text = elementText(root, name).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The first non-empty text of a direct child whose local name matches one of `names` ignoring case.
QString directText(const pugi::xml_node &element, const QStringList &names)
{
    return firstField(element, names, {.order = FieldPick::Order::Row, .match = FieldPick::Match::IgnoringCase});
}

// Visits depth first, each element before its children; the starting node itself is not visited.
void walk(const pugi::xml_node &node, const std::function<void(const pugi::xml_node &)> &visit)
{
    for (const auto &child : XmlTree::childElements(node)) {
        visit(child);
        walk(child, visit);
    }
}

QList<AccessibleCompany> parseAccessibleCompanies(const pugi::xml_node &root, const QString &cabecalho,
                                                  const QString &descricao, const QString &empresa)
{
    QList<AccessibleCompany> companies;
    QSet<QString> seen;
    // Codes are compared trimmed and in lower case, and the first one wins: "A1" followed by " a1
    // " gives one company, "A1", with the first description and header. The stored code keeps its
    // own case.
    const auto add = [&](const QString &code, const QString &description, const QString &header) {
        const QString trimmed = code.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
            return;
        seen.insert(trimmed.toLower());
        companies.append(AccessibleCompany(trimmed, description.trimmed(), header.trimmed()));
    };
    // Any element with a non-empty direct child Empresa counts as a company, at whatever depth, so
    // no wrapper name has to be known. Description and header come from the same element's
    // children, which keeps values of neighbouring companies apart.
    walk(root, [&](const pugi::xml_node &element) {
        const QString code = directText(element, {QStringLiteral("Empresa")});
        if (code.isEmpty())
            return;
        add(code,
            directText(element, {QStringLiteral("Descricao"), QStringLiteral("Nome"), QStringLiteral("Empresa_Nome")}),
            directText(element, headerNames));
    });
    // Added last, so it only fills in when no element above gave this code; an empty code adds
    // nothing.
    add(empresa, descricao, cabecalho);
    return companies;
}
} // namespace

QString xmlText(const QString &value)
{
    return PosService::_xml(value);
}

QString request(const QString &user, const QString &password, const QString &clientIp)
{
    // All four values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a password containing "%4" would have that part replaced by the client
    // identity.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">
  <soap:Body>
    <Access xmlns="%1">
      <Username>%2</Username>
      <Password>%3</Password>
      <IP>%4</IP>
      <Programa>POS</Programa>
    </Access>
  </soap:Body>
</soap:Envelope>)")
        .arg(QString::fromUtf8(BuildConstants::serviceNamespace), xmlText(user), xmlText(password), xmlText(clientIp));
}

GlobalData read(const QString &replyText, const std::optional<QString> &apiOverride)
{
    const auto document = XmlTree::parse(replyText);
    if (!document)
        throw FormatException(QStringLiteral("Resposta do servidor ilegível."));
    const pugi::xml_node root = *document;

    GlobalData::Fields f;
    // Each lookup takes the first element of that name in the whole reply. A reply that is XML but
    // lacks an element does not fail here; the field is left empty.
    f.empresa = elementText(root, QStringLiteral("Empresa"));
    f.sessao = elementText(root, QStringLiteral("Sessao"));
    f.server = elementText(root, QStringLiteral("Server")).trimmed();
    f.codigoLingua = elementText(root, QStringLiteral("Codigo_Lingua"));
    f.lingua = elementText(root, QStringLiteral("Lingua"));
    f.userId = elementText(root, QStringLiteral("UserID"));
    f.pais = elementText(root, QStringLiteral("Pais"));
    f.utilizador = elementText(root, QStringLiteral("Utilizador"));
    f.tela = elementText(root, QStringLiteral("Tela"));
    f.nivel = elementText(root, QStringLiteral("Nivel"));
    f.descricao = elementText(root, QStringLiteral("Descricao"));
    f.caminho = elementText(root, QStringLiteral("Caminho"));
    f.tela1 = elementText(root, QStringLiteral("Tela1"));
    f.cabecalho = firstText(root, headerNames);
    f.posFlag = firstText(root, {QStringLiteral("POS"), QStringLiteral("Pos"), QStringLiteral("TPV"), QStringLiteral("Tpv")});
    // The variants with a doubled "d" are accepted too, after the regular spelling.
    f.vendedor = firstText(root, {QStringLiteral("Vendedor"), QStringLiteral("vendedor"), QStringLiteral("Vendeddor"),
                                  QStringLiteral("vendeddor")});
    f.stock = firstText(root, {QStringLiteral("iStock"), QStringLiteral("IStock"), QStringLiteral("Stock")});
    f.apiOverride = apiOverride;
    // Needs cabecalho, descricao and empresa read above, since they make up the login's own
    // company entry.
    f.companies = parseAccessibleCompanies(root, f.cabecalho, f.descricao, f.empresa);
    return GlobalData(std::move(f));
}

} // namespace AccessReply
