/*
 * Checks how the front reads and keeps its lists of countries, activities, states and
 * municipalities. Opening the screen reads the first three in a fixed order, while municipalities
 * follow from a state, whether chosen or recognised from typed text. The tests script the rows,
 * let the start-up reads finish, and then compare the requests with the stored lists, the combo
 * boxes and the messages shown. One test holds a reply so that two reads of states overlap and the
 * older one arrives last.
 */
#include "seller_fixture.h"

#include "app_config.h"
#include "sync_await.h"

using namespace SellerFixture;

namespace {
// Builds count rows in all, with Portugal first: countries(200) gives PT and then C1 to C199. The
// loop starts at 1 because PT already takes the first place.
QList<Row> countries(int count)
{
    QList<Row> out{{{"Pais", "PT"}, {"Descricao", "Portugal"}}};
    for (int i = 1; i < count; ++i)
        out.append({{"Pais", QStringLiteral("C%1").arg(i)}, {"Descricao", QStringLiteral("País %1").arg(i)}});
    return out;
}
} // namespace

class TstSellerLookups : public QObject
{
    Q_OBJECT
private slots:
    // Covers the reads made at the start, what is stored from them, what the form offers, and the
    // full country list fetched on request.
    void startReadsCountriesActivitiesThenStates()
    {
        Seller seller;
        seller.office.answer(QStringLiteral("ReadCountry"), rows(countries(200)));
        seller.office.answer(QStringLiteral("ReadActivity"),
                             rows({{{"Actividade", "20"}, {"Descricao", "Comércio"}},
                                   {{"Actividade", "10"}, {"Descricao", "Indústria"}},
                                   {{"Actividade", "30"}, {"Descricao", "30"}}}));
        seller.office.answer(QStringLiteral("ReadState"), rows({{{"Estado", "11"}, {"Descricao", "Lisboa"}}}));
        seller.open();
        QVERIFY(seller.started());
        const auto &requests = seller.office.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).action, QStringLiteral("ReadCountry"));
        // nullopt means that the request carries no version at all, which differs from the 1.0
        // that ReadState sends.
        QCOMPARE(requests.at(0).version, std::nullopt);
        QCOMPARE(requests.at(0).query, QStringLiteral("PT"));
        QCOMPARE(requests.at(1).action, QStringLiteral("ReadActivity"));
        QCOMPARE(requests.at(1).version, std::nullopt);
        QCOMPARE(requests.at(1).query, QStringLiteral("PT"));
        QCOMPARE(requests.at(2).action, QStringLiteral("ReadState"));
        QCOMPARE(requests.at(2).version, QStringLiteral("1.0"));
        QCOMPARE(requests.at(2).query, QStringLiteral("PT"));
        // The list of states is read for the country as a whole, so no State is sent; ReadCity is
        // the request that carries one.
        QCOMPARE(requests.at(2).value(QStringLiteral("State")), std::nullopt);

        auto &state = seller.state();
        // Only the present country is offered until the whole list is asked for.
        QCOMPARE(state.lookups()._countries, (QList<_VendorLookup>{{"PT", "Portugal"}}));
        // Activities sorted by code, the present "00" kept in front of them (never offered: its label is its code).
        QCOMPARE(state.lookups()._activities.first(), (_VendorLookup{"00", "00"}));
        // The rows came in as 20, 10, 30. Sorted and with the present code in front, the stored
        // list is 00, 10, 20, 30, so 10 is in second place.
        QCOMPARE(state.lookups()._activities.at(1).code, QStringLiteral("10"));
        QCOMPARE(state.lookups()._states.size(), 1);

        state.form()._newClient();
        QVERIFY(seller.started());
        seller.screen->resize(900, 1600);
        auto *activity = seller.child<QComboBox>(QStringLiteral("seller-activity-choice"));
        // Of the four stored activities 00 and 30 have their code as label and are left out, which
        // leaves 10 and 20.
        QCOMPARE(activity->count(), 2); // "30" has only its code as label
        auto *country = seller.child<QComboBox>(QStringLiteral("seller-country-choice"));
        // The server had sent 200 countries at the start, yet the box holds just the present one
        // until the refresh key is used.
        QCOMPARE(country->count(), 1);
        QCOMPARE(country->currentData().toString(), QStringLiteral("PT"));

        tap(seller.child<QToolButton>(QStringLiteral("seller-country-refresh")));
        // Waits for both flags, since the list counts as whole only when the read has ended and
        // its rows have been taken over.
        QVERIFY(QTest::qWaitFor([&] { return state.lookups()._allCountries && !state.lookups()._loadingLookups; }, 10000));
        QCOMPARE(state.lookups()._countries.size(), 200);
        QCOMPARE(country->count(), 200);
        QCOMPARE(seller.context.presenter.snacks().last(),
                 state.text().ui(QStringLiteral("country")) + QStringLiteral(": 200"));
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadCountry")).last().version, std::nullopt);
    }

    void emptyCountryListAsksToRetry()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.open();
        QVERIFY(seller.started());
        // Scripted after the start, so that the opening reads get their usual rows and the refresh
        // alone meets an empty list.
        seller.office.answer(QStringLiteral("ReadCountry"), rows({}));
        syncAwait(seller.state().lookups()._refreshCountries());
        // An empty reply is not accepted as the whole list, and the operator is asked to retry
        // instead of being told a count of 0.
        QVERIFY(!seller.state().lookups()._allCountries);
        QCOMPARE(seller.context.presenter.snacks().last(),
                 seller.state().text().ui(QStringLiteral("country")) + QStringLiteral(": ")
                     + seller.state().text().ui(QStringLiteral("retry")));
    }

    void lookupLanguageFollowsTheConfiguredInterface()
    {
        Seller seller;
        seller.scriptQuietLookups();
        AppConfig config;
        config.speechLocale = QStringLiteral("es-ES");
        // The language has to be saved before the screen opens, because the first reads already
        // use it: es-ES turns into the query ES, where the other tests see PT.
        syncAwait(ConfigService().save(config));
        seller.open();
        QVERIFY(seller.started());
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadCountry")).first().query, QStringLiteral("ES"));
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadActivity")).first().query, QStringLiteral("ES"));
    }

    void duplicateCodesShowOnce()
    {
        Seller seller;
        seller.scriptQuietLookups();
        // Both rows have the code PT. The first one wins, so the box offers "Portugal" once and
        // "Outro" not at all.
        seller.office.answer(QStringLiteral("ReadCountry"),
                             rows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}, {{"Pais", "PT"}, {"Descricao", "Outro"}}}));
        seller.open();
        QVERIFY(seller.started());
        seller.state().form()._newClient();
        auto *country = seller.child<QComboBox>(QStringLiteral("seller-country-choice"));
        QCOMPARE(country->count(), 1);
        QCOMPARE(country->itemText(0), QStringLiteral("Portugal"));
    }

    void lateStatesOfAnEarlierCountryAreIgnored()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.open();
        QVERIFY(seller.started());
        // Drops the quiet answers once the start is over, so that the replies to ReadState are
        // decided by the function below.
        seller.office.clearScript();
        // The answer depends on the country asked for: PT is held and anything else is answered at
        // once, so the earlier request gets its reply after the later one.
        seller.office.answerWith(QStringLiteral("ReadState"), [](const BackOfficeRequest &request) {
            if (request.query == u"PT")
                return rows({{{"Estado", "11"}, {"Descricao", "Lisboa"}}}).held();
            return rows({{{"Estado", "M"}, {"Descricao", "Madrid"}}});
        });
        auto &state = seller.state();
        // The read for PT is started and left open. Choosing ES then starts a read of its own,
        // which overtakes it.
        auto late = state.lookups()._loadStates();
        QVERIFY(QTest::qWaitFor([&] { return seller.office.heldCount() == 1; }, 10000));
        state.lookups().chooseCountry(QStringLiteral("ES"));
        // The loading flag goes down when the read for ES ends, although the one for PT is still
        // open. An outdated read must neither keep the flag up nor, after the release, put Lisboa
        // in place of Madrid.
        QVERIFY(QTest::qWaitFor([&] { return !state.lookups()._loadingStates; }, 10000));
        QCOMPARE(state.lookups()._states, (QList<_VendorLookup>{{"M", "Madrid"}}));
        seller.office.release();
        syncAwait(std::move(late));
        QCOMPARE(state.lookups()._states, (QList<_VendorLookup>{{"M", "Madrid"}}));
        QCOMPARE(state._country, QStringLiteral("ES"));
        QVERIFY(!state.lookups()._loadingStates);
    }

    void stateChoiceReadsItsMunicipalities()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.office.answer(QStringLiteral("ReadState"),
                             rows({{{"Estado", "11"}, {"Descricao", "Lisboa"}}, {{"Estado", "13"}, {"Descricao", "Porto"}}}));
        // Six hundred rows, all of which must be kept: the list of municipalities is not cut to a
        // maximum length.
        QList<Row> cities;
        for (int i = 0; i < 600; ++i)
            cities.append({{"Cidade", QString::number(i)}, {"Descricao", QStringLiteral("Município %1").arg(i)}});
        seller.office.answer(QStringLiteral("ReadCity"), rows(cities));
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        // A municipality left from an earlier state. Choosing Porto must empty its text at once,
        // before the new list has arrived, as it belongs to another state.
        state.lookups()._cityCode = QStringLiteral("7");
        state.lookups()._cityController = QStringLiteral("Antigo");
        state.lookups().chooseState(QStringLiteral("13"));
        QCOMPARE(state.lookups()._stateController, QStringLiteral("Porto"));
        QVERIFY(state.lookups()._cityController.isEmpty());
        // The flag alone could be down before the read has begun, so the wait also wants rows in
        // the list.
        QVERIFY(QTest::qWaitFor([&] { return !state.lookups()._loadingCities && !state.lookups()._cities.isEmpty(); }, 10000));
        QCOMPARE(state.lookups()._cities.size(), 600);
        const auto request = seller.office.requestsFor(QStringLiteral("ReadCity")).last();
        QCOMPARE(request.version, std::nullopt);
        QCOMPARE(request.query, QStringLiteral("PT"));
        QCOMPARE(request.value(QStringLiteral("State")), QStringLiteral("13"));
        // The choice is made by code and the text takes the label that goes with it, as with the
        // state above.
        state.lookups().chooseCity(QStringLiteral("42"));
        QCOMPARE(state.lookups()._cityController, QStringLiteral("Município 42"));
    }

    void stateTextFindsItsCode()
    {
        Seller seller;
        seller.scriptQuietLookups();
        seller.office.answer(QStringLiteral("ReadState"),
                             rows({{{"Estado", "11"}, {"Descricao", "Lisboa"}}, {{"Estado", "13"}, {"Descricao", "Porto"}}}));
        seller.open();
        QVERIFY(seller.started());
        auto &state = seller.state();
        // Typed text with other capitals and blanks around it. It is matched against the labels
        // once the states are read, which gives code 13, and is then replaced by the list's own
        // spelling.
        state.lookups()._stateController = QStringLiteral("  PORTO ");
        syncAwait(state.lookups()._loadStates());
        QCOMPARE(state.lookups()._stateCode, QStringLiteral("13"));
        QCOMPARE(state.lookups()._stateController, QStringLiteral("Porto"));
        // Recognising the state has the same effect as choosing it: the municipalities of 13 are
        // asked for without any further action.
        QCOMPARE(seller.office.requestsFor(QStringLiteral("ReadCity")).last().value(QStringLiteral("State")),
                 QStringLiteral("13"));
    }
};

QTEST_MAIN(TstSellerLookups)
#include "tst_seller_lookups.moc"
