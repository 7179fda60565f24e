/*
 * Builds the session record and its changed copies. A copy made by copyWith goes through the
 * constructor again, so its company list is held to the same rule; filtering a list already
 * filtered changes nothing.
 */
#include "global_data.h"

#include <QSet>

AccessibleCompany::AccessibleCompany(QString empresa, QString descricao, QString cabecalho)
    : _empresa(empresa.trimmed()), _descricao(descricao.trimmed()), _cabecalho(cabecalho.trimmed())
{
}

GlobalData::GlobalData(Fields fields) : _f(std::move(fields))
{
    QList<AccessibleCompany> unique;
    QSet<QString> seen;
    for (const auto &company : std::as_const(_f.companies)) {
        // The first of two equal codes wins: "A1" then "a1" keeps "A1", and the list's order
        // stays.
        const QString key = company.empresa().toCaseFolded();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(company);
    }
    _f.companies = unique;
}

GlobalData GlobalData::copyWith(const std::optional<QString> &empresa, const std::optional<QString> &descricao,
                                const std::optional<QString> &cabecalho) const
{
    Fields fields = _f;
    // None keeps the old text, while an empty string replaces it.
    if (empresa)
        fields.empresa = *empresa;
    if (descricao)
        fields.descricao = *descricao;
    if (cabecalho)
        fields.cabecalho = *cabecalho;
    return GlobalData(std::move(fields));
}

GlobalData GlobalData::copyWithCompany(const AccessibleCompany &company) const
{
    return copyWith(company.empresa(), company.descricao(), company.cabecalho());
}
