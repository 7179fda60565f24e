/*
 * Checks what a product tile shows and what it runs when clicked. The tile tests pass a product, a
 * callback and a PosText to the constructor, then read the labels back by object name. The number
 * tests skip the widget and call its static functions, going from language tag to QLocale to text;
 * the stock line is expected in that same format.
 */
#include "produto_list_tile.h"
#include "widget_actions.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {
// The defaults describe a product with stock control that is not a service, so a test names only
// what it changes.
ProdutoPos product(const QString &descricao, const QString &stock = QStringLiteral("1"),
                   const QString &servico = {}, const QString &existencias = QStringLiteral("1234,5"),
                   const QString &unidade = QStringLiteral("Un"))
{
    return ProdutoPos({.referencia = "AG1", .descricao = descricao, .precoVenda = "2,50", .unidade = unidade,
                       .stock = stock, .servico = servico, .existencias = existencias});
}

// The marker separates a label that does not exist from one with empty text, so a blank stock line
// cannot pass for a hidden one.
QString label(const ProdutoListTile &tile, const QString &name)
{
    auto *found = tile.findChild<QLabel *>(name);
    return found ? found->text() : QStringLiteral("<none>");
}
} // namespace

class TstProdutoListTile : public QObject
{
    Q_OBJECT
private slots:
    void nameReferenceAndPrice()
    {
        const PosText text = PosText::fromCode(QStringLiteral("pt-PT"));
        // This product does not come through fromRow, yet its underscore must still show as a
        // blank: "Agua_1L" reads "Agua 1L".
        ProdutoListTile named(product(QStringLiteral("Agua_1L")), {}, text);
        QCOMPARE(label(named, QStringLiteral("product-name")), QStringLiteral("Agua 1L"));
        QCOMPARE(label(named, QStringLiteral("product-reference")), QStringLiteral("AG1"));
        QCOMPARE(label(named, QStringLiteral("product-price")), QStringLiteral("2,50 / Un"));
        // Without a description the reference moves up to the name line, and its own label is left
        // out so that AG1 does not appear twice.
        ProdutoListTile bare(product(QString()), {}, text);
        QCOMPARE(label(bare, QStringLiteral("product-name")), QStringLiteral("AG1"));
        QCOMPARE(label(bare, QStringLiteral("product-reference")), QStringLiteral("<none>"));
        QCOMPARE(named.addButton()->toolTip(), text.ui(QStringLiteral("addOne")));
        QCOMPARE(named.addButton()->size(), QSize(28, 28));
    }

    void stockLine_data()
    {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("servico");
        QTest::addColumn<QString>("existencias");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("shown");
        QTest::newRow("stock kept") << "1" << "" << "1234,5" << "Un" << true;
        QTest::newRow("no unit leaves no blank") << "sim" << "0" << "1234,5" << "" << true;
        QTest::newRow("a service") << "1" << "1" << "1234,5" << "Un" << false;
        QTest::newRow("no stock control") << "0" << "" << "1234,5" << "Un" << false;
        QTest::newRow("quantity not a number") << "1" << "" << "muito" << "Un" << false;
    }
    void stockLine()
    {
        QFETCH(QString, stock);
        QFETCH(QString, servico);
        QFETCH(QString, existencias);
        QFETCH(QString, unit);
        QFETCH(bool, shown);
        const PosText text = PosText::fromCode(QStringLiteral("pt-PT"));
        ProdutoListTile tile(product(QStringLiteral("Agua"), stock, servico, existencias, unit), {}, text);
        // The text "1234,5" is parsed and formatted anew, with a no-break space between the
        // groups. The blank before the unit belongs to the unit: with "Un" the line ends in "234,5
        // Un", without it in "234,5".
        const QString expected = text.ui(QStringLiteral("stock")) + QStringLiteral(": 1\u00A0234,5")
                                 + (unit.isEmpty() ? QString() : u' ' + unit);
        QCOMPARE(label(tile, QStringLiteral("product-stock")), shown ? expected : QStringLiteral("<none>"));
    }

    void quantityFormat_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("Portuguese") << "pt_PT" << 1234.5 << "1\u00A0234,5";
        // Spanish usage often leaves four-digit numbers ungrouped; the tile groups from a thousand
        // on.
        QTest::newRow("Spanish groups four digits too") << "es_ES" << 1234.5 << "1.234,5";
        QTest::newRow("English") << "en" << 1234.5 << "1,234.5";
        QTest::newRow("unknown tag is English") << "xx" << 1234.5 << "1,234.5";
        // Rounded to three places, while the next row shows that a whole number gets no decimal
        // tail.
        QTest::newRow("three decimals at most") << "en" << 0.12345 << "0.123";
        QTest::newRow("whole number") << "pt_PT" << 1000000.0 << "1\u00A0000\u00A0000";
        QTest::newRow("below a thousand") << "pt_PT" << 999.0 << "999";
    }
    void quantityFormat()
    {
        QFETCH(QString, tag);
        QFETCH(double, value);
        QFETCH(QString, text);
        const QLocale locale = ProdutoListTile::numberLocale(LocaleTag::parse(tag));
        QCOMPARE(ProdutoListTile::formatQuantity(value, locale), text);
    }

    // Choosing by language alone would group this value with a no-break space, as for pt_PT.
    void brazilianTagIsNotPortugal()
    {
        // The full tag counts: Brazilian Portuguese groups with a point.
        QCOMPARE(ProdutoListTile::formatQuantity(1234.5, ProdutoListTile::numberLocale(LocaleTag::parse("pt_BR"))),
                 QStringLiteral("1.234,5"));
    }

    void rowAndButtonAdd()
    {
        int added = 0;
        ProdutoListTile tile(product(QStringLiteral("Agua")), [&added] { ++added; }, PosText::fromCode(QStringLiteral("en")));
        tile.resize(400, 70);
        tile.show();
        // The count must rise by exactly one, so a click on the button may not also count as a
        // click on the row around it.
        tap(tile.addButton());
        QCOMPARE(added, 1);
        // A point near the left edge, meant to hit the row itself.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(added, 2);
        // There is no assertion after this tap: the test passes if the click returns without a
        // crash or an exception.
        ProdutoListTile inert(product(QStringLiteral("Agua")), {}, PosText::fromCode(QStringLiteral("en")));
        inert.show();
        tap(inert.addButton()); // nothing to run, nothing happens
    }
};

QTEST_MAIN(TstProdutoListTile)
#include "tst_produto_list_tile.moc"
