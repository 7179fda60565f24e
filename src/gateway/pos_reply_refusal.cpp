/*
 * Judges a server reply by the rule of its operation and gives back a refusal or none.
 * PosReplyRefusal::of picks one of three ways of reading: a search for fixed words in the
 * lower-cased raw text, a walk through the XML tree and the XML nested in it as text, or a look at
 * the status and result fields of the parsed reply. The seller and stock rules combine two of
 * them, fields first and words second. No call leaves anything behind for the next one; the only
 * things kept are compiled patterns.
 */
#include "pos_reply_refusal.h"

#include "escaped_xml.h"
#include "pos_reply_fields.h"
#include "xml_tree.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {

using Rule = PosReplyRefusal::Rule;

constexpr int editMaxDepth = 6; // the XML carried as text is read at the levels below this

// A word that refuses when the lower-cased reply contains it, and the kind of failure it tells.
struct Word
{
    const char16_t *text;
    PosFailure failure;
};

constexpr PosFailure fault = PosFailure::fault;
constexpr PosFailure refused = PosFailure::refused;

// In these lists the order decides, not the place in the reply: firstWord returns the first listed
// word it finds. A close reply holding both "exception" and "error" is refused, because "error"
// stands earlier here. Entries must be in lower case, since they are compared with a lower-cased
// reply.
const std::initializer_list<Word> closeWords{{u"fault", fault}, {u"error", refused}, {u"erro_", refused},
                                             {u"exception", fault}};
const std::initializer_list<Word> jobWords{{u"nok", refused}, {u"fault", fault}, {u"error", refused},
                                           {u"exception", fault}};
const std::initializer_list<Word> sellerWords{{u"<soap:fault", fault}, {u"<faultstring>", fault},
                                              {u"exception", fault}, {u"<error>", refused}};
const std::initializer_list<Word> stockWords{{u"<soap:fault", fault}, {u"<faultstring>", fault},
                                             {u"exception", fault}};
const std::initializer_list<Word> entityRecordWords{{u"<fault", fault}, {u"exception", fault},
                                                    {u"sqlexception", fault}};
const std::initializer_list<Word> entitySearchWords{{u"<fault", fault}, {u"<soap:fault", fault},
                                                    {u"exception", fault}, {u"too many arguments", fault}};
// Words that accept a job's reply once none of its refusing words is in it.
const std::initializer_list<const char16_t *> jobAcceptedWords{u">ok<", u"&gt;ok&lt;", u"<mobresponse",
                                                               u"&lt;mobresponse"};

// Gives the kind of failure of the first matching word and leaves the reason empty, as a bare word
// tells no more than the kind.
std::optional<PosRefusal> firstWord(const QString &reply, std::initializer_list<Word> words)
{
    const QString lower = reply.toLower();
    for (const Word &word : words)
        if (lower.contains(QStringView(word.text)))
            return PosRefusal{word.failure, {}};
    return std::nullopt;
}

// Whether `word` occurs in `text` with no ASCII letter, digit or underscore right before or after it.
bool containsWholeWord(const QString &text, QStringView word)
{
    const auto isWordChar = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    // A hit inside a longer word does not end the search, which goes on one character further. In
    // "token ok" the hit at 1 fails because "t" precedes it, and the one at 6 succeeds: a space
    // precedes it and the text ends after it.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const bool startOk = at == 0 || !isWordChar(text.at(at - 1));
        const qsizetype end = at + word.size();
        const bool endOk = end >= text.size() || !isWordChar(text.at(end));
        if (startOk && endOk)
            return true;
    }
    return false;
}

std::optional<PosRefusal> jobRefusal(const QString &reply)
{
    // Refusing words are tried first, so a reply with both ">ok<" and "error" is a refusal.
    if (auto refusal = firstWord(reply, jobWords))
        return refusal;
    const QString lower = reply.toLower();
    for (const char16_t *accepted : jobAcceptedWords)
        if (lower.contains(QStringView(accepted)))
            return std::nullopt;
    if (containsWholeWord(lower, u"ok"))
        return std::nullopt;
    // Silence is not consent here: an empty reply, or one with no known word at all, ends as
    // unconfirmed.
    return PosRefusal{PosFailure::unconfirmed, {}};
}

// A refusal of a ticket edit anywhere in the text, its escaped payloads included.
std::optional<PosRefusal> editRefusal(const QString &text, int depth)
{
    using namespace EscapedXml;
    // Depths 0 to 5 are read. Each unescaping and each nested payload costs one level, so the
    // recursion ends even on text that keeps unfolding into more XML.
    if (depth >= editMaxDepth)
        return std::nullopt;
    // Declared outside the try because the elements collected below are handles into this document
    // and must not outlive it.
    std::unique_ptr<pugi::xml_document> doc;
    try {
        if (isEscapedXml(text))
            return editRefusal(unescapeOnce(text), depth + 1);
        doc = parseOrFail(text);
    } catch (const FormatException &unreadable) {
        // Only the outermost text has to be XML; deeper down, plain text is ordinary content.
        if (depth == 0)
            return PosRefusal{PosFailure::malformed, unreadable.message()};
        return std::nullopt; // a payload that is not XML holds no refusal
    }
    const auto all = elements(*doc);
    // The whole tree is searched for a Fault before any Status is looked at, so a fault wins even
    // when a refusing Status comes earlier in the document.
    for (const auto &element : all)
        if (XmlTree::localName(element) == u"Fault")
            return PosRefusal{PosFailure::fault, {}};
    for (const auto &element : all) {
        if (XmlTree::localName(element) != u"Status")
            continue;
        // The text must equal one of the three words, unlike under isRefusing: " erro " refuses,
        // while "ERRO_TALAO" and "NOK" do not.
        const QString status = XmlTree::innerText(element).trimmed().toUpper();
        if (status == u"ERROR" || status == u"ERRO" || status == u"FAIL")
            return PosRefusal{PosFailure::refused, {}};
    }
    if (const auto joined = joinedXmlLeaves(all))
        if (auto refusal = editRefusal(*joined, depth + 1))
            return refusal;
    // Elements with child elements are passed over, so only those holding plain text are opened as
    // possible payloads; the startsLikeXml test spares ordinary values a parse.
    for (const auto &element : all) {
        if (isXmlLeaf(element) || XmlTree::hasElementChildren(element))
            continue;
        const QString inner = XmlTree::innerText(element).trimmed();
        if (startsLikeXml(inner))
            if (auto refusal = editRefusal(inner, depth + 1))
                return refusal;
    }
    return std::nullopt;
}

const QRegularExpression &refusingStart()
{
    // The lookahead stops longer words from matching: "ERROS" and "NOK1" do not refuse, while
    // "ERRO_TALAO" does, the underscore being neither letter nor digit. The pattern is anchored at
    // the start, so callers trim the text first.
    static const QRegularExpression pattern(QStringLiteral("^(?:NOK|ERROR|ERRO|FAIL)(?![\\p{L}\\p{N}])"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Limits which fields can refuse by their own text, so that a row value beginning with "Erro"
// under some other name is left alone.
bool isResultName(const QString &name)
{
    return name.endsWith(u"Result") || name == u"string" || name == u"return";
}

std::optional<PosRefusal> writeRefusal(const QString &reply)
{
    PosReplyFields fields;
    try {
        fields = PosReplyFields::parse(reply);
    } catch (const std::exception &) {
        // A reply that cannot be parsed is no refusal at this point, which lets writeOrWords go on
        // to search it for words.
        return std::nullopt;
    }
    // A refusing status settles the matter before any result text is read, with or without a
    // reason beside it.
    for (const QString &name : {QStringLiteral("Status"), QStringLiteral("Resultado")}) {
        if (!PosReplyRefusal::isRefusing(fields.value(name)))
            continue;
        // The first of these that is not blank becomes the reason, in this order; a blank Error
        // therefore does not hide a filled Mensagem.
        for (const QString &reason : {QStringLiteral("Error"), QStringLiteral("Erro"), QStringLiteral("Message"),
                                      QStringLiteral("Mensagem")}) {
            const QString text = fields.value(reason).simplified();
            if (!text.isEmpty())
                return PosRefusal{PosFailure::refused, text};
        }
        return PosRefusal{PosFailure::refused, {}};
    }
    for (const auto &[name, text] : fields.entries()) {
        if (!isResultName(name))
            continue;
        const QString trimmed = text.trimmed();
        const auto match = refusingStart().match(trimmed);
        if (!match.hasMatch())
            continue;
        // For "ERRO: artigo bloqueado" the match is 4 long and the rest is ": artigo bloqueado";
        // with the separators gone the reason is "artigo bloqueado". A bare "NOK" leaves an empty
        // reason.
        QString rest = trimmed.mid(match.capturedLength());
        // Cutting the word off a code would leave "_TALAO", so a code is kept whole.
        if (rest.startsWith(u'_'))
            return PosRefusal{PosFailure::refused, trimmed.simplified()}; // a code of the server's: ERRO_TALAO
        // Only the leading run is removed; hyphens and commas further on belong to the reason.
        static const QRegularExpression separators(QStringLiteral("^[\\s:;,.\\-–—]+"));
        rest.remove(separators);
        return PosRefusal{PosFailure::refused, rest.simplified()};
    }
    return std::nullopt;
}

// A write refused by its status first, so that its reason is kept; then the rule's words.
std::optional<PosRefusal> writeOrWords(const QString &reply, std::initializer_list<Word> words)
{
    if (auto refusal = writeRefusal(reply))
        return refusal;
    return firstWord(reply, words);
}

} // namespace

bool PosReplyRefusal::isRefusing(const QString &status)
{
    return refusingStart().match(status.trimmed()).hasMatch();
}

std::optional<PosRefusal> PosReplyRefusal::of(Rule rule, const QString &reply)
{
    switch (rule) {
    case Rule::ticketClose:
        return firstWord(reply, closeWords);
    case Rule::jobAcceptance:
        return jobRefusal(reply);
    case Rule::ticketEdit:
        // Tested before parsing, so that a blank reply is told apart from one that is malformed.
        if (reply.trimmed().isEmpty())
            return PosRefusal{PosFailure::noReply, {}};
        return editRefusal(reply, 0);
    case Rule::sellerJob:
        return writeOrWords(reply, sellerWords);
    case Rule::stockSend:
        return writeOrWords(reply, stockWords);
    case Rule::entityRecord:
        return firstWord(reply, entityRecordWords);
    case Rule::entitySearch:
        return firstWord(reply, entitySearchWords);
    case Rule::writeStatus:
        return writeRefusal(reply);
    }
    // Each enumerator returns above; this is reached only by a value outside the enum.
    return std::nullopt;
}
