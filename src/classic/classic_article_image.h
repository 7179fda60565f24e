#pragma once

#include "classic_catalog.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class ProductImageCache;

// The picture of an article tile: the image area with the article's name under it. The picture is read from the
// shared product image cache when the tile is first drawn; a placeholder shows while it is pending and an
// "unavailable" icon when it could not be read or decoded.
class ClassicArticleImage : public QWidget
{
    Q_OBJECT
public:
    enum class Status { pending, loaded, failed };
    static constexpr QRgb nameColor = 0xFF555555;

    ClassicArticleImage(QString scope, ClassicArticle article, ProductImageCache *cache = nullptr,
                        QWidget *parent = nullptr);

    // New inputs; another scope or image address starts a new read.
    void setArticle(QString scope, ClassicArticle article);
    Status status() const { return _status; }
    QString identity() const;

signals:
    void statusChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load(QString identity, QString scope, QUrl address);

    QString _scope;
    ClassicArticle _article;
    QPointer<ProductImageCache> _cache;
    QString _started; // identity of the read under way or done, "" before the first draw
    Status _status = Status::pending;
    QImage _image;
};
