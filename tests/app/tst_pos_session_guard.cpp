// The end of a session in the whole program as main composes it: a reply that says the server session expired,
// while the operator has a dialog open over the sale screen, gives one notice over it; once the operator closes it,
// the dialog is gone and the login is the only page, and nothing the ended session was waiting for shows over it.

#include "flow_steps.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

using namespace Flows;

namespace {

const QString expired = QStringLiteral("<Status>POS_SESSION_EXPIRED</Status>");

// The notices of an expired session on screen now.
QList<QMessageBox *> expiryNotices()
{
    QList<QMessageBox *> out;
    for (QWidget *widget : shownNamed(QStringLiteral("alert")))
        if (auto *box = qobject_cast<QMessageBox *>(widget);
            box && box->text() == u"A sessão terminou. Volte a entrar." && !out.contains(box))
            out << box;
    return out;
}

} // namespace

class TstPosSessionGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(TestTls::instance().isValid(), qPrintable(TestTls::instance().error())); }

    void expiryOverAnOpenDialog()
    {
        FlowBackOffice day;
        ProgramUnderTest program(day.office, PosTerminal::mesaZero);
        QVERIFY2(signedIn(program, day), qPrintable(onScreen() + u' ' + trace(day)));
        QVERIFY(addArticles({0}));

        // A line is on its way to the server when the operator opens the Others menu; the server's answer is that
        // the session has expired.
        day.office.answerOnce(QStringLiteral("POS.Insert"), BackOfficeReply::mobResult(expired).held());
        QVERIFY(press(QStringLiteral("article-cell-1")));
        QVERIFY(waitUntil([&] { return day.office.heldCount() == 1; }));
        QVERIFY2(press(QStringLiteral("command-others")), qPrintable(onScreen()));
        QVERIFY2(await(QStringLiteral("choose")), qPrintable(onScreen()));
        const qsizetype requestsBefore = day.office.requests().size();
        QCOMPARE(day.office.release(), 1);

        // One notice, over the menu that is still open.
        QVERIFY2(waitUntil([] { return !expiryNotices().isEmpty(); }), qPrintable(onScreen()));
        QCOMPARE(expiryNotices().size(), 1);
        QMessageBox *notice = expiryNotices().first();
        QCOMPARE(notice->windowTitle(), QStringLiteral("Sessão terminada"));
        QVERIFY(notice->isModal());
        QVERIFY(shown(QStringLiteral("choose")));
        QVERIFY(shown(QStringLiteral("classic-pos-screen")));

        // Closed, it leaves the login alone: the menu closed, the sale screen gone with the history.
        QVERIFY(press(QStringLiteral("alert-ok")));
        QVERIFY2(waitUntil([&] { return onlyTheLogin(program); }), qPrintable(onScreen()));
        QVERIFY(expiryNotices().isEmpty());
        QVERIFY(snackText().isEmpty());
        QCOMPARE(day.office.requests().size(), requestsBefore);
    }
};

QTEST_MAIN(TstPosSessionGuard)
#include "tst_pos_session_guard.moc"
