#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The program's own assets, addressed as "assets/<name>".
class AssetSource
{
public:
    virtual ~AssetSource() = default;
    // The whole file; throws StateError when it cannot be read.
    virtual QCoro::Task<QByteArray> load(QString path) = 0;
};

// Reads the assets compiled into the program's resources (":/assets/...").
class ResourceAssetSource final : public AssetSource
{
public:
    QCoro::Task<QByteArray> load(QString path) override;
    // The resource path of an asset, for widgets that load images directly.
    static QString resourcePath(const QString &path);
};
