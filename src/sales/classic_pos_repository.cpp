/*
 * Reads the classic terminal's button layout and catalogue from the server, keeps them as
 * categories and articles, and interprets job replies about tickets. loadLayout sends two jobs
 * through _read, digs the layout out of nested XML with findLayout and takes missing pictures from
 * the catalogue; categories and articles then answer from the stored lists, which are empty until
 * a load succeeds. The static readers hold no state: rows gives the rows that openTicket and
 * joinTableCandidates choose from, and requireNoFault turns a bad edit reply into an exception.
 */
#include "classic_pos_repository.h"

#include "escaped_xml.h"
#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_reply_refusal.h"
#include "pos_service.h"
#include "pos_xml_text.h"
#include "sales_logging.h"
#include "xml_tree.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

#include <algorithm>

namespace {

using namespace EscapedXml;

constexpr int layoutMaxDepth = 6; // a layout read at a deeper level is not looked at

const QString noReply = QStringLiteral("Sem resposta do servidor SOAP.");
const QString layoutFault = QStringLiteral("Erro SOAP ao ler o XML do POS.");
const QString noFamilies = QStringLiteral("O Soap_Mob não devolveu Familias de S_POS_XML.");
const QString editUnconfirmed = QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir.");
const QString editFault = QStringLiteral("O Soap_Mob devolveu um erro.");
const QString editRefused = QStringLiteral("O Soap_Mob recusou a operação.");

const QString layoutAction = QStringLiteral("POS.XML");
const QString catalogueAction = QStringLiteral("POS.Catalog");
const QString catalogueCategory = QStringLiteral("Category");
const QString referenceField = QStringLiteral("Referencia");
const QString imageField = QStringLiteral("Imagem");

// An absent attribute gives nullopt and an empty one gives "", a difference loadLayout relies on:
// only a family without a Codigo attribute gets a running index.
std::optional<QString> exactAttribute(const pugi::xml_node &node, const char *name)
{
    const auto attribute = node.attribute(name);
    if (!attribute)
        return std::nullopt;
    return QString::fromUtf8(attribute.value());
}

ClassicLayoutFamily readFamily(const pugi::xml_node &family)
{
    ClassicLayoutFamily out{exactAttribute(family, "Codigo"), exactAttribute(family, "Descricao"), {}};
    for (auto product = family.child("Produto"); product; product = product.next_sibling("Produto"))
        out.produtos.append({exactAttribute(product, "Codigo_Produto"), exactAttribute(product, "Descricao_Produto"),
                             exactAttribute(product, "Imagem")});
    return out;
}

// Finds the family list in a text that may be escaped, or may hold further XML as text inside its
// elements, by calling itself on each inner text with the depth raised by one. nullopt means not
// found on this branch, so the caller tries the next; a fault throws and ends the whole search.
std::optional<QList<ClassicLayoutFamily>> findLayout(const QString &text, int depth)
{
    if (depth > layoutMaxDepth)
        return std::nullopt;
    if (isEscapedXml(text))
        return findLayout(unescapeOnce(text), depth + 1);

    const auto doc = parseOrFail(text);
    const auto all = elements(*doc);
    if (std::any_of(all.begin(), all.end(), [](const auto &e) { return XmlTree::localName(e) == u"Fault"; }))
        throw StateError(layoutFault, PosFailure::fault);

    // The first Familias decides, even when it holds no families: the result is then an empty
    // list, which parseLayout accepts, not nullopt.
    for (const auto &element : all) {
        if (XmlTree::localName(element) != u"Familias")
            continue;
        QList<ClassicLayoutFamily> families;
        for (auto family = element.child("Codigo_Familia"); family; family = family.next_sibling("Codigo_Familia"))
            families.append(readFamily(family));
        return families;
    }

    // The joined leaves are tried as one text first; the loop below skips elements that isXmlLeaf
    // accepts and tries the other childless ones singly, in order.
    if (const auto joined = joinedXmlLeaves(all))
        if (auto found = findLayout(*joined, depth + 1))
            return found;
    for (const auto &element : all) {
        if (isXmlLeaf(element) || XmlTree::hasElementChildren(element))
            continue;
        const QString inner = XmlTree::innerText(element).trimmed();
        if (startsLikeXml(inner))
            if (auto found = findLayout(inner, depth + 1))
                return found;
    }
    return std::nullopt;
}

// A table or card number as the open-ticket look-up compares it: trimmed, a number without its leading zeros
// (the card field starts as "00" and keypad digits are appended, so "0012" is card 12), then padded on the left
// with "0" to two characters. A text that is not a number is only padded.
QString padTable(const QString &text)
{
    QString table = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(table).hasMatch()) {
        // The last character stays, so "000" becomes "0" and is padded to "00"; "0012" gives "12",
        // "5" gives "05" and "123" stays as it is.
        while (table.size() > 1 && table.startsWith(u'0'))
            table.remove(0, 1);
    }
    return table.rightJustified(2, u'0');
}

// Puts a T in place of the blank between date and time, as the ISO format wants. A text that does
// not read gives 1 January 1900, so that openTicket prefers tickets with a later date.
QDateTime ticketDate(const QString &text)
{
    QString iso = text;
    iso.replace(u' ', u'T');
    const QDateTime date = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (date.isValid())
        return date;
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

std::optional<qlonglong> wholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Keeps a path on the company host: "//pics/a.png" would otherwise resolve with pics as the host,
// while "/pics/a.png" resolves to a path under the root.
QString removeOneLeadingSlash(const QString &text)
{
    return text.startsWith(u'/') ? text.mid(1) : text;
}

// Scheme, host, port, path, query and fragment, without user information, encoded again.
std::optional<QUrl> rebuilt(const QUrl &address)
{
    QUrl out;
    out.setScheme(address.scheme());
    out.setHost(address.host(QUrl::FullyEncoded), QUrl::StrictMode);
    if (address.port() >= 0)
        out.setPort(address.port());
    out.setPath(address.path(QUrl::FullyEncoded), QUrl::StrictMode);
    if (address.hasQuery() && !address.query().isEmpty())
        out.setQuery(address.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (address.hasFragment() && !address.fragment().isEmpty())
        out.setFragment(address.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!out.isValid())
        return std::nullopt;
    return out;
}

// Turns one spelling of an image text into an https address. A text with its own scheme ignores
// caminho; one without is resolved against the root of caminho's host, and caminho's own path is
// dropped. QUrl must find a host in caminho: a bare host name is read as a path and gives none.
std::optional<QUrl> resolveImage(const QString &text, const QString &caminho)
{
    const QUrl address(text, QUrl::TolerantMode);
    if (!address.isValid())
        return std::nullopt;

    QUrl result;
    if (!address.scheme().isEmpty()) {
        const QString scheme = address.scheme().toLower();
        if (scheme != u"http" && scheme != u"https")
            return std::nullopt; // other schemes, Windows drive letters among them
        result = address;
        // Only the scheme changes: an explicit port is kept, so http on port 8080 becomes https on
        // port 8080.
        result.setScheme(QStringLiteral("https"));
    } else {
        QString site = caminho.trimmed();
        site.replace(u'\\', u'/');
        const QUrl siteAddress(site, QUrl::TolerantMode);
        if (!siteAddress.isValid() || siteAddress.host().isEmpty())
            return std::nullopt;
        QUrl base;
        base.setScheme(QStringLiteral("https"));
        base.setHost(siteAddress.host());
        if (siteAddress.port() >= 0)
            base.setPort(siteAddress.port());
        base.setPath(QStringLiteral("/"));
        const QUrl relative(removeOneLeadingSlash(text), QUrl::TolerantMode);
        if (!relative.isValid())
            return std::nullopt;
        result = base.resolved(relative);
    }
    return rebuilt(result);
}

} // namespace

ClassicPosRepository::ClassicPosRepository(GlobalData session) : _session(std::move(session)) {}

namespace {
// POS.Catalog of every category.
ClassicPosRepository::Parameters catalogueParameters()
{
    return {{catalogueCategory, QString()}};
}

void logCatalogueFailure(const std::exception &error)
{
    qCDebug(lcSales) << "catalogue not read:" << errorText(error);
}
} // namespace

QCoro::Task<QString> ClassicPosRepository::_read(QString action, Parameters parameters) const
{
    const auto reply = co_await PosService::classicRead(_session, std::move(action), std::move(parameters));
    if (!reply || reply->trimmed().isEmpty())
        throw StateError(noReply, PosFailure::noReply);
    co_return *reply;
}

// Builds both lists in locals and replaces the members after the last wait, so a failed layout
// read leaves the old lists, and the two change with no wait between them. The repository must
// outlive the task, because its members are used after the waits.
QCoro::Task<void> ClassicPosRepository::loadLayout()
{
    const auto families = parseLayout(co_await _read(layoutAction, Parameters()));

    QHash<QString, Row> catalogue;
    try {
        const QString reply = co_await _read(catalogueAction, catalogueParameters());
        const Rows catalogueRows = rows(reply);
        // A repeated Referencia keeps its last row, as insert overwrites.
        for (const auto &row : catalogueRows)
            catalogue.insert(row.value(referenceField), row);
    } catch (const std::exception &error) {
        // Only the images that the catalogue would have given are missing.
        logCatalogueFailure(error);
    }

    ClassicCategories categories;
    ClassicArticles articles;
    for (const auto &family : families) {
        // The index counts the families already taken, so a third family without a code becomes
        // "2"; its articles carry the same code, which articles() compares.
        const QString code = family.codigo.value_or(QString::number(categories.size()));
        categories.append({code, family.descricao.value_or(QString())});
        for (const auto &product : family.produtos) {
            const QString productCode = product.codigoProduto.value_or(QString());
            QString image = product.imagem.value_or(QString());
            if (image.trimmed().isEmpty())
                image = catalogue.value(productCode).value(imageField);
            articles.append({productCode, product.descricaoProduto.value_or(QString()), code, imageUri(image)});
        }
    }
    _categories = std::move(categories);
    _articles = std::move(articles);
}

QCoro::Task<ClassicCategories> ClassicPosRepository::categories() const
{
    co_return ClassicCategories(_categories); // a copy: QCoro moves from an lvalue given to co_return
}

QCoro::Task<ClassicArticles> ClassicPosRepository::articles(QString categoryCode) const
{
    ClassicArticles out;
    for (const auto &article : _articles)
        if (article.categoryCode == categoryCode)
            out.append(article);
    co_return out;
}

std::optional<QUrl> ClassicPosRepository::imageUri(const QString &text) const
{
    return imageUri(text, _session.caminho());
}

// Tries the text with "\" turned into "/", and then once more with blanks written as %20: "img\a
// b.png" is tried as "img/a b.png" and, if that fails, as "img/a%20b.png". An empty text or a lone
// "." means no picture.
std::optional<QUrl> ClassicPosRepository::imageUri(const QString &text, const QString &caminho)
{
    QString image = text.trimmed();
    image.replace(u'\\', u'/');
    if (image.isEmpty() || image == u".")
        return std::nullopt;
    if (auto address = resolveImage(image, caminho))
        return address;
    QString spaced = image;
    spaced.replace(u' ', QStringLiteral("%20"));
    return resolveImage(spaced, caminho);
}

QList<ClassicLayoutFamily> ClassicPosRepository::parseLayout(const QString &reply)
{
    if (auto families = findLayout(reply, 0))
        return *families;
    throw StateError(noFamilies, PosFailure::malformed);
}

ClassicPosRepository::Rows ClassicPosRepository::rows(const QString &reply)
{
    return readPosSoapRows(reply, PosRowRules::ticketRows());
}

// Keeps the rows of the table and type whose Anulado and Fechado are not "1", whose Estado is not
// "F" and which carry a Talao, then takes the newest. Tables are compared padded, so "5" finds
// "05".
std::optional<ClassicPosRepository::Row> ClassicPosRepository::openTicket(const Rows &rows, const QString &mesa,
                                                                          const QString &tipoDocumento)
{
    const QString wantedTable = padTable(mesa);
    const QString wantedType = tipoDocumento.trimmed().toUpper();
    QList<QPair<QDateTime, Row>> open;
    for (const auto &row : rows) {
        if (padTable(row.value("Mesa")) != wantedTable || row.value("Tipo_Documento").trimmed().toUpper() != wantedType
            || row.value("Anulado").trimmed() == u"1" || row.value("Fechado").trimmed() == u"1"
            || row.value("Estado").trimmed().toUpper() == u"F" || row.value("Talao").isEmpty())
            continue;
        open.append({ticketDate(row.value("Data_Talao")), row});
    }
    // Stable, so that among tickets with the same date the one earliest in the reply wins.
    std::stable_sort(open.begin(), open.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    if (open.isEmpty())
        return std::nullopt;
    return open.first().second;
}

// Asks openTicket once for each distinct Mesa text and sorts the answers by number, so table 3
// comes before 12, which text order would reverse. A Mesa that is not a whole number of at least 0
// is left out.
ClassicPosRepository::Rows ClassicPosRepository::joinTableCandidates(const Rows &rows, const QString &tipoDocumento,
                                                                     const QString &talao)
{
    QStringList tables;
    for (const auto &row : rows) {
        const QString mesa = row.value("Mesa");
        if (!tables.contains(mesa))
            tables.append(mesa);
    }
    QList<QPair<qlonglong, Row>> candidates;
    for (const auto &mesa : tables) {
        const auto number = wholeNumber(mesa);
        if (!number || *number < 0)
            continue;
        const auto ticket = openTicket(rows, mesa, tipoDocumento);
        // The check is on the table's newest open ticket: when that is talao itself, the table
        // gives no candidate, even if it holds an older open one.
        if (!ticket || ticket->value("Talao") == talao)
            continue;
        candidates.append({*number, *ticket});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Rows out;
    for (const auto &candidate : candidates)
        out.append(candidate.second);
    return out;
}

// Throws by the kind of refusal and returns normally when there is none. A missing reply does not
// prove that the edit failed, so its message asks for the ticket to be refreshed before a repeat.
void ClassicPosRepository::requireNoFault(const std::optional<QString> &reply)
{
    const auto refusal = reply ? PosReplyRefusal::of(PosReplyRefusal::Rule::ticketEdit, *reply)
                               : PosRefusal{PosFailure::noReply, {}};
    if (!refusal)
        return;
    switch (refusal->failure) {
    case PosFailure::noReply:
        throw StateError(editUnconfirmed, PosFailure::noReply);
    case PosFailure::malformed:
        throw FormatException(refusal->reason, PosFailure::malformed); // the parser's own words
    case PosFailure::fault:
        throw StateError(editFault, PosFailure::fault);
    default:
        throw StateError(editRefused, refusal->failure);
    }
}

// Drops blanks and turns commas into points before converting: "1 234,5" becomes "1234.5". A
// thousands point is not removed, so "1.234,5" becomes "1.234.5", does not read and gives 0, which
// a caller cannot tell from a real 0.
double ClassicPosRepository::number(const std::optional<QString> &text)
{
    QString plain;
    for (const QChar c : text.value_or(QString()))
        if (!c.isSpace())
            plain.append(c == u',' ? u'.' : c);
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok && PosNumberRules::isReadableAmount(value) ? value : 0.0;
}
