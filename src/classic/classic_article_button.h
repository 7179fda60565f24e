#pragma once

#include "classic_button.h"

#include <QTimer>
#include <QVariantAnimation>

// An article tile: a sprite button whose every tap adds a line at once, with a "+n" badge that counts the taps
// of a burst and disappears once a pause reaches 650 ms.
class ClassicArticleButton : public ClassicButton
{
    Q_OBJECT
public:
    static constexpr int burstMilliseconds = 650;
    static constexpr int badgeAnimationMilliseconds = 210;
    static constexpr QRgb badgeColor = 0xFFFF8A00;
    static constexpr qreal badgeOpacity = 0.92;

    explicit ClassicArticleButton(QWidget *parent = nullptr);

    // New inputs; a different label gives the tile a fresh counter.
    void setArticle(QString label, QString sprite, Tap onTap);
    int tapCount() const { return _tapCount; }
    qreal badgeScale() const { return _scale; }

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _tap();
    void _reset();

    QWidget *_badge; // drawn above a picture content too
    Tap _insert;
    QTimer _tapTimer;
    QVariantAnimation _controller;
    bool _tappedOnRelease = false;
    int _tapCount = 0;
    qreal _scale = 1;
};
