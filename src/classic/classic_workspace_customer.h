#pragma once

#include "entity_records.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class _ClassicWorkspaceState;

// The customer of the open ticket: chosen with the customer search or by a tax id typed in the customer box,
// checked, completed with its e-mail, and written to the server's ticket (Pos.Vat) with the check that the
// ticket took it. Entry-only terminals have no customer.
class ClassicWorkspaceCustomer
{
public:
    explicit ClassicWorkspaceCustomer(_ClassicWorkspaceState &state);

    QCoro::Task<void> _selectEntity();
    QCoro::Task<void> _selectEntityFlow();
    QCoro::Task<void> _editVat();
    QCoro::Task<void> _applyCustomerVat(QString vat, std::optional<PosEntitySearchResult> entity = std::nullopt);
    QCoro::Task<void> _applyCustomerVatFlow(QString vat, std::optional<PosEntitySearchResult> entity);
    QCoro::Task<void> _saveVat();
    // The customer chosen before the ticket had a number, sent to the ticket once it has one (the job of _saveVat,
    // within the caller's job); nothing when there is no such customer or still no number.
    QCoro::Task<void> _sendAwaitingCustomer();
    QCoro::Task<PosEntitySearchResult> _loadEntityEmail(PosEntitySearchResult entity);
    QCoro::Task<std::optional<PosEntitySearchResult>> _findEntityByVat(QString vat);
    // Fails unless the server's ticket carries the customer `code` and tax id `vat` that were sent.
    void _requireSelectedTicketIdentity(const QString &code, const QString &vat) const;

private:
    _ClassicWorkspaceState &_state;
};
