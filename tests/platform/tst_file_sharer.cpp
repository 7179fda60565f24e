/*
 * Runs DesktopFileSharer::share to its end, with a TestContext standing in for the operator and
 * for the system's handler. The context's presenter passes the save dialog to onDialog, where a
 * test plays the operator's answer, and rejects the dialog when no handler is set. Its urlOpener
 * records what was to be opened, so each test can tell whether the file went on to the handler.
 * The context and its handler are set up before share is called, since the dialog comes up during
 * that call.
 */
#include "file_sharer.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

// The desktop stand-in of the share sheet: the save dialog, the file written where the operator chose, and the
// default handler opening it.
class TstFileSharer : public QObject
{
    Q_OBJECT
private slots:
    void savesAndOpensTheChosenFile()
    {
        TestContext context;
        QTemporaryDir folder;
        const QString path = folder.filePath("copia.pdf");
        QString offered;
        context.presenter.onDialog = [&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            // With another kind of dialog the offered name stays empty, and the check after the
            // share fails.
            if (!files)
                return int(QDialog::Rejected);
            // Read before selectFile, which replaces the name the dialog came with.
            offered = files->selectedFiles().value(0);
            files->selectFile(path);
            // accept is protected in QFileDialog, so it is called by name. The direct connection
            // runs it at once, and result() on the next line already holds its outcome.
            QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
            return files->result();
        };
        DesktopFileSharer sharer;
        syncAwait(sharer.share("%PDF-1.4 bytes", "pos_FS_A_12.pdf"));
        // Only the end is compared, because the folder the dialog starts in is not the test's to
        // choose.
        QVERIFY2(offered.endsWith("/pos_FS_A_12.pdf"), qPrintable(offered));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("%PDF-1.4 bytes"));
        QCOMPARE(context.urlOpener.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    void declinedWritesNothing()
    {
        TestContext context;
        DesktopFileSharer sharer;
        syncAwait(sharer.share("%PDF", "pos_x.pdf")); // the fake presenter rejects the dialog
        // Shows that the dialog did come up, so nothing was opened because it was declined.
        QCOMPARE(context.presenter.shown.size(), 1);
        QCOMPARE(context.urlOpener.opened, QList<QUrl>());
    }

    void unwritablePlaceFails()
    {
        TestContext context;
        QTemporaryDir folder;
        // The folder "missing" is never created, so no file can be opened for writing there.
        const QString path = folder.filePath("missing/copia.pdf");
        context.presenter.onDialog = [&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            // Emitted by hand, the signal delivers the path without passing through the dialog's
            // own accept.
            emit files->fileSelected(path); // a place that vanished after it was chosen
            return int(QDialog::Accepted);
        };
        DesktopFileSharer sharer;
        QVERIFY_THROWS_EXCEPTION(PosException, syncAwait(sharer.share("%PDF", "pos_x.pdf")));
        QCOMPARE(context.urlOpener.opened, QList<QUrl>());
    }
};

QTEST_MAIN(TstFileSharer)
#include "tst_file_sharer.moc"
