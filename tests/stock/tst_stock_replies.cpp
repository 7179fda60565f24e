/*
 * Checks how stock replies from the back office are turned into products, display names and
 * suppliers, using XML built in the tests and no screen. Most cases are table rows: a _data method
 * supplies a reply and the expected outcome, and the method of the same name reads it and compares
 * flattened "a|b|c" strings. The two readers treat trouble differently: readStockProducts throws
 * on text that is not XML and finds no rows in a fault, while readSuppliers returns an empty
 * optional for both. An empty supplier list therefore means a good reply without suppliers.
 */
#include "back_office.h"
#include "stock_replies.h"

#include <QTest>

namespace {
using Row = QList<QPair<QString, QString>>;

// The inner text goes in unescaped, so the caller decides what MobResult holds: row elements,
// escaped XML that arrives as plain text, or nothing.
QString envelope(const QString &inner)
{
    return QStringLiteral("<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<soap:Body><MobResponse><MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(inner);
}

// Empty fields leave their bars in place, so a product with only a reference, stock and unit reads
// "P3||Sim|KG" and a field that slipped into its neighbour would show.
QStringList namesOf(const QList<ProdutoPos> &products)
{
    QStringList names;
    for (const auto &product : products)
        names << product.referencia() + u'|' + product.descricao() + u'|' + product.stock() + u'|' + product.unidade();
    return names;
}
} // namespace

class TstStockReplies : public QObject
{
    Q_OBJECT
private slots:
    void productRows_data();
    void productRows();
    void notXmlIsAnError();
    void atMostEightyProducts();
    void displayName_data();
    void displayName();
    void suppliers_data();
    void suppliers();
};

void TstStockReplies::productRows_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("products");
    // The first three rows use different element names for the same fields. Stock "1" and "Sim"
    // pass the inventory filter and "0" does not; the last row has neither reference nor
    // description and is dropped in both modes.
    const QString rows = BackOffice::rowsXml({Row{{"Referencia", " L50 "}, {"Descricao", "Lata_50"}, {"Stock", "1"}, {"Unidade", "UN"}},
                                              Row{{"Reference", "R2"}, {"Description", "Sem stock"}, {"Stock", "0"}},
                                              Row{{"Produto", "P3"}, {"TemStock", "Sim"}, {"Type", "KG"}},
                                              Row{{"Preco_Venda", "1.00"}}});
    QTest::newRow("inventory drops products without stock control and rows without names")
        << envelope(rows) << int(PosStockMode::inventory) << QStringList{"L50|Lata_50|1|UN", "P3||Sim|KG"};
    QTest::newRow("entrance keeps every product")
        << envelope(rows) << int(PosStockMode::entrance)
        << QStringList{"L50|Lata_50|1|UN", "R2|Sem stock|0|", "P3||Sim|KG"};
    // A reference of only blanks counts as empty, so Reference supplies R9. The lower-case stock
    // element and its value "s" are accepted too.
    QTest::newRow("a first empty candidate gives way to the next")
        << envelope(BackOffice::rowsXml({Row{{"Referencia", " "}, {"Reference", "R9"}, {"stock", "s"}}}))
        << int(PosStockMode::inventory) << QStringList{"R9||s|"};
    // Escaping makes the table arrive as the wrapper's text instead of as child elements, so the
    // reader has to parse that text a second time.
    const QString wrapped = QStringLiteral("<root><XML_F52E2B61-18A1-11d1-B105-00805F49916B>%1</XML_F52E2B61-18A1-11d1-B105-00805F49916B></root>")
                                .arg(BackOffice::escape(QStringLiteral("<Table><Referencia>W1</Referencia><Stock>1</Stock></Table>")));
    QTest::newRow("table XML carried as text by the wrapper element") << wrapped << int(PosStockMode::inventory)
                                                                      << QStringList{"W1||1|"};
    // The first wrapper's text ends inside an open element. Its parse error must stay local,
    // unlike one in the reply itself, so that W2 from the second wrapper is still returned.
    const QString broken = QStringLiteral("<root><XML_F52E2B61-18A1-11d1-B105-00805F49916B>%1</XML_F52E2B61-18A1-11d1-B105-00805F49916B>"
                                          "<XML_F52E2B61-18A1-11d1-B105-00805F49916B>%2</XML_F52E2B61-18A1-11d1-B105-00805F49916B></root>")
                               .arg(BackOffice::escape(QStringLiteral("<Table><Referencia>X")),
                                    BackOffice::escape(QStringLiteral("<Table><Referencia>W2</Referencia><Stock>1</Stock></Table>")));
    QTest::newRow("a wrapped text that does not parse is skipped") << broken << int(PosStockMode::inventory)
                                                                   << QStringList{"W2||1|"};
    const QString w1 = BackOffice::escape(QStringLiteral("<Table><Referencia>W1</Referencia><Stock>1</Stock></Table>"));
    const QString w2 = BackOffice::escape(QStringLiteral("<Table><Referencia>W2</Referencia><Stock>1</Stock></Table>"));
    const QString wrapper = QStringLiteral("<XML_F52E2B61-18A1-11d1-B105-00805F49916B>%1</XML_F52E2B61-18A1-11d1-B105-00805F49916B>");
    // The second wrapper sits one level deeper, inside x, so a search among the root's direct
    // children would find only W1. The products come out in document order.
    QTest::newRow("every wrapper element is read")
        << "<root>" + wrapper.arg(w1) + "<x>" + wrapper.arg(w2) + "</x></root>" << int(PosStockMode::inventory)
        << QStringList{"W1||1|", "W2||1|"};
    QTest::newRow("beside a table the wrappers are not read")
        << "<root><Table><Referencia>T</Referencia><Stock>1</Stock></Table>" + wrapper.arg(w1) + "</root>"
        << int(PosStockMode::inventory) << QStringList{"T||1|"};
    // The same escaped table that gives W1 inside a wrapper gives nothing here: the element's name
    // decides whether its text is parsed.
    QTest::newRow("the text of another element is not read")
        << "<root><Obs>" + w1 + "</Obs></root>" << int(PosStockMode::inventory) << QStringList{};
    // The first Referencia is empty and settles that name, so R1 in the repeated one is ignored
    // and the next candidate, Reference, gives R9.
    QTest::newRow("a repeated field gives its first text")
        << envelope(BackOffice::rowsXml({Row{{"Referencia", ""}, {"Referencia", "R1"}, {"Reference", "R9"}, {"Stock", "1"}}}))
        << int(PosStockMode::inventory) << QStringList{"R9||1|"};
    // Entrance mode does not filter on stock, so the empty list here cannot come from the
    // inventory filter.
    QTest::newRow("a SOAP fault holds no rows")
        << QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
                          "<faultstring>boom</faultstring></soap:Fault></soap:Body></soap:Envelope>")
        << int(PosStockMode::entrance) << QStringList{};
}

void TstStockReplies::productRows()
{
    QFETCH(QString, reply);
    QFETCH(int, mode);
    QFETCH(QStringList, products);
    QCOMPARE(namesOf(readStockProducts(reply, PosStockMode(mode))), products);
}

void TstStockReplies::notXmlIsAnError()
{
    // The caller has to expect an exception here, since an unreadable reply is not reported as an
    // empty product list.
    QVERIFY_THROWS_EXCEPTION(std::exception, readStockProducts(QStringLiteral("not xml <"), PosStockMode::inventory));
}

void TstStockReplies::atMostEightyProducts()
{
    QList<Row> rows;
    // All rows are under stock control, so only the limit can shorten the list: R0 to R99 go in,
    // the first 80 stay, and the last is R79.
    for (int i = 0; i < 100; ++i)
        rows << Row{{"Referencia", QStringLiteral("R%1").arg(i)}, {"Stock", "1"}};
    const auto products = readStockProducts(envelope(BackOffice::rowsXml(rows)), PosStockMode::inventory);
    QCOMPARE(products.size(), 80);
    QCOMPARE(products.last().referencia(), QStringLiteral("R79"));
}

void TstStockReplies::displayName_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");
    // Blanks are trimmed after the underscores are replaced; in the other order the outer
    // underscores would leave a blank at each end.
    QTest::newRow("underscores become blanks") << "L50" << "_Lata_de_50_" << "Lata de 50";
    // " _ " becomes three blanks and then nothing, so the reference is used, trimmed as well.
    QTest::newRow("no description: the reference") << " L50 " << " _ " << "L50";
}

void TstStockReplies::displayName()
{
    QFETCH(QString, reference);
    QFETCH(QString, description);
    QFETCH(QString, name);
    QCOMPARE(stockDisplayName(ProdutoPos({.referencia = reference, .descricao = description})), name);
}

// Expected suppliers as "code|name|taxId"; none: the search failed.
void TstStockReplies::suppliers_data()
{
    QTest::addColumn<std::optional<QString>>("reply");
    QTest::addColumn<std::optional<QStringList>>("suppliers");
    // Codes 0, -3, empty and "abc" are skipped. " 12 " is trimmed and matches the earlier 12, so
    // it replaces that supplier's name and tax id but stays ahead of 7.
    const QString rows = BackOffice::rowsXml({Row{{"Entidade", "0"}, {"Nome", "Zero"}},
                                              Row{{"Entidade", "-3"}, {"Nome", "Negativo"}},
                                              Row{{"Entidade", ""}, {"Nome", "Vazio"}},
                                              Row{{"Entidade", "abc"}, {"Nome", "Letras"}},
                                              Row{{"Entidade", "12"}, {"Nome", "Primeiro"}, {"Contribuinte", "500"}},
                                              Row{{"Entidade", "7"}, {"Nome", "Sete"}},
                                              Row{{"Entidade", " 12 "}, {"Nome", "Depois"}, {"Contribuinte", "501"}}});
    QTest::newRow("bad codes skipped, a repeated code keeps its place and takes the later data")
        << std::optional<QString>(envelope(rows)) << std::optional<QStringList>(QStringList{"12|Depois|501", "7|Sete|"});
    QTest::newRow("rows carried as escaped text") << std::optional<QString>(envelope(BackOffice::escape(
                                                         BackOffice::rowsXml({Row{{"Entidade", "3"}, {"Nome", "Tres"}}}))))
                                                  << std::optional<QStringList>(QStringList{"3|Tres|"});
    // The Fault has its own prefix and namespace, not those of SOAP, and still counts. The rows
    // beside it include good suppliers, which must not be returned.
    QTest::newRow("a Fault anywhere fails even with rows")
        << std::optional<QString>(QStringLiteral("<r>%1<s:Fault xmlns:s=\"x\"/></r>").arg(rows)) << std::optional<QStringList>();
    QTest::newRow("no reply") << std::optional<QString>() << std::optional<QStringList>();
    QTest::newRow("a blank reply") << std::optional<QString>(QStringLiteral("  ")) << std::optional<QStringList>();
    QTest::newRow("not XML") << std::optional<QString>(QStringLiteral("<r>")) << std::optional<QStringList>();
    // An empty MobResult is a successful search with an empty list, to be kept apart from the
    // empty optional of the failed cases above.
    QTest::newRow("no rows") << std::optional<QString>(envelope(QString())) << std::optional<QStringList>(QStringList{});
}

void TstStockReplies::suppliers()
{
    QFETCH(std::optional<QString>, reply);
    QFETCH(std::optional<QStringList>, suppliers);
    const auto found = readSuppliers(reply);
    QCOMPARE(found.has_value(), suppliers.has_value());
    // The comparison above has already ended the test if only one side holds a value, so past this
    // point both optionals can be dereferenced.
    if (!found)
        return;
    QStringList got;
    for (const auto &supplier : *found)
        got << supplier.code() + u'|' + supplier.name() + u'|' + supplier.taxId();
    QCOMPARE(got, *suppliers);
}

// No widgets are used, so a core application without a GUI is enough to run these tests.
QTEST_GUILESS_MAIN(TstStockReplies)
#include "tst_stock_replies.moc"
