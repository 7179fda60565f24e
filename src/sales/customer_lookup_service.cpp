/*
 * Reads the code lists of the two customer forms and turns the rows of each reply into code and
 * label pairs. read hands copies of its members to readList, which builds the request, sends it
 * through the transport and passes the rows to entries. The transport comes from mobJobs, sxJobs
 * or the caller and has to match the Form given to the constructor, because the form decides
 * whether a request carries a Mob or an SX action name. A failed send ends as an empty list.
 */
#include "customer_lookup_service.h"

#include "pos_error.h"
#include "pos_service.h"
#include "pos_sx_entity_service.h"
#include "sales_logging.h"
#include "vendor_entity.h"

namespace {
// What a list is known by: its Mob job, its SX name, and the names its codes are read from, in order (the seller's
// form reads them in the row's order, so that their order only counts for the entity form).
struct ListNames
{
    QString mobAction;
    QString sxName;
    QStringList codeNames;
};

// Indexed by the enum's value, so the rows must stand in the order of CustomerLookupList, and a
// new list needs a row here. In codeNames the list's own names stand before the general Codigo and
// Code, so that the entity form prefers "Pais" to "Codigo" when a row fills both.
const ListNames &namesOf(CustomerLookupList list)
{
    static const ListNames lists[] = {
        {QStringLiteral("ReadCountry"), QStringLiteral("Soap_Sx.Ver_Paises"),
         {QStringLiteral("Pais"), QStringLiteral("PAIS"), QStringLiteral("Country"), QStringLiteral("Codigo"),
          QStringLiteral("Code")}},
        {QStringLiteral("ReadActivity"), QStringLiteral("Soap_Sx.Ver_Actividades"),
         {QStringLiteral("Actividade"), QStringLiteral("Atividade"), QStringLiteral("Activity"),
          QStringLiteral("Codigo"), QStringLiteral("Code")}},
        {QStringLiteral("ReadState"), QStringLiteral("Soap_Sx.Ver_Estados"),
         {QStringLiteral("Estado"), QStringLiteral("State"), QStringLiteral("Codigo"), QStringLiteral("Code")}},
        {QStringLiteral("ReadCity"), QStringLiteral("Soap_Sx.Ver_Municipios"),
         {QStringLiteral("Municipio"), QStringLiteral("Cidade"), QStringLiteral("City"), QStringLiteral("Codigo"),
          QStringLiteral("Code")}},
    };
    return lists[static_cast<int>(list)];
}

// The parameters are values, not references: the coroutine keeps them in its frame while it waits,
// when the caller's own copies may be gone. No reply gives no rows.
QCoro::Task<QList<EntityFields>> readMob(GlobalData session, CustomerLookupService::RowReader reader,
                                         CustomerLookupRequest request)
{
    const auto reply = co_await PosService::readVendorLookup(request.action, session, request.query,
                                                             request.includeVersion, request.state);
    co_return reply ? reader(*reply) : QList<EntityFields>();
}

QCoro::Task<QList<EntityFields>> readSx(GlobalData session, QString language, CustomerLookupService::RowReader reader,
                                        CustomerLookupRequest request)
{
    PosSxLookupOptions options;
    options.query = request.query;
    // Splits at the first "|" only: "PT|11" gives the query "PT" and the state "11", and a further
    // "|" would stay in the state. The queries of other lists go unsplit.
    if (request.action == namesOf(CustomerLookupList::cities).sxName && request.query.contains(u'|')) {
        const QStringList parts = request.query.split(u'|');
        options.query = parts.first();
        options.state = parts.mid(1).join(u'|');
    }
    options.language = language;
    const auto reply = co_await PosSxEntityService::readLookup(request.action, session, options);
    co_return reply ? reader(*reply) : QList<EntityFields>();
}

QCoro::Task<QList<CustomerLookupEntry>> readList(CustomerLookupService::Form form,
                                                 CustomerLookupService::Transport transport, CustomerLookupList list,
                                                 CustomerLookupSubject subject)
{
    const CustomerLookupRequest request = CustomerLookupService::request(form, list, subject);
    QList<EntityFields> rows;
    try {
        auto send = transport(request);
        rows = co_await send;
    } catch (const std::exception &error) {
        // The caller gets an empty list, not an error, so this log line is the only trace of the
        // failure. Exceptions not derived from std::exception are not caught here and pass on.
        qCInfo(lcSales) << request.action << "not read:" << errorText(error);
        co_return {};
    }
    co_return CustomerLookupService::entries(form, list, rows);
}
} // namespace

CustomerLookupService::CustomerLookupService(Form form, Transport transport)
    : _form(form), _transport(std::move(transport))
{
}

CustomerLookupService::Transport CustomerLookupService::mobJobs(GlobalData session, RowReader reader)
{
    // The lambda is no coroutine itself: it copies its captures into readMob's parameters, so a
    // running read does not need the Transport to stay alive.
    return [session = std::move(session), reader](CustomerLookupRequest request) {
        return readMob(session, reader, std::move(request));
    };
}

CustomerLookupService::Transport CustomerLookupService::sxJobs(GlobalData session, QString language, RowReader reader)
{
    return [session = std::move(session), language = std::move(language), reader](CustomerLookupRequest request) {
        return readSx(session, language, reader, std::move(request));
    };
}

QCoro::Task<QList<CustomerLookupEntry>> CustomerLookupService::read(CustomerLookupList list,
                                                                    CustomerLookupSubject subject) const
{
    // The read holds copies of what it needs, so that it does not reach back into the service after a wait.
    return readList(_form, _transport, list, std::move(subject));
}

CustomerLookupRequest CustomerLookupService::request(Form form, CustomerLookupList list,
                                                     const CustomerLookupSubject &subject)
{
    using L = CustomerLookupList;
    if (form == Form::seller) {
        switch (list) {
        case L::countries:
        case L::activities:
            return {namesOf(list).mobAction, subject.language};
        case L::states:
            return {namesOf(list).mobAction, subject.country, /*includeVersion*/ true};
        case L::cities:
            // The state is set here even when it is empty; for the seller's other lists it stays
            // nullopt.
            return {namesOf(list).mobAction, subject.country, false, subject.state};
        }
    }
    switch (list) {
    case L::countries:
    case L::activities:
        return {namesOf(list).sxName, QString()};
    case L::states:
        return {namesOf(list).sxName, subject.country};
    case L::cities:
        // The "|" is written even without a state, so readSx splits this query too: country "PT"
        // alone goes as "PT|" and gives an empty state.
        return {namesOf(list).sxName, subject.country + u'|' + subject.state};
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

QList<CustomerLookupEntry> CustomerLookupService::entries(Form form, CustomerLookupList list,
                                                          const QList<EntityFields> &rows)
{
    // A limit of 0 lets all municipalities through, since entriesOf stops only at a positive
    // limit.
    if (form == Form::seller)
        return entriesOf(rows, codeNames(list), labelNames(), vendorFieldPick,
                         list == CustomerLookupList::cities ? 0 : sellerLimit);
    return entriesOf(rows, codeNames(list), labelNames(), FieldPick{});
}

// The limit counts entries, not rows: a row without a code uses none of it, so 300 rows of which
// 100 lack a code give 200 entries under a limit of 250. Repeated codes are kept, in row order.
QList<CustomerLookupEntry> CustomerLookupService::entriesOf(const QList<EntityFields> &rows,
                                                            const QStringList &codeNames,
                                                            const QStringList &labelNames, FieldPick pick, int limit)
{
    QList<CustomerLookupEntry> out;
    for (const auto &row : rows) {
        const QString code = firstField(row, codeNames, pick);
        if (code.isEmpty())
            continue;
        const QString label = firstField(row, labelNames, pick);
        out.append({code, label.isEmpty() ? code : label});
        if (limit > 0 && out.size() == limit)
            break;
    }
    return out;
}

const QStringList &CustomerLookupService::codeNames(CustomerLookupList list)
{
    return namesOf(list).codeNames;
}

const QStringList &CustomerLookupService::labelNames()
{
    static const QStringList names{QStringLiteral("Descricao"), QStringLiteral("Description"), QStringLiteral("Nome"),
                                   QStringLiteral("Name")};
    return names;
}
