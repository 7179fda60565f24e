/*
 * Keeps secrets in the system's store through QtKeychain jobs, each awaited in a coroutine until
 * it reports that it has finished. Every operation makes a job for the service name, holds it in a
 * unique_ptr, hands it to runJob and then judges the job's error. An entry that does not exist is
 * an ordinary outcome: a read gives no value and a removal counts as done. Other errors are
 * logged; tryRead returns them inside its Reading, while the other operations throw.
 */
#include "keychain_secure_store.h"

#include "platform_logging.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    // A QtKeychain job deletes itself once finished unless told otherwise. The callers own the job
    // and read its error and data after the wait, so this has to be off before the start.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}
} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

QCoro::Task<SecureStore::Reading> KeychainSecureStore::tryRead(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_service));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return Reading{};
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcPlatform) << "secure store read failed:" << job->errorString();
        // Marked unreadable, which is not the same as absent; the last flag tells a missing
        // backend from other errors, and read() passes it on to readFailure.
        co_return Reading{std::nullopt, true, job->error() == QKeychain::NoBackendAvailable};
    }
    co_return Reading{job->textData(), false};
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto reading = tryRead(std::move(key));
    const Reading found = co_await reading;
    if (found.unreadable)
        throw readFailure(found.unavailable);
    co_return found.value;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_service));
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcPlatform) << "secure store write failed:" << job->errorString();
        throw writeFailure(job->error() == QKeychain::NoBackendAvailable);
    }
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_service));
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        qCWarning(lcPlatform) << "secure store delete failed:" << job->errorString();
        throw writeFailure(job->error() == QKeychain::NoBackendAvailable);
    }
}
