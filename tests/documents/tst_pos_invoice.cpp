/*
 * Pins down what a PosInvoice does with texts it already holds: the copy made for printing, the QR
 * payload of a delivery note, the change in cash, the header lines and the customer name. QtTest
 * runs each slot once per row of the _data slot named after it, so the names in addColumn and
 * QFETCH must match in text and type. The invoice tests take sampleFields(), override what the row
 * is about and build a fresh invoice, so rows share no state. The others call the QR, header or
 * name function directly.
 */
#include "pos_invoice.h"

#include <QTest>

using OptText = std::optional<QString>;
using Parts = QList<PosInvoicePaymentPart>;

namespace {

// The figures agree with each other: 2 x 3,50 = 7,00, and 5,69 net + 1,31 tax = 7,00. The QR text
// repeats them as N:1.31 and O:7.00, so zeroing shows up in both places.
PosInvoice::Fields sampleFields()
{
    PosInvoice::Fields f;
    f.company = {"Casa Exemplo", "Rua A, 1", "501234567", ""};
    f.customer = {"Ana", "123456789"};
    f.items = {{"R1", "Sopa", "2", "3,50", "23", "7,00", "sem sal", "Art. 9"}};
    f.taxSummary = {{"23,00", "", "5,69", "1,31"}};
    f.documentTitle = "FATURA SIMPLIFICADA";
    f.documentType = "FS";
    f.grossSubtotal = "5,69";
    f.netSubtotal = "5,69";
    f.discounts = "0,00";
    f.serviceCharge = "0,00";
    f.taxes = "1,31";
    f.total = "7,00";
    f.qrCode = "A:501234567*B:999999990*N:1.31*O:7.00*Q:abcd";
    f.payment = PosInvoicePayment{"N", "Dinheiro", "7,00", "Totalmente pago", {}};
    // Differs from the footer of a delivery note, so the test can tell that the footer was
    // replaced.
    f.footer = "outro texto";
    f.certificationText = "Processado por programa certificado";
    return f;
}

// The status says fully paid even for the underpaid row, so the expected change has to follow from
// the amounts.
PosInvoicePayment payment(const QString &code, const QString &label, const QString &paid, const Parts &parts)
{
    return {code, label, paid, "Totalmente pago", parts};
}

} // namespace

// QTest keeps the cells of a data table as meta-type values, so a struct used as a column type
// must be known to that system.
Q_DECLARE_METATYPE(PosInvoicePayment)
Q_DECLARE_METATYPE(PosInvoiceCompany)

class TstPosInvoice : public QObject
{
    Q_OBJECT
private slots:
    void forPrintingKeepsOtherDocuments_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("simplified invoice") << "FS" << "FATURA SIMPLIFICADA";
        QTest::newRow("table preview") << "VM" << "VISUALIZACAO DE MESA";
        // The type has to match as a whole: TLX contains TL but is not a delivery note.
        QTest::newRow("TL inside another code") << "TLX" << "FATURA";
    }
    void forPrintingKeepsOtherDocuments()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        PosInvoice::Fields f = sampleFields();
        f.documentType = type;
        f.documentTitle = title;
        const PosInvoice invoice(f);
        // Compares whole invoices, so a change to any field that operator== covers fails here.
        QCOMPARE(invoice.forPrinting(), invoice);
    }

    // Either sign is enough by itself, the type or the title, and both are compared without regard
    // to case or outer blanks.
    void forPrintingMakesTheDeliveryNoteCopy_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("type in lower case with blanks") << " tl " << "FATURA SIMPLIFICADA";
        QTest::newRow("title alone") << "FS" << " talao de entrega ";
    }
    void forPrintingMakesTheDeliveryNoteCopy()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        PosInvoice::Fields f = sampleFields();
        f.documentType = type;
        f.documentTitle = title;
        const PosInvoice note = PosInvoice(f).forPrinting();

        // Comes before first(), which must not be called on an empty list; a failed QCOMPARE
        // leaves the function.
        QCOMPARE(note.items().size(), 1);
        const PosInvoiceItem &item = note.items().first();
        QCOMPARE(item.reference, "R1");
        QCOMPARE(item.description, "Sopa");
        QCOMPARE(item.quantity, "2");
        QCOMPARE(item.detail, "sem sal");
        QCOMPARE(item.unitPrice, "0,00");
        QCOMPARE(item.lineTotal, "0,00");
        // Rate and law text become empty, while the price and line total become a printed zero.
        QCOMPARE(item.vatRate, "");
        QCOMPARE(item.lawText, "");
        QVERIFY(note.taxSummary().isEmpty());
        for (const QString &amount : {note.grossSubtotal(), note.netSubtotal(), note.discounts(),
                                      note.serviceCharge(), note.taxes(), note.total()})
            QCOMPARE(amount, "0,00");
        QVERIFY(!note.payment());
        QCOMPARE(note.footer(), "Obrigado pela sua visita");
        // Only N and O change. The QR text writes its zeros with a point, the printed amounts with
        // a comma.
        QCOMPARE(note.qrCode(), OptText("A:501234567*B:999999990*N:0.00*O:0.00*Q:abcd"));
        QCOMPARE(note.company(), f.company);
        QCOMPARE(note.customer(), f.customer);
        // The title stays as given, even in the row where the type alone marks the delivery note.
        QCOMPARE(note.documentTitle(), title);
        QCOMPARE(note.certificationText(), f.certificationText);
        // The copy is already in its printed form.
        QCOMPARE(note.forPrinting(), note);
    }

    void deliveryQr_data()
    {
        QTest::addColumn<OptText>("payload");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("amounts zeroed, A and Q kept")
            << OptText("A:501234567*N:2.30*O:12.30*I7:10.00*Q:xyz") << OptText("A:501234567*N:0.00*O:0.00*I7:0.00*Q:xyz");
        // L to P are zeroed, and so are I2, J8 and K5. I1 holds a region text and stays, as do I9
        // and R.
        QTest::newRow("every amount key")
            << OptText("A:1*I2:1*J8:2*K5:3*L:4*M:5*N:6*O:7*P:8*I1:PT*I9:9*R:0000")
            << OptText("A:1*I2:0.00*J8:0.00*K5:0.00*L:0.00*M:0.00*N:0.00*O:0.00*P:0.00*I1:PT*I9:9*R:0000");
        QTest::newRow("a field without a colon stays") << OptText("A:1*N:2*garbage*O:3") << OptText("A:1*N:0.00*garbage*O:0.00");
        // Without both N and O, or without A: at the start, the payload comes back untouched, so
        // N:2.30 survives here.
        QTest::newRow("no O field: unchanged") << OptText("A:1*N:2.30*Q:x") << OptText("A:1*N:2.30*Q:x");
        QTest::newRow("no N field: unchanged") << OptText("A:1*O:2.30") << OptText("A:1*O:2.30");
        QTest::newRow("not starting with A:") << OptText("B:1*N:2*O:3") << OptText("B:1*N:2*O:3");
        QTest::newRow("none") << OptText() << OptText();
    }
    void deliveryQr()
    {
        QFETCH(OptText, payload);
        QFETCH(OptText, expected);
        QCOMPARE(PosInvoice::_deliveryQr(payload), expected);
    }

    void cashChange_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<PosInvoicePayment>("payment");
        QTest::addColumn<OptText>("change");
        QTest::newRow("cash only") << "10,00" << payment("N", "Dinheiro", "20,00", {}) << OptText("10,00");
        QTest::newRow("cash by its label") << "10,00" << payment("Z", " numerário ", "12,50", {}) << OptText("2,50");
        // Paid 5,00 + 10,00 = 15,00 against 10,00 leaves 5,00 over, which the 5,00 in cash just
        // covers.
        QTest::newRow("cash and card")
            << "10,00"
            << payment("X", "Multiplos", "15,00",
                       {{"N", "Dinheiro", Money::parse(u"5.00")}, {"V", "Visa", Money::parse(u"10.00")}})
            << OptText("5,00");
        // Again 5,00 too much, but only 2,00 of it was cash, so the change stops at 2,00.
        QTest::newRow("change never above the cash handed over")
            << "10,00"
            << payment("X", "Multiplos", "15,00", {{"N", "", Money::parse(u"2,00")}, {"MB", "", Money::parse(u"13,00")}})
            << OptText("2,00");
        QTest::newRow("card only") << "10,00" << payment("V", "Cartao credito", "12,00", {}) << OptText();
        // No change is an empty optional, not the text 0,00.
        QTest::newRow("exactly paid") << "10,00" << payment("N", "Dinheiro", "10.00", {}) << OptText();
        QTest::newRow("underpaid") << "10,00" << payment("N", "Dinheiro", "9,99", {}) << OptText();
        // The point is a thousands mark in 1.234,50 but a decimal mark in 1234.60, and the
        // difference is 0,10.
        QTest::newRow("thousands and a point") << "1.234,50" << payment("CASH", "", "1234.60", {})
                                               << OptText("0,10");
    }
    void cashChange()
    {
        QFETCH(QString, total);
        // Hides the free function payment() in this slot, because QFETCH names the variable after
        // the column.
        QFETCH(PosInvoicePayment, payment);
        QFETCH(OptText, change);
        PosInvoice::Fields f = sampleFields();
        f.total = total;
        f.payment = payment;
        QCOMPARE(PosInvoice(f).cashChange(), change);
    }

    void cashChangeWithoutPayment()
    {
        PosInvoice::Fields f = sampleFields();
        f.payment.reset();
        QCOMPARE(PosInvoice(f).cashChange(), OptText());
    }

    void headerLines_data()
    {
        QTest::addColumn<PosInvoiceCompany>("company");
        QTest::addColumn<QStringList>("lines");
        // The members are name, address, tax number and header. A header with text wins, so
        // neither X nor the 1 is shown.
        QTest::newRow("two paragraphs")
            << PosInvoiceCompany{"X", "", "1", "<p class=\"a\">Casa  Exemplo</p>\n<P>Rua A &amp; B</P>"}
            << QStringList{"Casa Exemplo", "Rua A & B"};
        // Entities must be decoded after the tags are stripped, or the decoded <21> would be
        // removed as a tag.
        QTest::newRow("line breaks, tags and entities")
            << PosInvoiceCompany{"", "", "", "<b>Casa</b>&nbsp;Lda<br/>Tel &lt;21&gt;<BR >&quot;Q&quot;"}
            << QStringList{"Casa Lda", "Tel <21>", "\"Q\""};
        QTest::newRow("plain header with its own lines")
            << PosInvoiceCompany{"", "", "", "Casa\r\n\r\n  Rua   A \n"} << QStringList{"Casa", "Rua A"};
        QTest::newRow("no header: name and tax number")
            << PosInvoiceCompany{" Casa ", "  ", " 501234567 ", ""} << QStringList{"Casa", "NIF: 501234567"};
        // The NIF line is left out when the name or the address already shows the number.
        QTest::newRow("no header: the name already holds the tax number")
            << PosInvoiceCompany{"Casa NIF 501234567", "Rua A", "501234567", ""}
            << QStringList{"Casa NIF 501234567", "Rua A"};
        QTest::newRow("no header: the address holds it, ignoring case")
            << PosInvoiceCompany{"Casa", "Rua pt501", "PT501", ""} << QStringList{"Casa", "Rua pt501"};
        QTest::newRow("a header of tags only falls back")
            << PosInvoiceCompany{"Casa", "", "", "<p> </p><br>"} << QStringList{"Casa"};
        QTest::newRow("nothing") << PosInvoiceCompany{} << QStringList{};
    }
    void headerLines()
    {
        QFETCH(PosInvoiceCompany, company);
        QFETCH(QStringList, lines);
        QCOMPARE(company.displayHeaderLines(), lines);
    }

    void customerName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("shown");
        QTest::newRow("final consumer in capitals") << "  CONSUMIDOR FINAL " << "" << "Consumidor final";
        QTest::newRow("final consumer with a point") << "consumidor final." << "123" << "Consumidor final";
        QTest::newRow("a name as written") << " Ana Silva " << "999999990" << "Ana Silva";
        // A placeholder name turns into the final consumer only if the tax id, read without blanks
        // or PT prefix, is 999999990; with another id it becomes empty. A real name is kept
        // whatever the id.
        QTest::newRow("placeholder with the final consumer's tax id")
            << "cliente 0" << "999 999 990" << "Consumidor final";
        QTest::newRow("placeholder with another tax id") << "null" << "123456789" << "";
        QTest::newRow("no name, final consumer") << "" << "PT999999990" << "Consumidor final";
        QTest::newRow("entity zero") << "Entidade 0" << "" << "";
    }
    void customerName()
    {
        QFETCH(QString, name);
        QFETCH(QString, vat);
        QFETCH(QString, shown);
        QCOMPARE(PosInvoiceCustomer::normalizeName(name, vat), shown);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((PosInvoiceCustomer{name, vat}.displayName()), shown);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TstPosInvoice)
#include "tst_pos_invoice.moc"
