/*
 * Checks a tax id in two stages: first by local rules for the country, then by asking the European
 * VAT register over SOAP. validate normalizes the input, settles what it can without the network,
 * and otherwise joins or starts a request in a table keyed by country and number, so simultaneous
 * checks of one number share one request. runRequest removes the entry and settles the shared
 * promise; askRegister and readReply turn transport failures and unusable replies into the status
 * unavailable. The table is shared with the running requests, which can therefore finish after the
 * service is destroyed.
 */
#include "entity_tax_id_service.h"

#include "pos_xml_text.h"

#include "build_constants.h"
#include "network_link.h"
#include "sales_logging.h"
#include "xml_namespaces.h"
#include "xml_tree.h"

#include <QCoroFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <array>

namespace {

const QString soapEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString viesTypesNamespace = QStringLiteral("urn:ec.europa.eu:taxud:vies:services:checkVat:types");
const QString schemaInstanceNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Countries outside this set are never sent to the register; validate reports them as unchecked
// unless the local test has already rejected the number.
const QSet<QString> &registerMembers()
{
    static const QSet<QString> members{
        u"AT"_qs, u"BE"_qs, u"BG"_qs, u"HR"_qs, u"CY"_qs, u"CZ"_qs, u"DK"_qs, u"EE"_qs, u"FI"_qs, u"FR"_qs,
        u"DE"_qs, u"GR"_qs, u"EL"_qs, u"HU"_qs, u"IE"_qs, u"IT"_qs, u"LV"_qs, u"LT"_qs, u"LU"_qs, u"MT"_qs,
        u"NL"_qs, u"PL"_qs, u"PT"_qs, u"RO"_qs, u"SK"_qs, u"SI"_qs, u"ES"_qs, u"SE"_qs, u"XI"_qs,
    };
    return members;
}

bool isPortuguesePlaceholder(const QString &number)
{
    return number == u"999999990" || number == u"999999999";
}

bool allDigits(const QString &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Expects a position that allDigits has already approved; other characters would give meaningless
// values.
int digit(const QString &text, qsizetype at)
{
    return text[at].unicode() - u'0';
}

// The group makes the anchors apply to the whole pattern, so that each alternative in it must
// match the full text.
bool matches(const QString &text, const char *pattern)
{
    const QRegularExpression re(QStringLiteral("^(?:%1)$").arg(QLatin1String(pattern)));
    return re.match(text).hasMatch();
}

// The first eight digits are weighted 9 down to 2. For 123456789 the sum is 156, 156 % 11 is 2,
// and 11 - 2 = 9 equals the last digit.
bool portugueseValid(const QString &n)
{
    if (!allDigits(n, 9))
        return false;
    // Must come before the check digit: 999999999 sums to 396, a multiple of 11, which calls for a
    // final 0 and would reject it.
    if (isPortuguesePlaceholder(n))
        return true;
    if (!QStringLiteral("12356789").contains(n[0]))
        return false;
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += digit(n, i) * (9 - i);
    int check = 11 - sum % 11;
    // Remainders 0 and 1 give 11 and 10, which do not fit in one digit and are written as 0.
    if (check >= 10)
        check = 0;
    return check == digit(n, 8);
}

// Luhn check over eleven digits. For 12345678903 the plain digits give 25 and the doubled ones 4 +
// 8 + 3 + 7 + 0 = 22; the sum 47 needs 3 to reach 50, the last digit.
bool italianValid(const QString &n)
{
    if (!allDigits(n, 11))
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = digit(n, i);
        if (i % 2 == 1) { // the second, fourth, ... digit
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10 == digit(n, 10);
}

bool belgianValid(const QString &n)
{
    if (!allDigits(n, 10))
        return false;
    // The last two digits complete the remainder to 97: for 0123456749, 1234567 % 97 is 48, and 48
    // + 49 = 97. A remainder of 0 therefore needs 97, not 00.
    return n.left(8).toLongLong() % 97 + n.mid(8).toInt() == 97;
}

bool luxembourgValid(const QString &n)
{
    if (!allDigits(n, 8))
        return false;
    // For 12345613, 123456 % 89 is 13, which equals the last two digits.
    return n.left(6).toInt() % 89 == n.mid(6).toInt();
}

bool spanishValid(const QString &n)
{
    if (matches(n, R"(\d{8}[A-Z])")) {
        static const QString letters = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");
        // The remainder by 23 picks the control letter: 12345678 % 23 is 14, and the letter at
        // index 14 is Z, so 12345678Z passes.
        return letters[n.left(8).toInt() % 23] == n[8];
    }
    // The remaining forms are tested by shape alone; their control character is not calculated.
    return matches(n, R"(\d{8}[A-Z]|[XYZ]\d{7}[A-Z]|[ABCDEFGHJNPQRSUVW]\d{7}[0-9A-J])");
}

// --- the register request ---------------------------------------------------------------------------------

QByteArray checkVatBody(const QString &country, const QString &number)
{
    const QString body = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                        R"(<soap:Envelope xmlns:soap="%1"><soap:Body>)"
                                        R"(<checkVat xmlns="%2"><countryCode>%3</countryCode><vatNumber>%4</vatNumber>)"
                                        R"(</checkVat></soap:Body></soap:Envelope>)")
                             .arg(soapEnvelopeNamespace, viesTypesNamespace, PosXmlText::escapeMarkup(country), PosXmlText::escapeMarkup(number));
    return body.toUtf8();
}

// A field of the reply: "" when missing, nil, or only dashes, dots and white space.
QString replyField(const pugi::xml_node &response, const QString &name)
{
    const auto field = XmlNamespaces::child(response, viesTypesNamespace, name);
    if (!field)
        return {};
    const auto nil = XmlNamespaces::attribute(field, schemaInstanceNamespace, QStringLiteral("nil"));
    if (nil && (nil->trimmed() == u"true" || nil->trimmed() == u"1"))
        return {};
    const QString value = XmlTree::innerText(field).trimmed();
    static const QRegularExpression unanswered(QStringLiteral(R"(^[-.\s]*$)"));
    return unanswered.match(value).hasMatch() ? QString() : value;
}

// Only a well-formed answer about the number that was asked leads to checked or notRegistered.
// Anything else is unavailable, so a broken reply is not mistaken for a verdict on the tax id.
EntityTaxIdResult readReply(const QByteArray &bytes, const QString &country, const QString &number)
{
    const EntityTaxIdResult unavailable(EntityTaxIdStatus::unavailable);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 is refused here, since the decoded text would otherwise carry replacement
    // characters into the name or address.
    if (decoder.hasError())
        return unavailable;
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                         pugi::encoding_utf8)
        || XmlTree::tooDeep(doc))
        return unavailable;
    const auto envelope = doc.document_element();
    if (!XmlNamespaces::is(envelope, soapEnvelopeNamespace, QStringLiteral("Envelope")))
        return unavailable;
    const auto body = XmlNamespaces::child(envelope, soapEnvelopeNamespace, QStringLiteral("Body"));
    if (!body || XmlNamespaces::child(body, soapEnvelopeNamespace, QStringLiteral("Fault")))
        return unavailable;
    const auto response = XmlNamespaces::child(body, viesTypesNamespace, QStringLiteral("checkVatResponse"));
    if (!response)
        return unavailable;
    // The register must echo the country and number in the form they were sent, including the U
    // that validate puts before Austrian numbers.
    if (replyField(response, QStringLiteral("countryCode")) != country
        || replyField(response, QStringLiteral("vatNumber")) != number)
        return unavailable;
    const QString valid = replyField(response, QStringLiteral("valid"));
    if (valid == u"false" || valid == u"0")
        return EntityTaxIdResult(EntityTaxIdStatus::notRegistered);
    if (valid == u"true" || valid == u"1")
        return EntityTaxIdResult(EntityTaxIdStatus::checked, replyField(response, QStringLiteral("name")),
                                 replyField(response, QStringLiteral("address")));
    return unavailable;
}

// The parameters are taken by value because the coroutine outlives the call that starts it. Every
// exception ends as unavailable, which lets runRequest rely on getting a result and settling its
// promise.
QCoro::Task<EntityTaxIdResult> askRegister(QUrl endpoint, std::chrono::milliseconds timeout, QString country,
                                           QString number)
{
    try {
        const std::unique_ptr<HttpClient> client = NetworkLink::newClient();
        HttpRequestPlan plan;
        plan.url = endpoint;
        plan.method = HttpRequestPlan::Method::post;
        plan.headers = {{"Content-Type", "text/xml; charset=utf-8"},
                        {"Accept", "text/xml"},
                        {"SOAPAction", "\"\""},
                        {"Connection", "close"}};
        plan.body = checkVatBody(country, number);
        plan.limit = timeout;
        const HttpReply reply = co_await client->exchange(std::move(plan));
        if (reply.end == HttpReply::End::timedOut) {
            qCDebug(lcSales) << "VAT register: no answer within" << timeout.count() << "ms";
            co_return EntityTaxIdResult(EntityTaxIdStatus::unavailable);
        }
        if (reply.end != HttpReply::End::answered || reply.status != 200) {
            qCDebug(lcSales) << "VAT register: status" << reply.status << reply.failure;
            co_return EntityTaxIdResult(EntityTaxIdStatus::unavailable);
        }
        const QByteArray &bytes = reply.body;
        co_return readReply(bytes, country, number);
    } catch (const std::exception &error) {
        qCDebug(lcSales) << "VAT register request failed:" << error.what();
    } catch (...) {
    }
    co_return EntityTaxIdResult(EntityTaxIdStatus::unavailable);
}

// Runs one register request and settles its shared result; the entry leaves the table when it completes.
QCoro::Task<void> runRequest(std::shared_ptr<EntityTaxIdService::InFlight> inFlight, QString key,
                             std::shared_ptr<QPromise<EntityTaxIdResult>> promise, QUrl endpoint,
                             std::chrono::milliseconds timeout, QString country, QString number)
{
    const EntityTaxIdResult result = co_await askRegister(endpoint, timeout, country, number);
    // Removed before the promise finishes, so a caller that wakes up and validates again starts a
    // fresh request instead of finding the old entry.
    inFlight->remove(key); // only this request enters the key while it runs
    promise->addResult(result);
    promise->finish();
}

} // namespace

QString entityTaxIdStatusText(EntityTaxIdStatus status)
{
    static constexpr std::array names{"empty", "invalid", "unchecked", "checked", "unavailable", "notRegistered"};
    // Indexed by the enumeration's numeric value, so the names must stay in the order in which it
    // declares them.
    return QStringLiteral("EntityTaxIdStatus.") + QLatin1String(names[size_t(status)]);
}

EntityTaxIdService::EntityTaxIdService(std::chrono::milliseconds timeout, QUrl endpoint)
    : _timeout(timeout), _endpoint(std::move(endpoint)), _inFlight(std::make_shared<InFlight>())
{
}

EntityTaxIdService::~EntityTaxIdService() = default;

QUrl EntityTaxIdService::defaultEndpoint()
{
    return QUrl(QString::fromUtf8(BuildConstants::viesEndpoint));
}

QString EntityTaxIdService::countryCode(const QString &country)
{
    const QString code = country.trimmed().toUpper();
    // The register knows Greece as EL, so both spellings lead to one code and one request key.
    return code == u"GR" ? QStringLiteral("EL") : code;
}

// Separators go first, so that a prefix written apart is still recognized: for PT, "pt
// 123.456-789" becomes "123456789".
QString EntityTaxIdService::normalize(const QString &country, const QString &taxId)
{
    QString number;
    for (const QChar c : taxId.trimmed().toUpper())
        if (!c.isSpace() && c != u'.' && c != u'-' && c != u'/')
            number.append(c);
    const QString code = countryCode(country);
    if (!code.isEmpty() && number.startsWith(code))
        number.remove(0, code.size());
    // The country code is already EL here, so a Greek number written with GR needs its own
    // removal.
    if (code == u"EL" && number.startsWith(u"GR"))
        number.remove(0, 2);
    return number;
}

// Gives true or false where a rule exists and none for other countries. Blank input is valid, but
// input that holds nothing beyond separators or the prefix is not.
std::optional<bool> EntityTaxIdService::locallyValid(const QString &country, const QString &taxId)
{
    if (taxId.trimmed().isEmpty())
        return true;
    const QString code = countryCode(country);
    const QString n = normalize(country, taxId);
    if (n.isEmpty())
        return false;
    // Applies before the country rules, so a stray character is rejected even for countries that
    // have none.
    for (const QChar c : n)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    if (code == u"PT")
        return portugueseValid(n);
    if (code == u"IT")
        return italianValid(n);
    if (code == u"BE")
        return belgianValid(n);
    if (code == u"LU")
        return luxembourgValid(n);
    // From here on, apart from Spain, only the shape is compared and no check digit is calculated.
    if (code == u"FR")
        return matches(n, R"([A-Z0-9]{2}\d{9})");
    if (code == u"ES")
        return spanishValid(n);
    if (code == u"NL")
        return matches(n, R"(\d{9}B\d{2})");
    if (code == u"IE")
        return matches(n, R"(\d{7}[A-Z]{1,2}|\d[A-Z]\d{5}[A-Z]{2})");
    if (code == u"AT")
        return matches(n, R"(U?\d{8})");
    return std::nullopt;
}

QCoro::Task<EntityTaxIdResult> EntityTaxIdService::validate(QString country, QString taxId)
{
    try {
        const QString code = countryCode(country);
        QString number = normalize(country, taxId);
        if (taxId.trimmed().isEmpty())
            co_return EntityTaxIdResult(EntityTaxIdStatus::empty);
        // An empty optional does not equal false, so countries without a local rule go on to the
        // register.
        if (locallyValid(country, taxId) == false)
            co_return EntityTaxIdResult(EntityTaxIdStatus::invalid);
        if (!registerMembers().contains(code))
            co_return EntityTaxIdResult(EntityTaxIdStatus::unchecked);
        // Answered without a request, and so without a name or address.
        if (code == u"PT" && isPortuguesePlaceholder(number))
            co_return EntityTaxIdResult(EntityTaxIdStatus::checked);
        // Done before the key is built, so 12345678 and U12345678 share the entry "AT:U12345678".
        if (code == u"AT" && !number.startsWith(u'U'))
            number.prepend(u'U');

        const QString key = code + u':' + number;
        // A copy of the shared pointer, so the table can be handed to the request and stays alive
        // without the service.
        const auto inFlight = _inFlight;
        // value gives a default future when the key is missing; the branch below replaces it
        // before it is awaited.
        QFuture<EntityTaxIdResult> pending = inFlight->value(key);
        if (!inFlight->contains(key)) {
            auto promise = std::make_shared<QPromise<EntityTaxIdResult>>();
            promise->start();
            pending = promise->future();
            // Entered before the request starts, because a request that finishes at once must find
            // its entry to remove; otherwise a finished one would stay in the table.
            inFlight->insert(key, pending);
            // Not awaited: the task starts immediately and goes on by itself, and its result
            // arrives through the promise.
            runRequest(inFlight, key, promise, _endpoint, _timeout, code, number);
        }
        // Callers that joined the same key wait on the same future and get the same result.
        co_return co_await pending;
    } catch (const std::exception &error) {
        qCDebug(lcSales) << "Tax-id check failed:" << error.what();
    } catch (...) {
    }
    co_return EntityTaxIdResult(EntityTaxIdStatus::unavailable);
}

// Counts distinct numbers being asked for, not the callers waiting for them.
int EntityTaxIdService::pendingRequests() const
{
    return int(_inFlight->size());
}
