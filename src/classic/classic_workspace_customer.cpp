#include "classic_workspace_state.h"

QCoro::Task<void> _ClassicWorkspaceState::_selectEntity()
{
    co_return;
}

QCoro::Task<void> _ClassicWorkspaceState::_editVat()
{
    co_return;
}

QCoro::Task<void> _ClassicWorkspaceState::_applyCustomerVat(QString vat, std::optional<PosEntitySearchResult> entity)
{
    co_return;
}

QCoro::Task<void> _ClassicWorkspaceState::_saveVat()
{
    co_return;
}

QCoro::Task<PosEntitySearchResult> _ClassicWorkspaceState::_loadEntityEmail(PosEntitySearchResult entity)
{
    co_return entity;
}

QCoro::Task<std::optional<PosEntitySearchResult>> _ClassicWorkspaceState::_findEntityByVat(QString vat)
{
    co_return std::nullopt;
}

void _ClassicWorkspaceState::_requireSelectedTicketIdentity(const QString &code, const QString &vat) const
{
}
