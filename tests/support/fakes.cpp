/*
 * Implements in-memory ports whose answers, delays and failures tests set through public fields.
 * The stores wait first and look at their fields afterwards, so a change made during the delay
 * still counts. The presenter logs a message before it answers, and the session end runs through
 * whichever presenter and navigator the application context holds at that moment.
 */
#include "fakes.h"

#include "app_context.h"
#include "navigator.h"
#include "stack_navigator.h"
#include "pos_error.h"

#include <QCoroTimer>
#include <QDialog>
#include <QFile>

namespace {
// A delay of zero does not suspend, so a store without a delay finishes within the call.
QCoro::Task<void> pause(std::chrono::milliseconds delay)
{
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
}
} // namespace

QCoro::Task<QVariant> MemorySettingsStore::value(QString key)
{
    co_await pause(delay);
    co_return values.value(key);
}

QCoro::Task<void> MemorySettingsStore::setValue(QString key, QVariant value)
{
    co_await pause(delay);
    if (failWrites)
        throw StateError(QStringLiteral("Não foi possível gravar as definições."));
    values.insert(key, value);
}

QCoro::Task<void> MemorySettingsStore::remove(QString key)
{
    co_await pause(delay);
    if (failWrites)
        throw StateError(QStringLiteral("Não foi possível gravar as definições."));
    values.remove(key);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await pause(delay);
    // Either flag fails the read, but only `unavailable` is passed on, so that the failure can
    // tell a missing store from a failed read.
    if (unavailable || failReads)
        throw SecureStore::readFailure(unavailable);
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    co_await pause(delay);
    // The limit counts UTF-8 bytes, not characters: "é" takes two. A refused write is neither
    // logged nor stored.
    if (unavailable || failWrites || value.toUtf8().size() > maxSecretBytes)
        throw SecureStore::writeFailure(unavailable);
    writeLog << key;
    values.insert(key, value);
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    co_await pause(delay);
    // Tested before failWrites, so a removal succeeds when both flags are set.
    if (unavailable)
        co_return;
    if (failWrites)
        throw SecureStore::writeFailure();
    values.remove(key);
}

void FakeClock::setLocal(const QDateTime &local, int microsecond)
{
    // The division drops the milliseconds of `local`, and `microsecond` alone gives the fraction.
    // At 1500 ms since the epoch with microsecond 20, the clock stands at 1000020.
    now = std::chrono::microseconds((local.toMSecsSinceEpoch() / 1000) * 1000000 + microsecond);
}

QCoro::Task<QByteArray> FakeAssetSource::load(QString path)
{
    // Sources are tried in order: a path listed as failing, the map, the folder, then the
    // resources. A file that cannot be opened in the folder falls through to the next source
    // instead of failing at once.
    if (failing.contains(path))
        throw StateError(QStringLiteral("Não foi possível ler o recurso %1.").arg(path));
    if (files.contains(path))
        co_return files.value(path);
    if (!folder.isEmpty()) {
        QFile file(folder + u'/' + path);
        if (file.open(QIODevice::ReadOnly))
            co_return file.readAll();
    }
    if (fallBackToResources)
        co_return co_await ResourceAssetSource().load(path);
    throw StateError(QStringLiteral("Não foi possível ler o recurso %1.").arg(path));
}

QCoro::Task<void> FakePresenter::alert(QString title, QString message, QString okLabel)
{
    // Recorded before the wait, so a test can see the alert while it is still open.
    shown.append({QStringLiteral("alert"), title, message, {okLabel}});
    co_await pause(alertDelay);
}

QCoro::Task<bool> FakePresenter::confirm(QString title, QString message, QString confirmLabel, QString cancelLabel)
{
    shown.append({QStringLiteral("confirm"), title, message, {confirmLabel, cancelLabel}});
    // With answers {true}, the first call gives true and later ones give defaultConfirm.
    co_return confirmAnswers.isEmpty() ? defaultConfirm : confirmAnswers.takeFirst();
}

QCoro::Task<int> FakePresenter::choose(QString title, QStringList options, QString cancelLabel, int apartFrom)
{
    shown.append({QStringLiteral("choose"), title, {}, options});
    co_return chooseAnswers.isEmpty() ? -1 : chooseAnswers.takeFirst();
}

void FakePresenter::snack(QString message)
{
    shown.append({QStringLiteral("snack"), {}, message, {}});
}

QCoro::Task<int> FakePresenter::showDialog(QDialog *dialog)
{
    // A dialog has no message, so its object name is kept in that field for tests to recognise it.
    shown.append({QStringLiteral("dialog"), dialog->windowTitle(), dialog->objectName(), {}});
    const int result = onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    // Deletion waits for the event loop, so onDialog has finished with the dialog before it goes.
    dialog->deleteLater();
    co_return result;
}

QStringList FakePresenter::snacks() const
{
    QStringList out;
    for (const auto &s : shown)
        if (s.kind == u"snack")
            out << s.message;
    return out;
}

QStringList FakePresenter::alerts() const
{
    QStringList out;
    for (const auto &s : shown)
        if (s.kind == u"alert")
            out << s.message;
    return out;
}

QCoro::Task<void> FakeFileSharer::share(QByteArray bytes, QString fileName)
{
    if (failure)
        throw PosException(*failure);
    shared.append({std::move(bytes), std::move(fileName)});
    co_return;
}

QCoro::Task<void> FakeSessionEnd::endSession()
{
    // Counted before the early return, so ends without a presenter or navigator count too.
    ++ends;
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter || !AppContext::instance().navigator)
        co_return;
    co_await presenter->alert(QStringLiteral("Sessão terminada"), QStringLiteral("A sessão terminou. Volte a entrar."),
                              QStringLiteral("OK"));
    // Read from the context again, since either one may have been replaced or removed while the
    // alert was open.
    if (auto *open = AppContext::instance().presenter)
        open->closeAll();
    Navigator *navigator = AppContext::instance().navigator;
    if (auto *stack = dynamic_cast<StackNavigator *>(navigator))
        co_await stack->showAloneOnceOthersGone(QStringLiteral("/login"));
    else if (navigator)
        navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
}
