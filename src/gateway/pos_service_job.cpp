/*
 * Builds the elements and envelopes of the jobs by passing them on to PosXmlText and PosService,
 * so that the job code chooses only the escaping and the envelope form.
 */
#include "pos_service_job.h"

#include "pos_service.h"
#include "pos_xml_text.h"

namespace PosServiceJob {

QString element(const QString &name, const QString &value)
{
    // A "<" or "&" in the value would break the envelope, so text from outside belongs in
    // escaped().
    return PosXmlText::element(name, value, PosXmlText::Escaping::none);
}

QString escaped(const QString &name, const QString &value)
{
    return PosService::_element(name, value);
}

QString decimal(const QString &value)
{
    // "1,5" becomes "1.5"; nothing checks that the result is a number.
    return value.trimmed().replace(u',', u'.');
}

QString full(const GlobalData &session, const QString &action, const std::optional<QString> &version,
             const std::optional<QString> &query, const QString &elements)
{
    // The new ComId is not handed back, so a caller that must find it again in the reply needs
    // compact().
    return PosService::mobEnvelope(session, PosService::newComId(session), {action, version, query, elements},
                                   PosService::EnvelopeForm::full);
}

QString compact(const GlobalData &session, const QString &comId, const QString &action,
                const std::optional<QString> &version, const std::optional<QString> &query, const QString &elements)
{
    return PosService::mobEnvelope(session, comId, {action, version, query, elements},
                                   PosService::EnvelopeForm::compact);
}

} // namespace PosServiceJob
