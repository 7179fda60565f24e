/*
 * Decides whether a reply refuses a write, and pulls out the reason. The status fields are tried
 * first, and a refusing one settles the answer; only then are the result texts searched, in entry
 * order. Both paths test against one pattern.
 */
#include "pos_write_refusal.h"

#include "pos_reply_fields.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &refusingStart()
{
    // The lookahead turns down longer words such as ERROS, but an underscore passes, so ERRO_TALAO
    // matches on its first four characters.
    static const QRegularExpression pattern(QStringLiteral("^(?:NOK|ERROR|ERRO|FAIL)(?![\\p{L}\\p{N}])"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isResultName(const QString &name)
{
    return name.endsWith(u"Result") || name == u"string" || name == u"return";
}

} // namespace

namespace PosWriteRefusal {

bool isRefusing(const QString &text)
{
    return refusingStart().match(text.trimmed()).hasMatch();
}

std::optional<QString> of(const QString &reply)
{
    PosReplyFields fields;
    try {
        fields = PosReplyFields::parse(reply);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    for (const QString &name : {QStringLiteral("Status"), QStringLiteral("Resultado")}) {
        if (!isRefusing(fields.value(name)))
            continue;
        for (const QString &reason : {QStringLiteral("Error"), QStringLiteral("Erro"), QStringLiteral("Message"),
                                      QStringLiteral("Mensagem")}) {
            const QString text = fields.value(reason).simplified();
            if (!text.isEmpty())
                return text;
        }
        // Empty but set: the write was refused without a reason, while std::nullopt would mean no
        // refusal.
        return QString();
    }
    for (const auto &[name, text] : fields.entries()) {
        if (!isResultName(name))
            continue;
        const QString trimmed = text.trimmed();
        const auto match = refusingStart().match(trimmed);
        if (!match.hasMatch())
            continue;
        QString rest = trimmed.mid(match.capturedLength());
        if (rest.startsWith(u'_'))
            return trimmed.simplified(); // a code of the server's: ERRO_TALAO
        // In "ERRO: artigo bloqueado" the match takes ERRO, and dropping the colon and space
        // leaves "artigo bloqueado".
        static const QRegularExpression separators(QStringLiteral("^[\\s:;,.\\-–—]+"));
        rest.remove(separators);
        return rest.simplified();
    }
    return std::nullopt;
}

} // namespace PosWriteRefusal
