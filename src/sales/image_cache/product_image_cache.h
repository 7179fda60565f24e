#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <utility>

class HttpClient;

// Where downloaded product images are kept between runs.
class ImageStore
{
public:
    virtual ~ImageStore() = default;
    // The stored bytes of `key`, or none when nothing is stored.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QByteArray bytes) = 0;
    // Removes every stored image.
    virtual QCoro::Task<void> clearAll() = 0;
};

// Images as files named by their key in one folder of the per-user cache, which the user or the system may clear
// at any time (a missing image is downloaded again). A write goes to a temporary file first and replaces the key's file by a rename, so a reader never sees half an image.
class FileImageStore final : public ImageStore
{
public:
    static constexpr auto folderName = "pos_product_images_v1";

    // `root` is the folder that holds the image folder; empty means the per-user cache folder.
    explicit FileImageStore(QString root = {});

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<void> write(QString key, QByteArray bytes) override;
    QCoro::Task<void> clearAll() override;

    // The image folder, created with its parents when missing.
    QString _directory() const;
    QString _file(const QString &key) const;

private:
    QString _root;
};

// The product images of the article tiles: the recently used ones in memory, every downloaded one on disk,
// and one download per image however many tiles ask for it at once.
class ProductImageCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxImageBytes = 10'485'760;
    static constexpr int memoryLimit = 64;
    static constexpr std::chrono::milliseconds downloadLimit{20'000};

    explicit ProductImageCache(std::unique_ptr<ImageStore> store, QObject *parent = nullptr);
    ~ProductImageCache() override;

    // The one cache of the process, on the files of the per-user cache folder.
    static ProductImageCache &shared();

    // The bytes of the image at `address`, kept apart per `scope` (company or server). Fails with a
    // FormatException for an address that is not a plain http(s) address with a host, and with a StateError
    // for a reply that is not an image of at most maxImageBytes.
    QCoro::Task<QByteArray> load(QString scope, QUrl address);

    // SHA-256, in lower-case hexadecimal, of the compact JSON array [scope, address].
    static QString keyFor(const QString &scope, const QUrl &address);

    // Forgets the pending loads and the images in memory and removes the stored ones.
    QCoro::Task<void> clearAll();

    // The time a download may take (downloadLimit unless changed; tests shorten it).
    void setDownloadLimit(std::chrono::milliseconds limit) { _downloadLimit = limit; }

private:
    struct PendingLoad;

    QCoro::Task<void> _drive(QString key, QUrl address, std::shared_ptr<PendingLoad> pending);
    QCoro::Task<QByteArray> _read(QString key, QUrl address);
    QCoro::Task<QByteArray> _download(QUrl address);
    void _remember(const QString &key, const QByteArray &bytes);

    using MemoryEntries = std::list<std::pair<QString, QByteArray>>; // most recently used first

    std::unique_ptr<ImageStore> _store;
    std::chrono::milliseconds _downloadLimit = downloadLimit;
    // Made on the first download.
    std::unique_ptr<HttpClient> _client;
    QHash<QString, std::shared_ptr<PendingLoad>> _inFlight;
    MemoryEntries _memory;
    QHash<QString, MemoryEntries::iterator> _memoryIndex;
};
