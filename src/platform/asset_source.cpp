#include "asset_source.h"

#include "pos_error.h"

#include <QImageReader>
#include <QResource>

namespace {
// Points `resource` at a file among the assets; throws StateError when there is none (a folder has no data).
void openAsset(QResource &resource, const QString &path)
{
    resource.setFileName(ResourceAssetSource::resourcePath(path));
    if (!resource.isValid() || !resource.data())
        throw StateError(QStringLiteral("Não foi possível ler o recurso %1.").arg(path));
}
} // namespace

QCoro::Task<QByteArray> AssetSource::loadPacked(QString path)
{
    auto read = load(std::move(path));
    const QByteArray bytes = co_await read;
    co_return qCompress(bytes, 1);
}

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

// Read from the resource itself rather than through QFile, which unpacks a compressed file into a buffer of its own
// and copies it again into what it gives.
QCoro::Task<QByteArray> ResourceAssetSource::load(QString path)
{
    QResource resource;
    openAsset(resource, path);
    co_return resource.uncompressedData();
}

QCoro::Task<QByteArray> ResourceAssetSource::loadPacked(QString path)
{
    QResource resource;
    openAsset(resource, path);
    if (resource.compressionAlgorithm() == QResource::ZlibCompression)
        co_return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    co_return qCompress(resource.uncompressedData(), 1);
}
