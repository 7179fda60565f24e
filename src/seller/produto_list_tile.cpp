/*
 * Shows one product as a clickable card, with its texts on the left and a plus button on the
 * right. A click on either runs the same callback. The texts are worked out once, in the
 * constructor, through the static helpers, so a changed product needs a new tile. Only the
 * background and outline are painted by hand.
 */
#include "produto_list_tile.h"

#include "front_style.h"
#include "locale_number_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

ProdutoListTile::ProdutoListTile(ProdutoPos product, std::function<void()> onAdd, const PosText &text, QWidget *parent)
    : QAbstractButton(parent), _product(std::move(product)), _onAdd(std::move(onAdd))
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 10, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const auto addLabel = [&](const QString &name, const QString &value) {
        auto *label = new QLabel(value);
        // Markup characters in product data appear as typed instead of being read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(name);
        // The mouse passes through to the tile, so pressing a text presses the card.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
        return label;
    };
    auto *title = addLabel(QStringLiteral("product-name"), nameOf(_product));
    title->setWordWrap(true);
    // Room for two lines: a line spacing of 16 gives a limit of 34 pixels.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    // Without a description the reference is already the title, so it is not repeated.
    if (!_product.descricao().isEmpty())
        addLabel(QStringLiteral("product-reference"), _product.referencia());
    addLabel(QStringLiteral("product-price"), priceLineOf(_product));
    if (const auto stock = stockLineOf(_product, text))
        addLabel(QStringLiteral("product-stock"), *stock);
    row->addLayout(texts, 1);

    _add = new QToolButton;
    _add->setObjectName(QStringLiteral("product-add"));
    _add->setText(QStringLiteral("+"));
    _add->setToolTip(text.ui(QStringLiteral("addOne")));
    _add->setFixedSize(addButtonSize, addButtonSize);
    row->addWidget(_add, 0, Qt::AlignVCenter);
    const auto add = [this] {
        if (_onAdd)
            _onAdd();
    };
    // The plus button takes its own mouse click, so one press does not also click the tile and add
    // twice.
    connect(_add, &QToolButton::clicked, this, add);
    connect(this, &QAbstractButton::clicked, this, add);
}

QString ProdutoListTile::nameOf(const ProdutoPos &product)
{
    // The underscores are replaced in a copy; a reference used as the name keeps its own.
    return product.descricao().isEmpty() ? product.referencia() : QString(product.descricao()).replace(u'_', u' ');
}

QString ProdutoListTile::priceLineOf(const ProdutoPos &product)
{
    return product.precoVenda() + QStringLiteral(" / ") + product.unidade();
}

std::optional<QString> ProdutoListTile::stockLineOf(const ProdutoPos &product, const PosText &text)
{
    // An absent quantity gives no line, while a known quantity of zero still does.
    const auto quantity = product.stockQuantity();
    if (!quantity)
        return std::nullopt;
    const QString line = text.ui(QStringLiteral("stock")) + QStringLiteral(": ")
                         + formatQuantity(*quantity, numberLocale(text.locale())) + u' ' + product.unidade();
    // Drops the space left at the end when the unit is empty.
    return line.trimmed();
}

QLocale ProdutoListTile::numberLocale(const LocaleTag &tag)
{
    return LocaleNumberFormat::numberLocale(tag);
}

QString ProdutoListTile::formatQuantity(double value, const QLocale &locale)
{
    return LocaleNumberFormat::groupedQuantity(value, locale);
}

void ProdutoListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const FrontStyle &look = FrontStyle::of(QStringLiteral("seller"));
    painter.setPen(look.colour(QStringLiteral("entry-line")));
    painter.setBrush(look.colour(isDown() ? QStringLiteral("entry-pressed") : QStringLiteral("tile-surface")));
    // The half-pixel inset keeps the one-pixel outline whole inside the widget: at width 200 it
    // runs from 0.5 to 199.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
