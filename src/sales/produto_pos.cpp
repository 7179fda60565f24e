/*
 * Turns the rows of a product search reply into products and answers the stock questions about
 * them. parseProdutosFromXml passes the rows through fromRow, which cleans the texts and refuses a
 * row that identifies nothing. The flags and the quantity stay as the server's text until
 * isService, hasStockEnabled or stockQuantity interprets them.
 */
#include "produto_pos.h"

#include "pos_numbers.h"

namespace {

// An empty or unknown text counts as no, so a flag the server left out reads as off.
bool isYes(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("sim")
        || t == QLatin1String("yes") || t == QLatin1String("s");
}

QString withSpaces(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('_'), QLatin1Char(' '));
    return s.trimmed();
}

} // namespace

std::optional<ProdutoPos> ProdutoPos::fromRow(const PosSoapRow &row)
{
    Fields f;
    f.referencia = withSpaces(row.value(QStringLiteral("Referencia")));
    f.descricao = withSpaces(row.value(QStringLiteral("Descricao")));
    // Tested after withSpaces, so a row whose reference is "_" and whose description is blank is
    // left out too.
    if (f.referencia.isEmpty() && f.descricao.isEmpty())
        return std::nullopt;
    f.precoVenda = row.value(QStringLiteral("Preco_Venda")).trimmed();
    f.unidade = row.value(QStringLiteral("Unidade")).trimmed();
    f.stock = row.value(QStringLiteral("Stock"));
    f.servico = row.value(QStringLiteral("Servico"));
    f.existencias = row.value(QStringLiteral("Existencias"));
    return ProdutoPos(std::move(f));
}

QList<ProdutoPos> parseProdutosFromXml(const QString &reply)
{
    QList<ProdutoPos> products;
    for (const PosSoapRow &row : readPosSoapRows(reply))
        if (auto product = ProdutoPos::fromRow(row))
            products.append(std::move(*product));
    return products;
}

bool ProdutoPos::isService() const
{
    return isYes(_f.servico);
}

bool ProdutoPos::hasStockEnabled() const
{
    return isYes(_f.stock);
}

std::optional<double> ProdutoPos::stockQuantity() const
{
    if (isService() || !hasStockEnabled())
        return std::nullopt;
    // A decimal comma becomes a point before the reading: "12,5" is read as "12.5".
    QString text = _f.existencias.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return PosNumbers::readDecimal(text);
}
