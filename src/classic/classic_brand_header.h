#pragma once

#include "classic_brand.h"

#include <QColor>
#include <QWidget>
#include <optional>

// The maker's mark: the logo filled white, with its details in grey.
class ClassicKestrixMark : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 48;
    static constexpr QRgb detailColor = 0xFF858B95;
    explicit ClassicKestrixMark(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The brand in the top-left corner of every classic screen (placed at 10, 4, 255 x 70 on the canvas).
class ClassicBrandHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb corvadineColor = 0xFF1976A3;
    explicit ClassicBrandHeader(ClassicBrand brand, std::optional<QColor> background = std::nullopt,
                                QWidget *parent = nullptr);
    ClassicBrand brand() const { return _brand; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ClassicBrand _brand;
    std::optional<QColor> _background;
};
