#include "pos_session_navigation.h"

#include "app_context.h"
#include "escaped_xml.h"
#include "gateway_logging.h"
#include "session_end.h"
#include "xml_tree.h"

#include <QCoroSignal>
#include <QObject>

#include <algorithm>
#include <bit>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELTARO_SSE2 1
#endif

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

bool isLetterS(QChar ch)
{
    return (ch.unicode() | 0x20) == u's'; // "s" or "S", nothing else
}

// The letter that a character of the text begins with once folded as _normalize folds it. Only one character
// becomes more than one in lower case ("İ", an "i" and a dot above), and it begins with what this gives.
QChar foldedLetter(QChar ch)
{
    if (ch.unicode() < 0x80)
        return (ch.unicode() >= u'A' && ch.unicode() <= u'Z') ? QChar(ch.unicode() | 0x20) : ch;
    return folded(ch.toLower());
}

// The first pair of "s" (in either case) that starts in [from, to) of the text, or `to` when there is none.
qsizetype nextPairOfS(QStringView text, qsizetype from, qsizetype to)
{
    const char16_t *const data = text.utf16();
    const qsizetype end = std::min(to, text.size() - 1); // a pair's second character lies in the text
    qsizetype at = from;
#ifdef VELTARO_SSE2
    // Sixteen characters at a time: one with its 0x20 bit set is "s" only if it was "s" or "S".
    const __m128i lowerCase = _mm_set1_epi16(0x20);
    const __m128i letterS = _mm_set1_epi16(short(u's'));
    for (; at + 16 <= end; at += 16) {
        const __m128i low = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at)), lowerCase);
        const __m128i high =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 8)), lowerCase);
        // Bit k: the character at + k is an "s".
        const unsigned esses = unsigned(_mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpeq_epi16(low, letterS), _mm_cmpeq_epi16(high, letterS))));
        if (esses == 0)
            continue;
        unsigned pairs = esses & (esses >> 1);
        if ((esses & 0x8000) != 0 && isLetterS(data[at + 16]))
            pairs |= 0x8000;
        if (pairs != 0)
            return at + std::countr_zero(pairs);
    }
#endif
    for (; at < end; ++at)
        if (isLetterS(data[at]) && isLetterS(data[at + 1]))
            return at;
    return to;
}

// More than any marker has before its "ss" ("pos_se") and after it ("ao terminada"); folding never makes a text
// shorter, so these many characters of the text cover them.
constexpr qsizetype markerBefore = 8;
constexpr qsizetype markerAfter = 16;

// Whether the text, in lower case with its accents folded, holds one of the markers at a pair of "s" that starts
// in [from, to). Every marker has "ss" in it, after an "e" and before an "a" or an "i" ("sessao", "session"); only
// "s" and "S" become "s" there, so only the stretch around each such "ss" of the text is folded and searched: a
// long reply is read once and not copied, and the "ss" of everyday words ("passado", "processo") are passed at a
// glance. A pair's look reaches no further than markerBefore characters before it and markerAfter after it.
bool holdsMarkerIn(QStringView text, qsizetype from, qsizetype to)
{
    static const QLatin1String markers[] = {
        QLatin1String("pos_session_expired"), QLatin1String("session expired"), QLatin1String("sessao expirada"),
        QLatin1String("sessao terminada"),    QLatin1String("sessao invalida"), QLatin1String("session invalid"),
    };
    const qsizetype size = text.size();
    const auto holdsAround = [&](qsizetype pair) {
        if (pair == 0 || pair + 2 >= size || foldedLetter(text[pair - 1]) != u'e')
            return false;
        if (const QChar next = foldedLetter(text[pair + 2]); next != u'a' && next != u'i')
            return false;
        const qsizetype start = std::max<qsizetype>(0, pair - markerBefore);
        const QString plain = _normalize(text.mid(start, pair + 2 + markerAfter - start).toString());
        for (const auto &marker : markers)
            if (plain.contains(marker))
                return true;
        return false;
    };
    for (qsizetype pair = nextPairOfS(text, from, to); pair < to; pair = nextPairOfS(text, pair + 1, to))
        if (holdsAround(pair))
            return true;
    return false;
}

bool holdsMarker(QStringView text)
{
    return holdsMarkerIn(text, 0, text.size());
}

// The elements in which the server gives its own word on the request, as the readers look for it: "Status", an
// error ("Erro", "Error", "ErrorMessage", ...) or a message, when they hold only text.
bool isStatusName(const QString &local)
{
    return local == u"Status" || local == u"Message" || local == u"Mensagem"
           || local.compare(QLatin1String("faultstring"), Qt::CaseInsensitive) == 0
           || local.startsWith(QLatin1String("Erro"), Qt::CaseInsensitive);
}

bool carriedSaysExpired(const QString &text, int depth);

// Whether the server's own status in the document says so: a SOAP fault, a status element (also in a row that
// reports the outcome), a result that is a message rather than a document, or the document's one text. The data
// of the rows (an article's description, a customer's name, a note) are not the server's word on the session.
bool documentSaysExpired(const pugi::xml_node &root, int depth)
{
    if (!XmlTree::hasElementChildren(root))
        return holdsMarker(XmlTree::innerText(root));
    const std::vector<pugi::xml_node> all = XmlTree::elementsInOrder(root);
    for (const auto &element : all) {
        const QString local = XmlTree::localName(element);
        const bool leaf = !XmlTree::hasElementChildren(element);
        if (local == u"Fault" || (leaf && isStatusName(local))) {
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
    // The pairs whose whole stretch has come are looked at now; the last few wait for what follows them.
    const qsizetype settled = text.size() - 2 - markerAfter;
    if (_marker || settled <= _looked)
        return;
    _marker = holdsMarkerIn(text, _looked, settled);
    _looked = settled;
}

bool ExpiryCheck::expired(const QString &text)
{
    // Nearly every reply holds no marker at all and is not parsed for this.
    if (!_marker)
        _marker = holdsMarkerIn(text, _looked, text.size());
    _looked = text.size();
    return _marker && carriedSaysExpired(text, 0);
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
