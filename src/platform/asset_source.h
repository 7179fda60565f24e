#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

// The program's own assets, addressed as "assets/<name>".
class AssetSource
{
public:
    virtual ~AssetSource() = default;
    // The whole file; throws StateError when it cannot be read.
    virtual QCoro::Task<QByteArray> load(QString path) = 0;
    // The whole file compressed as qCompress makes it (qUncompress gives the file back), for a caller that keeps a
    // file packed and unpacks it when it needs it; throws as `load` does. This one compresses what `load` gives.
    virtual QCoro::Task<QByteArray> loadPacked(QString path);
};

// Reads the assets compiled into the program's resources (":/assets/...").
class ResourceAssetSource final : public AssetSource
{
public:
    QCoro::Task<QByteArray> load(QString path) override;
    // A file compiled in compressed with zlib is given as it lies in the program's data (rcc packs it as qCompress
    // does), neither unpacked nor copied.
    QCoro::Task<QByteArray> loadPacked(QString path) override;
    // The resource path of an asset, for widgets that load images directly.
    static QString resourcePath(const QString &path);
    // A PNG picture among the assets, read by the PNG reader by name: guessing the format would have every image
    // plugin of the system loaded to look at the file. A null image when it cannot be read.
    static QImage readPng(const QString &path);
};
