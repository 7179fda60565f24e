/*
 * Saves the bytes where the operator chooses, then tries to open the saved file. The coroutine
 * waits on the presenter's dialog, writes only after an accepted choice, and treats a failed write
 * as an error but a failed opening as a mere warning.
 */
#include "file_sharer.h"

#include "app_context.h"
#include "logging.h"
#include "pos_error.h"
#include "presenter.h"
#include "url_opener.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

QCoro::Task<void> DesktopFileSharer::share(QByteArray bytes, QString fileName)
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        throw StateError(QStringLiteral("Não há onde mostrar a janela de gravação."));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto *dialog = new QFileDialog(nullptr, {}, QDir(folder).filePath(fileName));
    dialog->setObjectName(QStringLiteral("share-save-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty()) {
        dialog->setDefaultSuffix(suffix);
        dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
    }
    // Shared with the connected lambda, so the string stays valid for as long as the connection
    // exists, even if this coroutine frame goes first.
    const auto chosen = std::make_shared<QString>();
    QObject::connect(dialog, &QFileDialog::fileSelected, [chosen](const QString &path) { *chosen = path; });
    const int result = co_await presenter->showDialog(dialog);
    if (result != QDialog::Accepted || chosen->isEmpty())
        co_return; // the operator declined

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(*chosen);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PosException(QStringLiteral("Não foi possível gravar o ficheiro."));

    UrlOpener *opener = AppContext::instance().urlOpener;
    // The file is already saved here, so throwing would report a failed save.
    if (!opener || !co_await opener->open(QUrl::fromLocalFile(*chosen)))
        qCWarning(lcPlatform) << "saved file could not be opened with its default handler";
}
