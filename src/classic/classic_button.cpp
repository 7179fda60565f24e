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

QString ClassicButton::breakableCaption(const QString &text)
{
    // A slash or a hyphen inside a word ("Einfügen/Abschließen") is a place the caption may go to the next line.
    QString out;
    out.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text.at(i));
        const bool inside = i > 0 && i + 1 < text.size() && !text.at(i + 1).isSpace() && !text.at(i - 1).isSpace();
        if (inside && (text.at(i) == u'/' || text.at(i) == u'-'))
            out.append(QChar(0x200B)); // a zero-width space: a break that draws nothing
    }
    return out;
}

qreal ClassicButton::captionPixelSize(const QRectF &area, const QString &text, qreal pixelSize, bool singleLine)
{
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Bold);
    const int flags = Qt::AlignCenter | (singleLine ? Qt::TextSingleLine : Qt::TextWordWrap);
    const QString shown = singleLine ? text : breakableCaption(text);
    // A caption keeps its size while it fits, going to a second line (at a space, a slash or a hyphen) first; only
    // what does not fit so shrinks, as far as it must: a caption is never cut.
    qreal size = pixelSize;
    for (; size > 1; size *= 0.94) {
        font.setPixelSize(qMax(1, qRound(size)));
        const QRectF needed = QFontMetricsF(font).boundingRect(area, flags, shown);
        if (needed.width() <= area.width() && needed.height() <= area.height())
            break;
    }
    return qMax<qreal>(1, qRound(size));
}

void ClassicButton::paintCaption(QPainter &painter, const QRectF &area, const QString &text, qreal pixelSize,
                                 bool singleLine)
{
    if (text.isEmpty())
        return;
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(int(captionPixelSize(area, text, pixelSize, singleLine)));
    const int flags = Qt::AlignCenter | (singleLine ? Qt::TextSingleLine : Qt::TextWordWrap);
    const QString shown = singleLine ? text : breakableCaption(text);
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
