/*
 * Gathers the e-mail addresses to offer when a document is sent, and remembers those typed by
 * hand. resolve feeds one collector from source after source: the operator's login, entity 0, then
 * either the customer's record or, when no customer matches the tax id, earlier documents and the
 * addresses kept in settings. Server replies pass through emailsFromXmlResponse, which walks the
 * XML and any XML carried as text within it. rememberManualEmail needs the result of an earlier
 * resolve, because that call's normalized tax id and entityFound flag decide whether anything is
 * stored.
 */
#include "email_suggestions.h"

#include "app_context.h"
#include "entity_search_response.h"
#include "field_names.h"
#include "pos_error.h"
#include "pos_service.h"
#include "sales_logging.h"
#include "settings_store.h"
#include "xml_tree.h"

#include <QRegularExpression>
#include <QSet>

const QString PosEmailSuggestionService::sourceUser = QStringLiteral("Utilizador");
const QString PosEmailSuggestionService::sourceEntityZero = QStringLiteral("Entidade 0");
const QString PosEmailSuggestionService::sourceCustomer = QStringLiteral("Ficha do cliente");
const QString PosEmailSuggestionService::sourceDocuments = QStringLiteral("Talões do NIF");
const QString PosEmailSuggestionService::sourceStored = QStringLiteral("Guardado no POS");
const QString PosEmailSuggestionService::storageKeyPrefix = QStringLiteral("pos_document_email_by_vat_");

namespace {

// Checked apart from the pattern, which bounds each domain label but neither the local part nor
// the whole address.
constexpr int maxEmailLength = 254;
constexpr int deepestNestedText = 2; // XML carried as text is followed from levels 0, 1 and 2
const QString finalConsumerVat = QStringLiteral("999999990");

// Has no anchors, because extractAddresses searches inside longer text with it while
// isValidEmailAddress adds the anchors itself. The domain needs at least one dot, and each label
// has 1 to 63 characters (the first, up to 61 between, the last) with no hyphen at either end.
const QString &addressPattern()
{
    static const QString pattern = QStringLiteral(
        R"([A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
        R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+)");
    return pattern;
}

// The candidate list and the addresses already taken, lower-cased.
class _EmailCandidateCollector
{
public:
    void add(const QString &email, const QString &source)
    {
        const QString trimmed = email.trimmed();
        if (!PosEmailSuggestionService::isValidEmailAddress(trimmed))
            return;
        // The key serves for comparing only; the list keeps the first spelling and its source, so
        // a later source that repeats the address in another letter case changes nothing.
        const QString key = trimmed.toLower();
        if (_taken.contains(key))
            return;
        _taken.insert(key);
        _candidates.append({trimmed, source});
    }
    void addAll(const QStringList &emails, const QString &source)
    {
        for (const auto &email : emails)
            add(email, source);
    }
    const QList<PosEmailCandidate> &candidates() const { return _candidates; }

private:
    QList<PosEmailCandidate> _candidates;
    QSet<QString> _taken;
};

// --- reading the replies ---------------------------------------------------------------------------------

std::shared_ptr<pugi::xml_document> parseXml(const QString &text, bool fragment)
{
    auto doc = std::make_shared<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    if (fragment)
        options |= pugi::parse_fragment;
    // load_buffer copies the bytes, so the returned document does not depend on utf8 staying
    // alive.
    if (!doc->load_buffer(utf8.constData(), size_t(utf8.size()), options, pugi::encoding_utf8)
        || XmlTree::tooDeep(*doc))
        return nullptr;
    // A fragment can parse successfully as bare text without an element; that counts as not XML
    // and gives null.
    for (auto child = doc->first_child(); child; child = child.next_sibling())
        if (XmlTree::isElement(child))
            return doc;
    return nullptr;
}

void extractAddresses(const QString &value, QStringList &out)
{
    static const QRegularExpression address(addressPattern());
    for (auto it = address.globalMatch(value); it.hasNext();) {
        const QString found = it.next().captured(0).trimmed();
        if (PosEmailSuggestionService::isValidEmailAddress(found))
            out << found;
    }
}

// depth counts how many texts have been opened as XML, not how deep an element sits: nested text
// is scanned with depth + 1, child elements with depth unchanged. Texts met at depth 0, 1 and 2
// are opened, so the innermost content scanned has depth 3. An address inside two nested mail
// elements is added twice; emailsFromXmlResponse drops the repeat.
void scanElements(const pugi::xml_node &node, int depth, QStringList &out)
{
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (!XmlTree::isElement(child))
            continue;
        if (XmlTree::localName(child).toLower().contains(u"mail"))
            extractAddresses(XmlTree::innerText(child).trimmed(), out);
        if (depth <= deepestNestedText && !XmlTree::hasElementChildren(child)) {
            const QString text = XmlTree::innerText(child).trimmed();
            if (text.startsWith(u'<') && text.contains(u'>'))
                if (const auto nested = parseXml(text, /*fragment*/ true))
                    scanElements(*nested, depth + 1, out);
        }
        scanElements(child, depth, out);
    }
}

// A row's value: its first child, in the row's order, whose local name is one of the names in any case, even blank.
constexpr FieldPick rowChild{.order = FieldPick::Order::Row, .match = FieldPick::Match::IgnoringCase, .skipBlank = false};

// Server reads of one source: any failure leaves the source out, but an expired session ends the whole resolve.
QCoro::Task<QStringList> emailsOf(QCoro::Task<std::optional<QString>> read, QString what)
{
    // The await sits inside the try so that a failure carried by the read is handled here.
    // Exceptions not derived from std::exception pass on to resolve and its caller.
    try {
        const auto reply = co_await std::move(read);
        co_return PosEmailSuggestionService::emailsFromXmlResponse(reply.value_or(QString()));
    } catch (const std::exception &error) {
        qCDebug(lcSales) << "E-mail suggestions: reading" << what << "failed:" << error.what();
    }
    co_return QStringList{};
}

QString storageKey(const QString &normalizedVat)
{
    return PosEmailSuggestionService::storageKeyPrefix + normalizedVat;
}

} // namespace

bool PosEmailSuggestionService::isValidEmailAddress(const QString &text)
{
    // The address pattern contains a percent sign, but it is the argument and not the template, so
    // arg leaves it as it is.
    static const QRegularExpression whole(QStringLiteral("^(?:%1)$").arg(addressPattern()));
    static const QRegularExpression space(QStringLiteral(R"(\s)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxEmailLength || trimmed.contains(space))
        return false;
    return whole.match(trimmed).hasMatch();
}

// Letter case and a country prefix survive: "PT 123.456-789" becomes "PT123456789", which differs
// from "123456789" when compared.
QString PosEmailSuggestionService::normalizeVat(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    return out;
}

QStringList PosEmailSuggestionService::emailsFromXmlResponse(const QString &reply)
{
    QStringList found;
    if (const auto doc = parseXml(reply, /*fragment*/ false))
        scanElements(*doc, 0, found);
    else
        extractAddresses(reply, found);
    QStringList out;
    QSet<QString> seen;
    for (const auto &email : std::as_const(found))
        if (!seen.contains(email.toLower())) {
            seen.insert(email.toLower());
            out << email;
        }
    return out;
}

// Letters are dropped before comparing, so "PT999999990" is also taken as the final consumer, and
// a text of letters alone is not real.
bool PosEmailSuggestionService::_hasRealVat(const QString &normalizedVat)
{
    QString digits;
    for (const QChar c : normalizedVat)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return !digits.isEmpty() && digits != finalConsumerVat;
}

QCoro::Task<QString> PosEmailSuggestionService::_findEntityByVat(GlobalData session, QString normalizedVat)
{
    try {
        auto search = PosService::searchEntities(std::move(session), normalizedVat);
        const auto reply = co_await search;
        if (!reply || reply->trimmed().isEmpty())
            co_return QString();
        // The first row whose tax id matches exactly after normalizing decides, even if its code
        // is blank; resolve then treats the customer as not found.
        for (const PosSoapRow &row : entitySearchRows(*reply))
            if (normalizeVat(firstField(row, {"contribuinte", "vatnumber", "nif"}, rowChild)) == normalizedVat)
                co_return firstField(row, {"entidade", "entity", "numero"}, rowChild);
    } catch (const std::exception &error) {
        qCDebug(lcSales) << "E-mail suggestions: customer search failed:" << error.what();
    }
    co_return QString();
}

QCoro::Task<PosEmailSuggestionResult> PosEmailSuggestionService::resolve(GlobalData session, QString customerVat)
{
    PosEmailSuggestionResult result;
    result.normalizedVat = normalizeVat(customerVat);
    _EmailCandidateCollector collector;

    // The order of the add calls is the order of the suggestions and settles which source an
    // address is credited to. A login that is not an e-mail address is dropped by the collector.
    collector.add(session.utilizador(), sourceUser);
    auto entityZeroRead = PosService::readEntityDetail(session, QStringLiteral("0"));
    const QStringList entityZero = co_await emailsOf(std::move(entityZeroRead), QStringLiteral("entity 0"));
    collector.addAll(entityZero, sourceEntityZero);

    if (_hasRealVat(result.normalizedVat)) {
        const QString found = co_await _findEntityByVat(session, result.normalizedVat);
        const QString code = found.trimmed();
        // Code 0 is entity 0, read above, and not a customer's own record. The flag is set before
        // the customer's record is read, so it stays true when that read fails or holds no
        // address.
        result.entityFound = !code.isEmpty() && code != u"0";
        if (result.entityFound) {
            auto customerRead = PosService::readEntityDetail(session, code);
            const QStringList customer = co_await emailsOf(std::move(customerRead), QStringLiteral("the customer"));
            collector.addAll(customer, sourceCustomer);
        } else {
            auto documentsRead = PosService::searchDocumentEmailsByVat(session, result.normalizedVat);
            const QStringList documents = co_await emailsOf(std::move(documentsRead), QStringLiteral("earlier documents"));
            collector.addAll(documents, sourceDocuments);
            const QString key = storageKey(result.normalizedVat);
            // Outside any try, unlike the server reads, so an exception from the settings store
            // leaves resolve.
            const auto stored = co_await AppContext::instance().settings->getStringList(key);
            collector.addAll(stored.value_or(QStringList()), sourceStored);
        }
    }
    result.candidates = collector.candidates();
    co_return result;
}

QCoro::Task<void> PosEmailSuggestionService::rememberManualEmail(QString email, PosEmailSuggestionResult result)
{
    const QString address = email.trimmed();
    // Addresses are kept only for tax ids without a customer record, the same case in which
    // resolve reads them back.
    if (result.entityFound || !_hasRealVat(result.normalizedVat) || !isValidEmailAddress(address))
        co_return;
    SettingsStore *settings = AppContext::instance().settings;
    const QString key = storageKey(result.normalizedVat);
    const auto read = co_await settings->getStringList(key);
    QStringList stored = read.value_or(QStringList());
    // Removing before prepending moves a known address to the front in its newly typed spelling:
    // with A, B, C stored, typing C gives C, A, B.
    stored.removeIf([&address](const QString &entry) { return entry.compare(address, Qt::CaseInsensitive) == 0; });
    stored.prepend(address);
    // A ninth distinct address pushes out the last one, which was typed longest ago.
    const QVariant kept(stored.mid(0, storedLimit));
    co_await settings->setValue(key, kept);
}
