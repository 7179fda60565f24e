#include "asset_source.h"

#include "pos_error.h"

#include <QFile>
#include <QImageReader>

QString ResourceAssetSource::resourcePath(const QString &path)
{
    return QStringLiteral(":/") + path;
}

QImage ResourceAssetSource::readPng(const QString &path)
{
    QImageReader reader(resourcePath(path), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QCoro::Task<QByteArray> ResourceAssetSource::load(QString path)
{
    QFile file(resourcePath(path));
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Não foi possível ler o recurso %1.").arg(path));
    co_return file.readAll();
}
