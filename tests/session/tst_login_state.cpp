/*
 * Exercises the login logic without its form: a LoginState is loaded, given a user and a password,
 * and told to sign in against a BackOffice that records requests and plays back prepared replies.
 * The outcome is then read from the alerts shown, the requests received, the navigator's route and
 * the two stores. A TestContext must exist first, because it holds those fakes, and both the
 * configuration and the reply must be in place before the sign-in. loadLogin comes before the
 * texts are set, since it fills the form itself.
 */
#include "access_reply.h"
#include "build_constants.h"
#include "login_fixture.h"
#include "app_root.h"
#include "login_state.h"
#include "pos_text.h"
#include "session_start_screen.h"
#include "sync_await.h"
#include "test_context.h"

#include <QCryptographicHash>
#include <QTest>

using namespace LoginFixture;

namespace {
// Stored logins are keyed by the SHA-256 of the endpoint's full address, in lower-case hex. The
// text must match to the character: the same host with and without /service.asmx gives two
// unrelated keys.
QString scopeOf(const QString &address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Whether anything of the login was stored: any password, any user name key.
bool storedAnyLogin(const TestContext &ctx)
{
    // In the settings only keys with the login prefix count, since configuration is kept there
    // too. The secure store must be empty altogether, so this helper suits only tests that put
    // nothing into it beforehand.
    for (auto it = ctx.settings.values.cbegin(); it != ctx.settings.values.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("pos.auth.")))
            return true;
    return !ctx.secureStore.values.isEmpty();
}

// Keeps the order in which the alerts appeared and skips other kinds of entries, so comparing with
// a list of one title also proves that there was just one alert.
QStringList alertTitles(const FakePresenter &presenter)
{
    QStringList out;
    for (const auto &s : presenter.shown)
        if (s.kind == u"alert")
            out << s.title;
    return out;
}
} // namespace

// Rows of the _data slots often carry a short word that the test turns into a configuration and a
// reply, so a new case needs both a row and a branch.
class TstLoginState : public QObject
{
    Q_OBJECT
private slots:
    // Follows one successful sign-in from the typed text to the request, the session page and the
    // stored login. It is the reference for the failure tests, which check that these effects stay
    // away.
    void signInSendsTheAccessRequestAndOpensTheSession()
    {
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        BackOffice office;
        configure(office);
        // The company of the session, E2, is not the first in the list and appears in it again
        // under another description. The entry " e1 " repeats E1 apart from spaces and case. The
        // test expects two companies from these four mentions.
        office.answer(QStringLiteral("Access"),
                      accessReply(QStringLiteral("<UserID>42</UserID><Sessao>S-1</Sessao><Empresa>E2</Empresa>"
                                                 "<Descricao>Loja Dois</Descricao><Nivel>1</Nivel><Utilizador>Ana</Utilizador>"
                                                 "<Empresas><Item><Empresa>E1</Empresa><Nome>Um</Nome></Item>"
                                                 "<Item><Empresa> e1 </Empresa><Descricao>repetida</Descricao></Item>"
                                                 "<Item><Empresa>E2</Empresa><Descricao>outra</Descricao></Item></Empresas>")));
        LoginState state;
        syncAwait(state.loadLogin());
        // The outer spaces must go and the characters that are special in XML must survive. The
        // user name is expected as "ana<&>" in the request and in the settings alike.
        state.setUserText(QStringLiteral("  ana<&> "));
        state.setPasswordText(QStringLiteral(" p&<>\"'w "));
        syncAwait(state.logar());

        QCOMPARE(ctx.presenter.shown.size(), 0);
        QCOMPARE(office.requests().size(), 1);
        const auto &request = office.requests().first();
        QCOMPARE(request.operation, QStringLiteral("Access"));
        QCOMPARE(request.soapAction(), QString::fromUtf8(BuildConstants::serviceNamespace) + QStringLiteral("Access"));
        QCOMPARE(request.target, QByteArray("/pos/service.asmx"));
        QCOMPARE(request.value(QStringLiteral("Username")), std::optional<QString>(QStringLiteral("ana<&>")));
        // value() gives the decoded text, which shows that the password arrives intact. The check
        // of the raw body further down shows that it was escaped on the way, so a quote or an
        // angle bracket cannot break the envelope.
        QCOMPARE(request.value(QStringLiteral("Password")), std::optional<QString>(QStringLiteral("p&<>\"'w")));
        QCOMPARE(request.value(QStringLiteral("IP")), std::optional<QString>(QStringLiteral("windows:pos")));
        QCOMPARE(request.value(QStringLiteral("Programa")), std::optional<QString>(QStringLiteral("POS")));
        QVERIFY(request.body.contains(QStringLiteral("<Password>p&amp;&lt;&gt;&quot;&apos;w</Password>")));

        // The session start replaces the login, holding the record of the reply.
        QCOMPARE(ctx.navigator->routeNames(), QStringList{QStringLiteral("/session")});
        // The cast gives null if another kind of page is on top, so the check after it guards the
        // reads of data().
        auto *start = qobject_cast<SessionStartScreen *>(ctx.navigator->top());
        QVERIFY(start);
        QCOMPARE(start->data().userId(), QStringLiteral("42"));
        QCOMPARE(start->data().sessao(), QStringLiteral("S-1"));
        // An ordinary login leaves the override empty, and the session then uses the configured
        // endpoint. Only demo access fills it.
        QCOMPARE(start->data().apiOverride(), std::nullopt);
        const auto &companies = start->data().companies();
        // The session's own company comes first and keeps the description from the top of the
        // reply, "Loja Dois" and not "outra". E1 keeps its first entry, whose name came in Nome,
        // so "repetida" is dropped.
        QCOMPARE(companies.size(), 2);
        QCOMPARE(companies.at(0).empresa(), QStringLiteral("E2"));
        QCOMPARE(companies.at(0).descricao(), QStringLiteral("Loja Dois"));
        QCOMPARE(companies.at(1).empresa(), QStringLiteral("E1"));
        QCOMPARE(companies.at(1).descricao(), QStringLiteral("Um"));

        // The trimmed login is stored for this endpoint: the user name in settings, the password secure only.
        const QString scope = scopeOf(QStringLiteral("https://") + office.endpoint(QStringLiteral("/pos/service.asmx")));
        QCOMPARE(ctx.settings.values.value(QStringLiteral("pos.auth.username.") + scope).toString(), QStringLiteral("ana<&>"));
        QCOMPARE(ctx.secureStore.values.value(QStringLiteral("pos.auth.password.") + scope), QStringLiteral("p&<>\"'w"));
        // Looks through the values of all settings for the start of the password, so a plain copy
        // fails the test whatever key it was written under.
        for (auto it = ctx.settings.values.cbegin(); it != ctx.settings.values.cend(); ++it)
            QVERIFY2(!it.value().toString().contains(QStringLiteral("p&<>")), qPrintable(it.key()));
    }

    // The last column separates failures found before anything is sent from those that need an
    // answer: the first four rows expect 0 requests at the office, the other six expect 1.
    void everyFailureEndsInOneMessageAndStoresNothing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("requests");
        // The table is built before the test function creates its context, so the texts are taken
        // from a fixed language instead of the current one.
        const PosText pt = PosText::fromCode(QStringLiteral("pt-PT"));
        // Two spaces count as empty, because the check looks at the trimmed text. The same holds
        // for the password in the next row.
        QTest::newRow("empty user") << "  " << "pw" << "ok" << pt.emptyLogin() << 0;
        QTest::newRow("empty password") << "ana" << "   " << "ok" << pt.emptyLogin() << 0;
        QTest::newRow("no configuration, no endpoint") << "ana" << "pw" << "no-config" << pt.connectionError() << 0;
        // The count is 0 because the configuration points to a closed port and not to the office,
        // which therefore hears nothing.
        QTest::newRow("dead server") << "ana" << "pw" << "dead" << pt.connectionError() << 0;
        QTest::newRow("error status") << "ana" << "pw" << "status-500" << pt.connectionError() << 1;
        QTest::newRow("no session token") << "ana" << "pw" << "no-sessao" << pt.badLogin() << 1;
        QTest::newRow("no user id") << "ana" << "pw" << "no-userid" << pt.badLogin() << 1;
        QTest::newRow("level without rights") << "ana" << "pw" << "level-2" << pt.posAccessDenied() << 1;
        // Level 1 is enough elsewhere. Here the terminal kind is stock and the reply marks the
        // user as a seller, so the refusal comes from the combination of the two.
        QTest::newRow("stock kind refuses a seller") << "ana" << "pw" << "stock-seller" << pt.posAccessDenied() << 1;
        QTest::newRow("unparsable reply") << "ana" << "pw" << "garbage" << pt._value(QStringLiteral("serverError")) << 1;
    }
    void everyFailureEndsInOneMessageAndStoresNothing()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        BackOffice office;
        // A known page lies on the navigator before the sign-in. Finding it on top afterwards
        // proves that the failure moved nowhere.
        auto *dummy = new QWidget;
        ctx.navigator->push(dummy, QStringLiteral("/"));
        if (setup == u"dead") {
            // Creating a server and letting it go out of scope yields a port that was free a
            // moment ago and that nothing listens on now, so the connection is refused instead of
            // running into a timeout.
            quint16 port;
            {
                BackOffice closed;
                port = closed.port();
            }
            configure({{QStringLiteral("Loja"), QStringLiteral("127.0.0.1:%1/pos").arg(port)}}, PosTerminal::restaurante);
        } else if (setup == u"stock-seller") {
            configure(office, PosTerminal::stock);
        } else if (setup != u"no-config") {
            // The remaining cases use the office with the default kind of terminal. For
            // "no-config" neither branch runs, and the store stays empty.
            configure(office);
        }
        // The rows with an empty field get a reply that would grant access. If the check for empty
        // input were lost, the sign-in would succeed and the test would notice. The cases "dead"
        // and "no-config" need no reply, as no request reaches the office.
        if (setup == u"ok")
            office.answer(QStringLiteral("Access"), grantedReply());
        else if (setup == u"status-500")
            office.answer(QStringLiteral("Access"), grantedReply().withStatus(500));
        else if (setup == u"no-sessao")
            office.answer(QStringLiteral("Access"), accessReply(QStringLiteral("<UserID>42</UserID><Nivel>1</Nivel><Empresa>E1</Empresa>")));
        else if (setup == u"no-userid")
            office.answer(QStringLiteral("Access"), accessReply(QStringLiteral("<Sessao>S</Sessao><Nivel>0</Nivel>")));
        else if (setup == u"level-2")
            office.answer(QStringLiteral("Access"), grantedReply(QStringLiteral("2"), QStringLiteral("<POS>nao</POS>")));
        else if (setup == u"stock-seller")
            office.answer(QStringLiteral("Access"), grantedReply(QStringLiteral("1"), QStringLiteral("<Vendedor>S</Vendedor>")));
        else if (setup == u"garbage")
            office.answer(QStringLiteral("Access"), BackOfficeReply::text(QStringLiteral("<soap:Envelope><UserID>42")));

        LoginState state;
        syncAwait(state.loadLogin());
        state.setUserText(user);
        state.setPasswordText(password);
        syncAwait(state.logar());

        // Comparing the whole list, not just its first entry, also rules out a second message for
        // the same failure.
        QCOMPARE(ctx.presenter.alerts(), QStringList{expected});
        QCOMPARE(alertTitles(ctx.presenter), QStringList{PosText::current().ui(QStringLiteral("error"))});
        QCOMPARE(ctx.presenter.shown.first().buttons, QStringList{PosText::current().ui(QStringLiteral("ok"))});
        QCOMPARE(office.requests().size(), requests);
        QVERIFY(!storedAnyLogin(ctx));
        // The form must be usable again after a failure; a loading flag left set would keep it
        // busy.
        QVERIFY(!state.loading());
        QCOMPARE(ctx.navigator->top(), dummy);
        // The operator's text stays as typed, outer spaces included: the row with two spaces
        // expects two spaces back. Trimming applies to what is sent, not to the form.
        QCOMPARE(state.userText(), user);
    }

    // Storing the login only fills the form next time: where the secure store does not take the password, the login
    // goes on to the session, after one plain message that it will not be remembered, and nothing of it is stored.
    void aLoginThatCannotBeStoredGoesOn_data()
    {
        // The first two rows switch on a fault of the fake store, while the third leaves both
        // faults off and depends on the length of the password alone.
        QTest::addColumn<QString>("store");
        QTest::newRow("no secret service") << "unavailable";
        QTest::newRow("a store that refuses writes") << "refuses";
        QTest::newRow("a store that refuses a password this long") << "too long";
    }
    void aLoginThatCannotBeStoredGoesOn()
    {
        QFETCH(QString, store);
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        BackOffice office;
        configure(office);
        office.answer(QStringLiteral("Access"), grantedReply());
        // The faults are set before loadLogin, so the read of the stored login meets the same
        // store as the later write.
        ctx.secureStore.unavailable = store == u"unavailable";
        ctx.secureStore.failWrites = store == u"refuses";
        // 3000 characters are more than the fake store takes for one password, so only the write
        // fails; the server still accepts the login.
        const QString password = store == u"too long" ? QString(3000, u'p') : QStringLiteral("pw");

        LoginState state;
        syncAwait(state.loadLogin());
        state.setUserText(QStringLiteral("ana"));
        state.setPasswordText(password);
        syncAwait(state.logar());

        const PosText pt = PosText::fromCode(QStringLiteral("pt-PT"));
        QCOMPARE(ctx.presenter.alerts(), QStringList{pt._value(QStringLiteral("loginNotRemembered"))});
        // Guards the text itself: if both keys gave the same message, the operator would take a
        // login that worked for a server failure.
        QVERIFY(pt._value(QStringLiteral("loginNotRemembered")) != pt._value(QStringLiteral("serverError")));
        QCOMPARE(office.requests().size(), 1);
        QCOMPARE(ctx.navigator->routeNames(), QStringList{QStringLiteral("/session")});
        // This covers the user name as well. A name left in the settings without its password
        // would half fill the form next time.
        QVERIFY(!storedAnyLogin(ctx));
    }

    // The card goes to the first demo endpoint whatever the country. A typed demo login depends on
    // the device: Brazil takes the second endpoint, Portugal the first. The typed names " test "
    // and "TEST" show that spaces and case do not matter.
    void demoAccessGoesToTheDemoEndpointAndIsNeverStored_data()
    {
        QTest::addColumn<bool>("viaCard");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("card, Brazilian device") << true << QString() << "BR" << QByteArray("/demo/service.asmx");
        QTest::newRow("typed, Portuguese device") << false << " test " << "PT" << QByteArray("/demo/service.asmx");
        QTest::newRow("typed, Brazilian device") << false << "TEST" << "BR" << QByteArray("/br/service.asmx");
    }
    void demoAccessGoesToTheDemoEndpointAndIsNeverStored()
    {
        QFETCH(bool, viaCard);
        QFETCH(QString, user);
        QFETCH(QString, country);
        QFETCH(QByteArray, target);
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        // The country is the only part of the locale that varies between the rows; the language is
        // pt throughout, so it cannot be what picks the endpoint.
        ctx.deviceLocale.currentTag = LocaleTag{QStringLiteral("pt"), {}, country};
        BackOffice office;
        office.answer(QStringLiteral("Access"), grantedReply());
        LoginState state;
        // Both demo addresses are pointed at the fixture server, and the path of the request tells
        // which one was used. One is given with a closing slash and one without, and both must end
        // in a single slash before service.asmx.
        state.setDemoEndpoints({office.url(QStringLiteral("/demo")).toString(), office.url(QStringLiteral("/br/")).toString()});
        syncAwait(state.loadLogin());
        if (viaCard) {
            state.fillDemoAccess();
            QCOMPARE(state.userText(), QStringLiteral("Test"));
            QCOMPARE(state.passwordText(), QStringLiteral("demo"));
        } else {
            state.setUserText(user);
            state.setPasswordText(QStringLiteral("demo"));
        }
        syncAwait(state.logar());

        // Demo logins are not stored by design, so the operator gets no message about a login that
        // will not be remembered.
        QCOMPARE(ctx.presenter.shown.size(), 0);
        QCOMPARE(office.requests().size(), 1);
        QCOMPARE(office.requests().first().target, target);
        QVERIFY(!storedAnyLogin(ctx));
        // Without a stored configuration the login goes on to the configuration screen, like any other.
        QCOMPARE(ctx.navigator->routeNames(), QStringList{QStringLiteral("/config")});
    }

    // Here a configuration exists, so the sign-in reaches the session page. The session must go on
    // talking to the demo server although the configured endpoint is another one, and the override
    // carries that address.
    void demoSessionKeepsItsEndpointAsOverride()
    {
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        BackOffice office;
        configure(office);
        office.answer(QStringLiteral("Access"), grantedReply());
        LoginState state;
        state.setDemoEndpoints({office.url(QStringLiteral("/demo")).toString(), office.url(QStringLiteral("/br")).toString()});
        syncAwait(state.loadLogin());
        state.fillDemoAccess();
        syncAwait(state.logar());
        auto *start = qobject_cast<SessionStartScreen *>(ctx.navigator->top());
        QVERIFY(start);
        // The override is the complete service address, with service.asmx already added, and not
        // the base address passed to setDemoEndpoints.
        QCOMPARE(start->data().apiOverride(), std::optional<QString>(office.url(QStringLiteral("/demo/service.asmx")).toString()));
        QVERIFY(!storedAnyLogin(ctx));
    }

    // Checks three things in turn: an old login without an endpoint is taken over by the active
    // one, a switch loads the other endpoint's login, and the choice of endpoint is itself saved.
    void formShowsTheLoginOfTheActiveEndpoint()
    {
        TestContext ctx;
        AppRoot::registerRoutes(ctx.navigator.get(), routePages());
        configure({{QStringLiteral("Loja"), QStringLiteral("one.test")}, {QStringLiteral("Armazém"), QStringLiteral("two.test")}},
                  PosTerminal::restaurante);
        // The second endpoint's login is written straight into both stores in the stored layout,
        // so this test fails if the key format changes and existing logins could no longer be
        // found.
        const QString scope2 = scopeOf(QStringLiteral("https://two.test/service.asmx"));
        ctx.settings.values[QStringLiteral("pos.auth.username.") + scope2] = QStringLiteral("rui");
        ctx.secureStore.values[QStringLiteral("pos.auth.password.") + scope2] = QStringLiteral("r2");
        // A pair of an earlier version lands in whatever endpoint is active on the first read.
        ctx.settings.values[QStringLiteral("username")] = QStringLiteral("ana");
        ctx.settings.values[QStringLiteral("password")] = QStringLiteral("a1");

        LoginState state;
        syncAwait(state.loadLogin());
        QVERIFY(state.loaded());
        QCOMPARE(state.apis().size(), 2);
        QCOMPARE(state.selectedApiId(), std::optional<QString>(QStringLiteral("api_1")));
        QCOMPARE(state.userText(), QStringLiteral("ana"));
        QCOMPARE(state.passwordText(), QStringLiteral("a1"));
        // The old format kept the password in plain settings. Taking it over must also remove it
        // there, not just copy it.
        QVERIFY(!ctx.settings.values.contains(QStringLiteral("password")));
        QVERIFY(!state.biometricAvailable());

        syncAwait(state.selectApi(QStringLiteral("api_2")));
        QCOMPARE(state.selectedApiId(), std::optional<QString>(QStringLiteral("api_2")));
        QCOMPARE(state.userText(), QStringLiteral("rui"));
        QCOMPARE(state.passwordText(), QStringLiteral("r2"));
        QVERIFY(!state.loading());
        // A new ConfigService reads from the store and not from the state's memory, which proves
        // that the switch was written and would survive a restart.
        QCOMPARE((*syncAwait(ConfigService().load())).activeApi().id, QStringLiteral("api_2"));

        // Going back shows that the first endpoint really owns the user name it took over and that
        // the visit to the second did not overwrite it.
        syncAwait(state.selectApi(QStringLiteral("api_1")));
        QCOMPARE(state.userText(), QStringLiteral("ana"));
    }
};

QTEST_MAIN(TstLoginState)
#include "tst_login_state.moc"
