#pragma once

#include "classic_pos_repository.h"
#include "classic_ticket_panel.h"
#include "entity_records.h"
#include "linha_pos.h"
#include "pos_money.h"
#include "pos_ticket.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class _ClassicWorkspaceState;

// The open ticket of the workspace's active position: it reads the ticket from the server (or the temporary
// entry on entry-only terminals), keeps its lines, totals, number and customer, and publishes the panel the sale
// screen listens to. Everything else in the workspace reads the ticket here and changes it only through the
// operations below.
class ClassicWorkspaceTicket
{
public:
    using Row = ClassicPosRepository::Row;
    using Rows = ClassicPosRepository::Rows;

    static inline const QString finalConsumerName = QStringLiteral("Consumidor final");

    explicit ClassicWorkspaceTicket(_ClassicWorkspaceState &state);
    ~ClassicWorkspaceTicket();

    // Reads the ticket of the active position and publishes it; nothing is stored before every read has ended.
    QCoro::Task<void> _ticket();
    void _applyTemporaryLines(const QList<LinhaPos> &lines);
    void _updateTicketPanel(QList<ClassicTicketLine> lines, std::optional<Money> subtotal, std::optional<Money> tax,
                            std::optional<Money> total);
    // The customer the ticket carries becomes the ticket's; it replaces the chosen one unless the ticket names no
    // customer of its own.
    void _applyTicketCustomerInfo(PosTicketCustomer customer);
    static QList<ClassicTicketLine> _displayLines(const QList<LinhaPos> &sorted);
    // The open ticket as the panel shows it: the ticket of its row and line rows, its lines in line-number order
    // and the display lines of those.
    struct _TicketRead
    {
        PosTicket ticket;
        QList<LinhaPos> sorted;
        QList<ClassicTicketLine> shown;
    };
    static _TicketRead _readTicket(const std::optional<Row> &ticketRow, const Rows &lineRows);

    // The customer chosen for the ticket: its tax id as entered and the entity, if any. Chosen while the ticket
    // has no number yet, it waits for one: the ticket reads keep it while the ticket carries no customer of its own,
    // until Pos.Vat has taken it to the ticket (_customerSent).
    void _setCustomer(QString vat, std::optional<PosEntitySearchResult> entity);
    void _customerSent() { _customerAwaitsTicket = false; }
    // A customer chosen before the ticket had a number, not yet sent to the ticket.
    bool customerAwaitsTicket() const { return _customerAwaitsTicket; }
    // Forgets the lines, the number and the totals; the panel keeps showing them until the next publication.
    void _forgetLines();
    // After a full close: no ticket, no customer, no waiting time, and an empty panel with zero totals.
    void _clearAfterClose();

    const QList<ClassicTicketLine> &lines() const { return _lines; }
    const QList<LinhaPos> &ticketLines() const { return _ticketLines; }
    const QString &talao() const { return _talao; }
    const std::optional<PosEntitySearchResult> &entity() const { return _entity; }
    const QString &vat() const { return _vat; }
    const QString &ticketEntity() const { return _ticketEntity; }
    const QString &ticketVat() const { return _ticketVat; }
    std::optional<Money> subtotal() const { return _subtotal; }
    std::optional<Money> tax() const { return _tax; }
    std::optional<Money> total() const { return _total; }
    // The ticket's total as the server gives it beside its lines, when it gives one.
    std::optional<Money> serverTotal() const { return _serverTotal; }
    ClassicTicketPanel &ticketPanel() { return *_ticketPanel; }
    const std::optional<QDateTime> &ticketOpenedAt() const { return _ticketOpenedAt; }

private:
    _ClassicWorkspaceState &_state;
    QList<ClassicTicketLine> _lines;
    QList<LinhaPos> _ticketLines;
    QString _talao;
    std::optional<PosEntitySearchResult> _entity;
    QString _vat;
    QString _ticketEntity;
    QString _ticketVat;
    std::optional<Money> _subtotal;
    std::optional<Money> _tax;
    std::optional<Money> _total;
    std::optional<Money> _serverTotal;
    std::unique_ptr<ClassicTicketPanel> _ticketPanel;
    std::optional<QDateTime> _ticketOpenedAt;
    bool _customerAwaitsTicket = false;
};
