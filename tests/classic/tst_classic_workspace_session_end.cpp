#include "back_office.h"
#include "classic_keypad.h"
#include "classic_workspace.h"
#include "classic_workspace_state.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_presenter.h"
#include "workspace_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace WorkspaceFixture;

namespace {

const ClassicArticle agua{QStringLiteral("A1"), QStringLiteral("Água"), QStringLiteral("10"), std::nullopt};

// The dialogs shown on screen, by object name.
QStringList visibleDialogs()
{
    QStringList names;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            names << dialog->objectName();
    return names;
}

QDialog *visibleDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    return nullptr;
}

// The transport's notice of the session's end, once it is on screen.
QMessageBox *expiryNotice()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget);
            box && box->isVisible() && box->text() == u"A sessão terminou. Volte a entrar.")
            return box;
    return nullptr;
}

} // namespace

// The end of a session with the program's own dialogs: whatever the workspace had open closes with it, so the
// operator is left with the login screen alone.
class TstClassicWorkspaceSessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { knowWorkspaceTexts(); }

    void dialogsCloseWhenTheSessionEnds_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Others menu") << "Outros" << "choose";
        QTest::newRow("notice of a word without an action") << "Balança" << "alert";
    }

    void dialogsCloseWhenTheSessionEnds()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        TestContext context;
        StackNavigator &navigator = *context.navigator;
        WidgetPresenter presenter(&navigator);
        AppContext::instance().presenter = &presenter;
        navigator.registerRoute(QStringLiteral("/login"), [] {
            auto *login = new QWidget;
            login->setObjectName(QStringLiteral("login"));
            return login;
        });
        navigator.resize(970, 600);
        navigator.show();

        BackOffice office;
        Till till(office);
        till.install();
        auto *workspace = new ClassicWorkspace(sessionAt(office), PosTerminal::restaurante,
                                               std::make_shared<ScriptedHost>());
        navigator.push(workspace, QStringLiteral("workspace"));
        QVERIFY(waitUntil([&] { return !workspace->state().busy(); }));
        QVERIFY(visibleDialogs().isEmpty());

        // The reread that follows the line change meets a session that has ended; a dialog is open meanwhile.
        office.answer("POS.Get", BackOfficeReply::mobResult("<Status>Sessão terminada</Status>"));
        _ClassicWorkspaceState &state = workspace->state();
        const qsizetype readsBefore = office.requestsFor("POS.Get").size();
        ClassicKeypad keypad;
        syncAwait(state.queue()._insert(agua, &keypad, QStringLiteral("00")));
        auto opened = state.commands()._action(command, &keypad, QStringLiteral("00"));
        QVERIFY(waitUntil([&] { return visibleDialog(dialog) != nullptr; }));

        // The transport's notice comes over it; once it is confirmed, the login screen is alone.
        QMessageBox *notice = nullptr;
        QVERIFY(waitUntil([&] { return (notice = expiryNotice()) != nullptr; }));
        QCOMPARE(visibleDialogs().size(), 2);
        auto *ok = notice->findChild<QPushButton *>(QStringLiteral("alert-ok"));
        QVERIFY(ok);
        ok->click();

        QVERIFY(waitUntil([&] { return navigator.routeNames() == QStringList{"/login"}; }));
        QCOMPARE(navigator.top()->objectName(), QStringLiteral("login"));
        QVERIFY2(waitUntil([&] { return visibleDialogs().isEmpty(); }), qPrintable(visibleDialogs().join(u',')));
        syncAwait(std::move(opened));
        QCOMPARE(office.requestsFor("POS.Get").size(), readsBefore + 1); // the reread, nothing after it
    }
};

QTEST_MAIN(TstClassicWorkspaceSessionEnd)
#include "tst_classic_workspace_session_end.moc"
