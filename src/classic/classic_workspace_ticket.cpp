#include "classic_workspace_state.h"

#include "app_context.h"
#include "clock.h"
#include "customer_document_policy.h"
#include "entity_tax_id_service.h"
#include "field_names.h"
#include "pos_error.h"
#include "pos_numbers.h"
#include "pos_service.h"
#include "pos_temporary_service.h"

#include <QStringList>

namespace {

const QStringList ticketDateKeys{QStringLiteral("Data_Talao"), QStringLiteral("DataTalao"),
                                 QStringLiteral("Data_Abertura"), QStringLiteral("DataAbertura"),
                                 QStringLiteral("Data")};
const QStringList taxIdKeys{QStringLiteral("Contribuinte"), QStringLiteral("VatNumber"), QStringLiteral("NIF"),
                            QStringLiteral("Nif"),          QStringLiteral("NIF_Cliente"),
                            QStringLiteral("Cliente_Contribuinte")};
const QStringList entityKeys{QStringLiteral("Entidade"), QStringLiteral("Cliente"), QStringLiteral("Codigo_Entidade"),
                             QStringLiteral("Entity")};
const QStringList nameKeys{QStringLiteral("Nome"), QStringLiteral("Nome_Cliente"), QStringLiteral("Cliente_Nome"),
                           QStringLiteral("Descricao_Entidade"), QStringLiteral("Description")};
const QStringList emailKeys{QStringLiteral("Email"), QStringLiteral("E_mail"), QStringLiteral("E-mail"),
                            QStringLiteral("Mail"),  QStringLiteral("Correio_Electronico"),
                            QStringLiteral("Correio_Eletronico")};
// Entity codes under which a ticket carries no customer of its own.
const QStringList noTicketCustomer{QString(), QStringLiteral("0"), QStringLiteral("99999990")};

// The value of the first key the row has; `absent` when it has none of them.
QString present(const _ClassicWorkspaceState::Row &row, const QStringList &keys, const QString &absent = {})
{
    return findField(row, keys, {.skipBlank = false}).value_or(absent);
}

// The present local time of the program's clock (the one the sale screen counts the waiting time with).
QDateTime presentTime()
{
    if (const Clock *clock = AppContext::instance().clock)
        return clock->localNow();
    return QDateTime::currentDateTime();
}

// An amount of a ticket row or of a grouped line: thousands points dropped when a decimal comma is present, so
// "1.234,50" is 1234.5 and "12,50" is 12.5; unreadable is 0.
double amount(const QString &text)
{
    return PosNumbers::_parseMoney(text);
}

} // namespace

LinhaPos _ClassicWorkspaceState::_linhaFromRow(const Row &row)
{
    const QString referencia = present(row, {QStringLiteral("Referencia")});
    return LinhaPos({
        .numeroLinha = present(row, {QStringLiteral("Numero_Linha"), QStringLiteral("Numero_Linha_Talao"),
                                     QStringLiteral("Linha")}),
        .numeroLinhaDocumento = present(row, {QStringLiteral("Numero_Linha_Documento")}),
        .referencia = referencia,
        .descricao = present(row, {QStringLiteral("Descricao")}, referencia),
        .quantidade = present(row, {QStringLiteral("Quantidade")}, QStringLiteral("0")),
        .valor = present(row, {QStringLiteral("Valor")}, QStringLiteral("0")),
        .valorLinhaTotal = present(row, {QStringLiteral("Valor_Linha_Total")}, QStringLiteral("0")),
        .percentagemImposto = present(row, {QStringLiteral("Iva"), QStringLiteral("Taxa_Imposto")}),
        .flavours = present(row, {QStringLiteral("Flavours"), QStringLiteral("Flavour"), QStringLiteral("Flavor")}),
        .lei = QString(),
    });
}

QList<ClassicTicketLine> _ClassicWorkspaceState::_displayLines(const QList<LinhaPos> &sorted)
{
    QList<ClassicTicketLine> lines;
    for (const LinhaUI &line : agruparLinhas(sorted))
        lines.append({line.referencia(), line.descricao(), line.detalhes(), line.quantidadeTexto(),
                      amount(line.totalTexto())});
    return lines;
}

std::optional<QDateTime> _ClassicWorkspaceState::_ticketDate(const std::optional<Row> &row)
{
    if (!row)
        return std::nullopt;
    return _ticketDateFromRows({*row});
}

std::optional<QDateTime> _ClassicWorkspaceState::_ticketDateFromRows(const Rows &rows)
{
    for (const Row &row : rows) {
        for (const QString &key : ticketDateKeys) {
            QString value = row.value(key).trimmed();
            if (value.isEmpty())
                continue;
            value.replace(u' ', u'T');
            const QDateTime date = QDateTime::fromString(value, Qt::ISODateWithMs);
            if (date.isValid())
                return date;
        }
    }
    return std::nullopt;
}

QCoro::Task<void> _ClassicWorkspaceState::_ticket()
{
    QPointer<_ClassicWorkspaceState> alive(this);
    const PosText text = _text();
    const QString mesa = _activeMesa();
    if (mesa.isEmpty())
        co_return;
    const GlobalData session = _session;

    if (entryOnly()) {
        const QString position = _positionCode();
        auto read = PosTemporaryService::readTemporary(session, mesa, position);
        const PosTemporaryResult entry = co_await read;
        if (!stillShown(alive))
            co_return;
        _applyTemporaryLines(entry.lines());
        co_return;
    }

    const bool shared = _isCard();
    const QString documentType = _companyDocumentType;
    auto tableRead = PosService::getMesaTalao(session, mesa, shared);
    const std::optional<QString> tableReply = co_await tableRead;
    if (!tableReply)
        throw PosException(text.ui(QStringLiteral("ticketConfirmFailed")));
    Rows rows = ClassicPosRepository::rows(*tableReply);
    if (rows.isEmpty()) {
        auto openRead = PosService::getMesasAbertas(session);
        const std::optional<QString> openReply = co_await openRead;
        if (openReply)
            rows = ClassicPosRepository::rows(*openReply);
    }

    const std::optional<Row> ticketRow = ClassicPosRepository::openTicket(rows, mesa, documentType);
    QString talao = ticketRow ? ticketRow->value(QStringLiteral("Talao")) : QString();
    std::optional<QDateTime> ticketDate = _ticketDate(ticketRow);

    Rows lineRows;
    if (!talao.isEmpty()) {
        auto ticketRead = PosService::getTalaoCompleto(session, talao);
        const std::optional<QString> ticketReply = co_await ticketRead;
        if (ticketReply)
            lineRows = ClassicPosRepository::rows(*ticketReply);
    }
    if (lineRows.isEmpty()) {
        auto linesRead = PosService::getMesaLinhas(session, mesa);
        const std::optional<QString> linesReply = co_await linesRead;
        if (!linesReply)
            throw PosException(text.ui(QStringLiteral("ticketLinesConfirmFailed")));
        lineRows = ClassicPosRepository::rows(*linesReply);
    }
    if (!ticketDate)
        ticketDate = _ticketDateFromRows(lineRows);

    double subtotal = 0;
    double tax = 0;
    double total = 0;
    QList<LinhaPos> read;
    read.reserve(lineRows.size());
    for (const Row &row : lineRows) {
        const QString rowTicket = row.value(QStringLiteral("Talao"));
        if (!rowTicket.isEmpty())
            talao = rowTicket;
        if (row.value(QStringLiteral("Referencia")).isEmpty() && row.value(QStringLiteral("Descricao")).isEmpty()
            && present(row, {QStringLiteral("Flavours"), QStringLiteral("Flavour"), QStringLiteral("Flavor")})
                   .isEmpty())
            continue;
        subtotal += amount(row.value(QStringLiteral("Valor_Linha")));
        tax += amount(row.value(QStringLiteral("Valor_Imposto")));
        total += amount(row.value(QStringLiteral("Valor_Linha_Total")));
        read.append(_linhaFromRow(row));
    }
    const QList<LinhaPos> sorted = ordenarLinhasPorNumero(std::move(read));
    QList<ClassicTicketLine> shown = _displayLines(sorted);

    if (!stillShown(alive))
        co_return;
    if (!_talao.isEmpty() && _talao != talao) {
        _entity.reset();
        _vat.clear();
    }
    _applyTicketCustomerInfo(ticketRow, lineRows);
    _ticketLines = sorted;
    _talao = talao;
    if (shown.isEmpty())
        _ticketOpenedAt.reset();
    else if (ticketDate)
        _ticketOpenedAt = ticketDate;
    else if (!_ticketOpenedAt)
        _ticketOpenedAt = presentTime();
    _updateTicketPanel(std::move(shown), subtotal, tax, total);
}

void _ClassicWorkspaceState::_applyTemporaryLines(const QList<LinhaPos> &lines)
{
    if (!_shown)
        return;
    _ticketLines = ordenarLinhasPorNumero(lines);
    QList<ClassicTicketLine> shown = _displayLines(_ticketLines);
    double total = 0;
    for (const LinhaPos &line : lines)
        total += amount(line.valorLinhaTotal());
    if (!shown.isEmpty()) {
        if (!_ticketOpenedAt)
            _ticketOpenedAt = presentTime();
    } else {
        _ticketOpenedAt.reset();
    }
    _updateTicketPanel(std::move(shown), std::nullopt, std::nullopt, total);
}

void _ClassicWorkspaceState::_updateTicketPanel(QList<ClassicTicketLine> lines, std::optional<double> subtotal,
                                                std::optional<double> tax, std::optional<double> total)
{
    _lines = lines;
    _subtotal = subtotal;
    _tax = tax;
    _total = total;
    _ticketPanel->setValue({std::move(lines), subtotal, tax, total});
}

void _ClassicWorkspaceState::_applyTicketCustomerInfo(const std::optional<Row> &ticketRow, const Rows &lineRows)
{
    Rows rows;
    if (ticketRow)
        rows.append(*ticketRow);
    rows.append(lineRows);

    const QString country = _companyCountry();
    QString taxId, entityCode, name, email;
    for (const Row &row : rows) {
        const QString rowTaxId = firstField(row, taxIdKeys);
        const QString rowEntity = firstField(row, entityKeys);
        const QString rowName = firstField(row, nameKeys);
        QString rowEmail = firstField(row, emailKeys);
        if (rowEmail.isEmpty() && _entity) {
            const bool sameCode = !rowEntity.isEmpty() && _entity->code().trimmed() == rowEntity;
            const QString chosenTaxId = EntityTaxIdService::normalize(country, _entity->taxId());
            const bool sameTaxId = !chosenTaxId.isEmpty()
                && chosenTaxId == EntityTaxIdService::normalize(country, rowTaxId);
            if (sameCode || sameTaxId)
                rowEmail = _entity->email();
        }
        if (!rowTaxId.isEmpty() || !rowEntity.isEmpty() || !rowName.isEmpty()) {
            taxId = rowTaxId;
            entityCode = rowEntity;
            name = rowName;
            email = rowEmail;
            break;
        }
    }

    _ticketEntity = CustomerDocumentPolicy::ticketEntity(entityCode);
    _ticketVat = taxId;
    if (_entity && !_entity->code().trimmed().isEmpty() && noTicketCustomer.contains(_ticketEntity))
        return;
    _vat = taxId;
    if (!entityCode.isEmpty() || !name.isEmpty())
        _entity = PosEntitySearchResult(entityCode, name.isEmpty() ? finalConsumerName : name, taxId, email);
    else
        _entity.reset();
}
