#include "pos_ticket.h"

#include "pos_soap_rows.h"

#include <QStringList>

namespace {

const QString talaoKey = QStringLiteral("Talao");
const QString netKey = QStringLiteral("Valor_Linha");
const QString taxKey = QStringLiteral("Valor_Imposto");

namespace CustomerNames {
const QStringList taxId = {"Contribuinte", "VatNumber", "NIF", "Nif", "NIF_Cliente", "Cliente_Contribuinte"};
const QStringList entity = {"Entidade", "Cliente", "Codigo_Entidade", "Entity"};
const QStringList name = {"Nome", "Nome_Cliente", "Cliente_Nome", "Descricao_Entidade", "Description"};
const QStringList email = {"Email", "E_mail", "E-mail", "Mail", "Correio_Electronico", "Correio_Eletronico"};
} // namespace CustomerNames

const QStringList dateKeys = {"Data_Talao", "DataTalao", "Data_Abertura", "DataAbertura", "Data"};

template<typename Row>
std::optional<QDateTime> dateOf(const Row &row)
{
    for (const QString &key : dateKeys) {
        QString value = row.value(key).trimmed();
        if (value.isEmpty())
            continue;
        value.replace(u' ', u'T');
        const QDateTime date = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

// The trimmed text of the first of the names that the row holds with a text that is not blank; "" when none.
template<typename Row>
QString firstGiven(const Row &row, const QStringList &names)
{
    for (const QString &name : names)
        if (QString value = row.value(name).trimmed(); !value.isEmpty())
            return value;
    return {};
}

template<typename Row>
std::optional<PosTicketCustomer> customerOf(const Row &row)
{
    PosTicketCustomer customer{
        .taxId = firstGiven(row, CustomerNames::taxId),
        .entityCode = firstGiven(row, CustomerNames::entity),
        .name = firstGiven(row, CustomerNames::name),
        .email = QString(),
    };
    if (customer.isEmpty())
        return std::nullopt;
    customer.email = firstGiven(row, CustomerNames::email);
    return customer;
}

template<typename Row>
PosTicket readTicket(const std::optional<Row> &ticketRow, const QList<Row> &lineRows, LinhaPosReading reading)
{
    PosTicket ticket;
    if (ticketRow) {
        ticket.talao = ticketRow->value(talaoKey);
        ticket.openedAt = dateOf(*ticketRow);
        if (auto customer = customerOf(*ticketRow))
            ticket.customer = std::move(*customer);
    }
    bool customerFound = !ticket.customer.isEmpty();
    ticket.lines.reserve(lineRows.size());
    for (const Row &row : lineRows) {
        if (QString rowTicket = row.value(talaoKey); !rowTicket.isEmpty())
            ticket.talao = std::move(rowTicket);
        if (!ticket.openedAt)
            ticket.openedAt = dateOf(row);
        if (!customerFound)
            if (auto customer = customerOf(row)) {
                ticket.customer = std::move(*customer);
                customerFound = true;
            }
        std::optional<LinhaPos> line = LinhaPos::fromRow(row, reading);
        if (!line)
            continue;
        ticket.subtotal += Money::parse(row.value(netKey));
        ticket.tax += Money::parse(row.value(taxKey));
        ticket.total += line->lineTotal();
        ticket.lines.append(std::move(*line));
    }
    return ticket;
}

} // namespace

PosTicket PosTicket::read(const std::optional<QMap<QString, QString>> &ticketRow,
                          const QList<QMap<QString, QString>> &lineRows, LinhaPosReading reading)
{
    return readTicket(ticketRow, lineRows, reading);
}

PosTicket PosTicket::read(const std::optional<PosSoapRow> &ticketRow, const QList<PosSoapRow> &lineRows,
                          LinhaPosReading reading)
{
    return readTicket(ticketRow, lineRows, reading);
}
