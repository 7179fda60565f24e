#include "classic_button.h"

#include "classic_command_words.h"

#include "classic_canvas.h"
#include "pos_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

ClassicButton::ClassicButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) {
            const Tap tap = _onTap; // the callback may reconfigure or delete this button
            tap();
        }
    });
    setEnabled(false);
}

ClassicButton::ClassicButton(QString label, QString sprite, Tap onTap, bool selected, qreal fontSize, QWidget *parent)
    : ClassicButton(parent)
{
    configure(std::move(label), std::move(sprite), std::move(onTap), selected, fontSize);
}

void ClassicButton::configure(QString label, QString sprite, Tap onTap, bool selected, qreal fontSize)
{
    // The sale screen configures every button at each of its rebuilds; a button is painted again only when its
    // look changes (the caption and the enabled state repaint it on their own).
    const bool looksOtherwise = sprite != _sprite || selected != _selected || fontSize != _fontSize;
    setText(label);
    setAccessibleName(label);
    _sprite = std::move(sprite);
    _onTap = std::move(onTap);
    _selected = selected;
    _fontSize = fontSize;
    setEnabled(bool(_onTap));
    if (looksOtherwise)
        update();
}

void ClassicButton::setContent(QWidget *content)
{
    if (_content == content)
        return;
    delete _content;
    _content = content;
    if (_content) {
        _content->setParent(this);
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        _layoutContent();
        _content->show();
    }
    update();
}

QPixmap ClassicButton::spriteImage(const QString &sprite)
{
    const QString path = QStringLiteral(":/assets/classic/") + sprite;
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

void ClassicButton::paintCaption(QPainter &painter, const QRectF &area, const QString &text, qreal pixelSize,
                                 bool singleLine)
{
    if (text.isEmpty())
        return;
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Bold);
    const int flags = Qt::AlignCenter | (singleLine ? Qt::TextSingleLine : Qt::TextWordWrap);
    // A caption keeps its size while it fits; a long word (or a long single line) shrinks, down to 60 % of the
    // size, and what still does not fit is elided: nothing is drawn past the button.
    const qreal smallest = pixelSize * 0.6;
    for (qreal size = pixelSize;; size *= 0.94) {
        font.setPixelSize(qMax(1, qRound(size)));
        const QFontMetricsF metrics(font);
        const QRectF needed = metrics.boundingRect(area, flags, text);
        if ((needed.width() <= area.width() && needed.height() <= area.height()) || size * 0.94 < smallest)
            break;
    }
    const QFontMetricsF metrics(font);
    QString shown = text;
    if (singleLine) {
        shown = metrics.elidedText(text, Qt::ElideRight, area.width());
    } else {
        // Each word that is still wider than the button is elided on its own; wrapping does the rest.
        QStringList words = text.split(u' ');
        for (QString &word : words)
            if (metrics.horizontalAdvance(word) > area.width())
                word = metrics.elidedText(word, Qt::ElideRight, area.width());
        shown = words.join(u' ');
    }
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(captionShadow));
    painter.drawText(area.translated(1, 1), flags, shown);
    painter.setPen(QColor::fromRgba(captionColor));
    painter.drawText(area, flags, shown);
}

bool ClassicButton::keepsOneLine() const
{
    // "Fechar" and the close caption in the language of the view this button is part of.
    const QString caption = text();
    return caption == ClassicCommandWord::close || caption == PosText::of(this).ui(QStringLiteral("close"));
}

void ClassicButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    QPainterPath clip;
    clip.addRoundedRect(area, cornerRadius * ClassicCanvas::scaleOf(this), cornerRadius * ClassicCanvas::scaleOf(this));
    painter.setClipPath(clip);

    const QPixmap frames = spriteImage(_sprite);
    if (!frames.isNull()) {
        const qreal top = _selected ? -area.height() : 0;
        painter.drawPixmap(QRectF(0, top, area.width(), area.height() * 3), frames, QRectF(frames.rect()));
    }
    if (_content)
        return;
    paintCaption(painter, area.adjusted(2, 1, -2, -1), text(), _fontSize * ClassicCanvas::scaleOf(this), keepsOneLine());
}

void ClassicButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    _layoutContent();
}

void ClassicButton::_layoutContent()
{
    if (_content)
        _content->setGeometry(rect());
}
