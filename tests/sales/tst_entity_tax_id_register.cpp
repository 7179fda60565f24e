#include "entity_tax_id_service.h"
#include "sync_await.h"
#include "vat_register_stand_in.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(EntityTaxIdStatus)
Q_DECLARE_METATYPE(VatRegisterReply)

namespace {
const QString env = QString::fromLatin1(VatRegisterStandIn::envelopeNamespace);
const QString types = QString::fromLatin1(VatRegisterStandIn::typesNamespace);

VatRegisterReply raw(const QString &body, int status = 200)
{
    return {status, body.toUtf8(), false};
}

// Compared as a whole text, so the XML declaration, the order of elements and the absence of
// blanks between them are all fixed by it.
QString requestBody(const QString &country, const QString &number)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
                          R"(<checkVat xmlns="urn:ec.europa.eu:taxud:vies:services:checkVat:types">)"
                          R"(<countryCode>%1</countryCode><vatNumber>%2</vatNumber></checkVat></soap:Body></soap:Envelope>)")
        .arg(country, number);
}

QCoro::Task<QList<EntityTaxIdResult>> both(QCoro::Task<EntityTaxIdResult> a, QCoro::Task<EntityTaxIdResult> b)
{
    // A QCoro task starts when it is created, so both checks are under way before the first
    // co_await; awaiting in turn just fixes the order of the results. Taking the tasks by value
    // keeps them alive in the coroutine frame.
    QList<EntityTaxIdResult> out;
    out << co_await std::move(a);
    out << co_await std::move(b);
    co_return out;
}
} // namespace

class TstEntityTaxIdRegister : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requestAsTheRegisterExpects();
    void austrianNumberGoesWithU();
    void readsTheAnswer_data();
    void readsTheAnswer();
    void timeLimitGivesUnavailable();
    void unreachableRegisterGivesUnavailable();
    void overlappingChecksShareOneRequest();
    void onlyMemberStatesAreAsked_data();
    void onlyMemberStatesAreAsked();
};

void TstEntityTaxIdRegister::initTestCase()
{
    VatRegisterStandIn probe;
    QVERIFY(probe.isListening());
}

void TstEntityTaxIdRegister::requestAsTheRegisterExpects()
{
    VatRegisterStandIn registry;
    registry.answer(VatRegisterStandIn::response(
        VatRegisterStandIn::fields("PT", "501442600", "true", " Loja & Filhos, Lda ", "Rua Direita 1\n1000-001 Lisboa")));
    EntityTaxIdService service(10s, registry.url());

    // Country and number are both cleaned: " pt " becomes PT, and "PT 501.442.600" loses prefix,
    // blank and dots to become 501442600, which is what the body below holds.
    const auto result = syncAwait(service.validate(" pt ", "PT 501.442.600"));
    QCOMPARE(result.status(), EntityTaxIdStatus::checked);
    // The blanks around the name are trimmed and the & is decoded; the line break inside the
    // address stays.
    QCOMPARE(result.name(), QStringLiteral("Loja & Filhos, Lda"));
    QCOMPARE(result.address(), QStringLiteral("Rua Direita 1\n1000-001 Lisboa"));

    QCOMPARE(registry.requests().size(), 1);
    const auto &request = registry.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/taxation_customs/vies/services/checkVatService"));
    QCOMPARE(request.header("Content-Type"), std::optional<QByteArray>("text/xml; charset=utf-8"));
    QCOMPARE(request.header("Accept"), std::optional<QByteArray>("text/xml"));
    // The header must be there with two quote characters as its value; an empty or missing one
    // does not match.
    QCOMPARE(request.header("SOAPAction"), std::optional<QByteArray>("\"\""));
    QCOMPARE(request.header("Connection"), std::optional<QByteArray>("close"));
    QCOMPARE(QString::fromUtf8(request.body), requestBody("PT", "501442600"));
    QCOMPARE(service.pendingRequests(), 0);
}

void TstEntityTaxIdRegister::austrianNumberGoesWithU()
{
    VatRegisterStandIn registry;
    EntityTaxIdService service(10s, registry.url());

    // Austrian numbers carry a U before the digits. It is added when missing, and ATU12345678
    // below loses just its AT, so both spellings send U12345678.
    registry.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("AT", "U12345678", "true", "GmbH")));
    QCOMPARE(syncAwait(service.validate("AT", "12345678")), EntityTaxIdResult(EntityTaxIdStatus::checked, "GmbH"));
    QCOMPARE(QString::fromUtf8(registry.requests().at(0).body), requestBody("AT", "U12345678"));

    // The answer must name the number in the form it was sent.
    registry.answer(VatRegisterStandIn::response(VatRegisterStandIn::fields("AT", "12345678", "true", "GmbH")));
    QCOMPARE(syncAwait(service.validate("AT", "ATU12345678")).status(), EntityTaxIdStatus::unavailable);
    QCOMPARE(QString::fromUtf8(registry.requests().at(1).body), requestBody("AT", "U12345678"));
}

void TstEntityTaxIdRegister::readsTheAnswer_data()
{
    QTest::addColumn<VatRegisterReply>("reply");
    QTest::addColumn<EntityTaxIdStatus>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    using S = EntityTaxIdStatus;
    using R = VatRegisterStandIn;
    const QString pt = QStringLiteral("PT"), number = QStringLiteral("123456789");

    QTest::newRow("valid with name and address") << R::response(R::fields(pt, number, "true", "Ana", "Rua 2"))
                                                 << S::checked << "Ana" << "Rua 2";
    QTest::newRow("valid as 1") << R::response(R::fields(pt, number, "1", "Ana", "Rua 2")) << S::checked << "Ana"
                                << "Rua 2";
    // Texts of dashes, dots and blanks alone stand for no value and come out empty; the number
    // itself still counts as checked.
    QTest::newRow("--- reads as empty") << R::response(R::fields(pt, number, "true", "---", " - . ")) << S::checked
                                        << "" << "";
    // nil counts only in the XML Schema instance namespace; there it overrules the text Ana. The
    // next row has the same attribute from urn:other, and the name is kept.
    QTest::newRow("a nil name reads as empty")
        << R::response(QStringLiteral("<ns2:countryCode>PT</ns2:countryCode><ns2:vatNumber>123456789</ns2:vatNumber>"
                                      "<ns2:valid>true</ns2:valid><ns2:name xmlns:i=\"http://www.w3.org/2001/"
                                      "XMLSchema-instance\" i:nil=\"true\">Ana</ns2:name><ns2:address>Rua 2</ns2:address>"))
        << S::checked << "" << "Rua 2";
    QTest::newRow("nil in another namespace is no nil")
        << R::response(QStringLiteral("<ns2:countryCode>PT</ns2:countryCode><ns2:vatNumber>123456789</ns2:vatNumber>"
                                      "<ns2:valid>true</ns2:valid><ns2:name xmlns:i=\"urn:other\" i:nil=\"true\">Ana"
                                      "</ns2:name>"))
        << S::checked << "Ana" << "";
    // Name and address are dropped for a number that is not registered, even when the answer has
    // them.
    QTest::newRow("not valid") << R::response(R::fields(pt, number, "false", "Ana", "Rua 2")) << S::notRegistered << ""
                               << "";
    QTest::newRow("not valid as 0") << R::response(R::fields(pt, number, "0")) << S::notRegistered << "" << "";
    // true, false, 1 and 0 are the four spellings of an XML Schema boolean, and case matters; TRUE
    // is taken as no answer rather than as a no.
    QTest::newRow("valid neither true nor false") << R::response(R::fields(pt, number, "TRUE")) << S::unavailable << ""
                                                  << "";
    QTest::newRow("no valid field")
        << R::response(QStringLiteral("<ns2:countryCode>PT</ns2:countryCode><ns2:vatNumber>123456789</ns2:vatNumber>"))
        << S::unavailable << "" << "";
    QTest::newRow("answer for another number") << R::response(R::fields(pt, "123456790", "true")) << S::unavailable
                                                << "" << "";
    QTest::newRow("answer for another country") << R::response(R::fields("ES", number, "true")) << S::unavailable << ""
                                                 << "";
    QTest::newRow("fault") << R::fault("MS_UNAVAILABLE") << S::unavailable << "" << "";
    // Neither status nor body is enough alone: a fault with 200 fails here, and a good answer with
    // 503 fails in the next row.
    QTest::newRow("fault with status 200")
        << raw(QString::fromUtf8(R::fault("INVALID_INPUT").body)) << S::unavailable << "" << "";
    QTest::newRow("status 503 with a valid answer")
        << raw(QString::fromUtf8(R::response(R::fields(pt, number, "true")).body), 503) << S::unavailable << "" << "";
    QTest::newRow("garbage") << raw("<html>Service Unavailable") << S::unavailable << "" << "";
    QTest::newRow("empty body") << raw("") << S::unavailable << "" << "";
    // The two UTF-8 bytes of é are replaced by the single byte E9, which cannot stand before the
    // tag that follows. The whole answer is refused, not just the name.
    QTest::newRow("bytes that are not UTF-8")
        << VatRegisterReply{200, R::response(R::fields(pt, number, "true", "Jos\xC3\xA9")).body.replace("Jos\xC3\xA9", "Jos\xE9"), false}
        << S::unavailable << "" << "";
    // Elements are matched by namespace, not by prefix: here a default namespace does the work of
    // ns2 and the answer counts.
    QTest::newRow("other prefixes, same namespaces")
        << raw(QStringLiteral("<S:Envelope xmlns:S=\"%1\"><S:Body><checkVatResponse xmlns=\"%2\"><countryCode>PT"
                              "</countryCode><vatNumber>123456789</vatNumber><valid>true</valid><name>Ana</name>"
                              "</checkVatResponse></S:Body></S:Envelope>")
                   .arg(env, types))
        << S::checked << "Ana" << "";
    QTest::newRow("SOAP 1.2 envelope")
        << raw(QStringLiteral("<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
                              "<ns2:checkVatResponse xmlns:ns2=\"%1\">%2</ns2:checkVatResponse></env:Body>"
                              "</env:Envelope>")
                   .arg(types, R::fields(pt, number, "true")))
        << S::unavailable << "" << "";
    QTest::newRow("response in no namespace")
        << raw(QStringLiteral("<env:Envelope xmlns:env=\"%1\"><env:Body><checkVatResponse><countryCode>PT</countryCode>"
                              "<vatNumber>123456789</vatNumber><valid>true</valid></checkVatResponse></env:Body>"
                              "</env:Envelope>")
                   .arg(env))
        << S::unavailable << "" << "";
    QTest::newRow("undeclared prefix") << raw(QStringLiteral("<env:Envelope><env:Body/></env:Envelope>"))
                                       << S::unavailable << "" << "";
    QTest::newRow("fields in no namespace")
        << R::response(QStringLiteral("<countryCode>PT</countryCode><vatNumber>123456789</vatNumber><valid>true</valid>"))
        << S::unavailable << "" << "";
    // The usual prefix is bound to another namespace on this element, so there is no valid field
    // left to read.
    QTest::newRow("prefix redeclared on a field")
        << R::response(QStringLiteral("<ns2:countryCode>PT</ns2:countryCode><ns2:vatNumber>123456789</ns2:vatNumber>"
                                      "<ns2:valid xmlns:ns2=\"urn:other\">true</ns2:valid>"))
        << S::unavailable << "" << "";
}

void TstEntityTaxIdRegister::readsTheAnswer()
{
    QFETCH(VatRegisterReply, reply);
    QFETCH(EntityTaxIdStatus, status);
    QFETCH(QString, name);
    QFETCH(QString, address);
    VatRegisterStandIn registry;
    registry.answer(reply);
    EntityTaxIdService service(10s, registry.url());
    QCOMPARE(syncAwait(service.validate("PT", "123456789")), EntityTaxIdResult(status, name, address));
    // One request even when the answer is unusable: a failure is not retried.
    QCOMPARE(registry.requests().size(), 1);
}

void TstEntityTaxIdRegister::timeLimitGivesUnavailable()
{
    VatRegisterStandIn registry;
    registry.answer({200, {}, true});
    EntityTaxIdService service(300ms, registry.url());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(syncAwait(service.validate("DE", "123456789")).status(), EntityTaxIdStatus::unavailable);
    // The limit is 300 ms. The lower bound leaves room for timer tolerance, the upper one for a
    // slow machine while staying well below the 10 s of the other tests.
    QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(registry.requests().size(), 1);
    QCOMPARE(service.pendingRequests(), 0);
}

void TstEntityTaxIdRegister::unreachableRegisterGivesUnavailable()
{
    QTcpServer closed; // a port that was free a moment ago and has nothing listening now
    // Port 0 lets the system choose a free port; after close() a connection to it is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EntityTaxIdService service(10s, QUrl(QStringLiteral("https://127.0.0.1:%1/check").arg(port)));
    QCOMPARE(syncAwait(service.validate("PT", "123456789")).status(), EntityTaxIdStatus::unavailable);
}

void TstEntityTaxIdRegister::overlappingChecksShareOneRequest()
{
    VatRegisterStandIn registry;
    // The answer is chosen by the request's content, since two requests under way may arrive in
    // either order.
    registry.answerWith([](const VatRegisterRequest &request) {
        const bool spanish = request.body.contains("<countryCode>ES</countryCode>");
        return spanish ? VatRegisterStandIn::response(VatRegisterStandIn::fields("ES", "12345678Z", "false"))
                       : VatRegisterStandIn::response(VatRegisterStandIn::fields("PT", "123456789", "true", "Ana"));
    });
    EntityTaxIdService service(10s, registry.url());

    // The same number written two ways: one request, one result for both.
    auto first = service.validate("PT", "PT123456789");
    auto second = service.validate("pt", "123 456 789");
    // The count is of requests, not of callers, and it is read before anything is awaited: the
    // second call has already joined the first.
    QCOMPARE(service.pendingRequests(), 1);
    const auto results = syncAwait(both(std::move(first), std::move(second)));
    const EntityTaxIdResult checked(EntityTaxIdStatus::checked, "Ana");
    QCOMPARE(results, (QList<EntityTaxIdResult>{checked, checked}));
    QCOMPARE(registry.requests().size(), 1);
    QCOMPARE(service.pendingRequests(), 0);

    // Finished requests are not kept: the next check asks again.
    QCOMPARE(syncAwait(service.validate("PT", "123456789")), checked);
    QCOMPARE(registry.requests().size(), 2);

    // Other numbers overlap with requests of their own.
    auto portuguese = service.validate("PT", "123456789");
    auto spanish = service.validate("ES", "12345678Z");
    QCOMPARE(service.pendingRequests(), 2);
    const auto mixed = syncAwait(both(std::move(portuguese), std::move(spanish)));
    QCOMPARE(mixed, (QList<EntityTaxIdResult>{checked, EntityTaxIdResult(EntityTaxIdStatus::notRegistered)}));
    QCOMPARE(registry.requests().size(), 4);
}

void TstEntityTaxIdRegister::onlyMemberStatesAreAsked_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("taxId");
    QTest::addColumn<EntityTaxIdStatus>("status");
    QTest::addColumn<int>("requests");
    QTest::newRow("US: no rule, not a member") << "US" << "12-3456789" << EntityTaxIdStatus::unchecked << 0;
    QTest::newRow("BR: no rule, not a member") << "BR" << "12.345.678/0001-95" << EntityTaxIdStatus::unchecked << 0;
    // The ninth digit is a check digit: 9, 16, 21, 24, 25, 24, 21 and 16 add up to 156, the
    // remainder by 11 is 2, and 11 - 2 = 9. The 0 is therefore wrong, and no request is made.
    QTest::newRow("PT invalid") << "PT" << "123456780" << EntityTaxIdStatus::invalid << 0;
    QTest::newRow("DE: no rule, a member") << "DE" << "DE 123456789" << EntityTaxIdStatus::notRegistered << 1;
    // The register knows Greece as EL. The GR prefix is taken off the number, so 094259216 is sent
    // with EL.
    QTest::newRow("GR is asked as EL") << "GR" << "GR094259216" << EntityTaxIdStatus::notRegistered << 1;
}

void TstEntityTaxIdRegister::onlyMemberStatesAreAsked()
{
    QFETCH(QString, country);
    QFETCH(QString, taxId);
    QFETCH(EntityTaxIdStatus, status);
    QFETCH(int, requests);
    VatRegisterStandIn registry;
    registry.answerWith([](const VatRegisterRequest &request) {
        // echo the number back as not valid
        const QString body = QString::fromUtf8(request.body);
        const auto pick = [&](const QString &name) {
            // Skips the opening tag itself: for countryCode that is the 11 characters of the name
            // plus 2 for the brackets.
            const qsizetype from = body.indexOf(u'<' + name + u'>') + name.size() + 2;
            return body.mid(from, body.indexOf(QStringLiteral("</") + name) - from);
        };
        // Country and number are repeated as sent, because an answer for another pair would give
        // unavailable, not notRegistered.
        return VatRegisterStandIn::response(VatRegisterStandIn::fields(pick("countryCode"), pick("vatNumber"), "false"));
    });
    EntityTaxIdService service(10s, registry.url());
    QCOMPARE(syncAwait(service.validate(country, taxId)).status(), status);
    QCOMPARE(registry.requests().size(), requests);
    // The count was compared before, so first() has a request to return.
    if (country == u"GR")
        QVERIFY(registry.requests().first().body.contains("<countryCode>EL</countryCode><vatNumber>094259216<"));
}

QTEST_GUILESS_MAIN(TstEntityTaxIdRegister)
#include "tst_entity_tax_id_register.moc"
