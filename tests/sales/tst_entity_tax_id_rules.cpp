/*
 * Exercises what EntityTaxIdService settles from the text alone: the country code, the normalized
 * number, the local verdict, and calls to validate() that end before a request. Qt Test runs a
 * slot with a _data twin once per row of that table, so a case is added by adding a row. The local
 * verdict has three values, and the last table checks which status validate() gives for blank,
 * wrong, foreign and placeholder numbers.
 */
#include "entity_tax_id_service.h"
#include "sync_await.h"

#include <QtTest>

using namespace std::chrono_literals;

// addColumn and QFETCH go through Qt's meta-type system, so both types are declared to it ahead of
// the tables that use them as columns.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(EntityTaxIdStatus)

class TstEntityTaxIdRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a table with its test by the _data suffix; renaming one alone leaves QFETCH
    // without data.
    void countryCode_data();
    void countryCode();
    void normalize_data();
    void normalize();
    void locallyValid_data();
    void locallyValid();
    void decidedWithoutRegister_data();
    void decidedWithoutRegister();
    void statusText();
};

void TstEntityTaxIdRules::countryCode_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("code");
    QTest::newRow("trimmed and upper case") << " pt " << "PT";
    QTest::newRow("Greece is EL in the register") << "gr" << "EL";
    QTest::newRow("EL stays") << "EL" << "EL";
}

void TstEntityTaxIdRules::countryCode()
{
    QFETCH(QString, country);
    QFETCH(QString, code);
    QCOMPARE(EntityTaxIdService::countryCode(country), code);
}

void TstEntityTaxIdRules::normalize_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("taxId");
    QTest::addColumn<QString>("number");
    QTest::newRow("PT lower-case prefix and dots") << "PT" << " pt123.456.789 " << "123456789";
    QTest::newRow("blanks, tabs, slashes and hyphens") << "pt" << "12 3\t45-6/789" << "123456789";
    QTest::newRow("GR with the EL prefix and a hyphen") << "GR" << "EL-094259216" << "094259216";
    QTest::newRow("GR with the GR prefix") << "GR" << "GR094259216" << "094259216";
    // Only the entity's own prefix is cut: with PT, the ES stays part of the number.
    QTest::newRow("a prefix of another country stays") << "PT" << "ES12345678Z" << "ES12345678Z";
    // Without a country no prefix matches, so pt-1 loses just its hyphen and is upper-cased to
    // PT1.
    QTest::newRow("no country: nothing removed") << "" << "pt-1" << "PT1";
}

void TstEntityTaxIdRules::normalize()
{
    QFETCH(QString, country);
    QFETCH(QString, taxId);
    QFETCH(QString, number);
    QCOMPARE(EntityTaxIdService::normalize(country, taxId), number);
}

void TstEntityTaxIdRules::locallyValid_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("taxId");
    QTest::addColumn<std::optional<bool>>("valid");
    // Typed constants, because a cell must have exactly the column's type; a bare true would be a
    // bool. An empty optional means the country has no rule, which differs from false.
    const std::optional<bool> yes = true, no = false, noRule = std::nullopt;

    QTest::newRow("blank is valid") << "PT" << "   " << yes;
    // Not blank as typed, yet nothing is left after normalizing, so it counts as a wrong number
    // rather than a missing one.
    QTest::newRow("only separators is invalid") << "PT" << " .- " << no;
    QTest::newRow("a letter outside A-Z is invalid, even without a rule") << "DE" << "12345678\u00C7" << no;
    QTest::newRow("punctuation is invalid without a rule") << "US" << "12+34" << no;

    // Weights 9 down to 2 on the first eight digits give 156; 156 mod 11 is 2, and 11 - 2 is the
    // last digit 9.
    QTest::newRow("PT check digit right") << "PT" << "123456789" << yes;
    QTest::newRow("PT company number") << "pt" << "PT 501 442 600" << yes;
    for (int last = 0; last <= 9; ++last)
        if (last != 9)
            QTest::addRow("PT check digit %d wrong", last) << "PT" << QStringLiteral("12345678%1").arg(last) << no;
    QTest::newRow("PT placeholder 999999990") << "PT" << "999999990" << yes;
    // The weighted sum is 396, remainder 0, which asks for a last digit of 0: 999999990 passes the
    // check by itself, while 999999999 is valid only as an exception.
    QTest::newRow("PT placeholder 999999999") << "PT" << "999999999" << yes;
    // The sum is 183, remainder 7, so 4 is the right check digit and the first digit alone causes
    // the rejection.
    QTest::newRow("PT first digit 4, check digit right") << "PT" << "423456784" << no;
    QTest::newRow("PT first digit 0, check digit right") << "PT" << "023456787" << no;
    QTest::newRow("PT eight digits") << "PT" << "12345678" << no;
    QTest::newRow("PT ten digits") << "PT" << "1234567890" << no;
    QTest::newRow("PT with a letter") << "PT" << "12345678A" << no;

    // Luhn sum: the undoubled digits give 24, the doubled ones 14, and 38 needs a 2 to reach 40.
    QTest::newRow("IT check digit right") << "IT" << "IT00743650962" << yes;
    QTest::newRow("IT check digit wrong") << "IT" << "00743650963" << no;
    QTest::newRow("IT ten digits") << "IT" << "0074365096" << no;

    // 01234567 mod 97 is 48, and 48 + 49 = 97.
    QTest::newRow("BE remainder and last two make 97") << "BE" << "BE0123456749" << yes;
    QTest::newRow("BE other last two") << "BE" << "0123456748" << no;
    QTest::newRow("BE nine digits") << "BE" << "123456749" << no;

    // 100003 mod 89 is 56, the last two digits.
    QTest::newRow("LU remainder modulo 89") << "LU" << "LU10000356" << yes;
    QTest::newRow("LU wrong remainder") << "LU" << "10000357" << no;

    QTest::newRow("FR key and nine digits") << "FR" << "FR 40 303 265 045" << yes;
    QTest::newRow("FR letters in the key") << "FR" << "AB123456789" << yes;
    QTest::newRow("FR letter in the digits") << "FR" << "40303265A45" << no;

    // 12345678 mod 23 is 14, which stands for Z.
    QTest::newRow("ES letter of the modulo-23 rule") << "ES" << "12345678Z" << yes;
    QTest::newRow("ES other letter") << "ES" << "12345678A" << no;
    // 01234567 mod 23 is 19, letter L, so accepting Q shows that the letter is not computed for
    // this form.
    QTest::newRow("ES foreigner X, pattern only") << "ES" << "X1234567Q" << yes;
    QTest::newRow("ES company, pattern only") << "ES" << "B1234567J" << yes;
    QTest::newRow("ES company with I as first letter") << "ES" << "I1234567J" << no;

    QTest::newRow("NL") << "NL" << "NL123456789B01" << yes;
    QTest::newRow("NL without B") << "NL" << "12345678901" << no;
    QTest::newRow("IE seven digits and a letter") << "IE" << "1234567T" << yes;
    QTest::newRow("IE seven digits and two letters") << "IE" << "1234567TW" << yes;
    QTest::newRow("IE old form") << "IE" << "1A23456BC" << yes;
    QTest::newRow("IE too short") << "IE" << "123456T" << no;
    QTest::newRow("AT with U") << "AT" << "ATU12345678" << yes;
    QTest::newRow("AT without U") << "AT" << "12345678" << yes;
    QTest::newRow("AT seven digits") << "AT" << "U1234567" << no;

    QTest::newRow("DE has no rule") << "DE" << "DE123456789" << noRule;
    QTest::newRow("US has no rule") << "US" << "ANYTHING1" << noRule;
}

void TstEntityTaxIdRules::locallyValid()
{
    QFETCH(QString, country);
    QFETCH(QString, taxId);
    QFETCH(std::optional<bool>, valid);
    QCOMPARE(EntityTaxIdService::locallyValid(country, taxId), valid);
}

// Outcomes that need no register: the service points at an address nothing listens on, so a request would
// give `unavailable`.
void TstEntityTaxIdRules::decidedWithoutRegister_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("taxId");
    QTest::addColumn<EntityTaxIdStatus>("status");
    QTest::newRow("blank") << "PT" << "  " << EntityTaxIdStatus::empty;
    QTest::newRow("PT wrong check digit") << "PT" << "123456780" << EntityTaxIdStatus::invalid;
    QTest::newRow("outside the register") << "US" << "12-3456789" << EntityTaxIdStatus::unchecked;
    QTest::newRow("PT placeholder") << "PT" << "PT 999 999 990" << EntityTaxIdStatus::checked;
    QTest::newRow("PT other placeholder") << "pt" << "999999999" << EntityTaxIdStatus::checked;
}

void TstEntityTaxIdRules::decidedWithoutRegister()
{
    QFETCH(QString, country);
    QFETCH(QString, taxId);
    QFETCH(EntityTaxIdStatus, status);
    EntityTaxIdService service(2s, QUrl(QStringLiteral("https://127.0.0.1:1/check")));
    const EntityTaxIdResult result = syncAwait(service.validate(country, taxId));
    QCOMPARE(result, EntityTaxIdResult(status));
    // No request may be left in flight once the answer is there.
    QCOMPARE(service.pendingRequests(), 0);
}

void TstEntityTaxIdRules::statusText()
{
    QCOMPARE(entityTaxIdStatusText(EntityTaxIdStatus::notRegistered), QStringLiteral("EntityTaxIdStatus.notRegistered"));
    QCOMPARE(entityTaxIdStatusText(EntityTaxIdStatus::empty), QStringLiteral("EntityTaxIdStatus.empty"));
}

QTEST_GUILESS_MAIN(TstEntityTaxIdRules)
#include "tst_entity_tax_id_rules.moc"
