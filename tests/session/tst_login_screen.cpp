/*
 * Drives the login screen, its privacy footer and the start-up splash as real widgets, with mouse
 * and key events, and reads the results back from child widgets found by object name. A test first
 * creates a TestContext, whose fakes stand in for settings, navigator and URL opener, and then the
 * widget, so that the context is destroyed after a widget on the stack. Loading is asynchronous,
 * so the login screen tests wait for the state to report loaded before they touch the form.
 * Several tests also save a picture to the working directory. The language choice lives outside
 * the context and is reset after each test function.
 */
#include "app_root.h"
#include "data_privacy_footer.h"
#include "login_fixture.h"
#include "login_icons.h"
#include "login_screen.h"
#include "login_state.h"
#include "pos_loading_gif.h"
#include "widget_actions.h"
#include "pos_locale_catalog.h"
#include "pos_locale_controller.h"
#include "pos_startup_gate.h"
#include "pos_text.h"
#include "build_constants.h"
#include "sync_await.h"
#include "test_context.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace LoginFixture;

namespace {
// Polls the state while the event loop runs, for five seconds at most by default. On a timeout the
// macro records the failure and returns from this helper, not from the test that called it.
void waitLoaded(LoginScreen &screen)
{
    QTRY_VERIFY(screen.state()->loaded());
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TstLoginScreen : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function and each data row. The language set by useConfiguredCode is
    // static state that a new TestContext does not replace, so without this reset it would carry
    // over into the next test.
    void cleanup() { PosLocaleController::followDevice(); }

    // The rows stand on both sides of the limit: one endpoint leaves nothing to choose, so the
    // list stays hidden, and two is the first count that shows it.
    void endpointListOnlyWithTwoOrMore_data()
    {
        QTest::addColumn<int>("endpoints");
        QTest::addColumn<bool>("listShown");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }
    // The configuration is written before the screen is built, because the screen reads it while
    // loading. With 0 endpoints nothing is stored at all, which is the state of a new device; with
    // 1, mid(0, 1) keeps only the first pair.
    void endpointListOnlyWithTwoOrMore()
    {
        QFETCH(int, endpoints);
        QFETCH(bool, listShown);
        TestContext ctx;
        QList<QPair<QString, QString>> list{{QStringLiteral("Loja"), QStringLiteral("one.test")},
                                            {QStringLiteral("Armazém do centro comercial"), QStringLiteral("two.test")}};
        if (endpoints > 0)
            configure(list.mid(0, endpoints), PosTerminal::restaurante);
        LoginScreen screen;
        screen.resize(1280, 800);
        waitLoaded(screen);
        screen.show();
        // isVisibleTo asks whether the list would show whenever the screen does, so the answer
        // does not depend on the window system having exposed the window yet.
        QCOMPARE(screen.findChild<QWidget *>(QStringLiteral("login-api-list"))->isVisibleTo(&screen), listShown);
        // Endpoint ids follow their position, so the second one is api_2. Its button must be
        // missing, not merely hidden, when there are fewer than two endpoints.
        QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("login-api-api_2")) != nullptr, listShown);
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("login-version"))->text().contains(QStringLiteral("1.0.0+1")));
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("login-biometric"))->isVisibleTo(&screen));
        // The count is part of the file name, so the three rows leave three pictures instead of
        // overwriting one.
        screen.grab().save(QStringLiteral("login_%1_endpoints.png").arg(endpoints));
    }

    // Neither endpoint has a stored login here, so switching must empty the field: text typed for
    // the first endpoint must not stay in the form of the second.
    void choosingAnEndpointFillsItsLogin()
    {
        TestContext ctx;
        configure({{QStringLiteral("Loja"), QStringLiteral("one.test")}, {QStringLiteral("Armazém"), QStringLiteral("two.test")}},
                  PosTerminal::restaurante);
        LoginScreen screen;
        waitLoaded(screen);
        auto *user = screen.findChild<QLineEdit *>(QStringLiteral("login-user"));
        QTest::keyClicks(user, QStringLiteral("typed"));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("login-api-api_2")), Qt::LeftButton);
        // The click only starts the switch, which reads the stores asynchronously. The form is
        // settled once loading() is false again.
        QTRY_VERIFY(!screen.state()->loading());
        QCOMPARE(screen.state()->selectedApiId(), std::optional<QString>(QStringLiteral("api_2")));
        QCOMPARE(user->text(), QString());
        // The button is looked up afresh instead of being kept from before the click, so the test
        // holds even if the list rebuilds its buttons during a switch.
        QTRY_VERIFY(screen.findChild<QPushButton *>(QStringLiteral("login-api-api_2")));
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("login-api-api_2"))->isChecked());
        QVERIFY(!screen.findChild<QPushButton *>(QStringLiteral("login-api-api_1"))->isChecked());
    }

    // Goes through a whole sign-in without the mouse: focus starts in the user field, Tab moves to
    // the password, Return submits, and the navigator ends on the session page.
    void formWorksFromTheKeyboard()
    {
        TestContext ctx;
        BackOffice office;
        configure(office);
        office.answer(QStringLiteral("Access"), grantedReply());
        ctx.navigator->registerRoute(QStringLiteral("/config"), [] { return new QWidget; });
        auto *screen = new LoginScreen;
        ctx.navigator->push(screen, QStringLiteral("/login"));
        ctx.navigator->resize(1280, 800);
        ctx.navigator->show();
        // Widgets get keyboard focus only in an active window, so the focus checks below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(ctx.navigator.get()));
        waitLoaded(*screen);
        auto *user = screen->findChild<QLineEdit *>(QStringLiteral("login-user"));
        auto *password = screen->findChild<QLineEdit *>(QStringLiteral("login-password"));
        QCOMPARE(unnamedInputs(screen).join(u','), QString()); // each input named by its label
        QTRY_VERIFY(user->hasFocus());
        // Keys go to whichever widget has the focus, not to the field by name. If the initial
        // focus or the Tab order were wrong, the text would land elsewhere and the request would
        // carry the wrong user name.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ana"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(password->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("segredo"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Returns once the fixture server has received one request, which makes first() below
        // valid.
        QVERIFY(syncAwait(office.waitForRequests(1)));
        QCOMPARE(office.requests().first().value(QStringLiteral("Username")), std::optional<QString>(QStringLiteral("ana")));
        // The page changes only after the reply has been read and the login stored, later than the
        // arrival of the request, so this comparison has to poll.
        QTRY_COMPARE(ctx.navigator->routeNames(), QStringList{QStringLiteral("/session")});
    }

    // No endpoint is configured, so this also shows that the demo card can be used on a device
    // without a configuration.
    void demoCardFillsTheFields()
    {
        TestContext ctx;
        LoginScreen screen;
        waitLoaded(screen);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("login-demo")), Qt::LeftButton);
        QCOMPARE(screen.findChild<QLineEdit *>(QStringLiteral("login-user"))->text(), QStringLiteral("Test"));
        QCOMPARE(screen.findChild<QLineEdit *>(QStringLiteral("login-password"))->text(), QStringLiteral("demo"));
        // The icon and the echo mode must change together: crossedEye goes with hidden text, eye
        // with readable text. Two clicks bring both back to the start, which shows that the button
        // toggles instead of only revealing.
        auto *eye = screen.findChild<LoginIcon *>(QStringLiteral("login-toggle-password-icon"));
        QVERIFY(eye);
        QCOMPARE(eye->kind(), LoginIcon::Kind::crossedEye);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("login-toggle-password")), Qt::LeftButton);
        QCOMPARE(screen.findChild<QLineEdit *>(QStringLiteral("login-password"))->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->kind(), LoginIcon::Kind::eye);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("login-toggle-password")), Qt::LeftButton);
        QCOMPARE(screen.findChild<QLineEdit *>(QStringLiteral("login-password"))->echoMode(), QLineEdit::Password);
        QCOMPARE(eye->kind(), LoginIcon::Kind::crossedEye);
    }

    // The string literals are stored as QString by Qt Test's stream operator, so they match the
    // QString columns. The icon kind travels as an int and is cast the same way on the other side.
    void fieldsCarryTheirIcons_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("kind");
        QTest::newRow("user") << "login-user" << "login-user-icon" << int(LoginIcon::Kind::person);
        QTest::newRow("password") << "login-password" << "login-password-icon" << int(LoginIcon::Kind::lock);
    }

    // Each field shows its icon inside its left edge, and what the operator types starts past it.
    void fieldsCarryTheirIcons()
    {
        QFETCH(QString, field);
        QFETCH(QString, icon);
        QFETCH(int, kind);
        TestContext ctx;
        LoginScreen screen;
        screen.resize(900, 700);
        screen.show();
        waitLoaded(screen);
        auto *edit = screen.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        // The search starts at the field, not at the screen, so it succeeds only if the icon is a
        // descendant of that field. The geometry of a direct child is in the field's coordinates
        // and can be compared with its rect().
        auto *mark = edit->findChild<LoginIcon *>(icon);
        QVERIFY(mark);
        QCOMPARE(int(mark->kind()), kind);
        QTRY_VERIFY(mark->isVisible());
        QVERIFY(edit->rect().contains(mark->geometry()));
        QTest::keyClicks(edit, QStringLiteral("ana"));
        // The cursor rectangle is in the field's own coordinates too, so its left edge can be
        // compared directly with the icon's right edge. The failure message prints both numbers.
        QVERIFY2(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() > mark->geometry().right(),
                 qPrintable(QStringLiteral("text at %1, icon ends at %2")
                                .arg(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left())
                                .arg(mark->geometry().right())));
        // One picture shows both fields, so only the password row saves it.
        if (field == u"login-password")
            screen.grab().save(QStringLiteral("login_field_icons.png"));
    }

    // The rows give the order of precedence: a configured code wins over the stored one, the
    // stored one counts when nothing is configured, and a code the catalogue does not know gives
    // way to the screen locale, pt-PT.
    void privacyLinkFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expectedCode"); // catalogue code whose privacy page opens
        QTest::newRow("configured language") << "de-DE" << "fr-FR" << "de-DE";
        QTest::newRow("stored language when none is set") << "" << "fr-FR" << "fr-FR";
        QTest::newRow("unknown code falls to the screen locale") << "" << "xx-YY" << "pt-PT";
    }
    void privacyLinkFollowsTheLanguage()
    {
        QFETCH(QString, configured);
        QFETCH(QString, stored);
        QFETCH(QString, expectedCode);
        TestContext ctx;
        // An empty column means that no configured code is set at all, which leaves the stored
        // value to decide.
        if (!configured.isEmpty())
            PosLocaleController::useConfiguredCode(configured);
        ctx.settings.values[QStringLiteral("app_config")] =
            QStringLiteral("{\"speechLocale\":\"%1\"}").arg(stored);
        DataPrivacyFooter footer;
        // The coroutine behind the link is called directly and awaited, so the opener has its URL
        // on return and no polling is needed.
        syncAwait(footer._openPrivacyPolicy());
        QCOMPARE(ctx.urlOpener.opened.size(), 1);
        const auto *definition = PosLocaleCatalog::tryResolve(expectedCode);
        QVERIFY(definition);
        // The address ends in the catalogue entry's privacyCode and a slash, not in the language
        // code itself, so the entry has to be resolved first.
        QCOMPARE(ctx.urlOpener.opened.first(),
                 QUrl(QString::fromUtf8(BuildConstants::privacyBaseUrl) + definition->privacyCode + u'/'));
    }

    // The footer's line: its link opens the privacy page, from the mouse or the keyboard; the text after it is not a link.
    void privacyLineActivatesItsLinkOnly_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("activations");
        QTest::newRow("click on the link") << "link" << 1;
        QTest::newRow("click on the address after it") << "address" << 0;
        QTest::newRow("Enter once Tab has brought the focus to it") << "enter" << 1;
    }
    // Works without knowing where the link is drawn: it finds the link's extent by moving the
    // pointer, then clicks relative to that. This keeps the test independent of font and style.
    void privacyLineActivatesItsLinkOnly()
    {
        QFETCH(QString, action);
        QFETCH(int, activations);
        TestContext ctx;
        DataPrivacyFooter footer;
        footer.resize(600, 60);
        footer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&footer));
        auto *line = footer.findChild<QLabel *>(QStringLiteral("login-privacy"));
        QVERIFY(line);
        // The visible line is put together again from its parts. Comparing the accessible name
        // with it also proves that no markup of the rich text reaches a screen reader.
        const QString shown = PosText::of(&footer).privacyTitle() + QStringLiteral(" · ")
                              + QString::fromLatin1(DataPrivacyFooter::contactEmail);
        // What a screen reader reads of it: the line as it stands.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(line);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), shown);
        // Where the pointer finds the link along the line's middle, and where the text goes on past it.
        QString hovered;
        // QLabel emits this signal with the link on entering it and with an empty string on
        // leaving, so hovered tells whether the pointer is on the link right now.
        connect(line, &QLabel::linkHovered, line, [&hovered](const QString &link) { hovered = link; });
        const int middle = line->height() / 2;
        int linkStart = -1, linkEnd = -1;
        // Walks the pointer across the label one pixel at a time. linkStart keeps the first x that
        // hit the link and linkEnd the last: hits from 150 to 260 give exactly 150 and 260.
        for (int x = 0; x < line->width(); ++x) {
            QTest::mouseMove(line, QPoint(x, middle));
            if (!hovered.isEmpty()) {
                linkStart = linkStart < 0 ? x : linkStart;
                linkEnd = x;
            }
        }
        QVERIFY2(linkStart >= 0 && linkEnd > linkStart, "the link is not under the pointer anywhere");
        const int textWidth = line->fontMetrics().horizontalAdvance(shown);
        // The link opens the line, so the text ends near linkStart + textWidth. With a start of
        // 150 and a width of 300 it ends near 450, and the link must stop at least the width of
        // "xx" before that, or there would be no plain text left to click.
        QVERIFY(linkEnd + line->fontMetrics().horizontalAdvance(QStringLiteral("xx")) < linkStart + textWidth);
        QSignalSpy activated(line, &QLabel::linkActivated);
        if (action == u"link") {
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint((linkStart + linkEnd) / 2, middle));
        } else if (action == u"address") {
            // The pointer moves there first so that hovered is up to date; its being empty proves
            // the point is off the link before the click is counted. Ten pixels before the end of
            // the text still lies on the address.
            QTest::mouseMove(line, QPoint(linkStart + textWidth - 10, middle));
            QVERIFY(hovered.isEmpty());
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(linkStart + textWidth - 10, middle));
        } else {
            // The label accepts the focus only in an active window. Tab then moves from the label
            // onto the link inside it, and Return activates that link.
            QApplication::setActiveWindow(&footer);
            line->setFocus(Qt::TabFocusReason);
            QTest::keyClick(line, Qt::Key_Tab); // onto the link
            QTest::keyClick(line, Qt::Key_Return);
        }
        QCOMPARE(activated.size(), activations);
        // The page is opened by a coroutine that may finish after the signal, so the positive case
        // polls.
        if (activations)
            QTRY_COMPARE(ctx.urlOpener.opened.size(), 1);
        else
            QCOMPARE(ctx.urlOpener.opened.size(), 0);
    }

    // Centred, and wrapped where it is narrow rather than cut.
    void privacyLineWrapsCentred()
    {
        TestContext ctx;
        DataPrivacyFooter footer;
        auto *line = footer.findChild<QLabel *>(QStringLiteral("login-privacy"));
        QVERIFY(line);
        QVERIFY(line->alignment() & Qt::AlignHCenter);
        QVERIFY(line->wordWrap());
        // At 1000 pixels the text fits on one line, which gives the height to measure against.
        // heightForWidth needs no visible window, so the footer is never shown here.
        const int oneLine = line->heightForWidth(1000);
        // Wide enough for the title's words and little more, so the separator and the address must
        // wrap below. The check allows 2 pixels of rounding: a single line of 16 pixels asks for
        // at least 3 * 16 - 2 = 46.
        const int narrow = line->fontMetrics().horizontalAdvance(QStringLiteral("Proteção de Dados")) + 4;
        QVERIFY2(line->heightForWidth(narrow) >= 3 * oneLine - 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(line->heightForWidth(narrow)).arg(oneLine)));
    }

    // The picture of the splash: its art across the whole window and a later frame of the loading animation in
    // the middle, the animation's square drawn over the art.
    void splashScreenshot()
    {
        TestContext ctx;
        StartupSplash splash;
        splash.resize(1280, 800);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // Exposure alone does not mean that the splash has drawn itself, so the test waits for its
        // own flag before it looks at the art.
        QTRY_VERIFY(splash.painted());
        QVERIFY(!splash.art().isNull());
        auto *animation = splash.findChild<PosLoadingGif *>();
        QVERIFY(animation && animation->movie());
        QCOMPARE(animation->size(), StartupSplash::gifSize);
        QTRY_VERIFY(animation->movie()->currentFrameNumber() > 0); // the animation plays
        QCOMPARE(animation->geometry().center(), splash.rect().center());

        const QImage shot = splash.grab().toImage();
        // A grab is in device pixels while the widget is sized in logical ones: at a ratio of 1.5
        // the picture is 1920 by 1200.
        QCOMPARE(shot.size(), QSize(1280, 800) * splash.devicePixelRatio());
        // The art, stretched to the window, is what the corners show; the middle differs from the art alone.
        const QImage art = splash.art().toImage().scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Adds up the differences of the three colour channels and accepts up to 23, because two
        // scalings of the same art need not match exactly. Differences of 7, 8 and 8 make 23 and
        // pass; 8, 8 and 8 make 24 and fail.
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 24;
        };
        // The points lie 4 pixels inside the edges. At a width of 1280 the last column is 1279, so
        // width - 5 = 1275 mirrors x = 4.
        for (const QPoint corner : {QPoint(4, 4), QPoint(shot.width() - 5, 4), QPoint(4, shot.height() - 5),
                                    QPoint(shot.width() - 5, shot.height() - 5)})
            QVERIFY2(near(shot.pixel(corner), art.pixel(corner)), qPrintable(QString::number(corner.x())));
        // The animation's geometry is in logical pixels and has to be scaled before it can index
        // the grabbed picture.
        const QRect middle = QRect(animation->geometry().topLeft() * splash.devicePixelRatio(),
                                   animation->geometry().size() * splash.devicePixelRatio());
        // Samples every fourth pixel in both directions; a square of 200 by 200 would give 50 * 50
        // = 2500 samples. More than 100 must differ from the bare art, so a few stray pixels do
        // not pass for a drawn animation.
        int differing = 0;
        for (int y = middle.top(); y < middle.bottom(); y += 4)
            for (int x = middle.left(); x < middle.right(); x += 4)
                differing += near(shot.pixel(x, y), art.pixel(x, y)) ? 0 : 1;
        QVERIFY2(differing > 100, qPrintable(QString::number(differing)));
        QVERIFY(shot.save(QStringLiteral("splash.png")));
    }
};

// Generates main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file instead of a header.
QTEST_MAIN(TstLoginScreen)
#include "tst_login_screen.moc"
