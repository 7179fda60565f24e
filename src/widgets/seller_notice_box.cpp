/*
 * A framed QLabel holds the notice's only copy of its text, so text() and setText() go straight to
 * it.
 */
#include "seller_notice_box.h"

#include "front_style.h"

#include <QLabel>
#include <QVBoxLayout>

SellerNoticeBox::SellerNoticeBox(const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("seller-notice"));
    FrontStyle::of(QStringLiteral("widgets")).applyTo(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    _label = new QLabel(text);
    _label->setObjectName(QStringLiteral("seller-notice-text"));
    _label->setWordWrap(true);
    // Plain text stops Qt from detecting rich text, so a notice with tags in it shows them
    // literally.
    _label->setTextFormat(Qt::PlainText);
    layout->addWidget(_label);
}

QString SellerNoticeBox::text() const
{
    return _label->text();
}

void SellerNoticeBox::setText(const QString &text)
{
    _label->setText(text);
}
