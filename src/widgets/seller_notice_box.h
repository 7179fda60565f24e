#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// A notice of the seller and stock fronts: one line of bold text in a rounded box with a warm border.
class SellerNoticeBox final : public QFrame
{
    Q_OBJECT
public:
    explicit SellerNoticeBox(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

private:
    QLabel *_label;
};
