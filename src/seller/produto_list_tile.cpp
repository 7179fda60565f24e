#include "produto_list_tile.h"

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
    const auto addLabel = [&](const QString &name, const QString &value, const QString &style) {
        auto *label = new QLabel(value);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(name);
        label->setStyleSheet(style);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
        return label;
    };
    auto *title = addLabel(QStringLiteral("product-name"), nameOf(_product), QStringLiteral("font-weight: bold;"));
    title->setWordWrap(true);
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    if (!_product.descricao().isEmpty())
        addLabel(QStringLiteral("product-reference"), _product.referencia(), QStringLiteral("color: #7a858f; font-size: 11px;"));
    addLabel(QStringLiteral("product-price"), priceLineOf(_product), QStringLiteral("color: #2e7d32;"));
    if (const auto stock = stockLineOf(_product, text))
        addLabel(QStringLiteral("product-stock"), *stock, QStringLiteral("color: #5f6b76; font-size: 12px;"));
    row->addLayout(texts, 1);

    _add = new QToolButton;
    _add->setObjectName(QStringLiteral("product-add"));
    _add->setText(QStringLiteral("+"));
    _add->setToolTip(text.ui(QStringLiteral("addOne")));
    _add->setFixedSize(addButtonSize, addButtonSize);
    _add->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 14px; background: #e3f4e6;"
                                       " color: #2e7d32; font-weight: bold; font-size: 17px; }"));
    row->addWidget(_add, 0, Qt::AlignVCenter);
    const auto add = [this] {
        if (_onAdd)
            _onAdd();
    };
    connect(_add, &QToolButton::clicked, this, add);
    connect(this, &QAbstractButton::clicked, this, add);
}

QString ProdutoListTile::nameOf(const ProdutoPos &product)
{
    return product.descricao().isEmpty() ? product.referencia() : QString(product.descricao()).replace(u'_', u' ');
}

QString ProdutoListTile::priceLineOf(const ProdutoPos &product)
{
    return product.precoVenda() + QStringLiteral(" / ") + product.unidade();
}

std::optional<QString> ProdutoListTile::stockLineOf(const ProdutoPos &product, const PosText &text)
{
    const auto quantity = product.stockQuantity();
    if (!quantity)
        return std::nullopt;
    const QString line = text.ui(QStringLiteral("stock")) + QStringLiteral(": ")
                         + formatQuantity(*quantity, numberLocale(text.locale())) + u' ' + product.unidade();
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
    painter.setPen(QColor(0xe1, 0xe6, 0xea));
    painter.setBrush(isDown() ? QColor(0xee, 0xf3, 0xf2) : QColor(0xfa, 0xfb, 0xfc));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
