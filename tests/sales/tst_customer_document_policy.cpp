/*
 * Pins down, row by row, the rules that decide whether a sales document may be issued for a
 * customer. Tax ids and customer codes are first judged real or placeholder, document types are
 * sorted by whether they demand a customer or a tax id, and canIssue joins the type with the tax
 * id. The policy is called through static functions, so the rows share no state and may run in any
 * order.
 */
#include "customer_document_policy.h"

#include <QTest>

using OptText = std::optional<QString>;

class TstCustomerDocumentPolicy : public QObject
{
    Q_OBJECT
private slots:
    void hasTaxId_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<bool>("real");
        // Blanks, tabs, dashes, dots and slashes do not count, so this is the same as PT999999990,
        // a placeholder despite its country prefix.
        QTest::newRow("placeholder written with blanks") << "PT 999 999 990" << false;
        QTest::newRow("separators removed, case folded") << "pt-123.456.789" << true;
        QTest::newRow("plain") << "123456789" << true;
        QTest::newRow("placeholder with slashes") << "999/999/999" << false;
        QTest::newRow("short placeholder") << " 99999990 " << false;
        // Placeholders are not all nines: eleven ones in a row are refused as well.
        QTest::newRow("eleven ones") << "111 111 111 11" << false;
        QTest::newRow("tab inside a placeholder") << "999\t999990" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("separators only") << " - . / " << false;
    }
    void hasTaxId()
    {
        QFETCH(QString, taxId);
        QFETCH(bool, real);
        QCOMPARE(CustomerDocumentPolicy::hasTaxId(taxId), real);
    }

    void canIssue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("preview without tax id") << "VM" << "" << true;
        QTest::newRow("invoice without tax id") << "FT" << "" << false;
        // The type is trimmed and case-folded before it is looked up: "  fr " counts as FR, which
        // needs a real tax id, and 999999990 is not one.
        QTest::newRow("padded lower-case type with a placeholder") << "  fr " << "999999990" << false;
        QTest::newRow("invoice with a tax id") << "FT" << "123456789" << true;
        // NC also requires a customer, but canIssue receives no customer code and answers on the
        // tax id alone; callers have to check the customer separately.
        QTest::newRow("credit note with a tax id") << "NC" << "PT123456789" << true;
        // TL does not demand a tax id, so a placeholder does no harm here.
        QTest::newRow("sale ticket with a placeholder") << "TL" << "999999990" << true;
    }
    void canIssue()
    {
        QFETCH(QString, type);
        QFETCH(QString, taxId);
        QFETCH(bool, allowed);
        QCOMPARE(CustomerDocumentPolicy::canIssue(type, taxId), allowed);
    }

    void documentTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("taxId");
        QTest::newRow("ft") << "ft" << false << true;
        // In these rows a type that requires a customer requires a tax id too, but not the
        // reverse: ft, FacRec and ND need the tax id alone.
        QTest::newRow("nc") << "nc" << true << true;
        QTest::newRow("RC") << " RC " << true << true;
        QTest::newRow("FACREC") << "FacRec" << false << true;
        QTest::newRow("ND") << "ND" << false << true;
        QTest::newRow("FS") << "FS" << false << false;
        // An empty type demands nothing, the same as FS.
        QTest::newRow("empty") << "" << false << false;
    }
    void documentTypes()
    {
        QFETCH(QString, type);
        QFETCH(bool, customer);
        QFETCH(bool, taxId);
        QCOMPARE(CustomerDocumentPolicy::requiresCustomer(type), customer);
        QCOMPARE(CustomerDocumentPolicy::requiresTaxId(type), taxId);
    }

    void hasCustomer_data()
    {
        // The column is optional so that a missing code and an empty one can be tested apart; both
        // mean no customer.
        QTest::addColumn<OptText>("code");
        QTest::addColumn<bool>("customer");
        QTest::newRow("0") << OptText("0") << false;
        QTest::newRow("-1") << OptText("-1") << false;
        QTest::newRow("empty") << OptText("") << false;
        QTest::newRow("absent") << OptText() << false;
        // The whole text must be a number; the leading 12 is not enough.
        QTest::newRow("letters") << OptText("12ab") << false;
        QTest::newRow("final consumer") << OptText("99999990") << false;
        QTest::newRow("1") << OptText("1") << true;
        QTest::newRow("padded 25") << OptText("  25 ") << true;
    }
    void hasCustomer()
    {
        QFETCH(OptText, code);
        QFETCH(bool, customer);
        QCOMPARE(CustomerDocumentPolicy::hasCustomer(code), customer);
    }

    void ticketEntity_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("entity");
        // Trimming comes before the comparison, so a padded -1 still becomes "0".
        QTest::newRow("padded -1") << "  -1 " << "0";
        // Only -1 is mapped to "0" here; another negative code passes through unchanged.
        QTest::newRow("-2 kept") << "-2" << "-2";
        QTest::newRow("trimmed") << " 25 " << "25";
    }
    void ticketEntity()
    {
        QFETCH(QString, code);
        QFETCH(QString, entity);
        QCOMPARE(CustomerDocumentPolicy::ticketEntity(code), entity);
    }
};

// No window or GUI application is needed, so the guiless main suffices.
QTEST_GUILESS_MAIN(TstCustomerDocumentPolicy)
#include "tst_customer_document_policy.moc"
