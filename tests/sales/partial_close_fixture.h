#pragma once

// Values of the partial-close tests: lines, a close, acknowledgements and the parts of a recorded request.

#include "../gateway/pos_job_fixture.h"
#include "back_office.h"
#include "linha_pos.h"
#include "pos_invoice_payment_part.h"
#include "pos_job_records.h"
#include "xml_tree.h"

#include <QList>
#include <QPair>
#include <QString>

namespace PartialCloseFixture {

using Elements = QList<QPair<QString, QString>>;

inline PosPartialCloseLine line(const QString &numero, const QString &numeroDocumento, const QString &referencia,
                                double quantity)
{
    return PosPartialCloseLine({.numeroLinha = numero,
                                .numeroLinhaDocumento = numeroDocumento,
                                .referencia = referencia,
                                .descricao = QStringLiteral("Artigo ") + referencia,
                                .quantity = Quantity::fromDouble(quantity),
                                .originalQuantity = Quantity::whole(3),
                                .valor = QStringLiteral("6,25"),
                                .valorLinhaTotal = QStringLiteral("18,75")});
}

inline QList<PosPartialCloseLine> twoLines()
{
    return {line(QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("CAFE"), 2),
            line(QStringLiteral("3"), QStringLiteral("13"), QStringLiteral("BOLO"), 0.5)};
}

// An invoice-receipt to a customer with a tax id, its amount written with a decimal comma.
inline PosCloseRequest invoiceReceipt()
{
    return {.documentType = QStringLiteral("FR"),
            .series = QStringLiteral("A"),
            .paymentType = QStringLiteral("N"),
            .amount = QStringLiteral("12,50"),
            .taxId = QStringLiteral("123456789"),
            .customerName = QStringLiteral("Ana"),
            .email = QStringLiteral("ana@example.pt"),
            .originType = {},
            .originSeries = {},
            .originNumber = {},
            .reason = {}};
}

inline PosCloseRequest creditNote()
{
    auto close = invoiceReceipt();
    close.documentType = QStringLiteral(" nc ");
    close.originType = QStringLiteral(" rc ");
    close.originSeries = QStringLiteral("B");
    close.originNumber = QStringLiteral("77");
    close.reason = QStringLiteral("Devolução");
    return close;
}

// The result text of an acknowledgement with these fields, in this order.
inline QString ackResult(const Elements &fields)
{
    return BackOffice::rowsXml({fields});
}

inline QString acceptedResult(const QString &comId, const QString &issued = QStringLiteral("41"))
{
    return ackResult({{QStringLiteral("Status"), QStringLiteral("OK")},
                      {QStringLiteral("ComId"), comId},
                      {QStringLiteral("Talao_Emitido"), issued},
                      {QStringLiteral("Talao_Restante"), QStringLiteral("15")}});
}

// A whole SOAP reply as the back-office sends it, for the readers that take the text.
inline QString soapReply(const QString &result)
{
    return QString::fromUtf8(BackOfficeReply::mobResult(result).body);
}

// The child elements of every element named `name` in the request, name and text in order.
inline QList<Elements> groups(const QString &body, const QString &name)
{
    QList<Elements> out;
    const auto doc = XmlTree::parse(body);
    if (!doc)
        return out;
    for (const auto &node : XmlTree::descendants(*doc, name)) {
        Elements children;
        for (const auto &child : XmlTree::childElements(node))
            children.append({XmlTree::localName(child), XmlTree::innerText(child)});
        out.append(children);
    }
    return out;
}

} // namespace PartialCloseFixture
