/*
 * Checks that each error kind puts its own prefix before the message, that errorText gives the
 * same forms for a plain std::exception and for one held in an exception_ptr, and that what()
 * yields UTF-8 bytes, prefix included.
 */
#include "pos_error.h"

#include <QTest>
#include <stdexcept>

class TstPosError : public QObject
{
    Q_OBJECT
private slots:
    void textForms()
    {
        QCOMPARE(FormatException("x").toString(), QString("FormatException: x"));
        QCOMPARE(ArgumentError("x").toString(), QString("Invalid argument(s): x"));
        QCOMPARE(StateError("x").toString(), QString("Bad state: x"));
        QCOMPARE(PosException("x").toString(), QString("Exception: x"));
        QCOMPARE(errorText(std::runtime_error("boom")), QString("Exception: boom"));
        QCOMPARE(errorText(std::make_exception_ptr(StateError("y"))), QString("Bad state: y"));
        QCOMPARE(QString::fromUtf8(FormatException("ção").what()), QString("FormatException: ção"));
    }
};

QTEST_GUILESS_MAIN(TstPosError)
#include "tst_pos_error.moc"
