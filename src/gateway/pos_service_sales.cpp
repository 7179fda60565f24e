/*
 * Builds and sends jobs whose elements come from the caller, and the separate sx call. classicRead
 * and sx send what they build, while entryEnvelope and partialCloseEnvelope only return the
 * envelope for the caller to send.
 */
#include "pos_service.h"

#include "pos_xml_text.h"
#include "shared_functions.h"

QCoro::Task<std::optional<QString>> PosService::classicRead(GlobalData session, QString action,
                                                            JobParameters parameters)
{
    // The first two places are reserved for Action and Version. A parameter of either name
    // replaces the default in place instead of adding a second element: Version "2.0" and Table
    // "5" give a job of version 2.0 with the one element <Table>5</Table>. Other names are
    // appended in order, repeated ones included.
    JobParameters children{{QStringLiteral("Action"), action}, {QStringLiteral("Version"), QStringLiteral("1.0")}};
    for (const auto &[name, value] : parameters) {
        if (name == children[0].first)
            children[0].second = value;
        else if (name == children[1].first)
            children[1].second = value;
        else
            children.append({name, value});
    }
    MobJob job{PosXmlText::escapeText(children[0].second), PosXmlText::escapeText(children[1].second), std::nullopt,
               {}};
    // Both texts are given to one arg() call, so a "%1" inside a value is not taken for a
    // placeholder. Names are written unescaped.
    for (qsizetype i = 2; i < children.size(); ++i)
        job.elements += QStringLiteral("<%1>%2</%1>").arg(children[i].first, PosXmlText::escapeText(children[i].second));
    const QString envelope = mobEnvelope(session, PosXmlText::escapeAttribute(newComId(session)), job,
                                         EnvelopeForm::compact);
    co_return co_await _send(session, envelope);
}

QString PosService::entryEnvelope(const GlobalData &session, const QString &comId, const QString &operation,
                                  const QString &elements)
{
    // Only the ComId is escaped here; the operation and the elements must arrive ready for XML.
    const MobJob job{QStringLiteral("POS.Entry"), QStringLiteral("1.0"), operation, elements};
    return mobEnvelope(session, PosXmlText::escapeAttribute(comId), job, EnvelopeForm::compact);
}

QCoro::Task<std::optional<QString>> PosService::sx(GlobalData session, QString jobCode, QString query, QString extra)
{
    const QString envelope = sxEnvelope(session, newComId(session), jobCode, query, extra);
    // Goes straight to soapPost with an action of its own instead of through _send.
    co_return co_await SharedFunctions::soapPost(sxAction(), envelope, _apiOverride(session),
                                                 /*returnBodyOnError*/ true);
}

QString PosService::partialCloseEnvelope(const QString &sessionToken, const QString &comId, const QString &ticket,
                                         const QString &elements)
{
    // The envelope is built from a session that holds nothing but the token, so the caller needs
    // no full GlobalData.
    GlobalData::Fields token;
    token.sessao = sessionToken;
    return mobEnvelope(GlobalData(token), _xml(comId), {QStringLiteral("POS.PartialClose"), QStringLiteral("1.0"),
                                                        _xml(ticket), elements});
}
