// The full closes in flight of an endpoint and company, all in one record: however many there are, the record stays
// within the largest secret the platform's store takes (the test store refuses more, as the Windows credential
// store does), and a record the previous version stored whole is still read.
#include "../gateway/pos_job_fixture.h"
#include "back_office.h"
#include "pos_close_in_flight_store.h"
#include "secure_store.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

using PosJobFixture::sessionAt;

namespace {
PosCloseInFlightStore::Close closeOf(int ticket)
{
    PosCloseInFlightStore::Close close;
    close.ticket = QString::number(1000 + ticket);
    close.table = QString::number(ticket);
    close.sentAt = QStringLiteral("2026-05-04T10:20:%1").arg(ticket % 60, 2, 10, QLatin1Char('0'));
    close.documentType = QStringLiteral("FR");
    close.taxId = QStringLiteral("123456789");
    close.amount = QStringLiteral("12.50");
    close.paymentCode = QStringLiteral("N");
    close.subtotal = QStringLiteral("10.16");
    close.tax = QStringLiteral("2.34");
    close.total = QStringLiteral("12.50");
    close.paymentParts = {{QStringLiteral("N"), QStringLiteral("Numerário"), Money::parse(u"10.00")},
                          {QStringLiteral("MB"), QStringLiteral("Multibanco"), Money::parse(u"2.50")}};
    return close;
}
} // namespace

class TstPosCloseInFlightStore : public QObject
{
    Q_OBJECT
private slots:
    void manyClosesStayWithinTheStoresLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("twenty") << 20;
    }
    void manyClosesStayWithinTheStoresLimit()
    {
        QFETCH(int, count);
        TestContext context;
        BackOffice office;
        const GlobalData session = sessionAt(office);
        PosCloseInFlightStore store;
        QList<PosCloseInFlightStore::Close> sent;
        for (int i = 1; i <= count; ++i) {
            sent << closeOf(i);
            syncAwait(store.begin(session, sent.last()));
        }
        for (const QString &stored : std::as_const(context.secureStore.values))
            QVERIFY(stored.toUtf8().size() <= SecureStore::maxSecretBytes);
        QCOMPARE(syncAwait(store.closes(session)), sent);

        for (const PosCloseInFlightStore::Close &close : std::as_const(sent))
            syncAwait(store.end(session, close.ticket));
        QVERIFY(context.secureStore.values.isEmpty());
    }

    void aLongRecordOfThePreviousVersionIsStillRead()
    {
        TestContext context;
        BackOffice office;
        const GlobalData session = sessionAt(office);
        PosCloseInFlightStore store;
        QList<PosCloseInFlightStore::Close> sent;
        for (int i = 1; i <= 3; ++i) {
            sent << closeOf(i);
            syncAwait(store.begin(session, sent.last()));
        }
        // As the previous version wrote it: one value, here made longer than the limit by a long table name.
        const QString key = syncAwait(PosCloseInFlightStore::_key(session));
        QString whole = context.secureStore.values.value(key);
        QVERIFY(!whole.isEmpty());
        whole.replace(QStringLiteral("\"table\":\"1\""), QStringLiteral("\"table\":\"%1\"").arg(QString(3000, u'7')));
        context.secureStore.values = {{key, whole}};
        sent[0].table = QString(3000, u'7');
        QCOMPARE(syncAwait(store.closes(session)), sent);

        syncAwait(store.end(session, sent.at(1).ticket));
        sent.removeAt(1);
        QCOMPARE(syncAwait(store.closes(session)), sent);
        for (const QString &stored : std::as_const(context.secureStore.values))
            QVERIFY(stored.toUtf8().size() <= SecureStore::maxSecretBytes);
    }
};

QTEST_MAIN(TstPosCloseInFlightStore)
#include "tst_pos_close_in_flight_store.moc"
