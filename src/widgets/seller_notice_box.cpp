#include "seller_notice_box.h"

#include <QLabel>
#include <QVBoxLayout>

SellerNoticeBox::SellerNoticeBox(const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("seller-notice"));
    // Only this frame draws the box; the label inside stays plain.
    setStyleSheet(QStringLiteral("SellerNoticeBox { background: #fff8ec; border: 1px solid #f0b45a;"
                                 " border-radius: 12px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    _label = new QLabel(text);
    _label->setObjectName(QStringLiteral("seller-notice-text"));
    _label->setWordWrap(true);
    _label->setTextFormat(Qt::PlainText);
    _label->setStyleSheet(QStringLiteral("color: #5b3b00; font-weight: bold; background: transparent; border: none;"));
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
