/*
 * Supplies one small invoice and a variant of any length, both from the same base fields. Callers
 * can take the fields and alter them before building, as the test without a QR code does, or take
 * a finished document. Each call builds a new value from constants, so two calls give equal
 * documents and a test can compare one with another.
 */
#pragma once

#include "pos_invoice.h"

// Documents shared by the tests of the on-screen paper, the PDF copy and the PDF benchmark.
namespace PaperSamples {

// Kept as a named constant because the paper test compares what it reads from the drawn code with
// this text.
inline const QString qrPayload = QStringLiteral(
    "A:501234567*B:999999990*C:PT*D:FS*E:N*F:20260105*G:FS A/15*H:JJ4K5L6M-15*I1:PT*I7:10.16*I8:2.34*N:2.34"
    "*O:12.50*Q:Ab1C*R:0000");

// A simplified invoice of 12,50 paid in cash with 20,00.
inline PosInvoice::Fields simplifiedFields()
{
    PosInvoice::Fields f;
    f.company = {"Casa Exemplo, Lda", "Rua Augusta 10, 1100-053 Lisboa", "501234567",
                 "<p>Casa Exemplo, Lda</p><p>Rua Augusta 10</p><p>NIF: 501234567</p>"};
    f.customer = {"Ana Silva", "123456789"};
    f.documentTitle = "FATURA SIMPLIFICADA";
    f.documentType = "FS";
    f.documentUniqueId = "FS A/15";
    f.date = QDateTime(QDate(2026, 1, 5), QTime(9, 3, 7));
    f.items = {
        {"1001", "Bitoque", "1", "9,50", "23", "9,50", "mal passado", ""},
        {"", "Agua", "2", "1,50", "23", "3,00", "", "Artigo 9"},
    };
    // 10,16 and 2,34 make the 12,50 of the two items, 9,50 and 3,00.
    f.taxSummary = {{"23", "", "10,16", "2,34"}};
    f.grossSubtotal = "10,16";
    f.netSubtotal = "10,16";
    f.taxes = "2,34";
    f.total = "12,50";
    f.atcud = "JJ4K5L6M-15";
    f.qrCode = qrPayload;
    // The 20,00 paid leaves 7,50 of change, which the screen reader test looks for.
    f.payment = PosInvoicePayment{"N", "Dinheiro", "20,00", "Totalmente pago", {}};
    f.certificationText = QString::fromUtf8("Processado por programa certificado n.º 0000/AT");
    f.atSubmissionText = QString::fromUtf8("Enviado para a AT às 2026-01-05 09:03:07.");
    return f;
}

inline PosInvoice simplified()
{
    return PosInvoice(simplifiedFields());
}

// The simplified invoice with `count` lines of 1,00 each.
inline PosInvoice withItems(int count)
{
    // Only the items, total and payment are replaced; the tax summary, subtotals and QR payload
    // stay those of the small invoice.
    PosInvoice::Fields f = simplifiedFields();
    f.items.clear();
    for (int i = 1; i <= count; ++i)
        f.items.append({QString::number(1000 + i), QStringLiteral("Artigo %1").arg(i), "1", "1,00", "23", "1,00",
                        i % 3 == 0 ? QStringLiteral("sem gelo") : QString(), QString()});
    // A count of 60 gives "60,00"; paying exactly that leaves no change.
    const QString total = QString::number(count) + QStringLiteral(",00");
    f.total = total;
    f.payment = PosInvoicePayment{"N", "Dinheiro", total, "Totalmente pago", {}};
    return PosInvoice(f);
}

} // namespace PaperSamples
