/*
 * Builds a PosTicket from an optional ticket row and the rows of its lines, with one template for
 * both kinds of row, maps and SOAP rows. The field names are listed once and addressed by
 * position; a small adapter per kind of row answers what text stands under a position. The ticket
 * row is read first, then the line rows fill what is missing, may replace the ticket number, and
 * add up the amounts. readLines skips all of this and gives the lines alone.
 */
#include "pos_ticket.h"

#include "pos_soap_rows.h"

#include <QStringList>

namespace {

// The names the ticket is read by, each list in one run.
struct TicketNames
{
    // A stretch of positions in names, from first up to but not including first + count: talao is
    // {0, 1}, net {1, 1}, tax {2, 1} and taxId {3, 6}, so entity starts at 9.
    struct Run
    {
        qsizetype first;
        qsizetype count;
    };

    // Must stay declared before the runs: members are initialised in the order of declaration, and
    // each add call appends to this list.
    QStringList names;
    Run talao = add({"Talao"});
    Run net = add({"Valor_Linha"});
    Run tax = add({"Valor_Imposto"});
    // Where a run has several names, their order is the order of preference.
    Run taxId = add({"Contribuinte", "VatNumber", "NIF", "Nif", "NIF_Cliente", "Cliente_Contribuinte"});
    Run entity = add({"Entidade", "Cliente", "Codigo_Entidade", "Entity"});
    Run name = add({"Nome", "Nome_Cliente", "Cliente_Nome", "Descricao_Entidade", "Description"});
    Run email = add({"Email", "E_mail", "E-mail", "Mail", "Correio_Electronico", "Correio_Eletronico"});
    Run date = add({"Data_Talao", "DataTalao", "Data_Abertura", "DataAbertura", "Data"});
    Run ticketTotal = add({"Total"});

private:
    Run add(std::initializer_list<QString> list)
    {
        // The size is taken before the names are appended, which makes it the position of the
        // first of them.
        const Run run{names.size(), qsizetype(list.size())};
        names += QStringList(list);
        return run;
    }
};

const TicketNames &ticketNames()
{
    static const TicketNames names;
    return names;
}

// A row of name to text read by names.
struct MapRow
{
    const QMap<QString, QString> &row;

    // Null means that the row lacks the name, which differs from a name with an empty text. The
    // pointer leads into the row's own map and is good only as long as that map is unchanged.
    const QString *exact(qsizetype at) const
    {
        const auto found = row.constFind(ticketNames().names.at(at));
        return found == row.constEnd() ? nullptr : &*found;
    }
    // A map has no shape to consult, so customerOf has to look at each row.
    static bool mayNameCustomer() { return true; }
};

// Where a shape of row holds the names (-1 for a name it does not hold), and whether it holds any name of the
// customer's tax id, entity or name.
struct Places
{
    // One entry per position in TicketNames::names, in the same order.
    std::vector<qsizetype> at;
    bool customer = false;
};

// A reply row read by the places its shape gives the names.
struct SoapRow
{
    const PosSoapRow &row;
    const Places &places;

    const QString *exact(qsizetype at) const
    {
        // Translates the position of a name into a place in the row: if at[0] is 3, Talao is read
        // with valueAt(3).
        const qsizetype place = places.at[size_t(at)];
        return place < 0 ? nullptr : &row.valueAt(place);
    }
    bool mayNameCustomer() const { return places.customer; }
};

// Looks at the first name of the run only and leaves the text untrimmed.
template<typename Row>
QString valueOf(const Row &row, TicketNames::Run run)
{
    const QString *text = row.exact(run.first);
    return text ? *text : QString();
}

// A blank or unreadable date does not end the search; the next name is tried.
template<typename Row>
std::optional<QDateTime> dateOf(const Row &row)
{
    const TicketNames::Run run = ticketNames().date;
    for (qsizetype at = run.first; at < run.first + run.count; ++at) {
        const QString *text = row.exact(at);
        if (!text)
            continue;
        QString value = text->trimmed();
        if (value.isEmpty())
            continue;
        // The ISO reader gets a "T" between day and time. Trimming comes first, or outer spaces
        // would turn into "T" too.
        value.replace(u' ', u'T');
        const QDateTime date = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

// The trimmed text of the first of the names that the row holds with a text that is not blank; "" when none.
template<typename Row>
QString firstGiven(const Row &row, TicketNames::Run run)
{
    for (qsizetype at = run.first; at < run.first + run.count; ++at)
        if (const QString *text = row.exact(at))
            if (QString value = text->trimmed(); !value.isEmpty())
                return value;
    return {};
}

template<typename Row>
std::optional<PosTicketCustomer> customerOf(const Row &row)
{
    const TicketNames &n = ticketNames();
    PosTicketCustomer customer{
        .taxId = firstGiven(row, n.taxId),
        .entityCode = firstGiven(row, n.entity),
        .name = firstGiven(row, n.name),
        .email = QString(),
    };
    // Decided before the email is read, so an email alone does not make a customer.
    if (customer.isEmpty())
        return std::nullopt;
    customer.email = firstGiven(row, n.email);
    return customer;
}

// Reads reply rows by the places of the names in their shapes.
class SoapRows
{
public:
    explicit SoapRows(LinhaPosReading reading) : _lines(reading) {}

    // The SoapRow refers to the row and its places without copying them, so it is meant for use
    // while both still exist.
    SoapRow operator()(const PosSoapRow &row)
    {
        return {row, _shapes.of(row, [](const PosSoapRow &shaped) {
                    const TicketNames &n = ticketNames();
                    Places places;
                    places.at.reserve(size_t(n.names.size()));
                    for (const QString &name : n.names)
                        places.at.push_back(shaped.placeOf(name));
                    // Email is left out here because customerOf would find no customer by it;
                    // readTicket can then skip rows whose shape names none.
                    for (const TicketNames::Run run : {n.taxId, n.entity, n.name})
                        for (qsizetype at = run.first; at < run.first + run.count; ++at)
                            places.customer = places.customer || places.at[size_t(at)] >= 0;
                    return places;
                })};
    }
    std::optional<LinhaPos> line(const PosSoapRow &row) { return _lines.read(row); }

private:
    PosSoapRowShapes<Places> _shapes;
    LinhaPosReader _lines;
};

// Reads rows of name to text by names.
class MapRows
{
public:
    explicit MapRows(LinhaPosReading reading) : _reading(reading) {}

    MapRow operator()(const QMap<QString, QString> &row) const { return {row}; }
    std::optional<LinhaPos> line(const QMap<QString, QString> &row) const { return LinhaPos::fromRow(row, _reading); }

private:
    LinhaPosReading _reading;
};

// The same reader serves the ticket row and all line rows, so whatever it keeps about shapes
// carries over from row to row.
template<typename Row, typename Reader>
PosTicket readTicket(const std::optional<Row> &ticketRow, const QList<Row> &lineRows, Reader &&reader)
{
    const TicketNames &n = ticketNames();
    PosTicket ticket;
    if (ticketRow) {
        const auto fields = reader(*ticketRow);
        ticket.talao = valueOf(fields, n.talao);
        ticket.openedAt = dateOf(fields);
        // A missing or blank Total leaves serverTotal as it was made, rather than reading it as an
        // amount.
        if (const QString *total = fields.exact(n.ticketTotal.first); total && !total->trimmed().isEmpty())
            ticket.serverTotal = Money::read(*total);
        if (auto customer = customerOf(fields))
            ticket.customer = std::move(*customer);
    }
    // The first customer found stays: the ticket row comes before the lines, and an earlier line
    // before a later one.
    bool customerFound = !ticket.customer.isEmpty();
    ticket.lines.reserve(lineRows.size());
    for (const Row &row : lineRows) {
        const auto fields = reader(row);
        // Here the last one wins: with "5" in the ticket row and "7" then "" in the lines, talao
        // ends as "7".
        if (const QString *rowTicket = fields.exact(n.talao.first); rowTicket && !rowTicket->isEmpty())
            ticket.talao = *rowTicket;
        if (!ticket.openedAt)
            ticket.openedAt = dateOf(fields);
        if (!customerFound && fields.mayNameCustomer())
            if (auto customer = customerOf(fields)) {
                ticket.customer = std::move(*customer);
                customerFound = true;
            }
        // Comes after the fields above, so a row that yields no line can still give the number,
        // date or customer, but adds nothing to the sums.
        std::optional<LinhaPos> line = reader.line(row);
        if (!line)
            continue;
        if (const QString *net = fields.exact(n.net.first))
            ticket.subtotal += Money::parse(*net);
        if (const QString *tax = fields.exact(n.tax.first))
            ticket.tax += Money::parse(*tax);
        // Summed from the lines' own totals, not from subtotal and tax, and kept apart from
        // serverTotal. It must be read before the line is moved into the list.
        ticket.total += line->lineTotal();
        ticket.lines.append(std::move(*line));
    }
    return ticket;
}

} // namespace

PosTicket PosTicket::read(const std::optional<QMap<QString, QString>> &ticketRow,
                          const QList<QMap<QString, QString>> &lineRows, LinhaPosReading reading)
{
    return readTicket(ticketRow, lineRows, MapRows(reading));
}

PosTicket PosTicket::read(const std::optional<PosSoapRow> &ticketRow, const QList<PosSoapRow> &lineRows,
                          LinhaPosReading reading)
{
    return readTicket(ticketRow, lineRows, SoapRows(reading));
}

QList<LinhaPos> PosTicket::readLines(const QList<PosSoapRow> &lineRows, LinhaPosReading reading)
{
    // One reader goes through all the rows; those that yield no line are dropped, so the result
    // can be shorter than lineRows.
    LinhaPosReader reader(reading);
    QList<LinhaPos> lines;
    lines.reserve(lineRows.size());
    for (const PosSoapRow &row : lineRows)
        if (std::optional<LinhaPos> line = reader.read(row))
            lines.append(std::move(*line));
    return lines;
}
