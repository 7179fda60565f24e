#include "pos_document_rules.h"
#include "pos_error.h"
#include "pos_number_rules.h"

#include <QTest>

#include <limits>

class TstPosNumberRules : public QObject
{
    Q_OBJECT
private slots:
    void normalizeTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("leading zeros and blanks") << " 007 " << "7";
        QTest::newRow("all zeros") << "000" << "0";
        QTest::newRow("six digits") << "999999" << "999999";
        QTest::newRow("seven digits") << "1234567" << "";
        QTest::newRow("letter") << "12a" << "";
        QTest::newRow("sign") << "-1" << "";
        QTest::newRow("decimal point") << "1.0" << "";
        QTest::newRow("blank") << "  " << "";
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("١٢") << "";
    }
    void normalizeTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        if (expected.isEmpty()) {
            try {
                PosNumberRules::normalizeTable(text);
                QFAIL("accepted");
            } catch (const FormatException &e) {
                QCOMPARE(e.message(), QString::fromUtf8("Mesa/comanda deve ter até 6 dígitos numéricos."));
            }
        } else {
            QCOMPARE(PosNumberRules::normalizeTable(text), expected);
        }
    }

    void normalizeInternalId_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("leading zeros and blanks") << std::optional<QString>(" 000123 ") << std::optional<QString>("123");
        QTest::newRow("thirty digits") << std::optional<QString>("123456789012345678901234567890")
                                       << std::optional<QString>("123456789012345678901234567890");
        QTest::newRow("zero") << std::optional<QString>("0") << none;
        QTest::newRow("zeros") << std::optional<QString>("0000") << none;
        QTest::newRow("empty") << std::optional<QString>("") << none;
        QTest::newRow("absent") << none << none;
        QTest::newRow("letter") << std::optional<QString>("12a") << none;
        QTest::newRow("negative") << std::optional<QString>("-5") << none;
        QTest::newRow("decimal") << std::optional<QString>("1.0") << none;
        QTest::newRow("inner blank") << std::optional<QString>("1 2") << none;
        QTest::newRow("slash") << std::optional<QString>("12/2024") << none;
    }
    void normalizeInternalId()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(PosNumberRules::normalizeInternalId(text), expected);
    }

    void readWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("digits") << "42" << std::optional<qint64>(42);
        QTest::newRow("leading zeros") << "007" << std::optional<qint64>(7);
        QTest::newRow("signs") << "-12" << std::optional<qint64>(-12);
        QTest::newRow("plus") << "+3" << std::optional<qint64>(3);
        QTest::newRow("eighteen digits") << "999999999999999999" << std::optional<qint64>(999999999999999999);
        QTest::newRow("the largest") << "9223372036854775807" << std::optional<qint64>(9223372036854775807);
        QTest::newRow("the smallest") << "-9223372036854775808"
                                      << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("past the largest") << "9223372036854775808" << std::optional<qint64>();
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("a sign alone") << "-" << std::optional<qint64>();
        QTest::newRow("a fraction") << "1.5" << std::optional<qint64>();
        QTest::newRow("blanks are not trimmed") << " 7" << std::optional<qint64>();
        QTest::newRow("other digits") << QString::fromUtf8("\u0663") << std::optional<qint64>();
    }
    void readWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(PosNumberRules::readWholeNumber(text), expected);
    }

    void canIssue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<bool>("expected");
        QTest::newRow("preview without tax id") << "VM" << "" << true;
        QTest::newRow("invoice without tax id") << "FT" << "" << false;
        QTest::newRow("padded lower-case type, placeholder") << " fr " << "999999990" << false;
        QTest::newRow("placeholder written with blanks") << "FT" << "PT 999 999 990" << false;
        QTest::newRow("real id with separators") << "FT" << "pt-123.456.789" << true;
        QTest::newRow("credit note with id") << "NC" << "123456789" << true;
        QTest::newRow("simplified sale without id") << "FS" << "" << true;
    }
    void canIssue()
    {
        QFETCH(QString, type);
        QFETCH(QString, taxId);
        QFETCH(bool, expected);
        QCOMPARE(PosDocumentRules::canIssue(type, taxId), expected);
    }

    void ticketEntity_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("minus one padded") << " -1 " << "0";
        QTest::newRow("minus two") << "-2" << "-2";
        QTest::newRow("code trimmed") << " 25 " << "25";
    }
    void ticketEntity()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(PosDocumentRules::ticketEntity(code), expected);
    }
};

QTEST_GUILESS_MAIN(TstPosNumberRules)
#include "tst_pos_number_rules.moc"
