#pragma once

#include "global_data.h"
#include "linha_pos.h"
#include "pos_fiscal_data.h"
#include "pos_invoice.h"
#include "pos_iva_summary.h"

#include <QList>
#include <QString>

#include <optional>

// What the caller of the invoice builder may add beyond its positional values.
struct PosInvoiceBuilderExtras
{
    QString clienteNome = QStringLiteral("CONSUMIDOR FINAL");
    std::optional<QString> creditReason = {};
    std::optional<QString> creditReference = {};
    QList<PosInvoicePaymentPart> paymentParts = {};
};

// Turns what the program knows about an issued document into its print-ready form. Each field is taken from the
// server's fiscal reply first, then from what the caller knows of the sale, then from the session's company data;
// the amounts are settled so that the printed figures agree with each other. It never talks to the server and
// never fails on missing data.
class PosInvoiceBuilder
{
public:
    using Extras = PosInvoiceBuilderExtras;

    static PosInvoice fromPedido(const QString &clienteNif, const GlobalData &session, const QString &descontos,
                                 const QString &tipoDocumento, const PosFiscalData &fiscal, const QString &impostos,
                                 const QList<PosIvaSummary> &ivaResumo, const QList<LinhaPos> &linhas,
                                 const QString &mesa, const QString &valorPago, const QString &formaPagamento,
                                 const QString &valorLiquido, const QString &documentoId, const QString &taxaServico,
                                 const QString &valorTotal, const Extras &extras = Extras());

    // The readable name of a payment code ("N" gives "Dinheiro"); an unknown code stands for itself.
    static QString paymentMethodLabel(const QString &code);
    // The printed title of a document type ("TL" gives "TALAO DE ENTREGA").
    static QString documentTitle(const QString &documentType);
    // The issuer's tax number found in a company header: the number after a label ("NIF", "N.I.F.", "NIPC",
    // "Contribuinte", "CNPJ", the prefix "PT"), else a bare nine-digit number with a right Portuguese check digit.
    static QString taxNumberFromHeader(const QString &header);
};
