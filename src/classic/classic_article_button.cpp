#include "classic_article_button.h"

#include "classic_canvas.h"

#include <QPainter>
#include <QPainterPath>

ClassicArticleButton::ClassicArticleButton(QWidget *parent) : ClassicButton(parent)
{
    _tapTimer.setSingleShot(true);
    _tapTimer.setInterval(burstMilliseconds);
    connect(&_tapTimer, &QTimer::timeout, this, [this] {
        _tapCount = 0;
        update();
    });
    _controller.setDuration(badgeAnimationMilliseconds);
    _controller.setStartValue(0.0);
    _controller.setEndValue(1.0);
    _controller.setEasingCurve(QEasingCurve::OutBack);
    connect(&_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toReal();
        update();
    });
}

void ClassicArticleButton::setArticle(QString label, QString sprite, Tap onTap)
{
    if (label != this->label())
        _reset();
    _insert = std::move(onTap);
    Tap tap;
    if (_insert)
        tap = [this] { _tap(); };
    configure(std::move(label), std::move(sprite), std::move(tap), false, defaultFontSize);
}

void ClassicArticleButton::_reset()
{
    _tapTimer.stop();
    _controller.stop();
    _scale = 1;
    _tapCount = 0;
    update();
}

void ClassicArticleButton::_tap()
{
    _tapTimer.stop();
    ++_tapCount;
    update();
    // A desktop terminal has no haptic engine: the badge is the feedback.
    _controller.stop();
    _controller.start();
    _tapTimer.start();
    emit tapped();
    if (_insert) {
        const Tap insert = _insert;
        insert();
    }
}

void ClassicArticleButton::paintEvent(QPaintEvent *event)
{
    ClassicButton::paintEvent(event);
    if (_tapCount <= 0)
        return;
    const qreal s = ClassicCanvas::scaleOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, qRound(14 * s)));
    font.setWeight(QFont::Black);
    const QString text = QStringLiteral("+") + QString::number(_tapCount);
    const QFontMetricsF metrics(font);
    const qreal h = metrics.height() + 4 * s;
    const qreal w = qMax(h, metrics.horizontalAdvance(text) + 14 * s);
    const QRectF pill(width() - 5 * s - w, 5 * s, w, h);
    painter.translate(pill.center());
    painter.scale(_scale, _scale);
    painter.translate(-pill.center());
    QColor color = QColor::fromRgba(badgeColor);
    color.setAlphaF(badgeOpacity);
    QPainterPath path;
    path.addRoundedRect(pill, h / 2, h / 2);
    painter.fillPath(path, color);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
}
