#pragma once

#include "device_locale.h"
#include "pos_text.h"
#include "produto_pos.h"

#include <QAbstractButton>
#include <QLocale>

#include <functional>
#include <optional>

class QToolButton;

// One product of a product search: name, reference, "price / unit", the stock on hand, and a round add button.
// A tap on the row or on the button runs the add action (nothing without one).
class ProdutoListTile final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int addButtonSize = 28;

    ProdutoListTile(ProdutoPos product, std::function<void()> onAdd, const PosText &text, QWidget *parent = nullptr);

    const ProdutoPos &product() const { return _product; }
    QToolButton *addButton() const { return _add; }

    // The description with "_" shown as blanks, or the reference when there is no description.
    static QString nameOf(const ProdutoPos &product);
    // The price and the unit as the server sent them: "2,50 / Un".
    static QString priceLineOf(const ProdutoPos &product);
    // "Stock: 1 234,5 Un" in the interface language, for a stock-kept product that is not a service and whose
    // quantity reads; none otherwise.
    static std::optional<QString> stockLineOf(const ProdutoPos &product, const PosText &text);
    // "#,##0.###": grouped by thousands from four digits on, at most three decimals, in `locale`'s separators.
    static QString formatQuantity(double value, const QLocale &locale);
    // The locale of the interface's full tag; English when number formatting does not know it.
    static QLocale numberLocale(const LocaleTag &tag);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProdutoPos _product;
    std::function<void()> _onAdd;
    QToolButton *_add;
};
