/*
 * Drives the PIN dialogs, one that checks a stored PIN and one that sets a new one, against the
 * real PIN service, with the stores, clock and presenter supplied by a TestContext. The context is
 * built first, because the service takes no store as an argument and still works on the context's.
 * A typical test types into fields found by object name, awaits the task returned by check() or
 * save(), then compares the error under the field, the dialog's result and what the stores hold.
 * The last tests go through the presenter and through a rendered picture.
 */
#include "configuration_pin_dialog.h"
#include "pos_text.h"
#include "sync_await.h"
#include "test_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono;

namespace {
// Expected messages come from the same language table that the dialogs are given, so a comparison
// depends on the config key and its parameters, not on wording repeated here.
const PosText text()
{
    return PosText::fromCode(QStringLiteral("pt-PT"));
}

// Sends real key events, so the field's own filter and length limit apply, which setText() would
// bypass. Keys are added to whatever the field already holds, so a second try works only if the
// dialog has emptied the field.
void type(QLineEdit *field, const QString &keys)
{
    field->setFocus();
    QTest::keyClicks(field, keys);
}

QString shownError(QDialog *dialog)
{
    // Most dialogs here are never shown, and isVisible() is false for a child of a hidden window.
    // isVisibleTo() tells instead whether the label would appear once the dialog did; a hidden
    // label reads as no error.
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("pin-error"));
    return label->isVisibleTo(dialog) ? label->text() : QString();
}

// Runs `check` until its task ends (the dialog's own handlers start it the same way).
template<typename Dialog, typename Task>
void settle(Dialog &dialog, Task task)
{
    // The task is move-only, so it is handed on by move; the wait ends when the dialog has
    // finished its work.
    syncAwait(std::move(task));
    // The busy state must be lifted whatever the outcome was. A failure here is recorded but
    // returns only from this helper, so the calling test still runs on.
    QVERIFY(!dialog.busy());
}
} // namespace

// A slot ending in _data supplies rows for the slot of the same name without the suffix, which
// runs once per row. Tests that touch the stores build their own context, so no row sees what
// another stored.
class TstConfigurationPinDialog : public QObject
{
    Q_OBJECT
private slots:
    void fieldTakesFourDigitsOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Refused keys are dropped one by one while the rest are kept: of "1a2b" the 1 and the 2
        // remain.
        QTest::newRow("letters are not taken") << "1a2b" << "12";
        QTest::newRow("a fifth digit is not taken") << "12345" << "1234";
        QTest::newRow("spaces and signs") << " 1-2" << "12";
    }
    void fieldTakesFourDigitsOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        PinField field;
        QTest::keyClicks(&field, typed);
        QCOMPARE(field.text(), kept);
        // The echo mode hides the digits on screen only; text() still returns them, which the
        // comparison above relies on.
        QCOMPARE(field.echoMode(), QLineEdit::Password);
    }

    void shortPinIsRefusedBeforeAnyCheck()
    {
        TestContext ctx;
        ConfigurationPinService service;
        syncAwait(service.setPin(QStringLiteral("1234")));
        VerifyPinDialog dialog(nullptr, service, text());
        type(dialog.findChild<PinField *>(QStringLiteral("pin-field")), QStringLiteral("123"));
        settle(dialog, dialog.check());
        QCOMPARE(shownError(&dialog), text().config(QStringLiteral("pinFourDigits")));
        // A wrong PIN judged by the service is counted under this key, so its absence shows that
        // "123" was turned away by the dialog itself.
        QVERIFY(!ctx.settings.values.contains(QString::fromLatin1(ConfigurationPinService::failedKey)));
    }

    void verifyAnswersByTheServiceResult()
    {
        TestContext ctx;
        ConfigurationPinService service;
        syncAwait(service.setPin(QStringLiteral("1234")));
        VerifyPinDialog dialog(nullptr, service, text());
        auto *field = dialog.findChild<PinField *>(QStringLiteral("pin-field"));

        type(field, QStringLiteral("0000"));
        settle(dialog, dialog.check());
        QCOMPARE(shownError(&dialog), text().config(QStringLiteral("pinInvalid")));
        // A wrong PIN is cleared from the field. Without that, the four old digits would fill it
        // and the next try's keys would be dropped.
        QCOMPARE(field->text(), QString());
        // One wrong try has been made already, so these four bring the count to five, and the
        // fifth starts the lock.
        for (int i = 0; i < 4; ++i) {
            type(field, QStringLiteral("0000"));
            settle(dialog, dialog.check());
        }
        // The test clock has not been advanced since the lock began, so the full 30 seconds are
        // shown.
        QCOMPARE(shownError(&dialog), text().config(QStringLiteral("pinLocked"), {{QStringLiteral("seconds"), 30}}));

        // The right PIN within the lock is refused with the seconds left, never less than one.
        ctx.clock.advance(milliseconds(29800));
        type(field, QStringLiteral("1234"));
        settle(dialog, dialog.check());
        // 30000 - 29800 leaves 200 ms, which is rounded up to 1 second; rounding down would
        // announce a wait of 0.
        QCOMPARE(shownError(&dialog), text().config(QStringLiteral("pinLocked"), {{QStringLiteral("seconds"), 1}}));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // 29.8 s and 1 s make 30.8 s, past the 30 s lock, so the PIN refused above is now
        // accepted.
        ctx.clock.advance(seconds(1));
        type(field, QStringLiteral("1234"));
        QTest::keyClick(field, Qt::Key_Return); // the done key runs the check
        // The key press makes the dialog start the check itself, so there is no task here to
        // await; the macro keeps the event loop running until the result changes or the wait times
        // out.
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void halfStoredPinIsShownAsWrong()
    {
        TestContext ctx;
        // Only the digest is stored, with no salt. The service cannot judge a PIN against half a
        // pair, and the dialog shows this with the same text as a wrong PIN.
        ctx.secureStore.values[QString::fromLatin1(ConfigurationPinService::hashKey)] = QStringLiteral("ab");
        VerifyPinDialog dialog(nullptr, ConfigurationPinService(), text());
        type(dialog.findChild<PinField *>(QStringLiteral("pin-field")), QStringLiteral("1234"));
        settle(dialog, dialog.check());
        QCOMPARE(shownError(&dialog), text().config(QStringLiteral("pinInvalid")));
    }

    // A secure store that cannot be read or written is said in its own words, not as a server's error; the dialog
    // stays open for another try.
    void aStoreFailureIsSaidAsOneAndKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("dialogKind");
        QTest::addColumn<QString>("store");
        QTest::newRow("check, no secret service") << "verify" << "unavailable";
        QTest::newRow("check, a store that refuses reads") << "verify" << "refuses";
        QTest::newRow("new PIN, no secret service") << "create" << "unavailable";
        QTest::newRow("new PIN, a store that refuses writes") << "create" << "refuses";
    }
    void aStoreFailureIsSaidAsOneAndKeepsTheDialogOpen()
    {
        QFETCH(QString, dialogKind);
        QFETCH(QString, store);
        TestContext ctx;
        // The PIN is stored before the failure flags are set, since setPin() itself would throw on
        // a failing store.
        syncAwait(ConfigurationPinService().setPin(QStringLiteral("1234")));
        ctx.secureStore.unavailable = store == u"unavailable";
        // Both flags are set for "refuses" because the dialogs meet the store differently:
        // checking fails on a read, saving on a write.
        ctx.secureStore.failReads = store == u"refuses";
        ctx.secureStore.failWrites = store == u"refuses";
        // The base pointer owns the dialog and serves the shared assertions below; the raw
        // pointers in the branches keep the concrete type that check() and save() need.
        std::unique_ptr<PinDialogBase> dialog;
        if (dialogKind == u"verify") {
            auto *verify = new VerifyPinDialog(nullptr, ConfigurationPinService(), text());
            dialog.reset(verify);
            type(verify->findChild<PinField *>(QStringLiteral("pin-field")), QStringLiteral("1234"));
            settle(*verify, verify->check());
        } else {
            auto *create = new CreatePinDialog(nullptr, ConfigurationPinService(), text());
            dialog.reset(create);
            type(create->findChild<PinField *>(QStringLiteral("pin-new-field")), QStringLiteral("4321"));
            type(create->findChild<PinField *>(QStringLiteral("pin-confirm-field")), QStringLiteral("4321"));
            settle(*create, create->save());
        }
        QCOMPARE(shownError(dialog.get()), text().config(QStringLiteral("pinStoreUnavailable")));
        QVERIFY(dialog->result() != QDialog::Accepted);
        // The confirm button has to be usable again after the failure, or an open dialog would
        // offer no second try.
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("pin-confirm"))->isEnabled());
    }

    void createChecksBothFieldsThenStores_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("error"); // config key, empty when stored
        // The two entries agree, so only the length can be at fault; the next row has two full
        // PINs with swapped digits, so only the mismatch can be.
        QTest::newRow("three digits") << "123" << "123" << "pinFourDigits";
        QTest::newRow("mismatch") << "1234" << "1243" << "pinMismatch";
        QTest::newRow("stored") << "4321" << "4321" << "";
    }
    void createChecksBothFieldsThenStores()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, error);
        TestContext ctx;
        CreatePinDialog dialog(nullptr, ConfigurationPinService(), text());
        auto *newPin = dialog.findChild<PinField *>(QStringLiteral("pin-new-field"));
        auto *confirmPin = dialog.findChild<PinField *>(QStringLiteral("pin-confirm-field"));
        type(newPin, first);
        type(confirmPin, second);
        settle(dialog, dialog.save());
        if (error.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // A newly built service accepts the PIN, so it was really stored and not merely held
            // by the dialog.
            QVERIFY(syncAwait(ConfigurationPinService().verify(first)).status == ConfigurationPinStatus::valid);
        } else {
            QCOMPARE(shownError(&dialog), text().config(error));
            // A refused entry must leave neither salt nor digest behind.
            QVERIFY(ctx.secureStore.values.isEmpty());
        }
    }

    void dialogsAnswerThroughThePresenter_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("accepted") << int(QDialog::Accepted) << true;
        QTest::newRow("left by its cancel key") << int(QDialog::Rejected) << false;
    }
    void dialogsAnswerThroughThePresenter()
    {
        QFETCH(int, answer);
        QFETCH(bool, expected);
        TestContext ctx;
        // A dialog left without an answer is left by its cancel key.
        ctx.presenter.onDialog = [answer](QDialog *dialog) {
            // The callback stands in for the user and returns the dialog's result code. The
            // accepting row answers at once without touching the dialog.
            if (answer == QDialog::Accepted)
                return answer;
            auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("pin-cancel"));
            if (!cancel || cancel->text() != text().ui(QStringLiteral("cancel")))
                return int(QDialog::Accepted); // no key to leave by: the row fails
            // The dialog is shown so that the click lands on a visible button and isVisible() can
            // then tell whether the click closed it.
            dialog->show();
            QTest::mouseClick(cancel, Qt::LeftButton);
            // A dialog still open after the click reports Accepted, which contradicts the expected
            // false and fails the row.
            return dialog->isVisible() ? int(QDialog::Accepted) : dialog->result();
        };
        // The order of these two calls matters: the presenter's records are read by position
        // below, verify first and create second.
        QCOMPARE(syncAwait(ConfigurationPinDialog::verify(nullptr, ConfigurationPinService(), text())), expected);
        QCOMPARE(syncAwait(ConfigurationPinDialog::create(nullptr, ConfigurationPinService(), text())), expected);
        QCOMPARE(ctx.presenter.shown.at(0).message, QStringLiteral("pin-verify-dialog"));
        QCOMPARE(ctx.presenter.shown.at(1).message, QStringLiteral("pin-create-dialog"));
    }

    // The picture of the check refusing a PIN too short: the two digits hidden in the field, the refusal under it,
    // and both in the picture.
    void screenshot()
    {
        TestContext ctx;
        VerifyPinDialog dialog(nullptr, ConfigurationPinService(), text());
        auto *field = dialog.findChild<PinField *>(QStringLiteral("pin-field"));
        QVERIFY(field);
        type(field, QStringLiteral("12"));
        // The window must really be on screen here, because the test later asks isVisible() of the
        // error label, not isVisibleTo().
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        settle(dialog, dialog.check());
        // A PIN that is too short stays in the field, unlike a wrong one, which is cleared.
        QCOMPARE(field->text(), QStringLiteral("12"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(shownError(&dialog), text().config(QStringLiteral("pinFourDigits")));

        const QImage shot = dialog.grab().toImage();
        // The picture is measured in device pixels and the dialog in logical ones: at a ratio of
        // 2, a 300 by 200 dialog gives 600 by 400.
        QCOMPARE(shot.size(), dialog.size() * dialog.devicePixelRatio());
        auto *error = dialog.findChild<QLabel *>(QStringLiteral("pin-error"));
        QVERIFY(error && error->isVisible());
        // The refusal and the hidden digits leave ink of their own colour in the picture where they stand.
        const auto inked = [&shot, &dialog](const QWidget *widget) {
            // The widget's corner is mapped into dialog coordinates, then position and size are
            // scaled to the picture's device pixels.
            const QRect area(widget->mapTo(&dialog, QPoint(0, 0)) * dialog.devicePixelRatio(),
                             widget->size() * dialog.devicePixelRatio());
            // The top-left pixel serves as the background colour, and each pixel that differs from
            // it counts as ink. A uniformly filled area therefore gives 0.
            const QRgb background = shot.pixel(area.topLeft());
            int count = 0;
            // bottom() and right() of a QRect are the last row and column inside it, hence <= in
            // both loops.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += shot.pixel(x, y) != background ? 1 : 0;
            return count;
        };
        QVERIFY(inked(error) > 20);
        QVERIFY(inked(field) > 20);
        QVERIFY(shot.save(QStringLiteral("pin_dialog.png")));
    }
};

QTEST_MAIN(TstConfigurationPinDialog)
#include "tst_configuration_pin_dialog.moc"
