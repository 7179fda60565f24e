/*
 * Checks which brand a server name leads to and how the clip of the mark is fitted into a square.
 * The name rows share one data-driven test that compares the brand's text form, while the clip is
 * judged by its bounding box alone.
 */
#include "classic_brand.h"

#include <QTest>

class TstClassicBrand : public QObject
{
    Q_OBJECT
private slots:
    void brand_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("brand");
        QTest::newRow("blanks and capitals") << "  https://pos.CORVADINE.example/app  " << "ClassicBrand.corvadine";
        QTest::newRow("both words: corvadine wins") << "talvo-corvadine.example" << "ClassicBrand.corvadine";
        QTest::newRow("talvo") << "srv.Talvo.pt" << "ClassicBrand.talvo";
        QTest::newRow("empty is the maker's") << "" << "ClassicBrand.kestrix";
        QTest::newRow("other") << "pos.example.pt" << "ClassicBrand.kestrix";
    }
    void brand()
    {
        QFETCH(QString, server);
        QTEST(toString(classicBrandForServer(server)), "brand");
    }

    void clipIsScaledAndCentred()
    {
        const QRectF bounds = kestrixDetailsClip(QSizeF(48, 48)).boundingRect();
        // With s about 0.242 the clip is about 16.7 wide and 44.4 high, which leaves about 1.8
        // above and below.
        const qreal s = 48.0 / 198.0;
        QCOMPARE(bounds.left(), 0.0);
        QCOMPARE(bounds.width(), 69 * s);
        QCOMPARE(bounds.height(), 183 * s);
        // equal margins above and below
        QCOMPARE(bounds.top(), 48 - bounds.bottom());
    }
};

QTEST_GUILESS_MAIN(TstClassicBrand)
#include "tst_classic_brand.moc"
