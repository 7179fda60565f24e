/*
 * Checks the receipt printer's version of a report as plain lines of text, without a printer. The
 * table lines, the column widths and the centring are tested on their own, then wholePrintout()
 * puts them together: title, company, tax number, time, table and the rules between them. Widths
 * are counted in characters, 42 for 58 mm paper and 48 for 80 mm. When there are rows, the columns
 * and the single spaces between them must fill the line exactly.
 */
#include "pos_report_printout.h"
#include "test_context.h"

#include <QTest>

namespace {

using Pairs = QList<QPair<QString, QString>>;

QList<PosReportRow> rowsOf(const QList<Pairs> &rows)
{
    QList<PosReportRow> out;
    for (const Pairs &values : rows) {
        PosReportRow row;
        for (const auto &[name, value] : values)
            row.values.set(name, value);
        out << row;
    }
    return out;
}

// The two rows give the same facts under different names: the first has full descriptions, the
// second the short codes FT and MB. Both must print as readable names.
const QList<Pairs> paymentRows = {
    {{"Descricao_Tipo_Documento", "Fatura Simplificada"}, {"Descricao_Tipo_Pagamento", QString::fromUtf8("Numerário")},
     {"Total", "125,40"}},
    {{"Tipo_Documento", "FT"}, {"TP", "MB"}, {"Total", "1.234,56"}},
};

} // namespace

// The report on the receipt printer: the lines for a given width, whatever the rows hold.
class TstReportPrintout : public QObject
{
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<Pairs>>("rows");
        QTest::addColumn<QStringList>("lines");

        // The first two columns are 18 and 13 wide on 42 characters and scale to 48: 18 * 48 / 42
        // = 20.57 gives 21, and 13 * 48 / 42 = 14.86 gives 15. The total takes what is left after
        // two spaces: 48 - 21 - 15 - 2 = 10.
        QTest::newRow("payments on 80 mm: 21, 15, 10")
            << "2" << 48 << paymentRows
            << QStringList{QString::fromUtf8("Tipo de documento     Pagamento            Total"),
                           QString::fromUtf8("Fatura S.             Dinheiro            125,40"),
                           QString::fromUtf8("Fatura                Cartão de débit   1.234,56")};
        // The total gets 42 - 18 - 13 - 2 = 9. The name of the debit card has 16 characters and is
        // cut at 13.
        QTest::newRow("payments on 58 mm: 18, 13, 9")
            << "2" << 42 << paymentRows
            << QStringList{QString::fromUtf8("Tipo de documento  Pagamento         Total"),
                           QString::fromUtf8("Fatura S.          Dinheiro         125,40"),
                           QString::fromUtf8("Fatura             Cartão de déb  1.234,56")};
        // 14 + 16 + 10 and two spaces make 42. The document name is 15 long and loses its last
        // letter; the category is cut just after the space that follows "quentes".
        QTest::newRow("categories: 14, 16, 10, names cut without a mark")
            << "3" << 42
            << QList<Pairs>{{{"Descricao", "VD"}, {"Familia", "Bebidas quentes e frias"}, {"Valor_Total", "80,00"}}}
            << QStringList{QString::fromUtf8("Documento      Categoria             Total"),
                           QString::fromUtf8("Venda ao balcã Bebidas quentes       80,00")};
        // The line break in the description must not reach the paper, where it would split the row
        // in two.
        QTest::newRow("products: description and reference on one line with single spaces")
            << "4" << 48
            << QList<Pairs>{{{"Quantidade", "12"}, {"Descricao_Artigo", "Cafe\n  expresso"}, {"Referencia", " 1001 "},
                             {"Total", "9,60"}}}
            << QStringList{QString::fromUtf8("Qtd.  Descrição/Referência                 Total"),
                           QString::fromUtf8("12    Cafe expresso 1001                    9,60")};
        // The first column gets 42 - 10 - 1 = 31. TOTAL in capitals still serves as the total.
        QTest::newRow("documents: the rest and 10")
            << "1" << 42 << QList<Pairs>{{{"Documento", "Fatura-Recibo"}, {"TOTAL", "15,00"}}}
            << QStringList{QString::fromUtf8("Tipo de documento                    Total"),
                           QString::fromUtf8("Fac/Rec                              15,00")};
        // The total needs 12 characters and its column has 9, so the missing 3 come off the
        // payment column, which goes from 13 to 10. An amount cut short would read as another
        // amount.
        QTest::newRow("a wide total is whole: the payment column gives way")
            << "2" << 42 << QList<Pairs>{{{"Documento", "FT"}, {"TP", "VI"}, {"Total", "1.234.567,89"}}}
            << QStringList{QString::fromUtf8("Tipo de documento  Pagamento         Total"),
                           QString::fromUtf8("Fatura             Cartão de  1.234.567,89")};
        // The quantity is 8 long against the usual 4, so its column grows to 8 and the header
        // moves with it. The description pays for this and loses its end, the reference included.
        QTest::newRow("a wide quantity is whole: the description gives way")
            << "4" << 42
            << QList<Pairs>{{{"Qtd", "1234,567"}, {"Descricao", "Farinha T65 saco de 25 kg"}, {"Referencia", "F65"},
                             {"Total", "2.500,00"}}}
            << QStringList{QString::fromUtf8("Qtd.     Descrição/Referência        Total"),
                           QString::fromUtf8("1234,567 Farinha T65 saco de 25   2.500,00")};
        QTest::newRow("no rows: the one line, not centred") << "2" << 48 << QList<Pairs>{} << QStringList{"Sem resultados."};
    }
    void table()
    {
        QFETCH(QString, id);
        QFETCH(int, width);
        QFETCH(QList<Pairs>, rows);
        QFETCH(QStringList, lines);
        TestContext context;
        const QStringList printed = PosReportPrintout::_buildTablePrintLines(id, rowsOf(rows), PosText::current(), width);
        QCOMPARE(printed, lines);
        // Without rows there are no columns to fill, so the single line is exempt. The accented
        // letters count as one character each.
        if (!rows.isEmpty())
            for (const QString &line : printed)
                QCOMPARE(line.size(), width);
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("proportional");
        QTest::newRow("reference width") << 42 << 18 << 18;
        QTest::newRow("80 mm rounds up") << 48 << 18 << 21;
        QTest::newRow("80 mm rounds down") << 48 << 4 << 5;
        // 1 * 42 / 42 = 1 is raised to the least width, 3.
        QTest::newRow("never under 3") << 42 << 1 << 3;
        // 84 * 10 / 42 = 20 is held to the 10 characters of the line.
        QTest::newRow("never over the width") << 10 << 84 << 10;
    }
    void columnWidths()
    {
        QFETCH(int, width);
        QFETCH(int, base);
        QFETCH(int, proportional);
        QCOMPARE(PosReportPrintout::_proportionalWidth(width, base), proportional);
        // 42 - 18 - 13, less 2 spaces, leaves 9.
        QCOMPARE(PosReportPrintout::_remainingWidth(42, {18, 13}, 2), 9);
        // 42 - 40 - 1 leaves 1, which is raised to the same least width of 3.
        QCOMPARE(PosReportPrintout::_remainingWidth(42, {40}, 1), 3);
    }

    void centring_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // (10 - 3) / 2 = 3.5 gives 3 spaces in front; none are added behind.
        QTest::newRow("spaces in front, rounded down") << "POS" << QString(3, u' ') + "POS";
        QTest::newRow("white space made single") << " a \n  b " << QString(3, u' ') + "a b";
        QTest::newRow("as wide as the line") << "0123456789" << "0123456789";
        QTest::newRow("longer: whole") << "Relatorio de vendas por artigo" << "Relatorio de vendas por artigo";
    }
    void centring()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(PosReportPrintout::_centerPrint(text, 10), line);
    }

    void wholePrintout_data()
    {
        QTest::addColumn<QString>("descricao");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<Pairs>>("rows");
        QTest::addColumn<QStringList>("lines");
        const QString rule(42, u'-');
        // Each indent is half of the free room, rounded down: the title has 10 characters, (42 -
        // 10) / 2 = 16, and PT501 has 5, where 18.5 gives 18.
        QTest::newRow("no rows, company code when the name is blank")
            << "  " << "Pagamentos" << QList<Pairs>{}
            << QStringList{QString(16, u' ') + "Pagamentos", "", QString(18, u' ') + "PT501", rule,
                           QString(16, u' ') + "NIF : 501", QString(19, u' ') + "POS",
                           QString(11, u' ') + "2026-01-09 08:05:03", rule, "Sem resultados.", rule};
        // The title has 47 characters against 42 in the line; it keeps them all and gets no
        // indent.
        QTest::newRow("a title longer than the line is whole")
            << "Loja" << "Vendas por artigo, familia e referencia interna" << QList<Pairs>{{{"Documento", "FS"}, {"Total", "1"}}}
            << QStringList{"Vendas por artigo, familia e referencia interna", "", QString(19, u' ') + "Loja", rule,
                           QString(16, u' ') + "NIF : 501", QString(19, u' ') + "POS",
                           QString(11, u' ') + "2026-01-09 08:05:03", rule,
                           QString::fromUtf8("Tipo de documento                    Total"),
                           QString::fromUtf8("Fatura S.                                1"), rule};
    }
    void wholePrintout()
    {
        QFETCH(QString, descricao);
        QFETCH(QString, title);
        QFETCH(QList<Pairs>, rows);
        QFETCH(QStringList, lines);
        TestContext context;
        // The printing time is fixed, so the time line can be compared to the second.
        const PosReportPrintout::Sheet sheet{.report = {"1", title},
                                             .rows = rowsOf(rows),
                                             .empresa = "PT501",
                                             .descricao = descricao,
                                             .printedAt = QDateTime(QDate(2026, 1, 9), QTime(8, 5, 3))};
        QCOMPARE(PosReportPrintout::_buildPrintLines(sheet, PosText::current(), 42), lines);
    }
};

QTEST_MAIN(TstReportPrintout)
#include "tst_report_printout.moc"
