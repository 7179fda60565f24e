#pragma once

#include "global_data.h"
#include "linha_pos.h"
#include "pos_fiscal_data.h"
#include "pos_invoice.h"
#include "pos_iva_summary.h"
#include "pos_money.h"

#include <QList>
#include <QString>

#include <optional>

// What the caller knows of an issued document, in the builder's order. Each value is used where the server's
// fiscal reply has none (or, for the amounts so marked, none above zero).
struct PosInvoicePedido
{
    QString clienteNif;                // the customer's tax id
    GlobalData session;                // the company data beside the fiscal reply's
    Money descontos;                   // the discount amount
    QString tipoDocumento;             // the document type
    PosFiscalData fiscal;              // the issued document's fiscal fields, read first
    Money impostos;                    // the tax amount, when the fiscal one is not above zero
    QList<PosIvaSummary> ivaResumo;    // the tax table; its bases give the net subtotal
    QList<LinhaPos> linhas;            // the document lines; those with a quantity above zero are printed
    QString mesa;                      // the table or card, printed as the table
    std::optional<Money> valorPago;    // the paid amount; none falls back to the fiscal payment fields
    QString formaPagamento;            // the payment code
    Money valorLiquido;                // the net amount, when the tax table's bases do not sum above zero
    QString documentoId;               // the candidate internal id (the ticket number)
    Money taxaServico;                 // the service charge
    Money valorTotal;                  // the total, when the fiscal one is not above zero; else net plus tax
    // Named values beyond the order.
    QList<PosInvoicePaymentPart> paymentParts = {};
    QString clienteNome = QStringLiteral("CONSUMIDOR FINAL");
    std::optional<QString> creditReason = {};
    std::optional<QString> creditReference = {};
};

class PosInvoiceBuilder
{
public:
    static PosInvoice fromPedido(const PosInvoicePedido &pedido);

    // The readable name of a payment code ("N" gives "Dinheiro"); an unknown code stands for itself.
    static QString paymentMethodLabel(const QString &code);
    // The printed title of a document type ("TL" gives "TALAO DE ENTREGA").
    static QString documentTitle(const QString &documentType);
    // The issuer's tax number found in a company header: the number after a label ("NIF", "N.I.F.", "NIPC",
    // "Contribuinte", "CNPJ", the prefix "PT"), else a bare nine-digit number with a right Portuguese check digit.
    static QString taxNumberFromHeader(const QString &header);
};
