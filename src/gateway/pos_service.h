#pragma once

#include "global_data.h"
#include "pos_invoice_payment_part.h"
#include "pos_job_records.h"
#include "pos_line_pricing.h"
#include "pos_reply_fields.h"
#include "vendor_entity.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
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

    // The operation SX of the entity and code-list jobs, and its SOAP action. The request holds the session token
    // and one `xml` element with an empty namespace and the ComId, whose children are Action (the job code,
    // escaped), Version "1.0", Query (trimmed, escaped), Page "0" and then `extra` as written.
    static QString sxAction();
    static QString sxEnvelope(const GlobalData &session, const QString &comId, const QString &jobCode,
                              const QString &query, const QString &extra);
    // Sends a job's envelope to the session's endpoint (the configured one when the session has none). The
    // reply text, also of an error status; none when there is no usable reply. Session expiry raises.
    static QCoro::Task<std::optional<QString>> _send(GlobalData session, QString envelope,
                                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // A new ComId: the last 12 letters and digits of the session token ("0" when none), the local time as
    // yyyyMMddHHmmss, the microsecond of the second as 6 digits and a request counter of 3 digits that wraps.
    static QString newComId(const GlobalData &session);
    // The text escaped for an element: "&", "<", ">", the double and the single quote as entities, and the control
    // characters as PosXmlText writes them ("&#x1D;").
    static QString _xml(const QString &text);
    // `<name>` the escaped value `</name>`.
    static QString _element(const QString &name, const QString &value);
    // A table or command-card number of 1 to 6 digits, written without leading zeros. Raises FormatException.
    static QString _formatMesa(const QString &text);
    // The session's own endpoint, or none.
    static std::optional<QUrl> _apiOverride(const GlobalData &session);
    // The key of facts remembered per endpoint and session: endpoint (or "default"), "|", session token.
    static QString _endpointKey(const GlobalData &session);

    // ---- The jobs: ticket and table reads, ticket edits, close, payment and tax jobs, and the jobs of the screens
    // around the sale (pos_service_reads.cpp, pos_service_edits.cpp, pos_service_close.cpp,
    // pos_service_jobs.cpp). Every job gives the reply text, or none when the transport gave none.

    // Whether the lean ticket read ("1.00") and the lean table reads ("00.1") are answered, per _endpointKey.
    // An endpoint and session not yet in a map counts as supporting it; false is final.
    static QHash<QString, bool> _leanLinesSupport;
    static QHash<QString, bool> _leanSummarySupport;

    static QCoro::Task<std::optional<QString>> getTalaoCompleto(GlobalData session, QString ticket,
                                                                QString version = QStringLiteral("1.00"));
    static QCoro::Task<std::optional<QString>> getMesasAbertas(GlobalData session,
                                                               QString version = QStringLiteral("00.1"));
    static QCoro::Task<std::optional<QString>> getMesaTalao(GlobalData session, QString table, bool shared = false,
                                                            std::optional<QString> versionOverride = std::nullopt);
    static QCoro::Task<std::optional<QString>> getHistoricoUltimos50(GlobalData session);
    static QCoro::Task<std::optional<QString>> getMesaLinhas(GlobalData session, QString table);
    static QCoro::Task<std::optional<QString>> getPosTables(GlobalData session);
    // The compact capability probe of a lean version.
    static QCoro::Task<bool> _supportsLeanGetPos(GlobalData session, QString version);
    static bool _hasLeanGetPosResult(const std::optional<QString> &reply, const QString &version);

    static QCoro::Task<std::optional<QString>> insertPOS(QString command, GlobalData session, QString table,
                                                         QString position, qint64 quantity, QString reference,
                                                         QString version, PosLinePricing pricing = {});
    // POS.Copy or POS.Discount with the caller's ComId: the reply's fields when the server confirmed this very
    // request, else a FormatException with the server's message or ours.
    static QCoro::Task<PosReplyFields> editTicket(QString action, QString comId, GlobalData session, QString table,
                                                  QString ticket, PosTicketEdit edit = {});
    // Joins the tickets `sources` into `destination`; completes when the server confirmed the join.
    static QCoro::Task<void> joinTables(QString comId, GlobalData session, QString destination, QStringList sources);
    static QCoro::Task<std::optional<QString>> getPosConfig(GlobalData session);
    static QCoro::Task<std::optional<QString>> searchProdutos(GlobalData session, QString entity, QString query);

    static QCoro::Task<std::optional<QString>> posVat(GlobalData session, QString entity, QString table,
                                                      QString position, QString query, QString vatNumber);
    static QCoro::Task<std::optional<QString>> clearTalaoPaymentsPOS(GlobalData session, QString ticket);
    static QCoro::Task<std::optional<QString>> addTalaoPaymentPOS(GlobalData session, PosInvoicePaymentPart part,
                                                                  QString ticket);
    // Issues the fiscal document of the ticket. Refuses before sending with "TAX_ID_REQUIRED" when the type may
    // not be issued with this tax id, and with "CREDIT_NOTE_REFERENCE_REQUIRED" for a credit or debit note
    // without a complete reference to a VB or RC document.
    static QCoro::Task<std::optional<QString>> closePOS(GlobalData session, QString ticket, PosCloseRequest close);
    static QCoro::Task<std::optional<QString>> getIvaResumo(GlobalData session, QString query);

    static QCoro::Task<std::optional<QString>> _searchParties(QString action, GlobalData session, QString query);
    static QCoro::Task<std::optional<QString>> searchEntities(GlobalData session, QString query);
    static QCoro::Task<std::optional<QString>> searchSuppliers(GlobalData session, QString query);
    static QCoro::Task<std::optional<QString>> readEntityDetail(GlobalData session, QString entity);
    static QCoro::Task<std::optional<QString>> readEntityAddresses(GlobalData session, QString entity);
    static QCoro::Task<std::optional<QString>> saveEntity(GlobalData session, _VendorEntity customer);
    static QCoro::Task<std::optional<QString>> saveRequest(GlobalData session, PosOrderLine line);
    static QCoro::Task<std::optional<QString>> closeRequest(GlobalData session, QString entity, QString address);
    static QCoro::Task<std::optional<QString>> saveStock(GlobalData session, PosStockLine line);
    static QCoro::Task<std::optional<QString>> readVendorLookup(QString action, GlobalData session, QString query,
                                                                bool includeVersion = true,
                                                                std::optional<QString> state = std::nullopt);
    static QCoro::Task<std::optional<QString>> getPosReport(GlobalData session, QString report);
    // Raises an ArgumentError before sending when the id is not a positive whole number.
    static QCoro::Task<std::optional<QString>> getDocumentEmailPayload(GlobalData session, QString documentId,
                                                                       QString language = {});
    static QCoro::Task<std::optional<QString>> searchDocumentEmailsByVat(GlobalData session, QString vatNumber);

    // ---- The jobs of the sales services (pos_service_sales.cpp).

    // Element names and their texts, in their order.
    using JobParameters = QList<QPair<QString, QString>>;
    // A read of the classic front's layout or catalogue: the compact job with a new ComId whose Action is `action`
    // and whose Version is "1.0", then the parameters; a parameter named Action or Version replaces that value in
    // its place. Every value is written as escaped text.
    static QCoro::Task<std::optional<QString>> classicRead(GlobalData session, QString action,
                                                           JobParameters parameters);
    // The request of a temporary entry (POS.Entry, compact, with the caller's ComId): Version "1.0", the operation
    // as Query, then `elements` as written.
    static QString entryEnvelope(const GlobalData &session, const QString &comId, const QString &operation,
                                 const QString &elements);
    // An SX job with a new ComId (sxEnvelope), posted with the SOAP action of SX.
    static QCoro::Task<std::optional<QString>> sx(GlobalData session, QString jobCode, QString query,
                                                  QString extra = {});
    // The request of a partial close (POS.PartialClose, full form, with the caller's ComId, both escaped): Version
    // "1.0", the ticket as Query, then `elements` as written. Only the session token enters it.
    static QString partialCloseEnvelope(const QString &sessionToken, const QString &comId, const QString &ticket,
                                        const QString &elements);

    // The limit of the full close; every other job has the transport's usual limit. The close waits for POS.Close
    // at most closeLimit() itself, so that it knows a close left unanswered from a reply that was lost; the
    // request's own limit is closeLimitGrace longer, so that the close's wait ends first.
    static constexpr std::chrono::seconds closeTimeout{120};
    static constexpr std::chrono::seconds closeLimitGrace{5};
    // The limit in force. Tests shorten it; production keeps closeTimeout.
    static std::chrono::milliseconds closeLimit();
    static void setCloseLimit(std::chrono::milliseconds limit);
};
