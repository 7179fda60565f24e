/*
 * Reads tickets, tables and history, mostly through POS.Get, where the version selects the shape
 * of the reply. The lean versions are tried first, and whether a server knows them is remembered
 * per endpoint key in two static tables, one for lines and one for summaries. When neither the
 * reply nor a probe shows the lean marker, the method records that and calls itself with the older
 * version. Replies are returned unparsed.
 */
#include "pos_service.h"

#include "pos_service_job.h"

using namespace PosServiceJob;

namespace {
// Versions are compared as text. "1.00" and "1.0" are equal as numbers but ask for different
// replies, as do "00.1" and "0.1", so they must not be normalised.
const QString leanLinesVersion = QStringLiteral("1.00");
const QString linesVersion = QStringLiteral("1.0");
const QString leanSummaryVersion = QStringLiteral("00.1");
const QString summaryVersion = QStringLiteral("0.1");
const QString sharedTableVersion = QStringLiteral("0.3");
const QString historyVersion = QStringLiteral("0.2");
const QString capabilityQuery = QStringLiteral("__POS_GET_CAPABILITY__");
const QString leanMarker = QStringLiteral("POS_Get_Version");

QCoro::Task<std::optional<QString>> getPos(GlobalData session, QString version, QString query)
{
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Get"), version, query, {}));
}
} // namespace

// A key that is absent means not yet known. Readers choose what that counts as through the default
// they pass to value(): true to give the lean version a try, false where proof is needed.
QHash<QString, bool> PosService::_leanLinesSupport;
QHash<QString, bool> PosService::_leanSummarySupport;

bool PosService::_hasLeanGetPosResult(const std::optional<QString> &reply, const QString &version)
{
    // A lean reply names its version after its rows, at its end: looked for from there, a long ticket is not read
    // through twice.
    return reply && reply->lastIndexOf(leanMarker) >= 0 && reply->lastIndexOf(version) >= 0;
}

// Tells a server without the lean version from a lean reply that lacks the marker for another
// reason: it asks for the same version with the capability query and looks for the marker again.
QCoro::Task<bool> PosService::_supportsLeanGetPos(GlobalData session, QString version)
{
    const auto reply =
        co_await PosService::_send(session, compact(session, newComId(session), QStringLiteral("POS.Get"), version, capabilityQuery, {}));
    co_return _hasLeanGetPosResult(reply, version);
}

QCoro::Task<std::optional<QString>> PosService::getTalaoCompleto(GlobalData session, QString ticket, QString version)
{
    const QString key = _endpointKey(session);
    // The call with "1.0" passes by both lean branches, so the method calls itself once at the
    // most.
    if (version == leanLinesVersion && _leanLinesSupport.value(key, true) == false)
        co_return co_await getTalaoCompleto(session, ticket, linesVersion);

    const auto reply = co_await getPos(session, version, _xml(ticket));
    if (version == leanLinesVersion) {
        // The probe is sent only when the reply itself gives no proof. On a server without support
        // the first read takes three requests (lean, probe, "1.0") and later ones take one. If the
        // probe succeeds, the first reply is returned even without the marker.
        if (!_hasLeanGetPosResult(reply, version) && !co_await _supportsLeanGetPos(session, version)) {
            _leanLinesSupport.insert(key, false);
            co_return co_await getTalaoCompleto(session, ticket, linesVersion);
        }
        _leanLinesSupport.insert(key, true);
    }
    co_return reply;
}

QCoro::Task<std::optional<QString>> PosService::getMesasAbertas(GlobalData session, QString version)
{
    const QString key = _endpointKey(session);
    // Works as getTalaoCompleto does, but with the summary table, which getMesaTalao shares: what
    // is learnt here also decides the version used there.
    if (version == leanSummaryVersion && _leanSummarySupport.value(key, true) == false)
        co_return co_await getMesasAbertas(session, summaryVersion);

    const auto reply = co_await getPos(session, version, QStringLiteral("%"));
    if (version == leanSummaryVersion) {
        if (!_hasLeanGetPosResult(reply, version) && !co_await _supportsLeanGetPos(session, version)) {
            _leanSummarySupport.insert(key, false);
            co_return co_await getMesasAbertas(session, summaryVersion);
        }
        _leanSummarySupport.insert(key, true);
    }
    co_return reply;
}

QCoro::Task<std::optional<QString>> PosService::getMesaTalao(GlobalData session, QString table, bool shared,
                                                             std::optional<QString> versionOverride)
{
    const QString key = _endpointKey(session);
    QString version;
    // A given version wins over `shared`, and `shared` over what is remembered of the endpoint.
    if (versionOverride)
        version = *versionOverride;
    else if (shared)
        version = sharedTableVersion;
    else
        version = _leanSummarySupport.value(key, true) ? leanSummaryVersion : summaryVersion;
    // The leading "-" sets a table's number apart from the ticket that getTalaoCompleto sends in
    // the same Query.
    const QString query = QStringLiteral("-") + _formatMesa(table);

    const auto reply = co_await getPos(session, version, query);
    if (version == leanSummaryVersion) {
        // The default is false here: an unknown server has proved nothing and is probed, while a
        // recorded true spares the probe when a reply lacks the marker.
        bool supported = _hasLeanGetPosResult(reply, version) || _leanSummarySupport.value(key, false);
        if (!supported)
            supported = co_await _supportsLeanGetPos(session, version);
        _leanSummarySupport.insert(key, supported);
        // Passing the older version as the override skips the choice above and this block, which
        // ends the recursion.
        if (!supported)
            co_return co_await getMesaTalao(session, table, shared, summaryVersion);
    }
    co_return reply;
}

QCoro::Task<std::optional<QString>> PosService::getHistoricoUltimos50(GlobalData session)
{
    // The same "%" query as getMesasAbertas; only the version makes it the history.
    co_return co_await getPos(session, historyVersion, QStringLiteral("%"));
}

QCoro::Task<std::optional<QString>> PosService::getMesaLinhas(GlobalData session, QString table)
{
    const QString number = _formatMesa(table);
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                                          element(QStringLiteral("Table"), number)));
}

QCoro::Task<std::optional<QString>> PosService::getPosTables(GlobalData session)
{
    co_return co_await PosService::_send(session, full(session, QStringLiteral("POS.Tables"), QStringLiteral("1.0"),
                                          QStringLiteral("%"), {}));
}
