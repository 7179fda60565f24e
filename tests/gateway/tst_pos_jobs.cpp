/*
 * Runs PosService calls against an in-process back office and compares the job elements that each
 * call sends, name by name and in order. A test first gives the office a canned answer, then
 * builds a session on it, waits for the call with syncAwait and reads the recorded request back.
 * Requests are kept in the order they were sent, so an index into requests() refers to the call
 * made at that position. The replies carry no content of interest, as the expectations are about
 * what goes out.
 */
#include "back_office.h"
#include "pos_error.h"
#include "pos_job_fixture.h"
#include "pos_service.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using namespace PosJobFixture;
using Elements = QList<QPair<QString, QString>>;

// Qt Test runs each private slot as a test, except that a slot whose name ends in _data supplies
// the rows for the slot it is named after. The tests share no members: each one builds its own
// office, so request indexes start at 0 again.
class TstPosJobs : public QObject
{
    Q_OBJECT
private slots:
    // Covers the defaults and the clean-up of one stock line. A blank supplier goes out as Entity
    // "0" and a blank unit as Type "Un", while the other texts are trimmed and a decimal comma
    // becomes a point, so " 1,5 " is sent as "1.5".
    void stockLine()
    {
        TestContext context;
        BackOffice office;
        office.answer("SaveStock", BackOfficeReply::mobResult("<r/>"));
        const auto reply = syncAwait(PosService::saveStock(
            sessionAt(office),
            {.mode = " Entrance ", .supplier = "  ", .product = " 560123 ", .quantity = " 1,5 ", .grossQuantity = "2,25",
             .unit = " "}));
        QVERIFY(reply.has_value());
        // The lists are equal only if names, values and order all match, so an added, missing or
        // moved element fails the test as much as a wrong value does.
        QCOMPARE(jobElements(office.requests().first()),
                 (Elements{{"Action", "SaveStock"}, {"Version", "2.0"}, {"Query", "Entrance"}, {"Entity", "0"},
                           {"Product", "560123"}, {"Qty", "1.5"}, {"GrossQty", "2.25"}, {"Type", "Un"}}));
    }

    // A line and the closing of its order must name the same customer and address, here 25 and 2,
    // under the same Query. The price " 1,20 " goes out as "1.20": the separator changes but the
    // final zero stays.
    void orderLineAndOrderClose()
    {
        TestContext context;
        BackOffice office;
        // The answer is registered once under "Mob" instead of an action name, because the two
        // calls below send different actions.
        office.answer("Mob", BackOfficeReply::mobResult("<r/>"));
        const auto session = sessionAt(office);
        syncAwait(PosService::saveRequest(session, {.entity = " 25 ", .address = " 2 ", .product = " A1 ",
                                                    .quantity = "2,5", .price = " 1,20 ", .unit = "", .discount = "0,5"}));
        syncAwait(PosService::closeRequest(session, " 25 ", " 2 "));
        QCOMPARE(jobElements(office.requests().at(0)),
                 (Elements{{"Action", "SaveRequest"}, {"Version", "2.0"}, {"Query", "Encomenda"}, {"Entity", "25"},
                           {"Address", "2"}, {"Product", "A1"}, {"Qty", "2.5"}, {"Price", "1.20"}, {"Type", "Un"},
                           {"Discount", "0.5"}}));
        // Closing sends no product, quantity or price, just the keys that identify the order.
        QCOMPARE(jobElements(office.requests().at(1)),
                 (Elements{{"Action", "CloseRequest"}, {"Version", "2.0"}, {"Query", "Encomenda"}, {"Entity", "25"},
                           {"Address", "2"}}));
    }

    void documentEmailPayload_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sentLanguage");
        // A language of blanks counts as not given, so the "pt" passed to sessionAt is what must
        // be sent.
        QTest::newRow("session language when blank") << "  " << "pt";
        QTest::newRow("given language trimmed") << " en " << "en";
    }
    void documentEmailPayload()
    {
        QFETCH(QString, language);
        QFETCH(QString, sentLanguage);
        TestContext context;
        BackOffice office;
        office.answer("ReadDocumentEmailPayload", BackOfficeReply::mobResult("<r/>"));
        // The id is normalised as well as trimmed: " 00012 " has to arrive as "12", and in both
        // Query and Document.
        syncAwait(PosService::getDocumentEmailPayload(sessionAt(office, "pt"), " 00012 ", language));
        QCOMPARE(jobElements(office.requests().first()),
                 (Elements{{"Action", "ReadDocumentEmailPayload"}, {"Version", "1.0"}, {"Query", "12"},
                           {"Document", "12"}, {"Codigo_Lingua", sentLanguage}}));
    }

    // Ids that must be refused. Being all digits is not enough, since "0" is refused too, and an
    // inner blank is not closed up, so "1 2" does not turn into document 12.
    void documentEmailPayloadRefusesOtherIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("letter") << "12a";
        QTest::newRow("zero") << "0";
        QTest::newRow("inner blank") << "1 2";
        QTest::newRow("document number with a slash") << "FT A/12";
        QTest::newRow("empty") << "";
    }
    void documentEmailPayloadRefusesOtherIds()
    {
        QFETCH(QString, id);
        TestContext context;
        BackOffice office;
        try {
            syncAwait(PosService::getDocumentEmailPayload(sessionAt(office), id));
            // Reached only if the call returned without throwing. QFAIL then records the failure
            // and leaves the test function.
            QFAIL("sent");
        } catch (const ArgumentError &e) {
            // The whole message is compared, so any change of its wording has to be made here as
            // well.
            QCOMPARE(e.message(), QString::fromUtf8("O envio por email exige o ID interno numérico do talão."));
        }
        // The refusal must come before anything is sent, which is also why this test registers no
        // answer.
        QVERIFY(office.requests().isEmpty());
    }

    // A blank code marks a new customer: Query becomes "0" and Entity stays empty. Elements
    // without a value, such as Address_ and Date, are still sent, and the two registrations and
    // the colour each go out under two names with the same value.
    void newCustomer()
    {
        TestContext context;
        BackOffice office;
        office.answer("SaveEntity", BackOfficeReply::mobResult("<r/>"));
        // Designated initialisers must follow the order in which the struct declares its fields,
        // so a field added here has to go in its declared place.
        _VendorEntity customer{.code = "  ",
                               .name = " Ana <Lda> ",
                               .alias = "Ana",
                               .vatNumber = " 123456789 ",
                               .country = " PT ",
                               .activity = "5",
                               .color = "Blue",
                               .address = "Rua A",
                               .number = "3",
                               .district = "Centro",
                               .state = "11",
                               .city = "1106",
                               .zipCode = "1000-001",
                               .zip = "Lisboa",
                               .contact = "Rui",
                               .phone = "210000000",
                               .mobile = "910000000",
                               .email = "ana@example.pt",
                               .note = "VIP",
                               .stateRegistration = "IE1",
                               .municipalRegistration = "IM1"};
        syncAwait(PosService::saveEntity(sessionAt(office), customer));
        const auto &request = office.requests().first();
        QCOMPARE(jobElements(request),
                 (Elements{{"Action", "SaveEntity"},
                           {"Version", "2.0"},
                           {"Query", "0"},
                           {"Entity", ""},
                           {"Country", "PT"},
                           {"Name", "Ana <Lda>"},
                           {"Alias", "Ana"},
                           {"Type", "C"},
                           {"Activity", "5"},
                           {"VatNumber", "123456789"},
                           {"Address", "Rua A"},
                           {"Number", "3"},
                           {"Address_", ""},
                           {"District", "Centro"},
                           {"State", "11"},
                           {"City", "1106"},
                           {"ZipCode", "1000-001"},
                           {"Zip", "Lisboa"},
                           {"Contact", "Rui"},
                           {"Phone", "210000000"},
                           {"Mobile", "910000000"},
                           {"Email", "ana@example.pt"},
                           {"Note", "VIP"},
                           {"Date", ""},
                           {"StateRegistration", "IE1"},
                           {"MunicipalRegistration", "IM1"},
                           {"Inscricao_Estadual", "IE1"},
                           {"Inscricao_Municipal", "IM1"},
                           {"Color", "Blue"},
                           {"Cor", "Blue"}}));
        // jobElements yields the name with its plain angle brackets, so the raw body is searched
        // too, to prove that they are escaped in the XML.
        QVERIFY(request.body.contains("<Name>Ana &lt;Lda&gt;</Name>"));
    }

    // The counterpart of newCustomer: with a code, the trimmed value fills both Query and Entity
    // instead of "0" and an empty text.
    void existingCustomerIsSavedUnderItsCode()
    {
        TestContext context;
        BackOffice office;
        office.answer("SaveEntity", BackOfficeReply::mobResult("<r/>"));
        _VendorEntity entity;
        entity.code = QStringLiteral(" 25 ");
        entity.name = QStringLiteral("Ana");
        syncAwait(PosService::saveEntity(sessionAt(office), entity));
        const auto &request = office.requests().first();
        // Comparing with a filled optional makes an absent element fail, where an empty text could
        // have hidden it.
        QCOMPARE(request.query, std::optional<QString>("25"));
        QCOMPARE(request.value("Entity"), std::optional<QString>("25"));
    }

    void vendorLookups()
    {
        TestContext context;
        BackOffice office;
        office.answer("Mob", BackOfficeReply::mobResult("<r/>"));
        const auto session = sessionAt(office);
        // Passing false leaves the Version element out altogether, and the last argument adds
        // State. The second lookup omits both arguments and gets Version "1.0" and no State.
        syncAwait(PosService::readVendorLookup(" ReadCity ", session, " BR ", false, QString(" SP ")));
        syncAwait(PosService::readVendorLookup("ReadState", session, "BR"));
        QCOMPARE(jobElements(office.requests().at(0)),
                 (Elements{{"Action", "ReadCity"}, {"Query", "BR"}, {"State", "SP"}}));
        QCOMPARE(jobElements(office.requests().at(1)),
                 (Elements{{"Action", "ReadState"}, {"Version", "1.0"}, {"Query", "BR"}}));
    }

    void partyReadsAndReports()
    {
        TestContext context;
        BackOffice office;
        office.answer("Mob", BackOfficeReply::mobResult("<r/>"));
        const auto session = sessionAt(office);
        syncAwait(PosService::searchEntities(session, " ana "));
        syncAwait(PosService::searchSuppliers(session, " forn "));
        syncAwait(PosService::readEntityDetail(session, " 25 "));
        syncAwait(PosService::readEntityAddresses(session, " 25 "));
        syncAwait(PosService::getPosReport(session, "R1"));
        syncAwait(PosService::searchDocumentEmailsByVat(session, " 123456789 "));

        // Listed in the order of the calls above. Searching and reading one customer share the
        // action ReadEntity and differ in Version, 2.0 for the search and 1.0 for the detail. The
        // address read leaves Query empty and puts the customer in Entity.
        const QList<Elements> expected{
            {{"Action", "ReadEntity"}, {"Version", "2.0"}, {"Query", "ana"}},
            {{"Action", "ReadSupplier"}, {"Version", "2.0"}, {"Query", "forn"}},
            {{"Action", "ReadEntity"}, {"Version", "1.0"}, {"Query", "25"}},
            {{"Action", "ReadAddress"}, {"Version", "2.0"}, {"Query", ""}, {"Entity", "25"}},
            {{"Action", "Pos.Report"}, {"Version", "1.0"}, {"Query", "R1"}},
            {{"Action", "POS.Email.Candidates"}, {"Version", "1.0"}, {"Query", "123456789"}, {"VatNumber", "123456789"}},
        };
        // The count is checked before the loop, so that at(i) stays within the list and a surplus
        // request is noticed.
        QCOMPARE(office.requests().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(jobElements(office.requests().at(i)), expected.at(i));
            QVERIFY(isFullForm(office.requests().at(i)));
        }
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it
// for the program to link.
QTEST_MAIN(TstPosJobs)
#include "tst_pos_jobs.moc"
