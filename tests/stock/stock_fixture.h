#pragma once
// A stock terminal's session against the scripted back office, and the replies the stock jobs get.

#include "back_office.h"
#include "global_data.h"
#include "pos_text.h"

#include <QString>

namespace StockFixture {

// A literal text of the stock front with its one parameter, as the screen shows it.
inline QString literal(const QString &text, const QString &p0 = {})
{
    return PosText::current().literal(text, {{QStringLiteral("p0"), p0}});
}

inline QString ui(const QString &key, const PosTextParams &params = {})
{
    return PosText::current().ui(key, params);
}

using Row = QList<QPair<QString, QString>>;

inline GlobalData stockSession(const BackOffice &office, const QString &nivel = QStringLiteral("1"),
                               const QString &posFlag = {}, const QString &vendedor = {})
{
    static int count = 0;
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.descricao = QStringLiteral("Armazém Norte");
    fields.sessao = QStringLiteral("St-%1-abcdefghijklmnop").arg(++count);
    fields.codigoLingua = QStringLiteral("pt");
    fields.utilizador = QStringLiteral("Rui Matos");
    fields.nivel = nivel;
    fields.posFlag = posFlag;
    fields.vendedor = vendedor;
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    fields.companies = {AccessibleCompany(QStringLiteral("1"), QStringLiteral("Armazém Norte"), {}),
                        AccessibleCompany(QStringLiteral("2"), QStringLiteral("Loja Sul"), {}),
                        AccessibleCompany(QStringLiteral("3"), QStringLiteral("3"), {})};
    return GlobalData(fields);
}

// A SOAP reply with the product rows inline, as the server sends them.
inline BackOfficeReply productReply(const QList<Row> &rows)
{
    return BackOfficeReply::text(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                                "<soap:Body><MobResponse><MobResult>%1</MobResult></MobResponse>"
                                                "</soap:Body></soap:Envelope>")
                                     .arg(BackOffice::rowsXml(rows)));
}

inline Row product(const QString &reference, const QString &description, const QString &stock = QStringLiteral("1"))
{
    return {{"Referencia", reference}, {"Descricao", description}, {"Preco_Venda", "1.50"}, {"Unidade", "UN"}, {"Stock", stock}};
}

inline BackOfficeReply saved()
{
    return BackOfficeReply::mobResult(QStringLiteral("<Resultado>OK</Resultado>"));
}

} // namespace StockFixture
