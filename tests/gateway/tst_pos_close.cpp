/*
 * Drives the PosService jobs that close a ticket, set its tax id and record its tenders, each test
 * against a BackOffice server of its own. A test scripts the replies it needs, runs the job to its
 * end with syncAwait, then compares the result or what office.requests() recorded. Close requests
 * start as creditNote() and change only in the fields under test. The default time limit is shared
 * by all tests, so cleanup() restores it after each one.
 */
#include "back_office.h"
#include "pos_error.h"
#include "pos_job_fixture.h"
#include "pos_service.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using namespace PosJobFixture;
using namespace std::chrono_literals;
using Elements = QList<QPair<QString, QString>>;

namespace {
// Passes the checks made before sending, so a row that spoils one field is refused for that field
// alone. Keep the blanks and lower case in " vb ": a test below expects it to be sent as "VB".
PosCloseRequest creditNote()
{
    return {.documentType = "NC",
            .series = "A",
            .paymentType = "N",
            .amount = "-12.50",
            .taxId = "123456789",
            .customerName = "Ana & Filhos",
            .email = "ana@example.pt",
            .originType = " vb ",
            .originSeries = "B",
            .originNumber = "77",
            .reason = "Devolucao"};
}
} // namespace

// Lets a data column hold the struct; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PosCloseRequest)

class TstPosClose : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SharedFunctions::setDefaultLimit(SharedFunctions::defaultTimeout); }

    void closeRefusedBeforeSending_data()
    {
        QTest::addColumn<PosCloseRequest>("close");
        QTest::addColumn<QString>("message");

        auto origin = creditNote();
        origin.originType = "FT";
        QTest::newRow("credit note of an invoice") << origin << "CREDIT_NOTE_REFERENCE_REQUIRED";
        auto reason = creditNote();
        reason.reason = "  ";
        QTest::newRow("credit note without a reason") << reason << "CREDIT_NOTE_REFERENCE_REQUIRED";
        // The type has blanks and lower case: it must still be recognised as a debit note, or the
        // missing series would go unnoticed.
        auto series = creditNote();
        series.documentType = " db ";
        series.originSeries = "";
        QTest::newRow("debit note without the origin series") << series << "CREDIT_NOTE_REFERENCE_REQUIRED";
        auto number = creditNote();
        number.originNumber = "";
        QTest::newRow("credit note without the origin number") << number << "CREDIT_NOTE_REFERENCE_REQUIRED";
        // The reference fields stay valid here, so the refusal comes from 999999990 alone, which
        // does not count as a tax id for an invoice.
        auto noTaxId = creditNote();
        noTaxId.documentType = "FT";
        noTaxId.taxId = "999999990";
        QTest::newRow("invoice to the final consumer") << noTaxId << "TAX_ID_REQUIRED";
        // Two rules are broken at once and only the first error is thrown, which fixes the order
        // of the checks.
        auto both = creditNote();
        both.taxId = "";
        both.originType = "FT";
        QTest::newRow("tax id checked first") << both << "TAX_ID_REQUIRED";
    }
    void closeRefusedBeforeSending()
    {
        QFETCH(PosCloseRequest, close);
        QFETCH(QString, message);
        TestContext context;
        BackOffice office;
        try {
            syncAwait(PosService::closePOS(sessionAt(office), "15", close));
            QFAIL("sent");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), message);
        }
        // Reached only through the catch, as QFAIL returns from the test. The right error is not
        // enough: nothing may have been sent.
        QVERIFY(office.requests().isEmpty());
    }

    void creditNoteCarriesTheOriginalDocument()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Close", BackOfficeReply::mobResult("<r><Numero_Documento>3</Numero_Documento></r>"));
        auto close = creditNote();
        // The document type goes out as given, "nc", yet still counts as a credit note, while the
        // origin type is trimmed and put in upper case.
        close.documentType = "nc";
        const auto reply = syncAwait(PosService::closePOS(sessionAt(office), "15", close));
        QVERIFY(reply.has_value());

        const auto &request = office.requests().first();
        QVERIFY(isFullForm(request));
        QCOMPARE(request.version, std::optional<QString>("1.0"));
        QCOMPARE(request.query, std::optional<QString>("15"));
        QCOMPARE(ownElements(request),
                 (Elements{{"Doc_Type", "nc"}, {"Serie", "A"}, {"Payment_Type", "N"}, {"Amount", "-12.50"},
                           {"Contribuinte", "123456789"}, {"Nome", "Ana & Filhos"}, {"Telefone", ""},
                           {"Email", "ana@example.pt"}, {"Original_Doc_Type", "VB"}, {"Serial", "B"},
                           {"Number", "77"}, {"Raison", "Devolucao"}}));
        // The elements above are read back decoded, so only the raw body shows that the ampersand
        // was escaped exactly once.
        QVERIFY(request.body.contains("<Nome>Ana &amp; Filhos</Nome>"));
    }

    // The request still holds the origin fields and the reason, but type FR drops the four
    // reference elements: eight go out instead of twelve. An empty name or email is sent as an
    // empty element.
    void otherTypesCarryNoReference()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Close", BackOfficeReply::mobResult("<r/>"));
        auto close = creditNote();
        close.documentType = "FR";
        close.customerName = "";
        close.email = "";
        syncAwait(PosService::closePOS(sessionAt(office), "15", close));
        QCOMPARE(ownElements(office.requests().first()),
                 (Elements{{"Doc_Type", "FR"}, {"Serie", "A"}, {"Payment_Type", "N"}, {"Amount", "-12.50"},
                           {"Contribuinte", "123456789"}, {"Nome", ""}, {"Telefone", ""}, {"Email", ""}}));
    }

    void closeWaitsBeyondTheUsualLimit()
    {
        TestContext context;
        BackOffice office;
        // With the usual limit shortened, a job without a limit of its own gives up on a slow server while the
        // close, which names its own long limit, still gets the document.
        SharedFunctions::setDefaultLimit(300ms);
        // 900 ms is three times the shortened limit: getIvaResumo gives up and returns an empty
        // result, not an exception, while closePOS waits.
        office.answer("POS.Close", BackOfficeReply::mobResult("<r><Numero_Documento>3</Numero_Documento></r>")
                                       .withDelay(900ms));
        office.answer("Pos.IVA", BackOfficeReply::mobResult("<r/>").withDelay(900ms));
        auto close = creditNote();
        close.documentType = "FS";
        const auto session = sessionAt(office);

        QCOMPARE(syncAwait(PosService::getIvaResumo(session, "15")), std::nullopt);
        const auto reply = syncAwait(PosService::closePOS(session, "15", close));
        QVERIFY(reply.has_value());
        QVERIFY(reply->contains("Numero_Documento"));
    }

    // A blank 502 counts as no reply. The single request shows that a close is not sent again,
    // where a POS.Command job is repeated once.
    void closeWithoutReplyGivesNothing()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Close", BackOfficeReply::text("").withStatus(502));
        auto close = creditNote();
        close.documentType = "FS";
        QCOMPARE(syncAwait(PosService::closePOS(sessionAt(office), "15", close)), std::nullopt);
        QCOMPARE(office.requests().size(), 1);
    }

    void taxIdAndTenders()
    {
        TestContext context;
        BackOffice office;
        office.answer("Mob", BackOfficeReply::mobResult("<r/>"));
        const auto session = sessionAt(office);

        // Untidy arguments make each conversion visible: entity -1 becomes 0, table 0012 becomes
        // 12, the blank position becomes 00, and the ticket and tax id lose their blanks.
        syncAwait(PosService::posVat(session, " -1 ", "0012", "  ", " 15 ", " 123456789 "));
        syncAwait(PosService::clearTalaoPaymentsPOS(session, "15"));
        syncAwait(PosService::addTalaoPaymentPOS(session, {"MB", "Multibanco", Money::parse(u"12.50")}, "15"));
        syncAwait(PosService::getIvaResumo(session, "15"));

        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(jobElements(requests.at(0)),
                 (Elements{{"Action", "Pos.Vat"}, {"Version", "2.0"}, {"Query", "15"}, {"Table", "12"},
                           {"Position", "00"}, {"VatNumber", "123456789"}, {"Entity", "0"}}));
        QCOMPARE(jobElements(requests.at(1)),
                 (Elements{{"Action", "POS.Payment.Clear"}, {"Version", "1.0"}, {"Query", "15"}, {"Talao", "15"}}));
        QCOMPARE(jobElements(requests.at(2)),
                 (Elements{{"Action", "POS.Payment.Add"}, {"Version", "1.0"}, {"Query", "15"}, {"Talao", "15"},
                           {"Payment_Type", "MB"}, {"Amount", "12.50"}, {"Method", "Multibanco"}}));
        QCOMPARE(jobElements(requests.at(3)), (Elements{{"Action", "Pos.IVA"}, {"Version", "1.0"}, {"Query", "15"}}));
        for (const auto &request : requests)
            QVERIFY(isFullForm(request));
    }

    void taxIdJobChecksTheTable()
    {
        TestContext context;
        BackOffice office;
        // Only the table is malformed; it is refused before any request instead of being cut down
        // to 12.
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 syncAwait(PosService::posVat(sessionAt(office), "5", "12a", "00", "15", "1")));
        QVERIFY(office.requests().isEmpty());
    }
};

QTEST_MAIN(TstPosClose)
#include "tst_pos_close.moc"
