/*
 * Checks how a customer is put on a classic ticket: finding the entity by tax number, completing
 * its e-mail address, confirming that the ticket carries what was sent, and the dialog where the
 * number is typed. The two server tests script one reply, run the coroutine to its end with
 * syncAwait, then compare both the result and the request the office recorded. The identity check
 * needs no server and is judged by whether it throws. The dialog tests leave a coroutine waiting
 * while keys and taps are sent, so a presenter must be installed before the dialog is opened.
 */
#include "back_office.h"
#include "classic_button.h"
#include "classic_ticket_customer.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"
#include "widget_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
using Fields = QList<QPair<QString, QString>>;
using Rows = QList<Fields>;
using Found = std::optional<PosEntitySearchResult>;
using Typed = std::optional<QString>;
using Outcome = std::optional<Typed>; // set once the opener's wait ends

// Both texts are compared in full with the exception's message, so any change of wording has to be
// made here as well.
const QString entityRefused = QStringLiteral("O servidor não confirmou a entidade no talão; o fecho foi impedido.");
const QString taxIdRefused = QStringLiteral("O servidor não confirmou o NIF no talão; o fecho foi impedido.");

// Nothing listens there: the transport gives no reply.
const QString closedEndpoint = QStringLiteral("https://127.0.0.1:1/pos");

// The endpoint goes in as apiOverride, which is how a test points the session at its local office
// or at the closed port.
GlobalData sessionAt(const QString &endpoint, const QString &country = QStringLiteral("PT"))
{
    return GlobalData({.empresa = "1", .sessao = "tok", .codigoLingua = "pt", .pais = country, .apiOverride = endpoint});
}

// How the back office answers: "rows" (the rows, as the job's result), "fault", "blank", "garbage" (not XML),
// "exception" (rows beside a server exception text), "closed" (no reply at all).
BackOfficeReply replyOf(const QString &kind, const QString &operation, const Rows &rows)
{
    // The rows become XML for every kind, though "fault", "blank" and "garbage" leave them unused.
    // "closed" has no branch: it gets the ordinary reply, which is never fetched because the
    // caller uses closedEndpoint instead.
    const QString table = BackOffice::rowsXml(rows);
    if (kind == u"fault")
        return BackOfficeReply::fault("Server was unable to process request. ---> System.Exception: boom");
    if (kind == u"blank")
        return BackOfficeReply::text(QString());
    if (kind == u"garbage")
        return BackOfficeReply::text("<soap:Envelope><not closed");
    // The error text stands before valid rows, so a reader that only looked for rows would still
    // find a value. The e-mail test relies on this to show that such a reply counts as a failure.
    if (kind == u"exception")
        return BackOfficeReply::soapResult(operation, "<Erro>System.Data.SqlClient.SqlException</Erro>" + table);
    // The two operations wrap their result differently: "Mob" has its own envelope, while any
    // other name, here "SX", goes through the general SOAP result.
    return operation == u"Mob" ? BackOfficeReply::mobResult(table) : BackOfficeReply::soapResult(operation, table);
}

// The tax-id dialog over an offscreen window, shown through the real presenter, its result kept when it closes.
struct Opened : DialogUnder<ClassicTaxIdDialog>
{
    // Members are destroyed in reverse order, so the context is still there while the window and
    // the presenter it owns are taken down.
    TestContext context;
    QWidget window;
    // Three states have to be told apart: not set while the dialog is open, set but holding
    // nothing after a cancel, and set with a text, possibly empty, after a save. The coroutine
    // shares ownership, so its final write has a valid target even if this struct is already gone.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    QCoro::Task<void> opener;

    explicit Opened(const QString &vat, const QString &language = QStringLiteral("pt"))
    {
        root = &window;
        window.resize(970, 600);
        window.show();
        AppContext::instance().presenter = new WidgetPresenter(&window); // owned by the window
        // A QCoro task starts running at once and returns here at its first suspension. The dialog
        // has therefore been asked for by the time the constructor ends, and the tests can look
        // for it straight away.
        opener = open(&window, PosText::fromCode(language), vat, outcome);
    }

    // The text, number and outcome are taken by value because the coroutine outlives the call:
    // references to the caller's temporaries would dangle after the first suspension. Being
    // static, it also serves the test that builds no Opened.
    static QCoro::Task<void> open(QWidget *window, PosText text, QString vat, std::shared_ptr<Outcome> outcome)
    {
        auto showing = ClassicTicketCustomer::editVat(text, vat, window);
        // A cancelled dialog gives an empty Typed, and assigning that still sets the outer
        // optional. This is what lets the waiting test see that the dialog ended without a value.
        const Typed value = co_await showing;
        *outcome = value;
    }

    QLineEdit *field() const { return child<QLineEdit>(QStringLiteral("customer-vat")); }
    ClassicButton *button(const QString &name) const { return child<ClassicButton>(name); }

};
} // namespace

// Test columns are stored through QMetaType, so these types must be declared to it. The macro
// specialises a Qt template and has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Found)
Q_DECLARE_METATYPE(PosEntitySearchResult)
Q_DECLARE_METATYPE(Typed)

class TstClassicTicketCustomer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by the "_data" suffix and runs it once per row, so the
    // two names must be changed together.
    void findEntityByVat_data();
    void findEntityByVat();
    void loadEntityEmail_data();
    void loadEntityEmail();
    void identityCheck_data();
    void identityCheck();
    void taxIdDialog_data();
    void taxIdDialog();
    void taxIdDialogInTheGivenLanguageWithoutAWindow();
};

void TstClassicTicketCustomer::findEntityByVat_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("query"); // what is searched for; empty: nothing is sent
    QTest::addColumn<Found>("found");

    const Fields ana{{"Entidade", "12"}, {"Nome", "Ana Lopes"}, {"Contribuinte", "123456789"}, {"Email", "ana@loja.pt"}};
    const Found anaFound = PosEntitySearchResult("12", "Ana Lopes", "123456789", "ana@loja.pt");
    const Found none;

    QTest::newRow("the entity with the number") << "rows" << Rows{ana} << "PT" << "123456789" << "123456789" << anaFound;
    // Blanks, dots and the lower-case prefix all go: " pt 123.456 789 " has to reach the server as
    // "123456789".
    QTest::newRow("typed with the country prefix, blanks and dots")
        << "rows" << Rows{ana} << "PT" << " pt 123.456 789 " << "123456789" << anaFound;
    // The numbers are compared in normalised form, but the result keeps the row's own spelling
    // with only the outer blanks removed: "PT 123-456-789". A row without an e-mail column gives
    // an empty address.
    QTest::newRow("the row's number written with its prefix")
        << "rows" << Rows{{{"Entidade", "12"}, {"Nome", "Ana Lopes"}, {"Contribuinte", " PT 123-456-789 "}}} << "PT"
        << "123456789" << "123456789" << Found(PosEntitySearchResult("12", "Ana Lopes", "PT 123-456-789", ""));
    // A name made of blanks counts as missing. Entity 7 comes first and has the right number, yet
    // the answer is entity 12.
    QTest::newRow("a row without a name is passed over")
        << "rows"
        << Rows{{{"Entidade", "7"}, {"Nome", "  "}, {"Contribuinte", "123456789"}, {"Email", "old@loja.pt"}}, ana}
        << "PT" << "123456789" << "123456789" << anaFound;
    QTest::newRow("a row of another number is passed over")
        << "rows" << Rows{{{"Entidade", "8"}, {"Nome", "Rui"}, {"Contribuinte", "999999990"}}, ana} << "PT"
        << "123456789" << "123456789" << anaFound;
    // Row order decides between duplicates: entity 12 is taken and 13 is ignored, with no error
    // for the ambiguity.
    QTest::newRow("the first of two that match")
        << "rows" << Rows{ana, {{"Entidade", "13"}, {"Nome", "Ana L."}, {"Contribuinte", "123456789"}}} << "PT"
        << "123456789" << "123456789" << anaFound;
    QTest::newRow("the other names of the values")
        << "rows"
        << Rows{{{"Entity", " 40 "}, {"Name", " Bar Central "}, {"VatNumber", "123456789"}, {"E-mail", " bar@c.pt "}}}
        << "PT" << "123456789" << "123456789"
        << Found(PosEntitySearchResult("40", "Bar Central", "123456789", "bar@c.pt"));
    QTest::newRow("the last names of the values")
        << "rows"
        << Rows{{{"Code", "41"}, {"Description", "Café"}, {"Nif", "123456789"}, {"Correio_Eletronico", "cafe@c.pt"}}}
        << "PT" << "123456789" << "123456789" << Found(PosEntitySearchResult("41", "Café", "123456789", "cafe@c.pt"));
    // A column that is present but blank does not end the search for a value: the empty "Entidade"
    // leads on to "Codigo" and gives "42", and the blank "Contribuinte" leads on to "NIF".
    QTest::newRow("a blank value gives way to the next name")
        << "rows"
        << Rows{{{"Entidade", ""}, {"Codigo", "42"}, {"Nome", ""}, {"Descricao", "Loja"}, {"Contribuinte", " "},
                 {"NIF", "123456789"}, {"Email", ""}, {"Mail", "loja@c.pt"}}}
        << "PT" << "123456789" << "123456789" << Found(PosEntitySearchResult("42", "Loja", "123456789", "loja@c.pt"));
    // For Greece both EL and GR count as the prefix, so the typed "EL-094259216" matches the row's
    // "GR094259216". The leading zero must survive, which rules out treating the number as an
    // integer.
    QTest::newRow("Greek prefixes") << "rows"
                                    << Rows{{{"Entidade", "50"}, {"Nome", "Taverna"}, {"Contribuinte", "GR094259216"}}}
                                    << "GR" << "EL-094259216" << "094259216"
                                    << Found(PosEntitySearchResult("50", "Taverna", "GR094259216", ""));
    // The server's answer is matched again on arrival: a row that came back for the query but
    // carries another number is not accepted.
    QTest::newRow("no row has the number")
        << "rows" << Rows{{{"Entidade", "8"}, {"Nome", "Rui"}, {"Contribuinte", "999999990"}}} << "PT" << "123456789"
        << "123456789" << none;
    QTest::newRow("no rows") << "rows" << Rows{} << "PT" << "123456789" << "123456789" << none;
    QTest::newRow("a fault") << "fault" << Rows{} << "PT" << "123456789" << "123456789" << none;
    QTest::newRow("a blank reply") << "blank" << Rows{} << "PT" << "123456789" << "123456789" << none;
    QTest::newRow("a reply that is not XML") << "garbage" << Rows{} << "PT" << "123456789" << "123456789" << none;
    // The query is empty here because the office never sees the call, which goes to the closed
    // port. The matching row shows that nothing is taken from anywhere else.
    QTest::newRow("no reply") << "closed" << Rows{ana} << "PT" << "123456789" << "" << none;
    // " . - " normalises to nothing, so the lookup has to stop before sending, even though the
    // office has a matching row ready.
    QTest::newRow("a blank tax id sends nothing") << "rows" << Rows{ana} << "PT" << " . - " << "" << none;
}

void TstClassicTicketCustomer::findEntityByVat()
{
    QFETCH(QString, reply);
    QFETCH(Rows, rows);
    QFETCH(QString, country);
    QFETCH(QString, vat);
    QFETCH(QString, query);
    QFETCH(Found, found);

    TestContext context;
    BackOffice office;
    office.answer("ReadEntity", replyOf(reply, "Mob", rows));
    const QString endpoint = reply == u"closed" ? closedEndpoint : office.url("/pos").toString();
    // The country is given twice, in the session and as an argument, and always with the same
    // value, so these rows do not tell which of the two is used.
    const Found result = syncAwait(ClassicTicketCustomer::findEntityByVat(sessionAt(endpoint, country), vat, country));
    QCOMPARE(result, found);

    if (query.isEmpty()) {
        QVERIFY(office.requests().isEmpty());
        return;
    }
    // Exactly one request is expected for the fault, blank and unreadable replies too, so a failed
    // lookup must not be repeated on its own.
    QCOMPARE(office.requests().size(), 1);
    const BackOfficeRequest &request = office.requests().first();
    QCOMPARE(request.operation, QString("Mob"));
    QCOMPARE(request.action, QString("ReadEntity"));
    QCOMPARE(request.version, std::optional<QString>("2.0"));
    QCOMPARE(request.query, std::optional<QString>(query));
}

void TstClassicTicketCustomer::loadEntityEmail_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<PosEntitySearchResult>("entity");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("email"); // of the entity given back; its other values never change

    // The code has blanks around it on purpose: the request must carry "12", while the entity
    // given back must still hold " 12 ".
    const PosEntitySearchResult chosen(" 12 ", "Ana Lopes", "123456789", "");
    QTest::newRow("E-mail of the full record")
        << "rows" << Rows{{{"Entidade", "12"}, {"Nome", "Outro nome"}, {"E-mail", " ana@loja.pt "}}} << chosen << true
        << "ana@loja.pt";
    QTest::newRow("the first name that has a value")
        << "rows"
        << Rows{{{"Entidade", "12"}, {"Email", " "}, {"Correio_Electronico", "c@loja.pt"}, {"Mail", "m@loja.pt"},
                 {"E_mail", ""}}}
        << chosen << true << "m@loja.pt";
    QTest::newRow("the first row that has one")
        << "rows" << Rows{{{"Entidade", "12"}, {"Nome", "Ana"}}, {{"Entidade", "12"}, {"Correio_Eletronico", "b@l.pt"}}}
        << chosen << true << "b@l.pt";
    QTest::newRow("a record without one") << "rows" << Rows{{{"Entidade", "12"}, {"Email", ""}}} << chosen << true << "";
    // Failures are not thrown to the caller: the entity comes back as it was, with its address
    // still empty.
    QTest::newRow("a fault") << "fault" << Rows{} << chosen << true << "";
    QTest::newRow("a reply naming an exception")
        << "exception" << Rows{{{"Entidade", "12"}, {"Email", "ana@loja.pt"}}} << chosen << true << "";
    QTest::newRow("a reply that is not XML") << "garbage" << Rows{} << chosen << true << "";
    QTest::newRow("no reply") << "closed" << Rows{{{"Email", "ana@loja.pt"}}} << chosen << false << "";
    // A code of two blanks is no code, so no request is made even though the office could answer
    // with an address.
    QTest::newRow("an entity without a code sends nothing")
        << "rows" << Rows{{{"Email", "ana@loja.pt"}}} << PosEntitySearchResult("  ", "Consumidor final", "123456789", "")
        << false << "";
}

void TstClassicTicketCustomer::loadEntityEmail()
{
    QFETCH(QString, reply);
    QFETCH(Rows, rows);
    QFETCH(PosEntitySearchResult, entity);
    QFETCH(bool, sent);
    QFETCH(QString, email);

    TestContext context;
    BackOffice office;
    office.answer("Entity.Read", replyOf(reply, "SX", rows));
    const QString endpoint = reply == u"closed" ? closedEndpoint : office.url("/pos").toString();
    const PosEntitySearchResult result = syncAwait(ClassicTicketCustomer::loadEntityEmail(sessionAt(endpoint), entity));
    // The expected entity is built from the one passed in, so a name taken from the record, such
    // as "Outro nome", would fail here.
    QCOMPARE(result, PosEntitySearchResult(entity.code(), entity.name(), entity.taxId(), email));

    QCOMPARE(office.requests().size(), sent ? 1 : 0);
    if (!sent)
        return;
    const BackOfficeRequest &request = office.requests().first();
    QCOMPARE(request.operation, QString("SX"));
    QCOMPARE(request.action, QString("Entity.Read"));
    QCOMPARE(request.query, std::optional<QString>("12"));
}

void TstClassicTicketCustomer::identityCheck_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("ticketEntity");
    QTest::addColumn<QString>("ticketVat");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("failure"); // "" when the ticket carries what was sent

    QTest::newRow("both carried") << "12" << "123456789" << "12" << "123456789" << "PT" << "";
    QTest::newRow("codes trimmed and compared ignoring case") << " ab1 " << "" << "AB1 " << "" << "PT" << "";
    QTest::newRow("another entity") << "12" << "123456789" << "13" << "123456789" << "PT" << entityRefused;
    QTest::newRow("no entity on the ticket") << "12" << "" << "" << "" << "PT" << entityRefused;
    // Both values differ in this row. Expecting the entity's message fixes the order of the two
    // checks.
    QTest::newRow("the entity is checked first") << "12" << "123456789" << "0" << "" << "PT" << entityRefused;
    // An empty code switches off only the entity check, so the ticket may carry 13 without
    // complaint. The blank tax number further down does the same for the other check.
    QTest::newRow("no code sent: the ticket's entity is not checked") << "" << "" << "13" << "" << "PT" << "";
    QTest::newRow("tax ids compared normalised") << "" << "PT 123.456.789" << "" << "123456789" << "PT" << "";
    QTest::newRow("another tax id") << "12" << "123456789" << "12" << "999999990" << "PT" << taxIdRefused;
    QTest::newRow("no tax id on the ticket") << "" << "123456789" << "" << "" << "PT" << taxIdRefused;
    QTest::newRow("no tax id sent: the ticket's is not checked") << "" << " " << "" << "123456789" << "PT" << "";
    QTest::newRow("Greek prefixes") << "" << "EL-094259216" << "" << "GR094259216" << "GR" << "";
    // Only the prefix of the given country is dropped. With PT, "ES12345678Z" stays whole and
    // differs from "12345678Z".
    QTest::newRow("a prefix of another country is part of the number")
        << "" << "ES12345678Z" << "" << "12345678Z" << "PT" << taxIdRefused;
}

void TstClassicTicketCustomer::identityCheck()
{
    QFETCH(QString, code);
    QFETCH(QString, vat);
    QFETCH(QString, ticketEntity);
    QFETCH(QString, ticketVat);
    QFETCH(QString, country);
    QFETCH(QString, failure);

    if (failure.isEmpty()) {
        // There is no try around this call: an exception would escape the slot, so coming back
        // normally is the whole proof.
        ClassicTicketCustomer::requireSelectedTicketIdentity(code, vat, ticketEntity, ticketVat, country);
        return;
    }
    try {
        ClassicTicketCustomer::requireSelectedTicketIdentity(code, vat, ticketEntity, ticketVat, country);
        // QFAIL is reached only if the call returned without throwing. Only PosException is caught
        // below, so an exception of another type does not pass as the expected refusal.
        QFAIL("no failure");
    } catch (const PosException &error) {
        QCOMPARE(error.message(), failure);
        QCOMPARE(error.toString(), "Exception: " + failure);
    }
}

void TstClassicTicketCustomer::taxIdDialog_data()
{
    QTest::addColumn<QString>("vat");     // what the dialog opens with
    QTest::addColumn<bool>("clear");      // the field is emptied first
    QTest::addColumn<QString>("typed");   // then typed
    QTest::addColumn<QString>("finish");  // "enter", "save", "cancel", "escape"
    QTest::addColumn<Typed>("value");

    QTest::newRow("Enter gives the typed text trimmed") << "" << false << "  123456789 " << "enter" << Typed("123456789");
    QTest::newRow("Save gives the field as it opened") << " 123456789 " << false << "" << "save" << Typed("123456789");
    // The dialog trims the ends and nothing more: "PT" plus the typed " 123456789" keeps its inner
    // blank and prefix. Normalising is left to the code that uses the number.
    QTest::newRow("Save after typing more") << "PT" << false << " 123456789" << "save" << Typed("PT 123456789");
    // An empty text is an answer of its own, different from the missing value that Cancel and
    // Escape give, so a caller can tell clearing the number from leaving it alone.
    QTest::newRow("an emptied field gives an empty value") << "123456789" << true << "" << "save" << Typed("");
    QTest::newRow("Enter on blanks gives an empty value") << "" << false << "   " << "enter" << Typed("");
    QTest::newRow("Cancel gives nothing") << "123456789" << true << "999999990" << "cancel" << Typed();
    QTest::newRow("Escape gives nothing") << "123456789" << false << "0" << "escape" << Typed();
}

void TstClassicTicketCustomer::taxIdDialog()
{
    QFETCH(QString, vat);
    QFETCH(bool, clear);
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(Typed, value);

    Opened opened(vat);
    QVERIFY(opened.dialog());
    QCOMPARE(opened.dialog()->windowTitle(), QString("Contribuinte"));
    QCOMPARE(opened.child<QLabel>("dialog-title")->text(), QString("Contribuinte"));
    QCOMPARE(opened.child<QLabel>("customer-vat-label")->text(), QString("NIF"));
    QCOMPARE(opened.button("customer-vat-cancel")->label(), QString("Cancelar"));
    QCOMPARE(opened.button("customer-vat-save")->label(), QString("Guardar"));
    QVERIFY(opened.button("customer-vat-save")->isEnabled());
    QLineEdit *field = opened.field();
    QVERIFY(field);
    QCOMPARE(field->text(), vat);
    // Focus arrives through the event loop, so the test waits for it before sending keys.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

    if (clear) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
    }
    QTest::keyClicks(field, typed);
    if (QByteArray(QTest::currentDataTag()) == "Save after typing more")
        opened.shot("customer_vat_dialog.png");
    if (finish == u"enter")
        QTest::keyClick(field, Qt::Key_Return);
    else if (finish == u"escape")
        QTest::keyClick(field, Qt::Key_Escape);
    else
        tap(opened.button(finish == u"save" ? "customer-vat-save" : "customer-vat-cancel"));
    QTRY_VERIFY(opened.outcome->has_value());
    QCOMPARE((*opened.outcome)->value_or("<none>"), value.value_or("<none>"));
    QTRY_VERIFY(!opened.dialog()); // the presenter disposes of it
}

void TstClassicTicketCustomer::taxIdDialogInTheGivenLanguageWithoutAWindow()
{
    TestContext context;
    QWidget window;
    AppContext::instance().presenter = new WidgetPresenter(&window);
    const auto outcome = std::make_shared<Outcome>();
    // With no window given, the dialog cannot be looked up under a parent, so it is searched for
    // among the application's top-level widgets.
    auto opener = Opened::open(nullptr, PosText::fromCode("en"), "123456789", outcome);
    ClassicTaxIdDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<ClassicTaxIdDialog *>(widget))
            dialog = found;
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Taxpayer"));
    QCOMPARE(dialog->findChild<QLabel *>("customer-vat-label")->text(), QString("VAT Nr"));
    QCOMPARE(dialog->findChild<ClassicButton *>("customer-vat-cancel")->label(), QString("Cancel"));
    QCOMPARE(dialog->findChild<ClassicButton *>("customer-vat-save")->label(), QString("Save"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->field()));
    // One Backspace turns "123456789" into "12345678", which also shows that the field opens with
    // the cursor at the end and nothing selected; a selected text would be wiped out whole.
    QTest::keyClick(dialog->field(), Qt::Key_Backspace);
    QTest::keyClick(dialog->field(), Qt::Key_Enter); // the keypad's Enter
    QTRY_VERIFY(outcome->has_value());
    // The first star goes through the shared pointer and the second through the outer optional,
    // which the wait above has shown to be set.
    QCOMPARE(**outcome, Typed("12345678"));
}

QTEST_MAIN(TstClassicTicketCustomer)
#include "tst_classic_ticket_customer.moc"
