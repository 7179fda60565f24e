/*
 * Turns made-up sales into invoices through PosInvoiceBuilder::fromPedido and compares the
 * resulting texts. A test takes simplifiedSale(), changes the fields in question and calls
 * build(), which reads the amount texts and hands everything to the builder. Building leaves the
 * sale as it was, so several tests alter the same sale and build again, and later steps depend on
 * earlier ones. The same fact can often come from the fiscal data, the caller, the session or the
 * raw reply fields, and much of what is checked here is which source wins and what counts as
 * missing. The tax number search is also called directly, and one test runs the text formatter on
 * the result.
 */
#include "pos_invoice_builder.h"
#include "pos_invoice_portugal_text_formatter.h"

#include <QTest>

using OptText = std::optional<QString>;
using Parts = QList<PosInvoicePaymentPart>;
using Rows = QList<PosIvaSummary>;

namespace {

// What the caller of the builder knows of a sale; every text empty unless a test sets it.
struct Sale
{
    QString clienteNif;
    // Session and fiscal data are kept as open field structs and wrapped into their classes only
    // in build(), so a test can go on changing them between two builds.
    GlobalData::Fields session;
    QString descontos;
    QString tipoDocumento;
    PosFiscalData::Fields fiscal;
    QString impostos;
    Rows ivaResumo;
    QList<LinhaPos> linhas;
    QString mesa;
    QString valorPago;
    QString formaPagamento;
    QString valorLiquido;
    QString documentoId;
    QString taxaServico;
    QString valorTotal;
    QList<PosInvoicePaymentPart> paymentParts;
    // The one text that is not empty by default; nothingKnownStillBuilds() expects to find it on
    // the invoice.
    QString clienteNome = QStringLiteral("CONSUMIDOR FINAL");
    // Unset means that the raw fiscal fields are searched for reason and origin; a set text takes
    // their place.
    OptText creditReason;
    OptText creditReference;

    // The amounts read from their texts as the callers read them.
    PosInvoice build() const
    {
        // Designated initialisers must follow the declaration order of the parameter struct, so a
        // new member has to be slotted in at its place. The paid amount is read with given() and
        // the others with parse(); when it is blank, the ValorPago of the fiscal fields can step
        // in.
        return PosInvoiceBuilder::fromPedido({
            .clienteNif = clienteNif,
            .session = GlobalData(session),
            .descontos = Money::parse(descontos),
            .tipoDocumento = tipoDocumento,
            .fiscal = PosFiscalData(fiscal),
            .impostos = Money::parse(impostos),
            .ivaResumo = ivaResumo,
            .linhas = linhas,
            .mesa = mesa,
            .valorPago = Money::given(valorPago),
            .formaPagamento = formaPagamento,
            .valorLiquido = Money::parse(valorLiquido),
            .documentoId = documentoId,
            .taxaServico = Money::parse(taxaServico),
            .valorTotal = Money::parse(valorTotal),
            .paymentParts = paymentParts,
            .clienteNome = clienteNome,
            .creditReason = creditReason,
            .creditReference = creditReference,
        });
    }
};

// Quantity, price and total are passed as texts and need not agree, which lets a row set a server
// total that differs from quantity times price.
LinhaPos line(const QString &ref, const QString &qty, const QString &price, const QString &total,
              const QString &rate = {}, const QString &law = {})
{
    LinhaPos::Fields f;
    f.referencia = ref;
    f.descricao = "Artigo_" + ref;
    f.quantidade = qty;
    f.valor = price;
    f.valorLinhaTotal = total;
    f.percentagemImposto = rate;
    f.lei = law;
    // The underscores here and in the description are there to be cleaned: the item must read "sem
    // gelo" and "Artigo R2".
    f.flavours = "_sem_gelo_";
    return LinhaPos(f);
}

// Takes the amount before the law text, the other way round from the PosIvaSummary constructor, so
// that the law can be left out.
PosIvaSummary taxRow(const QString &base, const QString &rate, const QString &amount, const QString &law = {})
{
    return PosIvaSummary("IVA", base, rate, law, amount);
}

// A simplified invoice as the classic close builds it.
Sale simplifiedSale()
{
    // The figures agree: 2 x 6,15 = 12,30 = 10,00 + 2,30. A test that overrides one of them leaves
    // the others standing, which matters wherever the builder compares or subtracts amounts.
    Sale sale;
    sale.session.empresa = "EMP1";
    sale.session.descricao = "Casa Exemplo";
    sale.tipoDocumento = "FS";
    sale.fiscal.tipoDocumento = "FS";
    sale.fiscal.serie = "A";
    sale.fiscal.numeroDocumento = "15";
    sale.fiscal.qrCode = "A:501234567*B:999999990*N:2.30*O:12.30*I7:10.00*Q:abcd";
    sale.fiscal.atcud = "JJ4-15";
    sale.fiscal.nifEmpresa = "501234567";
    sale.fiscal.valorTotal = "12,30";
    sale.fiscal.valorImpostos = "2,30";
    sale.ivaResumo = {taxRow("10,00", "23", "2,30")};
    sale.linhas = {line("R1", "2", "6,15", "12,30", "23")};
    // Written with a point while the total has a comma. It equals the total, so the sale is fully
    // paid and gives no change.
    sale.valorPago = "12.30";
    sale.formaPagamento = "N";
    sale.descontos = "0";
    sale.taxaServico = "0";
    return sale;
}

} // namespace

// Needed to use the two list types as columns of the data tables.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Parts)

class TstPosInvoiceBuilder : public QObject
{
    Q_OBJECT
private slots:
    void deliveryNote()
    {
        Sale sale = simplifiedSale();
        // The fiscal type would come before the caller's, and its FS would make this an ordinary
        // invoice.
        sale.fiscal.tipoDocumento.reset();
        sale.tipoDocumento = " tl ";
        // Discount and service charge start above zero, so the zeros expected below show that they
        // were cleared.
        sale.descontos = "1,00";
        sale.taxaServico = "0,50";
        // Gives the second line a law text, which a delivery note must drop along with the rates
        // and prices.
        sale.linhas.append(line("R2", "1", "4,00", "4,00", "", "Isento art. 9"));
        const PosInvoice note = sale.build();

        QCOMPARE(note.documentTitle(), "TALAO DE ENTREGA");
        for (const QString &amount : {note.grossSubtotal(), note.netSubtotal(), note.discounts(),
                                      note.serviceCharge(), note.taxes(), note.total()})
            QCOMPARE(amount, "0,00");
        QVERIFY(note.taxSummary().isEmpty());
        QVERIFY(!note.payment());
        QCOMPARE(note.items().size(), 2);
        for (const PosInvoiceItem &item : note.items()) {
            QCOMPARE(item.unitPrice, "0,00");
            QCOMPARE(item.lineTotal, "0,00");
            QCOMPARE(item.vatRate, "");
            QCOMPARE(item.lawText, "");
        }
        // Both lines keep their order and description; only money, rate and law text are taken
        // away.
        QCOMPARE(note.items().at(1).description, "Artigo R2");
        // The base under I7 is zeroed too, while the ids in A and B and the hash part in Q stay.
        QCOMPARE(note.qrCode(), OptText("A:501234567*B:999999990*N:0.00*O:0.00*I7:0.00*Q:abcd"));
        QCOMPARE(note.cashChange(), OptText());
    }

    // A table preview keeps its amounts, unlike a delivery note, but loses the QR code and the
    // payment even though the sale has both. The ATCUD stays.
    void tablePreviewKeepsItsAmounts()
    {
        Sale sale = simplifiedSale();
        sale.fiscal.tipoDocumento = "VM";
        const PosInvoice preview = sale.build();
        QCOMPARE(preview.documentTitle(), "VISUALIZACAO DE MESA");
        QCOMPARE(preview.total(), "12,30");
        QCOMPARE(preview.netSubtotal(), "10,00");
        QCOMPARE(preview.items().first().lineTotal, "12,30");
        QVERIFY(!preview.qrCode());
        QVERIFY(!preview.payment());
        QCOMPARE(preview.atcud(), OptText("JJ4-15"));
    }

    void itemsLeaveOutLinesWithoutQuantity()
    {
        Sale sale = simplifiedSale();
        // Zero, negative, blank and unreadable quantities are left out. Only D remains, with 1,5 x
        // 2 = 3,00.
        sale.linhas = {line("A", "0", "1", "0"), line("B", "-1", "2", "-2"), line("C", " ", "1", "1"),
                       line("D", " 1,5 ", "2", "3"), line("E", "x", "1", "1")};
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.items().size(), 1);
        const PosInvoiceItem &item = invoice.items().first();
        QCOMPARE(item.reference, "D");
        // The quantity is trimmed but otherwise kept as written, whereas the price 2 is rewritten
        // as 2,00.
        QCOMPARE(item.quantity, "1,5");
        QCOMPARE(item.description, "Artigo D");
        QCOMPARE(item.detail, "sem gelo");
        QCOMPARE(item.unitPrice, "2,00");
        QCOMPARE(item.lineTotal, "3,00");
    }

    void lineTotalAndRate_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("serverTotal");
        QTest::addColumn<QString>("lineRate");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("rate");
        // The product is 3 x 4,10 = 12,30. A server total of 12,31 is one cent away and stands,
        // while 12,32 in the next row is two cents away and gives way to the product.
        QTest::newRow("server total within a cent is kept")
            << "3" << "4,10" << "12,31" << "23" << Rows{} << "12,31" << "23";
        // Also shows the form of the rate: 6,5 becomes 6.50 with a point, while a whole rate such
        // as 23 has no decimals.
        QTest::newRow("server total further off gives the product")
            << "3" << "4,10" << "12,32" << "6,5" << Rows{} << "12,30" << "6.50";
        // 0,5 x 3,33 = 1,665, which rounds up to 1,67.
        QTest::newRow("blank server total gives the product")
            << "0,5" << "3,33" << " " << "" << Rows{} << "1,67" << "";
        // With a price of zero the line is free, so the server's 5,00 is ignored.
        QTest::newRow("no price: the product, zero") << "2" << "0" << "5,00" << "" << Rows{} << "0,00" << "";
        // The price is not zero here, but 0,001 x 1 rounds to 0,00. That product says nothing
        // useful, so the server's 4,00 is kept.
        QTest::newRow("zero product keeps the server text")
            << "0,001" << "1" << "4,00" << "" << Rows{} << "4,00" << "";
        // A line rate of 0 counts as missing. The tax rows say 23,00 and 23, which is one rate
        // once read as a number, so the line takes it.
        QTest::newRow("rate from the one rate of the tax rows")
            << "1" << "1" << "1" << "0" << Rows{taxRow("1", "23,00", "0,23"), taxRow("2", " 23 ", "0,46")}
            << "1,00" << "23";
        QTest::newRow("several rates in the tax rows give none")
            << "1" << "1" << "1" << "" << Rows{taxRow("1", "23", "0,23"), taxRow("1", "13", "0,13")} << "1,00"
            << "";
        // If the zero row counted, there would be two rates and the line would get none.
        QTest::newRow("a zero rate row is passed over")
            << "1" << "1" << "1" << "" << Rows{taxRow("1", "0", "0"), taxRow("1", "13,5", "0,13")} << "1,00"
            << "13.50";
    }
    void lineTotalAndRate()
    {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, serverTotal);
        QFETCH(QString, lineRate);
        QFETCH(Rows, rows);
        QFETCH(QString, total);
        QFETCH(QString, rate);
        Sale sale = simplifiedSale();
        sale.linhas = {line("R", qty, price, serverTotal, lineRate)};
        sale.ivaResumo = rows;
        // value(0) returns a default item if the line was dropped, so the comparison fails instead
        // of reading past an empty list.
        const PosInvoiceItem item = sale.build().items().value(0);
        QCOMPARE(item.lineTotal, total);
        QCOMPARE(item.vatRate, rate);
    }

    // The net comes from the sum of the tax rows, then the caller, then the fiscal data, and last
    // from total minus taxes. The total comes from the fiscal data, then the caller, then net plus
    // taxes. The gross subtotal is the net plus the discount.
    void amounts_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("callerNet");
        QTest::addColumn<OptText>("fiscalNet");
        QTest::addColumn<QString>("taxes");
        QTest::addColumn<OptText>("fiscalTotal");
        QTest::addColumn<QString>("callerTotal");
        QTest::addColumn<OptText>("discounts");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("total");
        // The rows add up to 5,00 + 5,00 = 10,00, which beats the fiscal net of 50,00.
        QTest::newRow("tax rows win over the fiscal net")
            << Rows{taxRow("5,00", "23", "1,15"), taxRow("5,00", "23", "1,15")} << "" << OptText("50,00") << "2,30"
            << OptText("12,30") << "" << OptText() << "10,00" << "10,00" << "12,30";
        QTest::newRow("without tax rows the caller's net comes before the fiscal net")
            << Rows{} << "8,00" << OptText("9,00") << "1,00" << OptText("10,00") << "" << OptText() << "8,00"
            << "8,00" << "10,00";
        QTest::newRow("fiscal net when the caller has none")
            << Rows{} << "" << OptText("8,00") << "1,00" << OptText("9,00") << "" << OptText() << "8,00" << "8,00"
            << "9,00";
        // Total minus taxes is 12,30 - 2,30 = 10,00. A net of 12,00 lies too far above that and is
        // replaced by it.
        QTest::newRow("net more than two cents above total minus taxes is corrected")
            << Rows{} << "12,00" << OptText() << "2,30" << OptText("12,30") << "" << OptText() << "10,00"
            << "10,00" << "12,30";
        QTest::newRow("one cent above stands")
            << Rows{} << "10,01" << OptText() << "2,30" << OptText("12,30") << "" << OptText() << "10,01"
            << "10,01" << "12,30";
        // The limit itself is still allowed: 10,02 is exactly two cents above 10,00.
        QTest::newRow("two cents above stands")
            << Rows{} << "10,02" << OptText() << "2,30" << OptText("12,30") << "" << OptText() << "10,02"
            << "10,02" << "12,30";
        QTest::newRow("no net: total minus taxes")
            << Rows{} << "" << OptText() << "2,30" << OptText("12,30") << "" << OptText() << "10,00" << "10,00"
            << "12,30";
        // A fiscal total of 0,00 counts as missing, just like an unset one, so the caller's 12.30
        // is used.
        QTest::newRow("no fiscal total: the caller's")
            << Rows{} << "10,00" << OptText() << "2,30" << OptText("0,00") << "12.30" << OptText() << "10,00"
            << "10,00" << "12,30";
        QTest::newRow("no total at all: net plus taxes")
            << Rows{} << "10,00" << OptText() << "2,30" << OptText() << "" << OptText() << "10,00" << "10,00"
            << "12,30";
        // 1.230,00 - 230,00 = 1000,00. The thousands point is understood on input but not printed.
        QTest::newRow("thousands point in the total")
            << Rows{} << "" << OptText() << "230,00" << OptText("1.230,00") << "" << OptText() << "1000,00"
            << "1000,00" << "1230,00";
        // 9,00 net + 1,00 discount = 10,00 before the discount.
        QTest::newRow("a discount adds to the gross subtotal")
            << Rows{} << "9,00" << OptText() << "1,00" << OptText("10,00") << "" << OptText("1,00") << "9,00"
            << "10,00" << "10,00";
        QTest::newRow("a zero discount leaves gross as net")
            << Rows{} << "9,00" << OptText() << "1,00" << OptText("10,00") << "" << OptText("0") << "9,00"
            << "9,00" << "10,00";
    }
    void amounts()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, callerNet);
        QFETCH(OptText, fiscalNet);
        QFETCH(QString, taxes);
        QFETCH(OptText, fiscalTotal);
        QFETCH(QString, callerTotal);
        QFETCH(OptText, discounts);
        QFETCH(QString, net);
        QFETCH(QString, gross);
        QFETCH(QString, total);
        Sale sale = simplifiedSale();
        sale.ivaResumo = rows;
        sale.valorLiquido = callerNet;
        sale.fiscal.valorLiquido = fiscalNet;
        // Taxes are fed in as the fiscal amount only; the caller's own amount stays empty, so the
        // check below tests how the fiscal one is written.
        sale.fiscal.valorImpostos = taxes;
        sale.fiscal.valorTotal = fiscalTotal;
        sale.valorTotal = callerTotal;
        sale.fiscal.valorDescontos = discounts;
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.netSubtotal(), net);
        QCOMPARE(invoice.grossSubtotal(), gross);
        QCOMPARE(invoice.total(), total);
        QCOMPARE(invoice.taxes(), taxes.isEmpty() ? "0,00" : Money::parse(taxes).text());
    }

    void taxesAndDiscountsFallBackOnTheCaller()
    {
        Sale sale = simplifiedSale();
        // A fiscal tax amount of zero gives way to the caller's 2.30, as an unset discount does to
        // the caller's 0,50. A blank service charge still prints as 0,00.
        sale.fiscal.valorImpostos = "0,00";
        sale.impostos = "2.30";
        sale.fiscal.valorDescontos.reset();
        sale.descontos = "0,50";
        sale.taxaServico = "";
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.taxes(), "2,30");
        QCOMPARE(invoice.discounts(), "0,50");
        QCOMPARE(invoice.serviceCharge(), "0,00");
    }

    void taxSummary()
    {
        Sale sale = simplifiedSale();
        // One printed row per tax row, including the blank one, whose cells stay empty instead of
        // turning into zeros.
        sale.ivaResumo = {PosIvaSummary("IVA", " 10 ", "23", " Art. 9 ", "2.3"), PosIvaSummary("IVA", "", "", "", "")};
        const PosInvoice invoice = sale.build();
        // The order in the printed row is rate, law, base, amount. The rate has two decimals and a
        // comma here, unlike the rate of an item.
        QCOMPARE(invoice.taxSummary(),
                 (QList<PosInvoiceTaxSummary>{{"23,00", "Art. 9", "10,00", "2,30"}, {"", "", "", ""}}));
    }

    void taxSummaryMadeUpFromTheItems()
    {
        Sale sale = simplifiedSale();
        sale.ivaResumo = {};
        // 23 and 23,00 count as the same rate, so one row is made up. Its base is the total minus
        // the taxes, 12,30 - 2,30 = 10,00.
        sale.linhas = {line("A", "1", "6,15", "6,15", "23"), line("B", "1", "6,15", "6,15", "23,00")};
        QCOMPARE(sale.build().taxSummary(), (QList<PosInvoiceTaxSummary>{{"23", "", "10,00", "2,30"}}));

        // A second rate on the items leaves no single rate to name, so the cell is empty. The
        // amounts do not move, because they come from the document and not from the items.
        sale.linhas.append(line("C", "1", "1", "1", "6"));
        QCOMPARE(sale.build().taxSummary(), (QList<PosInvoiceTaxSummary>{{"", "", "10,00", "2,30"}}));

        // Without taxes there is nothing to summarise, and no row is made up.
        sale.fiscal.valorImpostos = "0";
        QVERIFY(sale.build().taxSummary().isEmpty());
    }

    void payment_data()
    {
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("paidAmount");
        QTest::addColumn<QString>("status");
        // Several tenders are merged under the code X, and their sum 5,00 + 7,50 = 12,50 is
        // compared with the total.
        QTest::newRow("two tenders")
            << Parts{{"N", "Dinheiro", Money::parse(u"5.00")}, {"V", "Visa", Money::parse(u"7.50")}} << "" << ""
            << "X" << "Multiplos" << "12,50"
            << "Totalmente pago";
        // The tender list beats the caller's paid amount and method, so neither 99 nor N appears.
        QTest::newRow("one tender keeps its code and label")
            << Parts{{"MB", "Multibanco", Money::parse(u"12,50")}} << "99" << "N" << "MB" << "Multibanco" << "12,50"
            << "Totalmente pago";
        QTest::newRow("tenders short of the total")
            << Parts{{"N", "", Money::parse(u"5.00")}, {"V", "", Money::parse(u"7.49")}} << "" << "" << "X"
            << "Multiplos" << "12,49"
            << "Pagamento parcial";
        // 12,496 is 0,004 below 12,50. The status allows for that, and the amount is printed
        // rounded as 12,50.
        QTest::newRow("half a cent short still counts as paid")
            << Parts{} << "12,496" << "N" << "N" << "Dinheiro" << "12,50" << "Totalmente pago";
        // The code is trimmed but keeps its case, while the label is looked up without regard to
        // case.
        QTest::newRow("a cent short is partial")
            << Parts{} << "12,49" << " v " << "v" << "Cartao credito" << "12,49" << "Pagamento parcial";
        QTest::newRow("an unknown code stands for itself")
            << Parts{} << "13" << " Vale " << "Vale" << "Vale" << "13,00" << "Totalmente pago";
        // The accented name is recognised and gets the unaccented label, but the code stays as it
        // was written.
        QTest::newRow("debit by its accented name")
            << Parts{} << "12.5" << QString::fromUtf8("cartão débito") << QString::fromUtf8("cartão débito")
            << "Cartao debito" << "12,50" << "Totalmente pago";
        QTest::newRow("a paid amount without a method")
            << Parts{} << "12,50" << "" << "" << "" << "12,50" << "Totalmente pago";
    }
    void payment()
    {
        QFETCH(Parts, parts);
        QFETCH(QString, paid);
        QFETCH(QString, method);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QString, paidAmount);
        QFETCH(QString, status);
        Sale sale = simplifiedSale();
        // Only the total is raised. The tax rows still add up to 12,30, so the status expected in
        // the rows depends on the total alone.
        sale.fiscal.valorTotal = "12,50";
        sale.paymentParts = parts;
        sale.valorPago = paid;
        sale.formaPagamento = method;
        const auto payment = sale.build().payment();
        // Has to come before the arrows below: a failed QVERIFY leaves the function, so an empty
        // payment is not dereferenced.
        QVERIFY(payment);
        QCOMPARE(payment->methodCode, code);
        QCOMPARE(payment->methodLabel, label);
        QCOMPARE(payment->paidAmount, paidAmount);
        QCOMPARE(payment->status, status);
        QCOMPARE(payment->paymentParts, parts);
    }

    void paymentFromTheFiscalFields()
    {
        Sale sale = simplifiedSale();
        sale.valorPago = "";
        sale.formaPagamento = "";
        // The blank Forma_Pagamento is passed over for Tipo_Pagamento. MB gets its label from the
        // code here, whereas a tender brings its own, as in "Multibanco" above.
        sale.fiscal.fields = {{"Forma_Pagamento", " "}, {"Tipo_Pagamento", "MB"}, {"ValorPago", "12,30"}};
        const auto payment = sale.build().payment();
        QVERIFY(payment);
        QCOMPARE(payment->methodCode, "MB");
        QCOMPARE(payment->methodLabel, "Cartao debito");
        QCOMPARE(payment->paidAmount, "12,30");
    }

    void noPaymentBlock_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("method");
        QTest::newRow("neither paid amount nor method") << " " << "";
        // A zero without a method is treated like a blank: no payment block at all, instead of one
        // that says partly paid.
        QTest::newRow("no method and nothing paid") << "0,00" << "";
    }
    void noPaymentBlock()
    {
        QFETCH(QString, paid);
        QFETCH(QString, method);
        Sale sale = simplifiedSale();
        sale.valorPago = paid;
        sale.formaPagamento = method;
        QVERIFY(!sale.build().payment());
    }

    // Follows the tenders through the builder to the change: 20,00 - 10,00 = 10,00 for cash, and
    // 15,00 - 10,00 = 5,00 for the mix. A card paid over the total gives none.
    void changeInCash_data()
    {
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<OptText>("change");
        QTest::newRow("cash only") << Parts{{"N", "Dinheiro", Money::parse(u"20.00")}} << OptText("10,00");
        QTest::newRow("cash and card")
            << Parts{{"N", "Dinheiro", Money::parse(u"5.00")}, {"V", "Visa", Money::parse(u"10.00")}} << OptText("5,00");
        QTest::newRow("card only") << Parts{{"V", "Visa", Money::parse(u"12.00")}} << OptText();
    }
    void changeInCash()
    {
        QFETCH(Parts, parts);
        QFETCH(OptText, change);
        Sale sale = simplifiedSale();
        sale.fiscal.valorTotal = "10,00";
        sale.paymentParts = parts;
        QCOMPARE(sale.build().cashChange(), change);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("DB") << "DB" << "DEVOLUCAO BALCAO";
        QTest::newRow("NC in lower case") << " nc " << "DEVOLUCAO BALCAO";
        QTest::newRow("TL") << "TL" << "TALAO DE ENTREGA";
        QTest::newRow("VM") << "VM" << "VISUALIZACAO DE MESA";
        QTest::newRow("VR") << "VR" << "FACTURA RECIBO";
        QTest::newRow("FR") << "fr" << "FACTURA RECIBO";
        QTest::newRow("RC, the invoice-receipt") << "RC" << "FACTURA RECIBO";
        QTest::newRow("FT") << "FT" << "FATURA";
        QTest::newRow("GT") << "GT" << "GUIA DE TRANSPORTE";
        QTest::newRow("GE") << " ge " << "GUIA DE ENTRADA";
        // FS, an unknown type and no type at all end in the same title, so a new type without a
        // title of its own prints as a simplified invoice.
        QTest::newRow("the company's default") << "FS" << "FATURA SIMPLIFICADA";
        QTest::newRow("a type of no known name") << "ZZ" << "FATURA SIMPLIFICADA";
        QTest::newRow("none at all") << "" << "FATURA SIMPLIFICADA";
    }
    void titles()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        Sale sale = simplifiedSale();
        // Clears the FS of the sample sale, which would otherwise hide the type of the row.
        sale.fiscal.tipoDocumento.reset();
        sale.tipoDocumento = type;
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.documentTitle(), title);
        // The type is trimmed but not put in capitals: " nc " is kept as "nc", though its title is
        // found all the same.
        QCOMPARE(invoice.documentType(), type.trimmed());
    }

    void fiscalTypeComesFirst()
    {
        Sale sale = simplifiedSale();
        sale.fiscal.tipoDocumento = "NC";
        sale.tipoDocumento = "TL";
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.documentType(), "NC");
        // The caller's TL must not zero the amounts once the fiscal data says NC, so the total is
        // checked along with the type.
        QCOMPARE(invoice.total(), "12,30");
    }

    void customer_data()
    {
        QTest::addColumn<QString>("fiscalName");
        QTest::addColumn<PosReplyFields>("raw");
        QTest::addColumn<QString>("callerName");
        QTest::addColumn<QString>("fiscalVat");
        QTest::addColumn<QString>("callerVat");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vat");
        // 999999990 stands for the final consumer. It is dropped from the invoice even when the
        // customer has a real name.
        QTest::newRow("a named customer with the final consumer's tax id prints no tax id")
            << "Ana Silva" << PosReplyFields{} << "" << "999999990" << "" << "Ana Silva" << "";
        // "null" is no name and the tax id is all nines once prefix and blanks are gone, so the
        // invoice falls back on the final consumer without an id.
        QTest::newRow("the fallback name drops the placeholder tax id too")
            << "" << PosReplyFields{} << "null" << "" << "PT 999 999 999" << "Consumidor final" << "";
        // The default name is passed on in capitals as the caller gave it; turning it into
        // "Consumidor final" is left to displayName(). A real tax id stays beside it.
        QTest::newRow("the caller's default name")
            << "" << PosReplyFields{} << "CONSUMIDOR FINAL" << "" << "123456789" << "CONSUMIDOR FINAL"
            << "123456789";
        // Entity 0 means no entity, so the raw xNome goes before the fiscal name. The number made
        // of ones is refused as a tax id.
        QTest::newRow("the raw name first without an entity")
            << "Fiscal" << PosReplyFields{{"xNome", "Raw"}, {"Entidade", "0"}} << "Caller" << "" << "11111111111"
            << "Raw" << "";
        // With a real entity the order turns round, and the fiscal name goes before the raw one.
        QTest::newRow("the fiscal name first for a named entity")
            << "Fiscal" << PosReplyFields{{"Nome_Cliente", "Raw"}, {"Entidade", " 42 "}} << "Caller"
            << "501234567" << "" << "Fiscal" << "501234567";
        // "ConsumidorFinal" and "none" are both placeholders, so the search moves on to the
        // caller's name.
        QTest::newRow("placeholder names pass over to the next")
            << "ConsumidorFinal" << PosReplyFields{{"Nome", " none "}} << "Caller" << "" << "" << "Caller" << "";
        QTest::newRow("the fiscal tax id comes first")
            << "Ana" << PosReplyFields{} << "" << "501234567" << "123456789" << "Ana" << "501234567";
    }
    void customer()
    {
        QFETCH(QString, fiscalName);
        QFETCH(PosReplyFields, raw);
        QFETCH(QString, callerName);
        QFETCH(QString, fiscalVat);
        QFETCH(QString, callerVat);
        QFETCH(QString, name);
        QFETCH(QString, vat);
        Sale sale = simplifiedSale();
        sale.fiscal.clienteNome = fiscalName;
        sale.fiscal.fields = raw;
        sale.clienteNome = callerName;
        sale.fiscal.clienteNif = fiscalVat;
        sale.clienteNif = callerVat;
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.customer().name, name);
        QCOMPARE(invoice.customer().vat, vat);
    }

    // A labelled number wins over one with the PT prefix or a bare one. A label or prefix makes a
    // number acceptable without a check digit; a bare number has to pass that test.
    void taxNumberFromHeader_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("nif");
        QTest::newRow("labelled line") << "<p>Casa</p><p>NIF: 501 234 567</p>" << "501234567";
        QTest::newRow("contribuinte with its number sign") << QString::fromUtf8("Contribuinte n.º 501234567")
                                                            << "501234567";
        QTest::newRow("label with the country prefix") << "NIF PT501234567" << "501234567";
        // Reading stops after the nine digits, so the telephone behind them is not joined on.
        QTest::newRow("a telephone on the labelled line is not part of it")
            << "NIF: 501234567 Tel: 212345678" << "501234567";
        QTest::newRow("a telephone alone is no tax number") << "<p>Casa</p><p>Tel: 912345678</p>" << "";
        QTest::newRow("a label later in the line") << "Tel 212345678 - NIF 501234567" << "501234567";
        // Points, slash and hyphen are taken out, which leaves the 14 digits.
        QTest::newRow("CNPJ of 14 digits") << "Loja - CNPJ 12.345.678/0001-90" << "12345678000190";
        QTest::newRow("a short labelled number later in a line is refused") << "Loja nif 1234" << "";
        // The label must end where the word ends. The number is then a bare one, and its check
        // digit is wrong.
        QTest::newRow("a word that begins like the label") << "Nifty 501234567" << "";
        QTest::newRow("NIPC label with grouped digits") << "<p>Casa</p><p>NIPC: 501 234 567</p>" << "501234567";
        QTest::newRow("N.I.F. with points") << "N.I.F. 501234567" << "501234567";
        QTest::newRow("country prefix alone") << "<p>Casa</p><p>PT501234567</p>" << "501234567";
        QTest::newRow("country prefix with a blank later in a line") << "Lisboa - PT 501 234 567" << "501234567";
        QTest::newRow("country prefix before a short number") << "Lote PT 12" << "";
        // The weights 9 to 2 on the first eight digits of 501234560 give 122. That leaves 1 modulo
        // 11, for which the check digit is 0, as written.
        QTest::newRow("bare number with a right check digit") << "<p>Casa</p><p>501234560</p>" << "501234560";
        QTest::newRow("bare number in groups with a right check digit") << "Casa 123 456 789" << "123456789";
        // The first eight digits are the same as in 501234560, so the last one would have to be 0,
        // not 7. With a label this number is accepted.
        QTest::newRow("bare number with a wrong check digit") << "<p>Casa</p><p>501234567</p>" << "";
        // 212345678 gives 130, which leaves 9 modulo 11 and asks for a check digit of 2, not 8.
        // This keeps the bare telephone out.
        QTest::newRow("a bare telephone is no tax number") << "<p>Casa</p><p>212345678</p>" << "";
        QTest::newRow("a bare number after a telephone") << "Tel 212345678 / 501234560" << "501234560";
        // The bare 123456789 comes first and has a right check digit, yet the labelled number
        // further down is taken.
        QTest::newRow("a labelled number before a bare one") << "<p>123456789</p><p>NIPC 501234567</p>"
                                                            << "501234567";
        QTest::newRow("no header") << "" << "";
    }
    void taxNumberFromHeader()
    {
        QFETCH(QString, header);
        QFETCH(QString, nif);
        QCOMPARE(PosInvoiceBuilder::taxNumberFromHeader(header), nif);
    }

    void issuer()
    {
        Sale sale = simplifiedSale();
        // Clears the fiscal tax number, so that it has to be found in the header.
        sale.fiscal.nifEmpresa.reset();
        sale.fiscal.morada = "Rua A";
        sale.session.cabecalho = "<p>Casa Exemplo</p><p>Rua A, 1</p><p>1000-001 Lisboa</p><p>NIF: 501234567</p>"
                                 "<p>Tel 212345678 / 501234567</p>";
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.company().headerHtml, sale.session.cabecalho);
        QCOMPARE(invoice.company().name, "Casa Exemplo");
        QCOMPARE(invoice.company().nif, "501234567");
        // The address is put together from the header lines between the name and the tax number.
        // The telephone line stays out, and the fuller header address is used instead of the
        // fiscal "Rua A".
        QCOMPARE(invoice.company().address, "Rua A, 1, 1000-001 Lisboa");

        // A fiscal header replaces the session's as a whole. "Outra" holds no tax number, so the
        // company has none, although the session header still contains one. The address now comes
        // from the fiscal data.
        sale.fiscal.cabecalho = "Outra";
        sale.fiscal.empresaNome = " Fiscal Lda ";
        sale.fiscal.morada = "Avenida da Liberdade 1";
        const PosInvoice fromFiscal = sale.build();
        QCOMPARE(fromFiscal.company().headerHtml, "Outra");
        QCOMPARE(fromFiscal.company().name, "Fiscal Lda");
        QCOMPARE(fromFiscal.company().nif, "");
        QCOMPARE(fromFiscal.company().address, "Avenida da Liberdade 1");
    }

    void issuerWithoutHeader()
    {
        Sale sale = simplifiedSale();
        // Without a description the company code EMP1 serves as the name, and a blank fiscal
        // address counts as none.
        sale.session.descricao = "";
        sale.fiscal.morada = " ";
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.company().name, "EMP1");
        QCOMPARE(invoice.company().address, "");
        QCOMPARE(invoice.company().displayHeaderLines(), (QStringList{"EMP1", "NIF: 501234567"}));
    }

    void identification()
    {
        Sale sale = simplifiedSale();
        // The caller's id goes before the fiscal 77 and is written as a number, so 0042 becomes
        // 42.
        sale.documentoId = "0042";
        sale.fiscal.documentoId = "77";
        sale.fiscal.hash = "abc";
        sale.mesa = "12";
        sale.fiscal.obs = "  nota  ";
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.internalId(), OptText("42"));
        QCOMPARE(invoice.documentNumber(), OptText("15"));
        QCOMPARE(invoice.hash(), OptText("abc"));
        // Without a unique id from the fiscal data, one is composed as type, series and number.
        QCOMPARE(invoice.documentUniqueId(), "FS A/15");
        QCOMPARE(invoice.tableNumber(), "12");
        QCOMPARE(invoice.notes(), "nota");
        QCOMPARE(invoice.footer(), "Obrigado pela sua visita");

        // Not a number, so the internal id falls back on the fiscal one.
        sale.documentoId = "ticket";
        sale.fiscal.unique = " FS A/15-x ";
        const PosInvoice other = sale.build();
        QCOMPARE(other.internalId(), OptText("77"));
        QCOMPARE(other.documentUniqueId(), "FS A/15-x");

        // With neither a unique id nor a series, the result is empty rather than a half-composed
        // id.
        sale.fiscal.unique.reset();
        sale.fiscal.serie.reset();
        QCOMPARE(sale.build().documentUniqueId(), "");
    }

    void creditNoteOriginAndReason()
    {
        Sale sale = simplifiedSale();
        sale.fiscal.tipoDocumento = "NC";
        // The raw fiscal fields supply origin and reason first; the second build shows that the
        // caller's texts replace them, with blanks trimmed from the reference.
        sale.fiscal.fields = {{"DocumentoOrigem", "FS A/3"}, {"Reason", "Avaria"}};
        PosInvoice invoice = sale.build();
        QCOMPARE(invoice.sourceDocument(), "FS A/3");
        QCOMPARE(invoice.reason(), "Avaria");

        sale.creditReference = " RC A/9 ";
        sale.creditReason = "Troca";
        invoice = sale.build();
        QCOMPARE(invoice.sourceDocument(), "RC A/9");
        QCOMPARE(invoice.reason(), "Troca");
    }

    // The document's own unique id is not its origin: without an origin field the receipts print no origin line.
    void creditNoteWithoutOriginHasNone()
    {
        Sale sale = simplifiedSale();
        sale.fiscal.tipoDocumento = "NC";
        sale.fiscal.unique = "NC A/4";
        // The raw uNike field repeats the document's own id and must not be taken for an origin.
        // The reason is found under Motivo here and under Reason in the test before.
        sale.fiscal.fields = {{"uNike", "NC A/4"}, {"Motivo", "Avaria"}};
        const PosInvoice invoice = sale.build();
        QCOMPARE(invoice.documentUniqueId(), "NC A/4");
        QCOMPARE(invoice.sourceDocument(), "");
        QCOMPARE(invoice.reason(), "Avaria");
        // Takes the check on to the printed lines: the empty origin must leave no line behind,
        // while the reason is still printed.
        const QStringList text = PosInvoicePortugalTextFormatter::format(invoice, PosDocumentLanguage::none);
        QVERIFY2(!text.join(u'\n').contains("Doc. origem"), qPrintable(text.join(u'\n')));
        QVERIFY(text.join(u'\n').contains("Motivo: Avaria"));
    }

    void certificationAndSubmission()
    {
        Sale sale = simplifiedSale();
        PosInvoice invoice = sale.build();
        QCOMPARE(invoice.certificationText(), QString::fromUtf8("Processado por programa certificado n.º 0000/AT"));
        // Without a fiscal date no time of submission is claimed, though the invoice itself still
        // gets a valid date.
        QCOMPARE(invoice.atSubmissionText(), "");
        QVERIFY(invoice.date().isValid());

        // A fixed time with single digits shows the padding: 9:03:07 is printed as 09:03:07.
        sale.fiscal.data = QDateTime(QDate(2026, 1, 5), QTime(9, 3, 7));
        invoice = sale.build();
        QCOMPARE(invoice.date(), *sale.fiscal.data);
        QCOMPARE(invoice.atSubmissionText(), QString::fromUtf8("Enviado para a AT às 2026-01-05 09:03:07."));

        // Texts given by the fiscal data replace both made-up sentences, with the outer blanks
        // trimmed.
        sale.fiscal.envioAT = " Enviado ";
        sale.fiscal.certificacao = " Outro programa ";
        invoice = sale.build();
        QCOMPARE(invoice.atSubmissionText(), "Enviado");
        QCOMPARE(invoice.certificationText(), "Outro programa");
    }

    void nothingKnownStillBuilds()
    {
        // An empty sale must still give a printable invoice: amounts read 0,00, and payment, tax
        // summary and internal id are absent.
        const PosInvoice invoice = Sale{}.build();
        QCOMPARE(invoice.documentTitle(), "FATURA SIMPLIFICADA");
        QCOMPARE(invoice.total(), "0,00");
        QCOMPARE(invoice.netSubtotal(), "0,00");
        QCOMPARE(invoice.customer().name, "CONSUMIDOR FINAL");
        // The stored name keeps its capitals; only the displayed form is normalised.
        QCOMPARE(invoice.customer().displayName(), "Consumidor final");
        QVERIFY(!invoice.payment());
        QVERIFY(invoice.taxSummary().isEmpty());
        QVERIFY(!invoice.internalId());
    }
};

// Needs no display, as nothing here creates a window.
QTEST_GUILESS_MAIN(TstPosInvoiceBuilder)
#include "tst_pos_invoice_builder.moc"
