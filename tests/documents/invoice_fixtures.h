/*
 * Builds fixed invoices for the receipt code to print. Each of the four finished documents starts
 * from the same base fields, overrides what its kind needs and wraps the result in a PosInvoice.
 * Amounts are texts with a decimal comma and nothing computes them, so a changed item means
 * changing its tax summary, totals and payment too. The base is also used by the ticket benchmark,
 * so an edit there reaches all of these documents.
 */
#pragma once

#include "pos_invoice.h"

// Documents of every kind the receipts print: a simplified invoice with split tenders, change, a discount, notes
// and a law text; a delivery note; a table preview; a credit note with its origin and reason.
namespace InvoiceFixtures {

// Leaves items, tax summary, totals and payment unset; the caller fills in those its document has.
inline PosInvoice::Fields baseDocument()
{
    PosInvoice::Fields f;
    f.company = {"Casa Exemplo, Lda", "Rua Augusta 10, 1100-053 Lisboa", "501234567",
                 "<p>Casa Exemplo, Lda</p><p>Rua Augusta 10</p><p>1100-053 Lisboa</p><p>NIF: 501234567</p>"};
    f.customer = {"CONSUMIDOR FINAL", ""};
    f.documentTitle = "FATURA SIMPLIFICADA";
    f.documentType = "FS";
    f.documentUniqueId = "FS A/15";
    // A fixed moment keeps the output repeatable, and its one-digit month, day, hour, minute and
    // second show whether zeros are padded.
    f.date = QDateTime(QDate(2026, 1, 5), QTime(9, 3, 7));
    f.atcud = "ATCUD:JJ4K5L6M-15";
    // Nothing derives this payload from the other fields; it changes only where a builder assigns
    // it, as deliveryNote does.
    f.qrCode = "A:501234567*B:999999990*C:PT*D:FS*E:N*F:20260105*G:FS A/15*H:JJ4K5L6M-15*I1:PT*I7:10,98*I8:2,52"
               "*N:2.52*O:13.50*Q:abcd*R:0000";
    f.certificationText = QString::fromUtf8("Processado por programa certificado n.º 0000/AT");
    f.atSubmissionText = QString::fromUtf8("Enviado para a AT às 2026-01-05 09:03:07.");
    return f;
}

inline PosInvoice simplifiedInvoice()
{
    PosInvoice::Fields f = baseDocument();
    f.tableNumber = "12";
    f.notes = "Sem cebola";
    // The first item has a code and a note, the second neither but a law text, so both forms of a
    // line occur in one document.
    f.items = {
        {"1001", "Bitoque de vaca com ovo e batata frita caseira", "1", "9,50", "23", "9,50", "mal passado", ""},
        {"", "Agua mineral 0,5L", "2", "2,00", "6.50", "4,00", "", "Isento Artigo 9.º do CIVA"},
    };
    f.taxSummary = {{"23,00", "", "7,72", "1,78"}, {"6,50", "Isento Artigo 9.º do CIVA", "3,76", "0,24"}};
    // The bases 7,72 and 3,76 make 11,48; less the discount of 0,50 that is 10,98, and 2,52 of tax
    // brings it to 13,50.
    f.grossSubtotal = "11,48";
    f.discounts = "0,50";
    f.netSubtotal = "10,98";
    f.taxes = "2,52";
    f.total = "13,50";
    // Tenders of 10.00 and 5.00 make the 15,00 paid, 1,50 more than the total. They are parsed
    // from a decimal point, unlike the display texts.
    f.payment = PosInvoicePayment{"X", "Multiplos", "15,00", "Totalmente pago",
                                  {{"N", "Dinheiro", Money::parse(u"10.00")},
                                   {"V", "Cartao credito", Money::parse(u"5.00")}}};
    return PosInvoice(f);
}

inline PosInvoice deliveryNote()
{
    PosInvoice::Fields f = baseDocument();
    f.documentTitle = "TALAO DE ENTREGA";
    f.documentType = "TL";
    f.documentUniqueId = "TL A/3";
    f.customer = {"Ana Silva", "123456789"};
    f.items = {{"1001", "Caixa de vinho tinto", "6", "4,50", "13", "27,00", "Entregar na loja", "Art. 9"}};
    f.taxSummary = {{"13,00", "", "23,89", "3,11"}};
    f.netSubtotal = "23,89";
    f.taxes = "3,11";
    f.total = "27,00";
    f.qrCode = "A:501234567*B:123456789*N:3.11*O:27.00*Q:abcd";
    return PosInvoice(f);
}

inline PosInvoice tablePreview()
{
    PosInvoice::Fields f = baseDocument();
    f.documentTitle = "VISUALIZACAO DE MESA";
    f.documentType = "VM";
    f.documentUniqueId = "";
    f.tableNumber = "7";
    // The base sets both of these, so they must be cleared for a preview to go without them.
    f.atcud.reset();
    f.qrCode.reset();
    f.atSubmissionText = "";
    f.items = {{"2001", "Cafe", "3", "0,80", "23", "2,40", "", ""}};
    f.taxSummary = {{"23,00", "", "1,95", "0,45"}};
    f.netSubtotal = "1,95";
    f.grossSubtotal = "1,95";
    f.taxes = "0,45";
    f.total = "2,40";
    return PosInvoice(f);
}

inline PosInvoice creditNote()
{
    PosInvoice::Fields f = baseDocument();
    f.documentTitle = "DEVOLUCAO BALCAO";
    f.documentType = "NC";
    f.documentUniqueId = "NC A/2";
    f.customer = {"Restaurante Boa Mesa, Unipessoal Lda", "509876543"};
    f.sourceDocument = "FS A/15";
    f.reason = "Artigo com defeito";
    // The sign sits on the price and amounts while the quantity stays positive.
    f.items = {{"1001", "Bitoque", "1", "-9,50", "23", "-9,50", "", ""}};
    f.taxSummary = {{"23,00", "", "-7,72", "-1,78"}};
    f.netSubtotal = "-7,72";
    f.grossSubtotal = "-7,72";
    f.taxes = "-1,78";
    f.total = "-9,50";
    f.payment = PosInvoicePayment{"N", "Dinheiro", "-9,50", "Totalmente pago", {}};
    return PosInvoice(f);
}

} // namespace InvoiceFixtures
