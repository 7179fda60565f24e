#pragma once

#include "entity_records.h"
#include "field_names.h"
#include "global_data.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The four code lists of a customer record.
enum class CustomerLookupList { countries, activities, states, cities };

// One entry of a code list: the code a record stores, and the label shown (the code when the row gives none).
struct CustomerLookupEntry
{
    QString code;
    QString label;

    bool operator==(const CustomerLookupEntry &) const = default;
};

// One request for a list, as its job carries it.
struct CustomerLookupRequest
{
    QString action;
    QString query;
    bool includeVersion = false;  // Mob jobs: a Version "1.0"
    std::optional<QString> state = {}; // Mob jobs: a State element

    bool operator==(const CustomerLookupRequest &) const = default;
};

// What a list is read for.
struct CustomerLookupSubject
{
    QString language = {}; // the seller's countries and activities are asked in it
    QString country = {};  // states and municipalities
    QString state = {};    // municipalities
};

// The country, activity, state and municipality lists of the two customer forms: the job that asks for each list
// and how the rows of its reply become entries. The seller's form and the entity record form ask and read them
// differently, and each keeps its own way (Form):
// - seller: the Mob jobs "ReadCountry" and "ReadActivity" without a Version, with the lookup language as the
//   query; "ReadState" with Version "1.0" and the country; "ReadCity" without a Version, with the country and the
//   state in a State element. A code or label is the row's first field, in the row's order, that bears one of the
//   names (ignoring case), even a blank one. At most 250 entries; municipalities all.
// - entity: the SX names "Soap_Sx.Ver_Paises" and "Soap_Sx.Ver_Actividades" with an empty query;
//   "Soap_Sx.Ver_Estados" with the country; "Soap_Sx.Ver_Municipios" with the country, "|" and the state, which the
//   SX job splits again. A code or label is the first of the names, in their order, that the row holds with a
//   non-blank text. Every entry.
// Entries without a code are left out. A list that cannot be read (no reply, a failed request, a reply that is
// not XML) is an empty list; the end of the session passes through.
class CustomerLookupService
{
public:
    enum class Form { seller, entity };

    static constexpr int sellerLimit = 250;

    // Sends one request and gives the rows of its reply (none when there was no reply); raises when the request
    // fails or the reply cannot be read.
    using Transport = std::function<QCoro::Task<QList<EntityFields>>(CustomerLookupRequest request)>;
    // The rows of a reply; raises FormatException when it is not XML.
    using RowReader = QList<EntityFields> (*)(const QString &reply);

    CustomerLookupService(Form form, Transport transport);

    // The Mob lookup jobs (PosService::readVendorLookup), the reply read by `reader`.
    static Transport mobJobs(GlobalData session, RowReader reader);
    // The SX lookup jobs of the entity page (PosSxEntityService::readLookup) for any list name: a municipality
    // query "country|state" is split at its first "|" into the query and the state, and `language` goes with the
    // lists that carry one. The reply read by `reader`.
    static Transport sxJobs(GlobalData session, QString language, RowReader reader);

    Form form() const { return _form; }
    // Reads one list. The service may go before the read ends.
    QCoro::Task<QList<CustomerLookupEntry>> read(CustomerLookupList list, CustomerLookupSubject subject = {}) const;

    static CustomerLookupRequest request(Form form, CustomerLookupList list, const CustomerLookupSubject &subject);
    static QList<CustomerLookupEntry> entries(Form form, CustomerLookupList list, const QList<EntityFields> &rows);
    // The entries of rows, code and label each from the field that answers its names under `pick`, at most
    // `limit` of them (0: all).
    static QList<CustomerLookupEntry> entriesOf(const QList<EntityFields> &rows, const QStringList &codeNames,
                                                const QStringList &labelNames, FieldPick pick, int limit = 0);
    // The names a list's codes and labels are read from, in order.
    static const QStringList &codeNames(CustomerLookupList list);
    static const QStringList &labelNames();

private:
    Form _form;
    Transport _transport;
};
