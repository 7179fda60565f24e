#pragma once

#include "pos_soap_rows.h"

#include <QList>
#include <QString>

#include <optional>

// One product of a product search; every field as the server wrote it, "" when it sent nothing.
class ProdutoPos
{
public:
    struct Fields
    {
        QString referencia = {};
        QString descricao = {};
        QString precoVenda = {};
        QString unidade = {};
        QString stock = {};
        QString servico = {};
        QString existencias = {};

        bool operator==(const Fields &) const = default;
    };

    explicit ProdutoPos(Fields fields) : _f(std::move(fields)) {}

    // The product of one reply row (element name to text), or nothing when it has neither reference nor description.
    static std::optional<ProdutoPos> fromRow(const PosSoapRow &row);

    const QString &referencia() const { return _f.referencia; }
    const QString &descricao() const { return _f.descricao; }
    const QString &precoVenda() const { return _f.precoVenda; }
    const QString &unidade() const { return _f.unidade; }
    const QString &stock() const { return _f.stock; }
    const QString &servico() const { return _f.servico; }
    const QString &existencias() const { return _f.existencias; }
    const Fields &fields() const { return _f; }

    bool isService() const;
    bool hasStockEnabled() const;
    // The quantity on hand of a stock-controlled product that is not a service; nothing when it does not read.
    std::optional<double> stockQuantity() const;

    bool operator==(const ProdutoPos &other) const { return _f == other._f; }

private:
    Fields _f;
};

// The products of a product search reply, in the order of its rows; rows with neither reference nor description
// are left out. Raises what the row reader raises (a SOAP fault, a reply that is not XML).
QList<ProdutoPos> parseProdutosFromXml(const QString &reply);
