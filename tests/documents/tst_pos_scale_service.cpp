/*
 * Holds the table of scale protocols to its enum, one row per value in declaration order, and then
 * checks the defaults of selected rows through the lookup by protocol.
 */
#include "pos_scale_service.h"

#include <QSet>
#include <QTest>

class TstPosScaleService : public QObject
{
    Q_OBJECT
private slots:
    void everyProtocolHasOneRowInDeclarationOrder()
    {
        const auto &table = PosScaleService::protocols();
        QCOMPARE(qsizetype(table.size()), qsizetype(EnumInfo<ScaleProtocol>::names.size()));
        QSet<QString> keys;
        for (qsizetype i = 0; i < table.size(); ++i) {
            // The index is cast to the enum, so the values must run from 0 without gaps.
            QCOMPARE(table[i].protocol, ScaleProtocol(i));
            QCOMPARE(PosScaleService::protocolInfo(ScaleProtocol(i)).protocol, ScaleProtocol(i));
            QVERIFY(!table[i].defaultLabel.isEmpty());
            keys.insert(table[i].translationKey);
        }
        // The set drops duplicates; equal sizes mean that no two protocols share a translation
        // key.
        QCOMPARE(keys.size(), table.size());
    }

    void protocolInfo_data()
    {
        QTest::addColumn<ScaleProtocol>("protocol");
        QTest::addColumn<QString>("key");
        QTest::addColumn<ScaleParity>("parity");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("continuous");
        QTest::newRow("bizerba: even parity, never asked")
            << ScaleProtocol::bizerba << "scaleProtocolBizerba" << ScaleParity::even << "" << true;
        // In these rows a protocol with a request command is not continuous, and one without a
        // command is.
        QTest::newRow("mettler toledo: asked with W")
            << ScaleProtocol::mettlerToledo << "scaleProtocolMettlerToledo" << ScaleParity::none << "W" << false;
        QTest::newRow("generic request: asked with P")
            << ScaleProtocol::genericAsciiRequest << "scaleProtocolGenericAsciiRequest" << ScaleParity::none << "P"
            << false;
        QTest::newRow("avery berkel: even parity")
            << ScaleProtocol::averyBerkel << "scaleProtocolAveryBerkel" << ScaleParity::even << "" << true;
        // 42 lies beyond the table, so the lookup has to fall back instead of using the value as
        // an index.
        QTest::newRow("value outside the table gives the generic stable row")
            << ScaleProtocol(42) << "scaleProtocolGenericAsciiStable" << ScaleParity::none << "" << true;
    }
    void protocolInfo()
    {
        QFETCH(ScaleProtocol, protocol);
        const auto &row = PosScaleService::protocolInfo(protocol);
        // QTEST compares with the column of that name, so only the protocol is fetched.
        QTEST(row.translationKey, "key");
        QTEST(row.defaultParity, "parity");
        QTEST(row.requestCommand, "command");
        QTEST(row.continuous, "continuous");
    }
};

QTEST_GUILESS_MAIN(TstPosScaleService)
#include "tst_pos_scale_service.moc"
