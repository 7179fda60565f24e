// The lookup service against the scripted back office, as each form uses it: the seller's with the Mob jobs and
// the seller's reply reader, the entity form's through the customer search page, as the form's lookup callback
// reaches it.

#include "back_office.h"
#include "customer_lookup_service.h"
#include "entity_form_dialog_state.h"
#include "pos_entity_search_screen_state.h"
#include "pos_text.h"
#include "sync_await.h"
#include "test_context.h"
#include "vendor_records.h"

#include <QTest>

#include <memory>

namespace {
using Form = CustomerLookupService::Form;
using List = CustomerLookupList;
using Entries = QList<CustomerLookupEntry>;
using Rows = QList<QList<QPair<QString, QString>>>;

GlobalData sessionAt(const BackOffice &office)
{
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.sessao = QStringLiteral("tok");
    fields.codigoLingua = QStringLiteral("pt");
    fields.pais = QStringLiteral("PT");
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    return GlobalData(fields);
}

// The reply the server gives to a form's lists: Mob for the seller, SX for the entity form.
BackOfficeReply rowsReply(Form form, const Rows &rows)
{
    const QString result = BackOffice::rowsXml(rows);
    return form == Form::seller ? BackOfficeReply::mobResult(result)
                                : BackOfficeReply::soapResult(QStringLiteral("SX"), result);
}

Rows numberedRows(const QString &codeName, int count)
{
    Rows rows;
    for (int i = 1; i <= count; ++i)
        rows.append({{codeName, QString::number(i)}, {QStringLiteral("Descricao"), QStringLiteral("N%1").arg(i)}});
    return rows;
}

Entries numberedEntries(int count)
{
    Entries entries;
    for (int i = 1; i <= count; ++i)
        entries.append({QString::number(i), QStringLiteral("N%1").arg(i)});
    return entries;
}

// What the scripted back office answers.
enum class Answer { rows, fault, dropped, notXml };
} // namespace

Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(List)
Q_DECLARE_METATYPE(Answer)

class TstCustomerLookupService : public QObject
{
    Q_OBJECT
private slots:
    void init() { _context = std::make_unique<TestContext>(); }
    void cleanup() { _context.reset(); }

    void read_data();
    void read();
    void readOutlivesTheService();

private:
    // The service as the form builds it; the entity form's goes through `page`.
    static CustomerLookupService serviceOf(Form form, const GlobalData &session, _PosEntitySearchScreenState &page)
    {
        if (form == Form::seller)
            return CustomerLookupService(form, CustomerLookupService::mobJobs(session, &VendorReplies::_rows));
        return CustomerLookupService(form, [&page](CustomerLookupRequest request) {
            return page._lookup(std::move(request.action), std::move(request.query));
        });
    }

    std::unique_ptr<TestContext> _context;
};

void TstCustomerLookupService::read_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<List>("list");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("action");                 // as the server received it
    QTest::addColumn<std::optional<QString>>("version"); // none: no Version element
    QTest::addColumn<QString>("query");
    QTest::addColumn<std::optional<QString>>("state"); // the State element
    QTest::addColumn<bool>("language");                // a Codigo_Lingua element
    QTest::addColumn<Entries>("entries");

    const std::optional<QString> none;
    const std::optional<QString> one(QStringLiteral("1.0"));
    const Rows countries{{{"Pais", "PT"}, {"Descricao", "Portugal"}}, {{"Codigo", "ES"}}};
    const Entries countryEntries{{"PT", "Portugal"}, {"ES", "ES"}};
    const Rows activities{{{"Actividade", "01"}, {"Descricao", "Comércio"}}, {{"Atividade", "02"}, {"Nome", "Indústria"}}};
    const Entries activityEntries{{"01", "Comércio"}, {"02", "Indústria"}};
    const Rows states{{{"Estado", "11"}, {"Descricao", "Lisboa"}}, {{"State", "13"}, {"Description", "Porto"}}};
    const Entries stateEntries{{"11", "Lisboa"}, {"13", "Porto"}};
    const Rows cities{{{"Municipio", "1106"}, {"Descricao", "Lisboa"}}, {{"Cidade", "1312"}, {"Name", "Porto"}}};
    const Entries cityEntries{{"1106", "Lisboa"}, {"1312", "Porto"}};

    // Each list, as the seller asks for it: Mob jobs, the language or the country as the query.
    QTest::newRow("seller: countries") << Form::seller << List::countries << Answer::rows << countries << "ReadCountry"
                                       << none << "PT" << none << false << countryEntries;
    QTest::newRow("seller: activities") << Form::seller << List::activities << Answer::rows << activities
                                        << "ReadActivity" << none << "PT" << none << false << activityEntries;
    QTest::newRow("seller: states") << Form::seller << List::states << Answer::rows << states << "ReadState" << one
                                    << "PT" << none << false << stateEntries;
    QTest::newRow("seller: municipalities") << Form::seller << List::cities << Answer::rows << cities << "ReadCity"
                                            << none << "PT" << std::optional<QString>("11") << false << cityEntries;
    // And as the entity form asks for it: SX jobs through the page.
    QTest::newRow("entity: countries") << Form::entity << List::countries << Answer::rows << countries
                                       << "Lookup.Country" << one << "" << none << true << countryEntries;
    QTest::newRow("entity: activities") << Form::entity << List::activities << Answer::rows << activities
                                        << "Lookup.Activity" << one << "" << none << true << activityEntries;
    QTest::newRow("entity: states") << Form::entity << List::states << Answer::rows << states << "Lookup.State" << one
                                    << "PT" << none << false << stateEntries;
    QTest::newRow("entity: municipalities") << Form::entity << List::cities << Answer::rows << cities << "Lookup.City"
                                            << one << "PT|11" << none << false << cityEntries;

    // The two readings of a row: the seller takes the row's first field that bears a name, even a blank one; the
    // entity form the first name, in its order, that the row holds with a text.
    const Rows mixed{{{"Code", "C1"}, {"Pais", "P1"}, {"Descricao", "Um"}}, {{"Pais", " "}, {"Codigo", "P2"}}};
    QTest::newRow("seller: the row's order, blanks count")
        << Form::seller << List::countries << Answer::rows << mixed << "ReadCountry" << none << "PT" << none << false
        << Entries{{"C1", "Um"}};
    QTest::newRow("entity: the names' order, blanks skipped")
        << Form::entity << List::countries << Answer::rows << mixed << "Lookup.Country" << one << "" << none << true
        << Entries{{"P1", "Um"}, {"P2", "P2"}};
    QTest::newRow("seller: 250 entries at most") << Form::seller << List::countries << Answer::rows
                                                 << numberedRows("Pais", 260) << "ReadCountry" << none << "PT" << none
                                                 << false << numberedEntries(250);
    QTest::newRow("seller: every municipality") << Form::seller << List::cities << Answer::rows
                                                << numberedRows("Cidade", 260) << "ReadCity" << none << "PT"
                                                << std::optional<QString>("11") << false << numberedEntries(260);
    QTest::newRow("entity: every entry") << Form::entity << List::states << Answer::rows << numberedRows("Estado", 260)
                                         << "Lookup.State" << one << "PT" << none << false << numberedEntries(260);

    // Nothing to show: an empty list, a refusal, no reply, a reply that is not XML.
    for (const Form form : {Form::seller, Form::entity}) {
        const bool seller = form == Form::seller;
        const char *who = seller ? "seller" : "entity";
        const QString action = seller ? "ReadState" : "Lookup.State";
        for (const auto &[name, answer] : {std::pair{"empty list", Answer::rows}, std::pair{"refusal", Answer::fault},
                                           std::pair{"no reply", Answer::dropped},
                                           std::pair{"not XML", Answer::notXml}})
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(who, name)))
                << form << List::states << answer << Rows{} << action << one << "PT" << none << false << Entries{};
    }
}

void TstCustomerLookupService::read()
{
    QFETCH(Form, form);
    QFETCH(List, list);
    QFETCH(Answer, answer);
    QFETCH(Rows, rows);
    QFETCH(QString, action);
    QFETCH(std::optional<QString>, version);
    QFETCH(QString, query);
    QFETCH(std::optional<QString>, state);
    QFETCH(bool, language);
    QFETCH(Entries, entries);

    BackOffice office;
    switch (answer) {
    case Answer::rows:
        office.answer(action, rowsReply(form, rows));
        break;
    case Answer::fault:
        office.answer(action, BackOfficeReply::fault(QStringLiteral("Pedido recusado")).withStatus(500));
        break;
    case Answer::dropped:
        office.answer(action, BackOfficeReply::dropped());
        break;
    case Answer::notXml:
        office.answer(action, BackOfficeReply::text(QStringLiteral("<broken")));
        break;
    }
    const GlobalData session = sessionAt(office);
    _PosEntitySearchScreenState page(session, PosText::current(), QUrl());
    const CustomerLookupService service = serviceOf(form, session, page);

    const CustomerLookupSubject subject{.language = "PT", .country = "PT", .state = "11"};
    QCOMPARE(syncAwait(service.read(list, subject)), entries);

    QCOMPARE(office.requests().size(), 1); // sent once, whatever the answer
    const BackOfficeRequest &request = office.requests().first();
    QCOMPARE(request.action, action);
    QCOMPARE(request.version, version);
    QCOMPARE(request.query, std::optional(query));
    QCOMPARE(request.value(QStringLiteral("State")), state);
    QCOMPARE(request.value(QStringLiteral("Codigo_Lingua")).has_value(), language);
}

// A form may close while its list is read: the read ends without the service, and gives its entries.
void TstCustomerLookupService::readOutlivesTheService()
{
    BackOffice office;
    office.answer(QStringLiteral("ReadState"),
                  rowsReply(Form::seller, {{{"Estado", "11"}, {"Descricao", "Lisboa"}}}).held());
    auto service = std::make_unique<CustomerLookupService>(
        Form::seller, CustomerLookupService::mobJobs(sessionAt(office), &VendorReplies::_rows));
    auto read = service->read(List::states, {.country = "PT"});
    QVERIFY(QTest::qWaitFor([&] { return office.heldCount() == 1; }, 10000));
    service.reset();
    office.release();
    QCOMPARE(syncAwait(std::move(read)), (Entries{{"11", "Lisboa"}}));
}

QTEST_MAIN(TstCustomerLookupService)
#include "tst_customer_lookup_service.moc"
