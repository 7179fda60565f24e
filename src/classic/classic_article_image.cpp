/*
 * Paints an article's picture with its name below, and reads the picture only once the widget is
 * first painted. paintEvent records the identity of the wanted picture in _started and launches
 * _load, which waits for the cache, decodes the bytes and asks for a repaint. setArticle clears
 * _started when the identity changes, and that both allows a new read and makes a late result of
 * the old one count for nothing.
 */
#include "classic_article_image.h"

#include "classic_button.h"
#include "classic_canvas.h"
#include "image_cache/product_image_cache.h"

#include <QPainter>

#include <algorithm>

ClassicArticleImage::ClassicArticleImage(QString scope, ClassicArticle article, ProductImageCache *cache,
                                         QWidget *parent)
    : QWidget(parent), _scope(std::move(scope)), _article(std::move(article)),
      _cache(cache ? cache : &ProductImageCache::shared())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ClassicArticleImage::identity() const
{
    // The separator makes this non-empty even without scope and address, so an empty _started can
    // only mean that no read was begun.
    return _scope + u'|' + (_article.imageUri ? _article.imageUri->toString() : QString());
}

void ClassicArticleImage::setArticle(QString scope, ClassicArticle article)
{
    _scope = std::move(scope);
    _article = std::move(article);
    // A change of name alone keeps the picture and just repaints; another identity drops the old
    // picture at once, and the next paint starts the new read.
    if (!_started.isEmpty() && _started != identity()) {
        _started.clear();
        _status = Status::pending;
        _image = {};
    }
    update();
}

QCoro::Task<void> ClassicArticleImage::_load(QString identity, QString scope, QUrl address)
{
    QPointer<ClassicArticleImage> alive(this);
    QPointer<ProductImageCache> cache = _cache;
    Status status = Status::failed;
    QImage image;
    try {
        if (cache) {
            const QByteArray bytes = co_await cache->load(scope, address);
            if (image.loadFromData(bytes))
                status = Status::loaded;
        }
    } catch (...) {
        status = Status::failed; // an unreadable picture shows the "unavailable" icon
    }
    // The widget is tested before its member is read, as it may have been deleted during the wait.
    if (!alive || alive->_started != identity)
        co_return; // the tile went, or shows another picture now
    alive->_status = status;
    alive->_image = image;
    alive->update();
    emit alive->statusChanged();
}

void ClassicArticleImage::paintEvent(QPaintEvent *)
{
    if (_started.isEmpty() && _article.imageUri) {
        _started = identity();
        _load(_started, _scope, *_article.imageUri);
    }
    const qreal s = ClassicCanvas::scaleOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, qRound(11 * s)));
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    const QRectF inner = QRectF(rect()).adjusted(4 * s, 4 * s, -4 * s, -3 * s);
    const QRectF nameArea(inner.left(), inner.bottom() - 2 * metrics.height(), inner.width(), 2 * metrics.height());
    const QRectF imageArea(inner.left(), inner.top(), inner.width(), nameArea.top() - inner.top() - 2 * s);

    QImage shown = _image;
    if (_status != Status::loaded) {
        const QString icon = _status == Status::failed ? QStringLiteral("pos_image_unavailable.png")
                                                       : QStringLiteral("pos_image_placeholder.png");
        shown = ClassicButton::spriteImage(icon).toImage();
    }
    // The null test also keeps the divisions below from a zero size. With s = 1 and an area of 100
    // x 60, a 200 x 200 picture gets k = min(0.5, 0.3, 1) = 0.3 and is drawn 60 x 60; an 80 x 80
    // icon is held to k = 0.5, so 40 x 40.
    if (!shown.isNull() && imageArea.height() > 0) {
        // centred and shrunk to fit, never enlarged beyond its own size on the canvas
        const qreal k = std::min({imageArea.width() / shown.width(), imageArea.height() / shown.height(),
                              _status == Status::loaded ? s : 0.5 * s});
        const QSizeF size(shown.width() * k, shown.height() * k);
        painter.drawImage(QRectF(imageArea.center() - QPointF(size.width() / 2, size.height() / 2), size), shown);
    }
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(nameColor));
    // at most two lines
    QString name = _article.name;
    // Cut to the length of two lines less one average character, an allowance for the space word
    // wrap leaves: 174 for an area 90 wide and characters of 6.
    const QString twoLines = metrics.elidedText(name, Qt::ElideRight, nameArea.width() * 2 - metrics.averageCharWidth());
    painter.drawText(nameArea, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, twoLines);
}
