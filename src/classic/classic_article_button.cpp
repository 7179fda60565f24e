/*
 * Draws an article tile that inserts on mouse release and counts quick taps in a badge. setArticle
 * stores the insert callback and hands the base button a wrapper around _tap, so a click that does
 * not come from a release takes the same path. _tap raises the count, restarts the pop animation
 * and the pause timer, then runs the callback. The Badge child keeps no state: it reads count and
 * scale from the tile whenever it paints.
 */
#include "classic_article_button.h"

#include "classic_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
// The "+n" badge, in a layer of its own over the tile and any picture on it.
class Badge final : public QWidget
{
public:
    explicit Badge(ClassicArticleButton *tile) : QWidget(tile), _tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_tile->tapCount() <= 0)
            return;
        const qreal s = ClassicCanvas::scaleOf(_tile);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(qMax(1, qRound(14 * s)));
        font.setWeight(QFont::Black);
        const QString text = QStringLiteral("+") + QString::number(_tile->tapCount());
        const QFontMetricsF metrics(font);
        const qreal h = metrics.height() + 4 * s;
        // Never narrower than high, so a short text still gets a round badge. With s = 1, a text
        // 16 wide and 16 high gives h = 20 and w = 30; on a tile 100 wide the pill runs from x =
        // 65 to 95.
        const qreal w = qMax(h, metrics.horizontalAdvance(text) + 14 * s);
        const QRectF pill(width() - 5 * s - w, 5 * s, w, h);
        const qreal scale = _tile->badgeScale();
        painter.translate(pill.center());
        painter.scale(scale, scale);
        painter.translate(-pill.center());
        QColor color = QColor::fromRgba(ClassicArticleButton::badgeColor);
        color.setAlphaF(ClassicArticleButton::badgeOpacity);
        QPainterPath path;
        path.addRoundedRect(pill, h / 2, h / 2);
        painter.fillPath(path, color);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, text);
    }

private:
    ClassicArticleButton *_tile;
};
} // namespace

ClassicArticleButton::ClassicArticleButton(QWidget *parent) : ClassicButton(parent), _badge(new Badge(this))
{
    // Each tap restarts this timer, so only a pause clears the count: taps at 0, 400 and 800 ms
    // show +1, +2, +3, and the badge goes at 1450 ms.
    _tapTimer.setSingleShot(true);
    _tapTimer.setInterval(burstMilliseconds);
    connect(&_tapTimer, &QTimer::timeout, this, [this] {
        _tapCount = 0;
        _badge->update();
    });
    _controller.setDuration(badgeAnimationMilliseconds);
    _controller.setStartValue(0.0);
    _controller.setEndValue(1.0);
    _controller.setEasingCurve(QEasingCurve::OutBack);
    connect(&_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toReal();
        _badge->update();
    });
}

void ClassicArticleButton::setArticle(QString label, QString sprite, Tap onTap)
{
    if (label != this->label())
        _reset();
    _insert = std::move(onTap);
    Tap tap;
    if (_insert)
        tap = [this] {
            if (!_tappedOnRelease)
                _tap();
        };
    configure(std::move(label), std::move(sprite), std::move(tap), false, defaultFontSize);
}

void ClassicArticleButton::_reset()
{
    _tapTimer.stop();
    _controller.stop();
    _scale = 1;
    _tapCount = 0;
    _badge->update();
}

void ClassicArticleButton::_tap()
{
    _tapTimer.stop();
    ++_tapCount;
    _badge->raise();
    _badge->update();
    // A desktop terminal has no haptic engine: the badge is the feedback.
    _controller.stop();
    // start() does nothing on a running animation, hence the stop() before it.
    _controller.start();
    _tapTimer.start();
    emit tapped();
    if (_insert) {
        // Run from a copy and last: the callback may replace _insert through setArticle, or delete
        // the tile.
        const Tap insert = _insert;
        insert();
    }
}

void ClassicArticleButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Send first, draw after: QAbstractButton repaints the tile before it reports the click, so the tap acts here,
    // ahead of that repaint, and the click that follows is not acted on again.
    if (event->button() != Qt::LeftButton || !isDown() || !_insert
        || !hitButton(event->position().toPoint())) {
        ClassicButton::mouseReleaseEvent(event);
        return;
    }
    QPointer<ClassicArticleButton> alive(this);
    // Set before the base class reports the click, so the wrapper from setArticle skips a second
    // _tap; cleared afterwards so that a later click without a release counts again.
    _tappedOnRelease = true;
    _tap();
    if (!alive)
        return;
    ClassicButton::mouseReleaseEvent(event);
    if (alive)
        _tappedOnRelease = false;
}

void ClassicArticleButton::resizeEvent(QResizeEvent *event)
{
    ClassicButton::resizeEvent(event);
    _badge->setGeometry(rect());
    _badge->raise();
}
