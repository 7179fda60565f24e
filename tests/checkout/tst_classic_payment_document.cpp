#include "back_office.h"
#include "classic_payment_screen_state.h"
#include "deferred.h"
#include "log_capture.h"
#include "payment_fixture.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

#include <memory>

using namespace PaymentFixture;

namespace {

using Found = std::optional<PosEntitySearchResult>;

// The payment state on a ticket of 20 whose tax-id search the test answers.
struct Opened
{
    std::shared_ptr<Deferred<Found>> search = Deferred<Found>::make();
    std::shared_ptr<int> searches = std::make_shared<int>(0);
    std::unique_ptr<_ClassicPaymentScreenState> state;

    explicit Opened(BackOffice &office, const std::function<void(ClassicPaymentInputs &)> &change = {})
    {
        ClassicPaymentInputs in = ticket(office, 20);
        in.onFindEntityByVat = [reply = search, count = searches](QString) {
            ++*count;
            return Deferred<Found>::wait(reply);
        };
        if (change)
            change(in);
        state = std::make_unique<_ClassicPaymentScreenState>(in, PosText::current());
        state->start();
    }
    _ClassicPaymentScreenState *operator->() { return state.get(); }
    bool settled() { return waitUntil([this] { return !state->loadingSeries; }); }
};

// `rows` as an SX result, escaped into the text of a leaf element `levels` times over.
QString nested(const QString &rows, int levels)
{
    QString text = rows;
    for (int i = 0; i < levels; ++i)
        text = QStringLiteral("<Wrap><Payload>%1</Payload></Wrap>").arg(BackOffice::escape(text));
    return text;
}

} // namespace

// The document half of the payment screen: series, warehouses and sellers from the server, and the customer's tax id.
class TstClassicPaymentDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Series values in reply order, blanks and repeats dropped; a series text not among them becomes the first.
    void seriesOptions()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("Lookup.DocumentSeries"), seriesReply({"A", "B", "A", ""}));
        Opened opened(office);
        opened->seriesController = QStringLiteral("C");
        QVERIFY(opened.settled());
        QCOMPARE(opened->seriesOptions, QStringList({"A", "B"}));
        QCOMPARE(opened->seriesController, QStringLiteral("A"));
    }

    // A row without "Serie" gives its "Codigo".
    void seriesFromCodes()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("Lookup.DocumentSeries"),
                      lookupReply({{{"Codigo", " X "}}, {{"Serie", "B"}, {"Codigo", "Y"}}}));
        Opened opened(office);
        QVERIFY(opened.settled());
        QCOMPARE(opened->seriesOptions, QStringList({"X", "B"}));
    }

    void seriesWithoutRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("delivery note") << "TL" << QStringList{"A"};
        QTest::newRow("table preview") << "VM" << QStringList{"A"};
        QTest::newRow("invoice-receipt: a free input") << "RC" << QStringList{};
    }

    void seriesWithoutRows()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, options);
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("Lookup.DocumentSeries"), lookupReply({}));
        Opened opened(office);
        QVERIFY(opened.settled());
        opened->selectDocumentType(type);
        QVERIFY(opened->loadingSeries);
        QVERIFY(opened.settled());
        QCOMPARE(opened->seriesOptions, options);
        QCOMPARE(office.requestsFor(QStringLiteral("Lookup.DocumentSeries")).last().query,
                 std::optional<QString>(type));
    }

    // Only the newest look-up counts: the older one, answered last, is dropped.
    void olderSeriesReplyDropped()
    {
        TestContext context;
        BackOffice office;
        office.answerOnce(QStringLiteral("Lookup.DocumentSeries"), seriesReply({"OLD"}).held());
        office.answerOnce(QStringLiteral("Lookup.DocumentSeries"), seriesReply({"NEW"}));
        Opened opened(office);
        QVERIFY(waitUntil([&] { return office.heldCount() == 1; }));
        opened->selectDocumentType(QStringLiteral("RC"));
        QVERIFY(waitUntil([&] { return !opened->seriesOptions.isEmpty(); }));
        QCOMPARE(opened->seriesOptions, QStringList{"NEW"});
        QVERIFY(!opened->loadingSeries);
        QCOMPARE(opened->seriesRequest, 2);

        LogCapture log;
        office.release();
        QVERIFY(waitUntil([] { return LogCapture::lines().join(u'\n').contains(u"series reply of an older look-up dropped"); }));
        QCOMPARE(opened->seriesOptions, QStringList{"NEW"});
        QVERIFY(!opened->loadingSeries);
    }

    // A look-up that gets no series (here a server fault) leaves a free input for a sales document.
    void seriesLookupFails()
    {
        TestContext context;
        BackOffice office;
        office.answerOnce(QStringLiteral("Lookup.DocumentSeries"), seriesReply({"A", "B"}));
        office.answer(QStringLiteral("Lookup.DocumentSeries"), BackOfficeReply::fault(QStringLiteral("boom")));
        Opened opened(office);
        QVERIFY(opened.settled());
        QCOMPARE(opened->seriesOptions, QStringList({"A", "B"}));
        opened->selectDocumentType(QStringLiteral("GT"));
        QVERIFY(opened.settled());
        QVERIFY(opened->seriesOptions.isEmpty());
        QCOMPARE(opened->seriesController, QStringLiteral("A"));
    }

    void lookupDepth_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("rows");
        QTest::newRow("rows in the reply") << 0 << 2;
        QTest::newRow("escaped once") << 1 << 2;
        QTest::newRow("four levels") << 4 << 2;
        QTest::newRow("a fifth level is not read") << 5 << 0;
    }

    // Rows are read from escaped documents inside the reply, to a bounded depth.
    void lookupDepth()
    {
        QFETCH(int, levels);
        QFETCH(int, rows);
        const QString table = BackOffice::rowsXml({{{"Serie", "A"}}, {{"Serie", "B"}, {"Serie", "C"}}});
        const auto found = _ClassicPaymentScreenState::_lookupRows(nested(table, levels));
        QCOMPARE(found.size(), rows);
        if (rows)
            QCOMPARE(found.last().value(QStringLiteral("Serie")), QStringLiteral("C")); // a repeated name: the last
    }

    void lookupRowsEdges()
    {
        QVERIFY(_ClassicPaymentScreenState::_lookupRows(std::nullopt).isEmpty());
        QVERIFY(_ClassicPaymentScreenState::_lookupRows(QStringLiteral("  ")).isEmpty());
        QVERIFY(_ClassicPaymentScreenState::_lookupRows(QStringLiteral("<a><b>")).isEmpty());
        // "Empresa" rows count too; a "Table" without children is no row.
        const auto rows = _ClassicPaymentScreenState::_lookupRows(
            QStringLiteral("<r><Table/><Empresa><Codigo> 7 </Codigo></Empresa></r>"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("Codigo")), QStringLiteral("7"));
    }

    // Warehouses keep the reply order; a code without a description shows the code; a repeated code keeps its
    // place and takes the last description; the default warehouse goes when the list does not hold it.
    void warehouses()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("Lookup.Warehouse"),
                      lookupReply({{{"Codigo", "03"}, {"Descricao", "Loja"}},
                                   {{"Armazem", "01"}},
                                   {{"Codigo", ""}, {"Descricao", "sem código"}},
                                   {{"Codigo", "03"}, {"Descricao", "Loja nova"}}}));
        Opened opened(office, [](ClassicPaymentInputs &in) { in.defaultWarehouse = QStringLiteral("09"); });
        QVERIFY(waitUntil([&] { return !opened->warehouses.isEmpty(); }));
        QCOMPARE(opened->warehouses.keys(), QStringList({"03", "01"}));
        QCOMPARE(opened->warehouses.value(QStringLiteral("03")), std::optional<QString>(QStringLiteral("Loja nova")));
        QCOMPARE(opened->warehouses.value(QStringLiteral("01")), std::optional<QString>(QStringLiteral("01")));
        QCOMPARE(opened->warehouse, QString());
    }

    // Sellers sorted; an empty list keeps the default seller, a list without it drops it.
    void sellers()
    {
        TestContext context;
        BackOffice office;
        office.answer(QStringLiteral("Lookup.Seller"),
                      lookupReply({{{"Valor", "rui@loja"}}, {{"Utilizador", "bia"}}, {{"Codigo", "ana@loja"}},
                                   {{"Valor", "rui@loja"}}}));
        Opened opened(office);
        QVERIFY(waitUntil([&] { return !opened->sellers.isEmpty(); }));
        QCOMPARE(opened->sellers, QStringList({"ana@loja", "bia", "rui@loja"}));
        QCOMPARE(opened->seller, QStringLiteral("ana@loja"));

        LogCapture log;
        BackOffice other;
        other.answer(QStringLiteral("Lookup.Seller"), lookupReply({}));
        Opened empty(other);
        QVERIFY(waitUntil([] { return LogCapture::lines().join(u'\n').contains(u"sellers loaded: 0"); }));
        QCOMPARE(empty->seller, QStringLiteral("ana@loja"));
    }

    void finalConsumerTaxId_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::newRow("999999990") << "999999990";
        QTest::newRow("999999999") << "999999999";
        QTest::newRow("with the country and dots") << "PT 999.999.990";
    }

    // A final consumer's tax id validates at once, without a search, and leaves no customer.
    void finalConsumerTaxId()
    {
        QFETCH(QString, taxId);
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, [](ClassicPaymentInputs &in) {
            in.hasEntity = true;
            in.entityCode = QStringLiteral("15");
            in.customerName = QStringLiteral("Café Central");
            in.taxId = QStringLiteral("503504564");
        });
        QVERIFY(opened->customer);
        opened->_onTaxIdChanged(taxId);
        QVERIFY(!opened->customer);
        QCOMPARE(opened->nameController, QString());
        QCOMPARE(syncAwait(opened->_validateCustomerVat()), true);
        QCOMPARE(*opened.searches, 0);
        QVERIFY(!opened->customer);
        QCOMPARE(opened->validatedTaxId, taxId.trimmed());
        QVERIFY(context.presenter.snacks().isEmpty());
    }

    // A Portuguese number with a wrong check digit is refused locally.
    void invalidTaxId()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->_onTaxIdChanged(QStringLiteral("503504565"));
        QCOMPARE(syncAwait(opened->_validateCustomerVat()), false);
        QCOMPARE(*opened.searches, 0);
        QCOMPARE(context.presenter.snacks(), QStringList{PosText::current().ui(QStringLiteral("taxIdInvalid"))});
        QCOMPARE(opened->validatedTaxId, QString());
    }

    // A registered customer fills the inputs; the same tax id then validates without a second search.
    void customerFound()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->_onTaxIdChanged(QStringLiteral(" 503504564 "));
        auto validation = opened->_validateCustomerVat();
        QVERIFY(opened->validatingTaxId);
        QVERIFY(opened->taxIdValidationRunning());
        auto second = opened->_validateCustomerVat(); // asked again meanwhile: the same validation
        opened.search->resolve(PosEntitySearchResult("15", "Café Central", " 503504564 ", "geral@cafe.pt"));
        QCOMPARE(syncAwait(std::move(validation)), true);
        QCOMPARE(syncAwait(std::move(second)), true);
        QCOMPARE(*opened.searches, 1);
        QVERIFY(!opened->validatingTaxId);
        QCOMPARE(opened->customer->code(), QStringLiteral("15"));
        QCOMPARE(opened->nameController, QStringLiteral("Café Central"));
        QCOMPARE(opened->emailController, QStringLiteral("geral@cafe.pt"));
        QCOMPARE(opened->taxIdController, QStringLiteral("503504564"));
        QCOMPARE(opened->customerOffset(), 29);
        QCOMPARE(syncAwait(opened->_validateCustomerVat()), true);
        QCOMPARE(*opened.searches, 1);
    }

    // No customer with that tax id: the name and e-mail inputs are cleared, and the operator is told.
    void customerNotFound()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->nameController = QStringLiteral("Escrito à mão");
        opened->_onTaxIdChanged(QStringLiteral("503504564"));
        auto validation = opened->_validateCustomerVat();
        opened.search->resolve(std::nullopt);
        QCOMPARE(syncAwait(std::move(validation)), true);
        QVERIFY(!opened->customer);
        QCOMPARE(opened->nameController, QString());
        QCOMPARE(opened->validatedTaxId, QStringLiteral("503504564"));
        QCOMPARE(context.presenter.snacks(), QStringList{PosText::current().ui(QStringLiteral("taxIdNotValidated"))});
    }

    void searchFails()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->_onTaxIdChanged(QStringLiteral("503504564"));
        auto validation = opened->_validateCustomerVat();
        opened.search->fail(StateError(QStringLiteral("sem rede")));
        QCOMPARE(syncAwait(std::move(validation)), false);
        QVERIFY(!opened->validatingTaxId);
        QCOMPARE(opened->validatedTaxId, QString());
        QCOMPARE(context.presenter.snacks(), QStringList{PosText::current().ui(QStringLiteral("entitySearchFailed"))});
    }

    // The tax id edited while its search runs: the answer is for another number and changes nothing.
    void editedDuringTheSearch()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->_onTaxIdChanged(QStringLiteral("503504564"));
        auto validation = opened->_validateCustomerVat();
        opened->_onTaxIdChanged(QStringLiteral("50350456"));
        opened.search->resolve(PosEntitySearchResult("15", "Café Central", "503504564", ""));
        QCOMPARE(syncAwait(std::move(validation)), false);
        QVERIFY(!opened->customer);
        QCOMPARE(opened->nameController, QString());
        QCOMPARE(opened->validatedTaxId, QString());
        QVERIFY(!opened->validatingTaxId);
        QVERIFY(context.presenter.snacks().isEmpty());
    }

    // A chosen customer stays while the tax id still names it, and goes when it names another.
    void customerDroppedByAnotherTaxId()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office, [](ClassicPaymentInputs &in) {
            in.hasEntity = true;
            in.entityCode = QStringLiteral("15");
            in.customerName = QStringLiteral("Café Central");
            in.taxId = QStringLiteral("503504564");
            in.email = QStringLiteral("geral@cafe.pt");
        });
        opened->_onTaxIdChanged(QStringLiteral("PT503504564"));
        QVERIFY(opened->customer);
        QCOMPARE(opened->validatedTaxId, QString()); // the text changed: validated again at the close
        opened->_onTaxIdChanged(QStringLiteral("50350456"));
        QVERIFY(!opened->customer);
        QCOMPARE(opened->nameController, QString());
        QCOMPARE(opened->emailController, QString());
    }

    // A search answered after the screen has gone changes nothing.
    void answerAfterTheScreenWent()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->_onTaxIdChanged(QStringLiteral("503504564"));
        auto validation = opened->_validateCustomerVat();
        opened->dispose();
        opened.search->resolve(PosEntitySearchResult("15", "Café Central", "503504564", ""));
        QCOMPARE(syncAwait(std::move(validation)), false);
        QVERIFY(!opened->customer);
        QVERIFY(context.presenter.snacks().isEmpty());
    }

    // The credit-note origin type: an empty choice counts as a sales invoice.
    void originType()
    {
        TestContext context;
        BackOffice office;
        answerLookups(office);
        Opened opened(office);
        opened->selectDocumentType(QStringLiteral("db"));
        QVERIFY(opened->_isCreditNote());
        QCOMPARE(opened->originalDocType, QString());
        opened->setOriginalDocType(QStringLiteral("RC"));
        QCOMPARE(opened->originalDocType, QStringLiteral("RC"));
        opened->setOriginalDocType(QString());
        QCOMPARE(opened->originalDocType, QStringLiteral("VB"));
    }
};

QTEST_MAIN(TstClassicPaymentDocument)
#include "tst_classic_payment_document.moc"
