/*
 * Checks the steps between a report reply and the sheet: parsing XML into rows, picking a value
 * out of a row, turning names into the operator's texts, and the facts in the sheet's head and
 * columns. Several tests are tables: a _data() function lists the cases and the function of the
 * same name runs once for each. The helpers row() and entriesOf() convert between rows and plain
 * lists of name and value, so the cases stay readable. Tests that need texts make a TestContext
 * before they ask for PosText::current().
 */
#include "pos_error.h"
#include "pos_report_content.h"
#include "pos_report_screen.h"
#include "test_context.h"

#include <QTest>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// The names are set in the order of the list, and a case may hold names that differ only in case,
// such as TOTAL and Total.
PosReportRow row(const Pairs &values)
{
    PosReportRow out;
    for (const auto &[name, value] : values)
        out.values.set(name, value);
    return out;
}

// Turns rows back into lists for QCOMPARE. Lists compare by position, so the order of the rows and
// of the values in a row is part of what is tested.
QList<Pairs> entriesOf(const QList<PosReportRow> &rows)
{
    QList<Pairs> out;
    for (const PosReportRow &r : rows) {
        Pairs pairs;
        for (const auto &[name, value] : r.values.entries())
            pairs.append({name, value});
        out << pairs;
    }
    return out;
}

} // namespace

// How a report reply becomes rows and how the values of a row read and are named.
class TstReportContent : public QObject
{
    Q_OBJECT
private slots:
    void rowsOfReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<Pairs>>("rows");
        // Table comes first in the reply, yet only the Empresa row is kept: the choice goes by
        // name, not by place, and the two kinds are not mixed.
        QTest::newRow("Empresa rows win over Table rows")
            << "<r><Table><Documento>FT</Documento><Total>2</Total></Table>"
               "<Empresa><Documento>FS</Documento><Total>1</Total></Empresa></r>"
            << QList<Pairs>{{{"Documento", "FS"}, {"Total", "1"}}};
        // Here Empresa is a value inside a row. It has no child elements, so it does not displace
        // the Table rows.
        QTest::newRow("an Empresa leaf is not a row: the Table rows serve")
            << "<r><Table><Empresa>1</Empresa><Documento>FT</Documento><Total>2</Total></Table></r>"
            << QList<Pairs>{{{"Empresa", "1"}, {"Documento", "FT"}, {"Total", "2"}}};
        QTest::newRow("Message children are rows")
            << "<soap:Envelope xmlns:soap='s'><soap:Body><Message>"
               "<Linha><TP>NU</TP><Total>10,00</Total></Linha><Linha><TP>MB</TP><Total>5,50</Total></Linha>"
               "</Message></soap:Body></soap:Envelope>"
            << QList<Pairs>{{{"TP", "NU"}, {"Total", "10,00"}}, {{"TP", "MB"}, {"Total", "5,50"}}};
        QTest::newRow("a Message of plain texts gives nothing")
            << "<r><Message><Texto>ok</Texto><Codigo>0</Codigo></Message></r>" << QList<Pairs>{};
        QTest::newRow("a leaf pair Documento and Total is a row")
            << "<r><Linha><Documento>FS</Documento><Total>3</Total></Linha></r>"
            << QList<Pairs>{{{"Documento", "FS"}, {"Total", "3"}}};
        // Linha is taken only on the strength of its leaves, and a lone Total is not enough. A
        // Table needs no such pair: the prefixed case below is a row with Documento alone.
        QTest::newRow("a single leaf is no row") << "<r><Linha><Total>3</Total></Linha></r>" << QList<Pairs>{};
        // Grupo has no leaves of its own, so two rows come out and not a third that joins their
        // texts. VALOR_TOTAL serves as a total name as well as Total.
        QTest::newRow("a parent of rows is no row itself")
            << "<r><Grupo><Linha><Documento>FS</Documento><Total>3</Total></Linha>"
               "<Linha><Documento>FT</Documento><VALOR_TOTAL>4</VALOR_TOTAL></Linha></Grupo></r>"
            << QList<Pairs>{{{"Documento", "FS"}, {"Total", "3"}}, {{"Documento", "FT"}, {"VALOR_TOTAL", "4"}}};
        QTest::newRow("leaves without a total or document name are no row")
            << "<r><Linha><Categoria>Bebidas</Categoria><Valor>3</Valor></Linha></r>" << QList<Pairs>{};
        // The text of the inner element is joined to the text around it as one value. The second
        // Total replaces the first, so the row holds 2 and not 1.
        QTest::newRow("names and texts trimmed, inner texts joined, a later key wins")
            << "<r><Table><Descricao> Agua <b>com</b> gas </Descricao><Total>1</Total><Total> 2 </Total></Table></r>"
            << QList<Pairs>{{{"Descricao", "Agua com gas"}, {"Total", "2"}}};
        QTest::newRow("prefixed names read by their local part")
            << "<r xmlns:d='x'><d:Table><d:Documento>FS</d:Documento></d:Table></r>"
            << QList<Pairs>{{{"Documento", "FS"}}};
        // The outer Message gives A and C first, then the inner one gives B. A holds the leaf y
        // and the inner Message, whose whole text becomes a value of A, so the 1 turns up twice:
        // under Message and under x.
        QTest::newRow("the children of nested Messages come Message by Message")
            << "<r><Message><A><Message><B><x>1</x></B></Message><y>2</y></A><C><z>3</z></C></Message></r>"
            << QList<Pairs>{{{"Message", "1"}, {"y", "2"}}, {{"z", "3"}}, {{"x", "1"}}};
        // Escaped markup is plain text to the XML parser. Rows come from elements alone, so FS is
        // not found and the Linha row serves.
        QTest::newRow("a text that holds a table is not read as one")
            << "<r><MobResult>&lt;Table&gt;&lt;Documento&gt;FS&lt;/Documento&gt;&lt;/Table&gt;</MobResult>"
               "<Linha><Documento>FT</Documento><Total>4</Total></Linha></r>"
            << QList<Pairs>{{{"Documento", "FT"}, {"Total", "4"}}};
        QTest::newRow("nothing recognisable") << "<r><Estado>ok</Estado></r>" << QList<Pairs>{};
    }
    void rowsOfReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QList<Pairs>, rows);
        QCOMPARE(entriesOf(_parseRows(reply)), rows);
    }

    // A SOAP fault parses and holds no rows, but it is a failure, not an empty report.
    void faultsAndTextsThatAreNotXmlFail_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("fault") << "<soap:Envelope xmlns:soap='s'><soap:Body><soap:Fault><faultcode>soap:Server</faultcode>"
                                  "<faultstring>boom</faultstring></soap:Fault></soap:Body></soap:Envelope>"
                               << "O servidor devolveu um erro SOAP.";
        // An empty message leaves the wording open: only the exception type is checked.
        QTest::newRow("not XML") << "Erro interno" << "";
    }
    void faultsAndTextsThatAreNotXmlFail()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        // Only FormatException is expected here; any other exception gets past the handler and
        // fails the test.
        try {
            _parseRows(reply);
            QFAIL("no failure");
        } catch (const FormatException &failure) {
            if (!message.isEmpty())
                QCOMPARE(failure.message(), message);
        }
    }

    void values_data()
    {
        QTest::addColumn<Pairs>("values");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("value");
        QTest::newRow("upper-case key serves its tag") << Pairs{{"TOTAL", "12,50"}} << QStringList{"Total"} << "12,50";
        QTest::newRow("exact key first") << Pairs{{"TOTAL", "1"}, {"Total", "2"}} << QStringList{"Total"} << "2";
        // Two spaces count as no value, so the search goes on to total and finds 3.
        QTest::newRow("blank exact key falls to the case-blind one")
            << Pairs{{"Total", "  "}, {"total", "3"}} << QStringList{"Total"} << "3";
        // The order of the tags decides, not the order in the row: Total is asked first, is empty,
        // and Valor_Total then gives 9.
        QTest::newRow("first tag with a value wins")
            << Pairs{{"Valor_Total", "9"}, {"Total", ""}} << QStringList{"Total", "Valor_Total"} << "9";
        QTest::newRow("white space made single")
            << Pairs{{"Descricao", " Agua\n  com\tgas "}} << QStringList{"Descricao"} << "Agua com gas";
        QTest::newRow("no tag") << Pairs{{"Outro", "x"}} << QStringList{"Total"} << "";
    }
    void values()
    {
        QFETCH(Pairs, values);
        QFETCH(QStringList, tags);
        QFETCH(QString, value);
        QCOMPARE(_reportValue(row(values), tags), value);
    }

    void names_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key"); // the ui text, or "=" plus the text shown as it stands
        QTest::newRow("Numerário") << true << QString::fromUtf8("Numerário") << "cash";
        QTest::newRow("NU") << true << "NU" << "cash";
        QTest::newRow("Cartão de Crédito") << true << QString::fromUtf8("Cartão de Crédito") << "creditCard";
        QTest::newRow("Multibanco") << true << "Multibanco" << "debitCard";
        QTest::newRow("cheque") << true << " cheque " << "cheque";
        QTest::newRow("unknown payment stays") << true << "XY" << "=XY";
        QTest::newRow("Fatura-Recibo") << false << "Fatura-Recibo" << "invoiceReceiptShort";
        // Neither upper case nor the doubled space may stop the match.
        QTest::newRow("Fatura Simplificada") << false << "FATURA  SIMPLIFICADA" << "simplifiedInvoiceShort";
        QTest::newRow("Fatura") << false << "Fatura" << "invoice";
        QTest::newRow("FAC") << false << "fac" << "invoice";
        QTest::newRow("Nota Crédito") << false << QString::fromUtf8("Nota Crédito") << "creditNoteShort";
        QTest::newRow("Venda ao Balcão") << false << QString::fromUtf8("Venda ao Balcão") << "counterSale";
        // With no match the value itself is shown, trimmed and with each run of white space made
        // one space.
        QTest::newRow("unknown document stays, cleaned") << false << " XY \n 2 " << "=XY 2";
        QTest::newRow("punctuation only stays") << false << " -- " << "=--";
    }
    void names()
    {
        QFETCH(bool, payment);
        QFETCH(QString, value);
        QFETCH(QString, key);
        TestContext context;
        const PosText texts = PosText::current();
        const QString expected = key.startsWith(u'=') ? key.mid(1) : texts.ui(key);
        // One table serves both functions; the payment column picks the one that reads the value.
        QCOMPARE(payment ? _localizedPaymentText(value, texts) : _localizedDocumentText(value, texts), expected);
    }

    void tokens()
    {
        // Accents come off, letters go to upper case, and spaces and the hyphen drop out; the ç at
        // the end becomes C.
        QCOMPARE(_normalizeReportToken(QString::fromUtf8("Cartão de Crédito-Visa ç")), QStringLiteral("CARTAODECREDITOVISAC"));
        // The ordinal sign is dropped and not turned into an A, so the last word leaves just 2.
        QCOMPARE(_normalizeReportToken(QString::fromUtf8("Ação à vista 2ª")), QStringLiteral("ACAOAVISTA2"));
    }

    void sheetFacts_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("taxNumber");
        QTest::newRow("PT prefix dropped") << "PT123" << "123";
        // The prefix is matched case for case, so a lower-case pt stays part of the number.
        QTest::newRow("lower-case pt kept") << "pt123" << "pt123";
        QTest::newRow("no prefix") << "501964843" << "501964843";
    }
    void sheetFacts()
    {
        QFETCH(QString, empresa);
        QFETCH(QString, taxNumber);
        QCOMPARE(_nifEmpresa(empresa), taxNumber);
    }

    void sheetWidthsAndCompany()
    {
        // Report 4 has four columns and gets the wide sheet; 1 to 3 share the narrow one.
        QCOMPARE(_ReportSheet::widthFor("4"), 560);
        for (const QString id : {"1", "2", "3"})
            QCOMPARE(_ReportSheet::widthFor(id), 360);
        QCOMPARE(_reportCompanyName("PT1", "  Loja Centro "), QStringLiteral("Loja Centro"));
        // A name of spaces alone falls back to the company code, with its PT prefix left on.
        QCOMPARE(_reportCompanyName("PT1", "   "), QStringLiteral("PT1"));
        QCOMPARE(_reportTimestamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), QStringLiteral("2026-03-04 05:06:07"));
    }

    void columnsOfTheTable()
    {
        TestContext context;
        const PosText texts = PosText::current();
        QList<int> shares;
        for (const _ReportColumn &column : _reportColumns("4", texts))
            shares << _ReportTableRow::share(column);
        // The list fixes the number of columns and their order as well as the shares; the second
        // column, the product's description, takes the most.
        QCOMPARE(shares, (QList<int>{11, 23, 17, 12}));
        QCOMPARE(_reportColumns("9", texts).size(), 2); // any other report reads as the first
        QCOMPARE(_reportColumns("2", texts).at(1).kind, _ReportValueKind::paymentType);
    }
};

QTEST_MAIN(TstReportContent)
#include "tst_report_content.moc"
