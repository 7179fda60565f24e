#include "pos_session_navigation.h"

#include "app_context.h"
#include "escaped_xml.h"
#include "gateway_logging.h"
#include "session_end.h"
#include "xml_tree.h"

#include <QCoroSignal>
#include <QObject>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>

namespace PosSessionReply {

namespace {

const struct
{
    char16_t plain;
    const char16_t *accented;
} folds[] = {
    {u'a', u"ãáàâä"}, {u'e', u"éèêë"}, {u'i', u"íìîï"}, {u'o', u"óòôõö"}, {u'u', u"úùûü"},
};

// A lower-case letter with its accent folded to the plain letter; any other character as it is.
QChar folded(QChar lower)
{
    if (lower.unicode() < 0x80) // no accented letter; most of a reply
        return lower;
    for (const auto &fold : folds)
        if (QStringView(fold.accented).contains(lower))
            return QChar(fold.plain);
    return lower;
}

} // namespace

QString _normalize(const QString &text)
{
    QString out = text.toLower();
    for (auto &ch : out)
        ch = folded(ch);
    return out;
}

namespace {

// How many levels of XML carried as text are followed, as the reply readers do.
constexpr int maxCarriedDepth = 8;

// The code the server gives an expired session: never data, wherever it stands.
const QLatin1StringView code("pos_session_expired");
// The words that say so: the server's only where it reports an outcome.
const QLatin1StringView words[] = {
    QLatin1StringView("session expired"), QLatin1StringView("sessao expirada"), QLatin1StringView("sessao terminada"),
    QLatin1StringView("sessao invalida"), QLatin1StringView("session invalid"),
};
// The length of the longest of the markers.
qsizetype longestMarker()
{
    qsizetype longest = code.size();
    for (const QLatin1StringView word : words)
        longest = std::max(longest, word.size());
    return longest;
}

// The character as _normalize leaves it. Only one character becomes more than one in lower case ("İ", an "i" and
// a dot above), and it begins with what this gives.
QChar foldedLetter(QChar ch)
{
    if (ch.unicode() < 0x80)
        return (ch.unicode() >= u'A' && ch.unicode() <= u'Z') ? QChar(ch.unicode() | 0x20) : ch;
    return folded(ch.toLower());
}

// Whether the marker stands in the text at `at`, the text compared as _normalize folds it; the letter at `at` is
// `first`.
bool markerAt(QStringView text, qsizetype at, QChar first, QLatin1StringView marker)
{
    if (first != marker.front() || text.size() - at < marker.size())
        return false;
    for (qsizetype k = 1; k < marker.size(); ++k)
        if (foldedLetter(text[at + k]) != QLatin1Char(marker[k]))
            return false;
    return true;
}

// Every character a marker may begin with: the first letter of each marker in either case. The markers begin with
// consonants, which no folding of an accent gives.
const QString &markerStarts()
{
    static const QString starts = [] {
        QString characters;
        const auto add = [&characters](QChar first) {
            Q_ASSERT(std::none_of(std::begin(folds), std::end(folds), [first](const auto &fold) { return fold.plain == first; }));
            for (const QChar letter : {first, first.toUpper()})
                if (!characters.contains(letter))
                    characters += letter;
        };
        add(code.front());
        for (const QLatin1StringView word : words)
            add(word.front());
        return characters;
    }();
    return starts;
}

// Looks at every place of [from, to) of the text, once, for each marker; what it finds is added to `found`. Only
// the places of the characters a marker may begin with are looked at, each found by Qt's search for one character.
void findMarkers(QStringView text, qsizetype from, qsizetype to, Markers &found)
{
    const QString &starts = markerStarts();
    const QStringView looked = text.first(to);
    const auto nextPlace = [&looked](QChar start, qsizetype after) {
        const qsizetype at = looked.indexOf(start, after);
        return at < 0 ? looked.size() : at;
    };
    QVarLengthArray<qsizetype, 8> next;
    for (const QChar start : starts)
        next.append(nextPlace(start, from));
    bool codeFound = found.code;
    bool wordsFound = found.words;
    while (!codeFound) {
        qsizetype *const earliest = std::min_element(next.begin(), next.end());
        const qsizetype at = *earliest;
        if (at >= to)
            break;
        const QChar letter = foldedLetter(text[at]);
        codeFound = markerAt(text, at, letter, code);
        for (const QLatin1StringView word : words)
            wordsFound = wordsFound || markerAt(text, at, letter, word);
        *earliest = nextPlace(starts[earliest - next.begin()], at + 1);
    }
    found = {codeFound, wordsFound};
}

Markers markersOf(QStringView text)
{
    Markers found;
    findMarkers(text, 0, text.size(), found);
    return found;
}

bool holdsMarker(QStringView text)
{
    const Markers found = markersOf(text);
    return found.code || found.words;
}

// The leaves in which the server gives its own word on the request: a status, a result, an error code, a message,
// an answer, an error ("Erro", "Error", "ErrorMessage", ...).
bool isOutcomeName(const QString &local)
{
    static const QStringList names = {
        QStringLiteral("Status"),      QStringLiteral("Resultado"), QStringLiteral("Codigo_Erro"),
        QStringLiteral("Msg"),         QStringLiteral("Message"),   QStringLiteral("Mensagem"),
        QStringLiteral("Resposta"),
    };
    return names.contains(local) || local.compare(QLatin1String("faultstring"), Qt::CaseInsensitive) == 0
        || local.startsWith(QLatin1String("Erro"), Qt::CaseInsensitive);
}

// Whether the element has a leaf child Status that reports an error ("ERRO", "ERROR", any letter case).
bool reportsError(const pugi::xml_node &element)
{
    for (const pugi::xml_node &child : XmlTree::childElements(element))
        if (XmlTree::localName(child) == u"Status" && !XmlTree::hasElementChildren(child)) {
            const QString status = XmlTree::innerText(child).trimmed();
            if (status.compare(QLatin1String("ERRO"), Qt::CaseInsensitive) == 0
                || status.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
                return true;
        }
    return false;
}

// An error page of the web server in front of the service (XHTML) whose text says that the request was refused for
// want of a session (status 401).
bool isUnauthorisedPage(const pugi::xml_node &root)
{
    return XmlTree::localName(root).compare(QLatin1String("html"), Qt::CaseInsensitive) == 0
        && XmlTree::innerText(root).contains(QLatin1String("401"));
}

bool carriedSaysExpired(const QString &text, int depth);

// Whether the server's own word in the document says so: a SOAP fault, an outcome element (also in a row that
// reports the outcome), the description beside an error status, a result that is a message rather than a document,
// the document's one text, or an error page of a refused session. The data of the rows (an article's description,
// a customer's name, a note) are not the server's word on the session.
bool documentSaysExpired(const pugi::xml_node &root, int depth)
{
    if (!XmlTree::hasElementChildren(root) || isUnauthorisedPage(root))
        return holdsMarker(XmlTree::innerText(root));
    const std::vector<pugi::xml_node> all = XmlTree::elementsInOrder(root);
    for (const auto &element : all) {
        const QString local = XmlTree::localName(element);
        const bool leaf = !XmlTree::hasElementChildren(element);
        if (local == u"Fault" || (leaf && isOutcomeName(local))
            || (leaf && local == u"Descricao" && reportsError(element.parent()))) {
            if (holdsMarker(XmlTree::innerText(element)))
                return true;
            continue;
        }
        if (leaf && (local.endsWith(u"Result") || local == u"string" || local == u"return")) {
            const QString value = XmlTree::innerText(element).trimmed();
            if (EscapedXml::startsLikeXml(value) ? carriedSaysExpired(value, depth + 1) : holdsMarker(value))
                return true;
        }
    }
    if (const auto joined = EscapedXml::joinedXmlLeaves(all))
        return carriedSaysExpired(*joined, depth + 1);
    return false;
}

// A reply, or XML carried in one as text. A text that is not XML is the server's message as a whole.
bool carriedSaysExpired(const QString &text, int depth)
{
    if (depth > maxCarriedDepth)
        return false;
    if (EscapedXml::isEscapedXml(text)) {
        const auto wrapped = XmlTree::parse(QStringLiteral("<r>") + text + QStringLiteral("</r>"));
        if (!wrapped)
            return holdsMarker(text);
        return carriedSaysExpired(XmlTree::innerText(wrapped->document_element()), depth + 1);
    }
    const auto document = XmlTree::parse(text);
    if (!document)
        return holdsMarker(text);
    return documentSaysExpired(document->document_element(), depth);
}

} // namespace

bool responseHasExpiredSession(const QString &text)
{
    return ExpiryCheck().expired(text);
}

void ExpiryCheck::grown(QStringView text)
{
    // The places where a whole marker may have come are looked at now; the last few wait for what follows them.
    const qsizetype settled = text.size() - longestMarker() + 1;
    if (settled <= _looked)
        return;
    findMarkers(text, _looked, settled, _found);
    _looked = settled;
}

bool ExpiryCheck::expired(const QString &text)
{
    findMarkers(text, _looked, text.size(), _found);
    _looked = text.size();
    // The code says so wherever it stands; the words only where the server reports an outcome, which the reply
    // is read for (nearly every reply holds neither and is not parsed for this).
    return _found.code || (_found.words && carriedSaysExpired(text, 0));
}

} // namespace PosSessionReply

namespace {

class WarningDone : public QObject
{
    Q_OBJECT
signals:
    void done();
};

struct PendingWarning
{
    WarningDone notifier;
    bool finished = false;
};

std::shared_ptr<PendingWarning> &pendingWarning()
{
    static std::shared_ptr<PendingWarning> pending;
    return pending;
}

QCoro::Task<void> runWarning(std::shared_ptr<PendingWarning> warning, QCoro::Task<void> show)
{
    try {
        co_await std::move(show);
    } catch (const std::exception &error) {
        qCWarning(lcGateway) << "the end of the session failed:" << error.what();
    } catch (...) {
        qCWarning(lcGateway) << "the end of the session failed";
    }
    if (pendingWarning() == warning)
        pendingWarning().reset();
    warning->finished = true;
    emit warning->notifier.done();
}

} // namespace

bool PosSessionNavigation::isWarningPending()
{
    return bool(pendingWarning());
}

QCoro::Task<void> PosSessionNavigation::warnAndReturnToLogin()
{
    std::shared_ptr<PendingWarning> warning = pendingWarning();
    if (!warning) {
        warning = std::make_shared<PendingWarning>();
        pendingWarning() = warning;
        runWarning(warning, _showWarning()); // runs on by itself; every caller waits on `warning`
    }
    if (!warning->finished)
        co_await qCoro(&warning->notifier, &WarningDone::done);
}

QCoro::Task<void> PosSessionNavigation::_showWarning()
{
    SessionEnd *end = AppContext::instance().sessionEnd;
    if (!end)
        co_return; // no program is running yet to end the session
    co_await end->endSession();
}

#include "pos_session_navigation.moc"
