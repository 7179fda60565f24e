/*
 * Checks the mapping between EntityColor and the texts around it: the stored value read leniently
 * by entityColorOrDefault(), and the value, label and name of each colour.
 */
#include "entity_records.h"

#include <QtTest>

Q_DECLARE_METATYPE(EntityColor)

class TstEntityRecords : public QObject
{
    Q_OBJECT
private slots:
    void colorOfStoredValue_data();
    void colorOfStoredValue();
    void colorsInOrderWithTheirTexts();
};

void TstEntityRecords::colorOfStoredValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<EntityColor>("color");
    QTest::newRow("Blue") << "Blue" << EntityColor::blue;
    // Blanks and letter case are ignored, so " rED " still reads as red instead of falling back to
    // green.
    QTest::newRow("other letter case and blanks") << " rED " << EntityColor::red;
    QTest::newRow("no colour is green") << "" << EntityColor::green;
    QTest::newRow("a text naming no colour is green") << "Azul" << EntityColor::green;
}

void TstEntityRecords::colorOfStoredValue()
{
    QFETCH(QString, stored);
    QFETCH(EntityColor, color);
    QCOMPARE(entityColorOrDefault(stored), color);
}

void TstEntityRecords::colorsInOrderWithTheirTexts()
{
    QStringList values, labels, names;
    for (const EntityColor color : entityColors()) {
        values << entityColorValue(color);
        labels << entityColorLabel(color);
        names << entityColorText(color);
        // Reading the value back must give the same colour; the optional keeps "no such colour"
        // apart from green, the default of entityColorOrDefault().
        QCOMPARE(entityColorFromValue(entityColorValue(color)), std::optional(color));
    }
    QCOMPARE(values, (QStringList{"Blue", "Green", "Yellow", "Red", "Black"}));
    QCOMPARE(labels, (QStringList{"Azul", "Verde", "Amarelo", "Vermelho", "Preto"}));
    QCOMPARE(names.first(), QStringLiteral("EntityColor.blue"));
    QCOMPARE(names.last(), QStringLiteral("EntityColor.black"));
}

QTEST_GUILESS_MAIN(TstEntityRecords)
#include "tst_entity_records.moc"
