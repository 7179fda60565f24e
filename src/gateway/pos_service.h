#pragma once

#include "global_data.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The point-of-sale jobs of the back-office service. Every job is one call of the operation Mob: an envelope
// with the session token and one `xml` element carrying the job's ComId, its Action, Version and Query and its
// own elements. This file holds what every job shares; the jobs themselves are static functions that take
// the session record and give the reply text, or none when the transport had no usable reply.
class PosService
{
public:
    enum class EnvelopeForm {
        full,    // XML declaration; xsi, xsd and soap prefixes declared
        compact, // no declaration; only the soap prefix declared
    };

    // The content of one job's `xml` element. Every text goes in as written: values from the operator or from
    // records must already be escaped with _xml; fixed texts and checked numbers need not be.
    struct MobJob
    {
        QString action;
        std::optional<QString> version; // none: the Version element is left out
        std::optional<QString> query;   // none: the Query element is left out
        QString elements;               // the job's own elements, in their order
    };

    // The service's XML namespace (an absolute URI ending in "/"), and the SOAP action of every job.
    static QString serviceNamespace();
    static QString mobAction();

    // The whole request of one job.
    static QString mobEnvelope(const GlobalData &session, const QString &comId, const MobJob &job,
                               EnvelopeForm form = EnvelopeForm::full);
    // Sends a job's envelope to the session's endpoint (the configured one when the session has none). The
    // reply text, also of an error status; none when there is no usable reply. Session expiry raises.
    static QCoro::Task<std::optional<QString>> _send(GlobalData session, QString envelope,
                                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // A new ComId: the last 12 letters and digits of the session token ("0" when none), the local time as
    // yyyyMMddHHmmss, the microsecond of the second as 6 digits and a request counter of 3 digits that wraps.
    static QString newComId(const GlobalData &session);
    // The text escaped for an element: "&" first, then "<", ">", the double and the single quote.
    static QString _xml(const QString &text);
    // `<name>` the escaped value `</name>`.
    static QString _element(const QString &name, const QString &value);
    // A table or command-card number of 1 to 6 digits, written without leading zeros. Raises FormatException.
    static QString _formatMesa(const QString &text);
    // The session's own endpoint, or none.
    static std::optional<QUrl> _apiOverride(const GlobalData &session);
    // The key of facts remembered per endpoint and session: endpoint (or "default"), "|", session token.
    static QString _endpointKey(const GlobalData &session);
};
