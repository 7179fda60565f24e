#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

// A text of the classic canvas, in canvas units: "Arial", size 13, weight 400, colour 0xFF5F627B and left-aligned
// unless set otherwise, optionally on a box of its own and optionally tappable. Lines are 1.15 of the size apart.
class ClassicTextBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb textColor = 0xFF5F627B;
    static constexpr qreal lineHeight = 1.15;

    struct Style
    {
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        bool bold = false;
        QRgb color = textColor;
        qreal size = 13;
        bool shrinkToFit = false;
        bool italic = false;
        QString family = QStringLiteral("Arial");
        int maxLines = 1;
        std::optional<QColor> background;
        std::optional<QColor> border;
        qreal padding = 0; // canvas units on the left and right

        friend bool operator==(const Style &, const Style &) = default;
    };

    explicit ClassicTextBox(Style style, QWidget *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    void setStyle(const Style &style);
    const Style &style() const { return _style; }
    // A tap calls `onTap`; without one, taps go through to whatever lies below.
    void setTap(std::function<void()> onTap);
    bool hasTap() const { return bool(_onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Style _style;
    QString _text;
    std::function<void()> _onTap;
    bool _pressed = false;
};
