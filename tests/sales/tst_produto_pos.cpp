/*
 * Checks how product rows become ProdutoPos values and how the words in them are read as flags and
 * quantities. Two tests go through the parsing entry points, one with a name/value row and one
 * with a whole SOAP reply; the data-driven ones build products directly through the local helper.
 * No state is shared between tests and no widget is created, so a main without a GUI is enough.
 */
#include "produto_pos.h"

#include <QTest>

namespace {
// The arguments run service, stock, quantity. All three are strings, so swapping two of them still
// compiles and quietly tests the wrong flag.
ProdutoPos product(const QString &servico, const QString &stock, const QString &existencias)
{
    return ProdutoPos({.referencia = QStringLiteral("R"), .stock = stock, .servico = servico,
                       .existencias = existencias});
}
} // namespace

class TstProdutoPos : public QObject
{
    Q_OBJECT
private slots:
    void rowToProduct()
    {
        const auto full = ProdutoPos::fromRow({{"Referencia", "  AGUA_500_ML "},
                                               {"Descricao", "Agua_das_Pedras"},
                                               {"Preco_Venda", " 1,20 "},
                                               {"Unidade", " UN "},
                                               {"Stock", " Sim "},
                                               {"Servico", "0"},
                                               {"Existencias", " 12,5 "}});
        // A failed check returns from the test here, which keeps the dereference below from
        // touching an empty result.
        QVERIFY(full);
        // Reference and description get blanks for underscores, and reference, price and unit are
        // trimmed. Stock, service and quantity keep their blanks: " 12,5 " stays as received and
        // is only interpreted when stockQuantity() reads it.
        QCOMPARE(full->fields(), (ProdutoPos::Fields{.referencia = "AGUA 500 ML",
                                                     .descricao = "Agua das Pedras",
                                                     .precoVenda = "1,20",
                                                     .unidade = "UN",
                                                     .stock = " Sim ",
                                                     .servico = "0",
                                                     .existencias = " 12,5 "}));

        // Columns that are not in the row read as empty strings, and a description alone is enough
        // for a product.
        const auto onlyDescription = ProdutoPos::fromRow({{"Descricao", "Pao"}});
        QVERIFY(onlyDescription);
        QCOMPARE(onlyDescription->referencia(), QString());
        QCOMPARE(onlyDescription->precoVenda(), QString());

        // " _ " is blank once the underscore is replaced and the text trimmed, so the row has
        // neither reference nor description. A price does not save it.
        QVERIFY(!ProdutoPos::fromRow({{"Referencia", " _ "}, {"Descricao", ""}, {"Preco_Venda", "3"}}));
    }

    void productsOfAReply()
    {
        // Three tables give two products: the middle one has an empty reference and a description
        // that is only an underscore.
        const QString rows = "<NewDataSet>"
                             "<Table><Referencia>CAFE_1</Referencia><Descricao>Cafe</Descricao>"
                             "<Preco_Venda>0,70</Preco_Venda></Table>"
                             "<Table><Referencia></Referencia><Descricao>_</Descricao></Table>"
                             "<Table><Referencia>PAO</Referencia></Table>"
                             "</NewDataSet>";
        // The rows travel as escaped text inside MobResult, so they become XML again only after
        // the envelope has been read.
        const QString reply = "<soap:Envelope><soap:Body><MobResponse><MobResult>" + rows.toHtmlEscaped()
                            + "</MobResult></MobResponse></soap:Body></soap:Envelope>";
        const QList<ProdutoPos> products = parseProdutosFromXml(reply);
        // The size comes first because a failure returns before the list is indexed.
        QCOMPARE(products.size(), 2);
        QCOMPARE(products[0].referencia(), QString("CAFE 1"));
        QCOMPARE(products[0].precoVenda(), QString("0,70"));
        QCOMPARE(products[1].referencia(), QString("PAO"));
        QVERIFY(parseProdutosFromXml("<soap:Envelope><soap:Body/></soap:Envelope>").isEmpty());
    }

    void flags_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Sim") << "Sim" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("letter S with blanks") << "  S " << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("nao") << "nao" << false;
        QTest::newRow("empty") << "" << false;
    }
    void flags()
    {
        QFETCH(QString, word);
        QFETCH(bool, yes);
        // The word goes into one field at a time with the other left empty, so neither flag can
        // take its answer from the other.
        QCOMPARE(product(word, "", "").isService(), yes);
        QCOMPARE(product("", word, "").hasStockEnabled(), yes);
    }

    void stockQuantity_data()
    {
        QTest::addColumn<QString>("servico");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("existencias");
        // The optional keeps "no quantity" apart from a real zero.
        QTest::addColumn<std::optional<double>>("quantity");
        QTest::newRow("decimal comma") << "0" << "1" << " 12,5 " << std::optional<double>(12.5);
        QTest::newRow("negative") << "" << "sim" << "-3" << std::optional<double>(-3.0);
        QTest::newRow("empty") << "0" << "1" << "" << std::optional<double>();
        QTest::newRow("letters") << "0" << "1" << "abc" << std::optional<double>();
        // Must give nothing, neither 1234.5 nor 1.234.
        QTest::newRow("thousands separator is not dropped") << "0" << "1" << "1.234,5" << std::optional<double>();
        QTest::newRow("infinite") << "0" << "1" << "inf" << std::optional<double>();
        QTest::newRow("not a number") << "0" << "1" << "NaN" << std::optional<double>();
        QTest::newRow("too large") << "0" << "1" << "1e999" << std::optional<double>();
        // Being a service outweighs the stock flag, even with a readable quantity of 5.
        QTest::newRow("service with stock") << "1" << "1" << "5" << std::optional<double>();
        QTest::newRow("no stock control") << "0" << "0" << "5" << std::optional<double>();
    }
    void stockQuantity()
    {
        QFETCH(QString, servico);
        QFETCH(QString, stock);
        QFETCH(QString, existencias);
        QFETCH(std::optional<double>, quantity);
        QCOMPARE(product(servico, stock, existencias).stockQuantity(), quantity);
    }
};

QTEST_GUILESS_MAIN(TstProdutoPos)
#include "tst_produto_pos.moc"
