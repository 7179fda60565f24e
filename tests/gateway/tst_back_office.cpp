/*
 * Posts SOAP envelopes to a scripted back office and checks which scripted reply comes back for
 * each request. One helper builds the envelope and another cuts the result text out of the answer,
 * while syncAwait turns the asynchronous post into a value to compare. Each test creates its own
 * TestContext and then its own BackOffice, so scripts and recorded requests do not pass between
 * tests.
 */
#include "back_office.h"
#include "pos_service.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

namespace {
QString operationBody(const QString &operation, const QString &action = {})
{
    // Without an action the job is a bare User element, so the request can be matched by its
    // operation alone.
    const QString job = action.isEmpty() ? QString("<User>u</User>")
                                         : QString("<job><xml ComId=\"C\"><Action>%1</Action></xml></job>").arg(action);
    return QString("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                   "<%1 xmlns=\"%2\">%3</%1></soap:Body></soap:Envelope>")
        .arg(operation, PosService::serviceNamespace(), job);
}

QString resultOf(const std::optional<QString> &reply)
{
    if (!reply)
        return "<none>";
    // In "<MobResult>mob</MobResult>" start is 4 and end is 14, so mid(11, 3) gives "mob"; a reply
    // without a result is returned whole, which shows it in a failed comparison.
    const qsizetype start = reply->indexOf("Result>");
    const qsizetype end = reply->indexOf("</", start);
    return start < 0 ? *reply : reply->mid(start + 7, end - start - 7);
}
} // namespace

// The scripted back-office answers by the most specific key, queued replies first.
class TstBackOffice : public QObject
{
    Q_OBJECT
private slots:
    void answersByScript()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::soapResult("Any", "any"));
        office.answer("Mob", BackOfficeReply::mobResult("mob"));
        office.answer("POS.Get", BackOfficeReply::mobResult("get"));
        // Queued after the standing reply for the same key, yet used before it, in the order
        // queued.
        office.answerOnce("POS.Get", BackOfficeReply::mobResult("first"));
        office.answerOnce("POS.Get", BackOfficeReply::mobResult("second"));
        office.answerWith("SX", [](const BackOfficeRequest &request) {
            return BackOfficeReply::soapResult("SX", "sx " + request.action);
        });

        const auto post = [&](const QString &body) {
            return resultOf(syncAwait(SharedFunctions::soapPost("urn:a", body, office.url("/pos"), true)));
        };
        QCOMPARE(post(operationBody("Mob", "POS.Get")), QString("first"));
        QCOMPARE(post(operationBody("Mob", "POS.Get")), QString("second"));
        QCOMPARE(post(operationBody("Mob", "POS.Get")), QString("get"));
        // No script for this action, so the operation's key answers; Access below has neither and
        // falls to "*".
        QCOMPARE(post(operationBody("Mob", "POS.Lines")), QString("mob"));
        QCOMPARE(post(operationBody("Access")), QString("any"));
        QCOMPARE(post(operationBody("SX", "ReadEntity")), QString("sx ReadEntity"));

        QCOMPARE(office.requestsFor("POS.Get").size(), 3);
        QCOMPARE(office.requestsFor("Access").size(), 1);
        // Index 4 is the fifth post, the Access one.
        QCOMPARE(office.requests().at(4).value("User"), std::optional<QString>("u"));

        office.clearScript();
        const auto unscripted = syncAwait(SharedFunctions::soapPost("urn:a", operationBody("Mob", "POS.Get"),
                                                                    office.url("/pos"), true));
        QVERIFY(unscripted && unscripted->contains("No script for POS.Get"));
    }

    void heldRepliesWaitForRelease()
    {
        TestContext context;
        BackOffice office;
        office.answer("*", BackOfficeReply::mobResult("late").held());
        // Not awaited here: the reply is held, so waiting now would block before release() is
        // reached.
        auto post = SharedFunctions::soapPost("urn:a", operationBody("Mob", "POS.Close"), office.url("/pos"), true);
        // Until the request has arrived there is nothing to hold, and the count below would depend
        // on timing.
        QVERIFY(syncAwait(office.waitForRequests(1)));
        QCOMPARE(office.heldCount(), 1);
        QCOMPARE(office.release(), 1);
        QCOMPARE(resultOf(syncAwait(std::move(post))), QString("late"));
    }
};

QTEST_MAIN(TstBackOffice)
#include "tst_back_office.moc"
