#pragma once

#include <QAbstractButton>
#include <functional>

// The sprite button that every cell and most buttons of the classic front are made of. The sprite (an image
// under "assets/classic/") holds three frames stacked vertically: the first shows normally, the second when the
// button is selected. Without a tap callback the button is inert (and reported disabled).
class ClassicButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Tap = std::function<void()>;
    static constexpr qreal defaultFontSize = 12;
    static constexpr QRgb captionColor = 0xFF555555;
    static constexpr QRgb captionShadow = 0xFFDDDDDD;
    static constexpr qreal cornerRadius = 4;

    explicit ClassicButton(QWidget *parent = nullptr);
    ClassicButton(QString label, QString sprite, Tap onTap = {}, bool selected = false,
                  qreal fontSize = defaultFontSize, QWidget *parent = nullptr);

    // Changes everything at once (a redraw with new inputs).
    void configure(QString label, QString sprite, Tap onTap = {}, bool selected = false,
                   qreal fontSize = defaultFontSize);
    // Content drawn in place of the caption (owned by the button), or null for the caption.
    void setContent(QWidget *content);

    QString label() const { return text(); }
    QString sprite() const { return _sprite; }
    bool isSelected() const { return _selected; }
    qreal fontSize() const { return _fontSize; }
    bool hasTap() const { return bool(_onTap); }
    // The close caption ("Fechar", or its text in the language of the button's view) is drawn on one line.
    bool keepsOneLine() const;

    // Draws a caption in the style of these buttons (also used by tiles that show a name over the sprite), on two
    // lines before it shrinks, and shrunk no more than it must to stay whole inside `area`.
    static void paintCaption(QPainter &painter, const QRectF &area, const QString &text, qreal pixelSize,
                             bool singleLine);
    // The pixel size that caption is drawn at in `area`.
    static qreal captionPixelSize(const QRectF &area, const QString &text, qreal pixelSize, bool singleLine);
    // The caption with the places it may break inside a word marked (after a slash or a hyphen).
    static QString breakableCaption(const QString &text);
    static QPixmap spriteImage(const QString &sprite);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSize sizeHint() const override { return {120, 56}; }

private:
    void _layoutContent();

    QString _sprite;
    Tap _onTap;
    bool _selected = false;
    qreal _fontSize = defaultFontSize;
    QWidget *_content = nullptr;
};
