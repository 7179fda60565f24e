#pragma once

#include <QList>
#include <QString>

#include <optional>

// A company the operator may switch to. Its texts are kept trimmed.
class AccessibleCompany
{
public:
    AccessibleCompany(QString empresa, QString descricao, QString cabecalho);

    const QString &empresa() const { return _empresa; }
    const QString &descricao() const { return _descricao; }
    const QString &cabecalho() const { return _cabecalho; }

    bool operator==(const AccessibleCompany &) const = default;

private:
    QString _empresa;
    QString _descricao;
    QString _cabecalho;
};

// The session record of one login: what the server answered to the login, the endpoint that replaces the
// configured one for this session (the demo access) and the companies the operator may switch to.
// It never changes; a company switch makes a copy with copyWithCompany.
class GlobalData
{
public:
    // Every field of the record, for the login to fill (texts the server did not send stay empty).
    struct Fields
    {
        QString empresa = {};
        QString sessao = {};
        QString server = {};
        QString codigoLingua = {};
        QString lingua = {};
        QString userId = {};
        QString pais = {};
        QString utilizador = {};
        QString tela = {};
        QString nivel = {};
        QString descricao = {};
        QString caminho = {};
        QString tela1 = {};
        QString cabecalho = {};
        QString posFlag = {};
        QString vendedor = {};
        QString stock = {};
        std::optional<QString> apiOverride = {};
        QList<AccessibleCompany> companies = {};
    };

    // Companies with an empty code, and any whose code repeats an earlier one ignoring case, are left out.
    explicit GlobalData(Fields fields);

    const QString &empresa() const { return _f.empresa; }
    const QString &sessao() const { return _f.sessao; }
    const QString &server() const { return _f.server; }
    const QString &codigoLingua() const { return _f.codigoLingua; }
    const QString &lingua() const { return _f.lingua; }
    const QString &userId() const { return _f.userId; }
    const QString &pais() const { return _f.pais; }
    const QString &utilizador() const { return _f.utilizador; }
    const QString &tela() const { return _f.tela; }
    const QString &nivel() const { return _f.nivel; }
    const QString &descricao() const { return _f.descricao; }
    const QString &caminho() const { return _f.caminho; }
    const QString &tela1() const { return _f.tela1; }
    const QString &cabecalho() const { return _f.cabecalho; }
    const QString &posFlag() const { return _f.posFlag; }
    const QString &vendedor() const { return _f.vendedor; }
    const QString &stock() const { return _f.stock; }
    const std::optional<QString> &apiOverride() const { return _f.apiOverride; }
    const QList<AccessibleCompany> &companies() const { return _f.companies; }

    // A record for another company: these three fields replaced, the session, the endpoint override and the
    // company list kept.
    GlobalData copyWith(const std::optional<QString> &empresa, const std::optional<QString> &descricao,
                        const std::optional<QString> &cabecalho) const;
    GlobalData copyWithCompany(const AccessibleCompany &company) const;

private:
    Fields _f;
};
