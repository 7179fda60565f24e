/*
 * Serves product images from memory, then from disk, then from the network. A load that misses
 * memory joins the pending one for its key or starts _drive, which runs _read and passes the bytes
 * or the error to the waiters through a shared PendingLoad. _read asks the store, downloads on a
 * miss, writes the result back and puts it in memory. The cache can be destroyed while a coroutine
 * is suspended, so its members are touched after a wait only once a QPointer shows it still
 * exists. The maps and the list have no lock, so one cache belongs to one thread.
 */
#include "product_image_cache.h"

#include "app_context.h"
#include "clock.h"
#include "network_link.h"
#include "pos_error.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const QString invalidAddress = QStringLiteral("URL de imagem inválida");
const QString invalidReply = QStringLiteral("Resposta de imagem inválida");
const QString downloadTimedOut = QStringLiteral("Tempo esgotado ao descarregar a imagem.");
const QString downloadFailed = QStringLiteral("Falha de rede ao descarregar a imagem.");

qint64 microsecondsNow()
{
    if (const auto *clock = AppContext::instance().clock)
        return clock->sinceEpoch().count();
    return SystemClock().sinceEpoch().count();
}

bool flushToDisk(QFile &file)
{
    // flush() only hands Qt's buffer to the system; the second call waits for the disk. Without
    // it, a power cut after the rename could leave the key's name on a file with missing content.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool isPlainWebAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == u"http" || scheme == u"https") && !address.host().isEmpty()
           && address.userInfo().isEmpty() && !address.authority(QUrl::FullyEncoded).contains(u'@');
}

} // namespace

// ---- FileImageStore -------------------------------------------------------------------------------------

FileImageStore::FileImageStore(QString root)
    : _root(root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : std::move(root))
{
}

QString FileImageStore::_directory() const
{
    const QString path = QDir(_root).filePath(QString::fromLatin1(folderName));
    if (!QDir().mkpath(path))
        throw StateError(QStringLiteral("Não foi possível criar a pasta das imagens."));
    return path;
}

QString FileImageStore::_file(const QString &key) const
{
    return QDir(_directory()).filePath(key);
}

QCoro::Task<std::optional<QByteArray>> FileImageStore::read(QString key)
{
    QFile file(_file(key));
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Não foi possível ler a imagem guardada."));
    co_return file.readAll();
}

QCoro::Task<void> FileImageStore::write(QString key, QByteArray bytes)
{
    // The temporary file lies beside its target, so the rename stays within one file system. At 5
    // microseconds, key "ab" is written as "ab.5.tmp".
    const QString target = _file(key);
    const QString temporary = target + u'.' + QString::number(microsecondsNow()) + QStringLiteral(".tmp");
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
                         && flushToDisk(file);
    // Closed before the rename because Windows does not normally rename an open file.
    file.close();
    std::error_code renamed;
    if (written)
        std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), renamed);
    if (!written || renamed) {
        QFile::remove(temporary);
        throw StateError(QStringLiteral("Não foi possível guardar a imagem."));
    }
    co_return;
}

QCoro::Task<void> FileImageStore::clearAll()
{
    // The path is built here because _directory() would create the folder just to have it removed.
    const QString path = QDir(_root).filePath(QString::fromLatin1(folderName));
    QDir folder(path);
    if (folder.exists() && !folder.removeRecursively())
        throw StateError(QStringLiteral("Não foi possível apagar as imagens guardadas."));
    _directory();
    co_return;
}

// ---- ProductImageCache ----------------------------------------------------------------------------------

namespace {
class LoadSettled : public QObject
{
    Q_OBJECT
signals:
    void done();
};
} // namespace

// Shared by _drive and the waiters, so it outlives its entry in _inFlight. Once finished is true,
// either error is set or bytes holds the image.
struct ProductImageCache::PendingLoad
{
    LoadSettled notifier;
    bool finished = false;
    QByteArray bytes;
    std::exception_ptr error;
};

ProductImageCache::ProductImageCache(std::unique_ptr<ImageStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store))
{
}

ProductImageCache::~ProductImageCache() = default;

ProductImageCache &ProductImageCache::shared()
{
    // Created on the first call and never deleted, so it is not torn down with the other statics
    // at exit.
    static auto *cache = new ProductImageCache(std::make_unique<FileImageStore>());
    return *cache;
}

QString ProductImageCache::keyFor(const QString &scope, const QUrl &address)
{
    // dump() writes no white space and escapes only the quote, the backslash and control characters.
    const auto text = nlohmann::json::array({scope.toStdString(), address.toString(QUrl::FullyEncoded).toStdString()})
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QByteArray> ProductImageCache::load(QString scope, QUrl address)
{
    if (!isPlainWebAddress(address))
        throw FormatException(invalidAddress);
    const QString key = keyFor(scope, address);

    if (const auto hit = _memoryIndex.constFind(key); hit != _memoryIndex.cend()) {
        // splice moves the list node without invalidating its iterator, so the index entry stays
        // right.
        _memory.splice(_memory.begin(), _memory, *hit);
        // A copy: QCoro moves from an lvalue given to co_return.
        co_return QByteArray(_memory.front().second);
    }

    auto pending = _inFlight.value(key);
    if (!pending) {
        pending = std::make_shared<PendingLoad>();
        // Inserted before _drive starts, since a QCoro task runs at once up to its first
        // suspension and may already take the entry out again.
        _inFlight.insert(key, pending);
        _drive(key, address, pending);
    }
    // A load that finished without suspending has already emitted done(), and waiting for it now
    // would never end.
    if (!pending->finished)
        co_await qCoro(&pending->notifier, &LoadSettled::done);
    if (pending->error)
        std::rethrow_exception(pending->error);
    co_return QByteArray(pending->bytes); // a copy for each waiter
}

QCoro::Task<void> ProductImageCache::_drive(QString key, QUrl address, std::shared_ptr<PendingLoad> pending)
{
    QPointer<ProductImageCache> alive(this);
    // Nobody awaits this task, so an exception has to be kept for the waiters here or it would be
    // lost.
    try {
        pending->bytes = co_await _read(key, address);
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->finished = true;
    // After clearAll a newer load may hold the same key; the comparison leaves that entry alone.
    if (alive && _inFlight.value(key) == pending)
        _inFlight.remove(key);
    // Comes last, because waiters resume from this signal and read finished, error and bytes.
    emit pending->notifier.done();
}

QCoro::Task<QByteArray> ProductImageCache::_read(QString key, QUrl address)
{
    QPointer<ProductImageCache> alive(this);
    std::optional<QByteArray> stored;
    try {
        stored = co_await _store->read(key);
    } catch (const std::exception &) {
        stored.reset(); // an unreadable file is a miss
    }
    if (!alive)
        throw StateError(invalidReply);

    QByteArray bytes;
    // An empty file counts as a miss and is downloaded again.
    if (stored && !stored->isEmpty()) {
        bytes = std::move(*stored);
    } else {
        bytes = co_await _download(address);
        if (!alive)
            throw StateError(invalidReply);
        try {
            co_await _store->write(key, bytes);
        } catch (const std::exception &) {
            // the image is still good for this run
        }
        // The download succeeded, so the waiters still get the bytes; only the memory step is left
        // out.
        if (!alive)
            co_return bytes;
    }
    _remember(key, bytes);
    co_return bytes;
}

QCoro::Task<QByteArray> ProductImageCache::_download(QUrl address)
{
    if (!_client)
        _client = NetworkLink::newClient();
    HttpRequestPlan plan;
    plan.url = address;
    plan.limit = _downloadLimit;
    plan.replyLimit = maxImageBytes;
    // How much of a reply the network may hold before we take it.
    plan.readBuffer = 256 * 1024;
    const HttpReply reply = co_await _client->exchange(std::move(plan));

    // The order decides which error is reported: size and time limits come before the status, and
    // the status before a broken body, so a 404 cut off midway is an invalid reply and not a
    // network failure.
    if (reply.end == HttpReply::End::tooLong)
        throw StateError(invalidReply);
    if (reply.end == HttpReply::End::timedOut)
        throw PosException(downloadTimedOut);
    if (reply.status == 0)
        throw PosException(downloadFailed);
    // Only the address itself answers: a redirect is a reply like any other status but 200.
    if (reply.status != 200)
        throw StateError(invalidReply);
    if (reply.end != HttpReply::End::answered)
        throw PosException(downloadFailed); // the connection broke during the body
    if (!QString::fromLatin1(reply.contentType).toLower().startsWith(u"image/"))
        throw StateError(invalidReply);
    if (reply.body.isEmpty())
        throw StateError(invalidReply);
    co_return reply.body;
}

void ProductImageCache::_remember(const QString &key, const QByteArray &bytes)
{
    // The old node must go first. Left in the list, it would later be evicted under the same key
    // and take the index entry of the newer node with it.
    if (const auto old = _memoryIndex.constFind(key); old != _memoryIndex.cend()) {
        _memory.erase(*old);
        _memoryIndex.erase(old);
    }
    _memory.emplace_front(key, bytes);
    _memoryIndex.insert(key, _memory.begin());
    while (_memory.size() > size_t(memoryLimit)) {
        // The index goes first because the key is read from the node that pop_back destroys. With
        // 64 images held, a 65th key drops the one unused for longest.
        _memoryIndex.remove(_memory.back().first);
        _memory.pop_back();
    }
}

QCoro::Task<void> ProductImageCache::clearAll()
{
    // Waiters keep their PendingLoad and still get its result, while a later load of the same key
    // starts anew. Memory is emptied before the store is asked, so it is clear even when the store
    // throws.
    _inFlight.clear();
    _memory.clear();
    _memoryIndex.clear();
    co_await _store->clearAll();
}

#include "product_image_cache.moc"
