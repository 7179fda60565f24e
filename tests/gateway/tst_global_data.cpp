/*
 * Checks that a session record can be switched to another company and that its company list is
 * normalised. Switching builds a new record from an entry of the list: the company's own fields
 * are replaced, while the session, user and API override carry over.
 */
#include "global_data.h"

#include <QTest>

class TstGlobalData : public QObject
{
    Q_OBJECT
private slots:
    void copyForAnotherCompanyKeepsTheSession()
    {
        const GlobalData record({.empresa = "01",
                                 .sessao = "token-123",
                                 .server = "srv",
                                 .userId = "7",
                                 .nivel = "1",
                                 .descricao = "Matriz",
                                 .cabecalho = "Matriz Lda",
                                 .apiOverride = QString("https://demo.host/pos"),
                                 .companies = {{"01", "Matriz", "Matriz Lda"}, {" 02 ", " Filial ", ""}}});
        // The entry's code and description were given with padding, so the checks below also cover
        // trimming.
        const GlobalData copy = record.copyWithCompany(record.companies().at(1));

        QCOMPARE(copy.empresa(), QString("02"));
        QCOMPARE(copy.descricao(), QString("Filial"));
        // An empty heading stays empty; the previous company's "Matriz Lda" must not show through.
        QCOMPARE(copy.cabecalho(), QString());
        QCOMPARE(copy.sessao(), QString("token-123"));
        QCOMPARE(copy.apiOverride(), std::optional<QString>("https://demo.host/pos"));
        QCOMPARE(copy.companies(), record.companies());
        QCOMPARE(copy.userId(), QString("7"));
        QCOMPARE(copy.nivel(), QString("1"));
        // The record it came from is untouched.
        QCOMPARE(record.empresa(), QString("01"));
        QCOMPARE(record.cabecalho(), QString("Matriz Lda"));
    }

    void companyListHoldsEachCodeOnce()
    {
        // Codes compare without regard to case and the first entry wins; a blank code is dropped,
        // while a blank description is kept, so four entries become two.
        const GlobalData record({.companies = {{"ab", "first", ""}, {"AB", "same code", ""}, {"  ", "no code", ""},
                                               {"cd", "", ""}}});
        QStringList codes;
        for (const auto &company : record.companies())
            codes << company.empresa() + "=" + company.descricao();
        QCOMPARE(codes, QStringList({"ab=first", "cd="}));
        QVERIFY(!record.apiOverride().has_value());
        QCOMPARE(record.server(), QString());
    }
};

QTEST_GUILESS_MAIN(TstGlobalData)
#include "tst_global_data.moc"
