/*
 * Checks the service that offers email addresses for a tax id. resolve() gathers candidates from
 * the operator, from entity 0 and then either from the customer's record or from earlier documents
 * and stored addresses; rememberManualEmail() stores a typed one. The resolve tests script a
 * BackOffice, point a session at it, wait with syncAwait and compare the candidates, in order,
 * with their sources. The result of resolve() is what rememberManualEmail() decides by. A
 * TestContext holds the settings, alerts and routes that come into play, so it is created before
 * either call.
 */
#include "back_office.h"
#include "email_suggestions.h"
#include "pos_error.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

namespace {
using Candidates = QList<PosEmailCandidate>;
const QString &U = PosEmailSuggestionService::sourceUser;
const QString &Z = PosEmailSuggestionService::sourceEntityZero;
const QString &C = PosEmailSuggestionService::sourceCustomer;
const QString &D = PosEmailSuggestionService::sourceDocuments;
const QString &S = PosEmailSuggestionService::sourceStored;

GlobalData sessionAt(const BackOffice &office, const QString &user)
{
    return GlobalData({.empresa = "1", .sessao = "tok", .utilizador = user, .apiOverride = office.url("/pos").toString()});
}

QString entityReply(const QString &code, const QString &email)
{
    return BackOffice::rowsXml({{{"Entidade", code}, {"Nome", "Cliente " + code}, {"Email", email}}});
}

// A back-office with entity 0, customer 25 (tax id 123456789), and earlier documents of any tax id.
void script(BackOffice &office)
{
    office.answerWith("ReadEntity", [](const BackOfficeRequest &request) {
        const QString query = request.query.value_or(QString());
        // Entity 24 comes first and holds the searched 123456789 as the start of a longer number;
        // 25 holds the same digits with dots. A comparison of the whole number without separators
        // picks 25. For PT501442600 neither row fits, which makes that customer unknown.
        if (request.version == u"2.0") // the search by tax id
            return BackOfficeReply::mobResult(BackOffice::rowsXml(
                {{{"Entidade", "24"}, {"Nome", "Outro"}, {"Contribuinte", "1234567890"}},
                 {{"Entidade", "25"}, {"Nome", "Cliente"}, {"Contribuinte", "123.456.789"}}}));
        if (query == u"0")
            return BackOfficeReply::mobResult(entityReply("0", "Geral@Loja.pt"));
        return BackOfficeReply::mobResult(entityReply(query, "cliente@firma.pt; OP@loja.pt"));
    });
    office.answer("POS.Email.Candidates",
                  BackOfficeReply::mobResult(BackOffice::rowsXml({{{"Email", "talao@x.pt; geral@loja.pt"}}})));
}

QStringList actions(const BackOffice &office)
{
    QStringList out;
    for (const auto &request : office.requests())
        out << request.action + u' ' + request.version.value_or(QString()) + u' ' + request.query.value_or(QString());
    return out;
}
} // namespace

Q_DECLARE_METATYPE(Candidates)

class TstEmailSuggestions : public QObject
{
    Q_OBJECT
private slots:
    void isValidEmailAddress_data();
    void isValidEmailAddress();
    void emailsFromXmlResponse_data();
    void emailsFromXmlResponse();
    void withoutRealTaxIdOnlyUserAndEntityZero_data();
    void withoutRealTaxIdOnlyUserAndEntityZero();
    void customerOnServerGivesItsRecordOnly();
    void unknownCustomerGivesDocumentsThenStored();
    void serverFailuresKeepEarlierCandidates();
    void expiredSessionEndsTheResolve_data();
    void expiredSessionEndsTheResolve();
    void rememberKeepsEightNewestFirst();
    void rememberOnlyForUnknownRealTaxIds_data();
    void rememberOnlyForUnknownRealTaxIds();
};

void TstEmailSuggestions::isValidEmailAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const QString local64 = QString(64, u'a');
    QTest::newRow("plain") << "ana@loja.pt" << true;
    QTest::newRow("trimmed") << "  ana@loja.pt " << true;
    QTest::newRow("special local characters") << "a.b+c_d'e!#$%&*/=?^`{|}~-@x-y.example.com" << true;
    // The part "@example.com" has 12 characters: 242 + 12 = 254 is the longest accepted, 243 + 12
    // = 255 is refused. The row also shows that the part before the @ has no limit of 64.
    QTest::newRow("254 characters") << QString(242, u'a') + "@example.com" << true;
    QTest::newRow("255 characters") << QString(243, u'a') + "@example.com" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("blank inside") << "ana maria@loja.pt" << false;
    QTest::newRow("host without a dot") << "ana@localhost" << false;
    QTest::newRow("label of 64") << "a@" + local64 + ".pt" << false;
    QTest::newRow("label of 63") << "a@" + local64.chopped(1) + ".pt" << true;
    QTest::newRow("label starting with a hyphen") << "a@-x.pt" << false;
    QTest::newRow("two addresses") << "a@x.pt;b@y.pt" << false;
    QTest::newRow("no local part") << "@x.pt" << false;
}

void TstEmailSuggestions::isValidEmailAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(PosEmailSuggestionService::isValidEmailAddress(text), valid);
}

void TstEmailSuggestions::emailsFromXmlResponse_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("emails");
    // Escaping turns markup into plain text for the outer document, so each esc() adds one level
    // that has to be parsed again.
    const auto esc = [](const QString &xml) { return BackOffice::escape(xml); };
    QTest::newRow("two addresses with a semicolon") << "<r><Email>a@x.pt; b@y.pt</Email></r>"
                                                    << QStringList{"a@x.pt", "b@y.pt"};
    QTest::newRow("only elements named like mail")
        << "<r><Nome>n@x.pt</Nome><E_Mail>m@x.pt</E_Mail><CorreioMail>c@x.pt</CorreioMail></r>"
        << QStringList{"m@x.pt", "c@x.pt"};
    QTest::newRow("repeats ignoring case, first spelling kept")
        << "<r><Email>A@X.pt</Email><Email2>a@x.PT, b@y.pt</Email2></r>" << QStringList{"A@X.pt", "b@y.pt"};
    QTest::newRow("escaped rows inside a result")
        << "<Res>" + esc("<Table><Email>t@x.pt</Email></Table><Table><Email>u@x.pt</Email></Table>") + "</Res>"
        << QStringList{"t@x.pt", "u@x.pt"};
    QTest::newRow("escaped twice")
        << "<Res>" + esc("<In>" + esc("<Email>deep@x.pt</Email>") + "</In>") + "</Res>" << QStringList{"deep@x.pt"};
    // The Email element sits in a text inside a text inside a text, three parses below the reply.
    // The "not beyond" row wraps this once more, and the fourth level is no longer read.
    const QString level3 = "<L>" + esc("<L>" + esc("<L>" + esc("<Email>l3@x.pt</Email>") + "</L>") + "</L>") + "</L>";
    QTest::newRow("followed three levels deep") << level3 << QStringList{"l3@x.pt"};
    QTest::newRow("not beyond") << "<L>" + esc(level3) + "</L>" << QStringList{};
    QTest::newRow("text that is not XML is searched whole") << "contact: a@x.pt, b@localhost, c@y.pt"
                                                            << QStringList{"a@x.pt", "c@y.pt"};
    QTest::newRow("invalid addresses dropped") << "<r><Email>ana@localhost</Email></r>" << QStringList{};
}

void TstEmailSuggestions::emailsFromXmlResponse()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, emails);
    QCOMPARE(PosEmailSuggestionService::emailsFromXmlResponse(reply), emails);
}

// The normalised form drops blanks and signs but keeps letters, so "PT 999 999 990" becomes
// "PT999999990" with its country prefix.
void TstEmailSuggestions::withoutRealTaxIdOnlyUserAndEntityZero_data()
{
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("no tax id") << "" << "";
    QTest::newRow("final consumer") << "PT 999 999 990" << "PT999999990";
    QTest::newRow("letters only") << "N/A" << "NA";
}

void TstEmailSuggestions::withoutRealTaxIdOnlyUserAndEntityZero()
{
    QFETCH(QString, vat);
    QFETCH(QString, normalized);
    TestContext context;
    BackOffice office;
    script(office);
    // An address stored under exactly the key this tax id would give; if resolve() offered stored
    // addresses here, it would appear among the candidates.
    context.settings.values[PosEmailSuggestionService::storageKeyPrefix + normalized] = QStringList{"s@x.pt"};
    const auto result = syncAwait(PosEmailSuggestionService::resolve(sessionAt(office, "op@loja.pt"), vat));
    QCOMPARE(result.candidates, (Candidates{{"op@loja.pt", U}, {"Geral@Loja.pt", Z}}));
    QCOMPARE(result.entityFound, false);
    QCOMPARE(result.normalizedVat, normalized);
    QCOMPARE(actions(office), QStringList{"ReadEntity 1.0 0"});

    // The result carries the normalised tax id and the entity flag, by which rememberManualEmail()
    // decides. The one entry left is the one planted above.
    syncAwait(PosEmailSuggestionService::rememberManualEmail("novo@x.pt", result));
    QCOMPARE(context.settings.values.size(), 1); // nothing remembered
}

void TstEmailSuggestions::customerOnServerGivesItsRecordOnly()
{
    TestContext context;
    BackOffice office;
    script(office);
    // Planted to show that a customer found on the server hides stored addresses. The key is
    // written out, so a changed prefix, which would cut users off from what they have stored,
    // fails here.
    context.settings.values["pos_document_email_by_vat_123456789"] = QStringList{"guardado@x.pt"};
    // The operator's user name is no address; "OP@loja.pt" of the record is new then.
    const auto result = syncAwait(PosEmailSuggestionService::resolve(sessionAt(office, "Operador"), "123 456 789"));
    QCOMPARE(result.candidates,
             (Candidates{{"Geral@Loja.pt", Z}, {"cliente@firma.pt", C}, {"OP@loja.pt", C}}));
    QCOMPARE(result.entityFound, true);
    QCOMPARE(result.normalizedVat, QStringLiteral("123456789"));
    // The search yields just the code 25; the addresses come from a second read of that entity.
    // The documents are not asked for.
    QCOMPARE(actions(office), (QStringList{"ReadEntity 1.0 0", "ReadEntity 2.0 123456789", "ReadEntity 1.0 25"}));

    syncAwait(PosEmailSuggestionService::rememberManualEmail("novo@x.pt", result));
    QCOMPARE(context.settings.values["pos_document_email_by_vat_123456789"], QVariant(QStringList{"guardado@x.pt"}));
}

void TstEmailSuggestions::unknownCustomerGivesDocumentsThenStored()
{
    TestContext context;
    BackOffice office;
    script(office);
    // The first entry repeats the documents' address in capitals and the last is no address, so
    // just the middle one adds a candidate.
    context.settings.values["pos_document_email_by_vat_PT501442600"] =
        QStringList{"TALAO@x.pt", "guardado@x.pt", "not an address"};
    const auto result = syncAwait(PosEmailSuggestionService::resolve(sessionAt(office, "op@loja.pt"), "PT501442600"));
    QCOMPARE(result.candidates, (Candidates{{"op@loja.pt", U},
                                            {"Geral@Loja.pt", Z},
                                            {"talao@x.pt", D},
                                            {"guardado@x.pt", S}}));
    QCOMPARE(result.entityFound, false);
    const auto candidates = office.requestsFor("POS.Email.Candidates");
    QCOMPARE(candidates.size(), 1);
    QCOMPARE(candidates.first().query, std::optional(QStringLiteral("PT501442600")));
    QCOMPARE(candidates.first().value("VatNumber"), std::optional(QStringLiteral("PT501442600")));
}

void TstEmailSuggestions::serverFailuresKeepEarlierCandidates()
{
    TestContext context;
    BackOffice office;
    office.answerWith("ReadEntity", [](const BackOfficeRequest &request) {
        // The search fails by status and by body, the documents by status with an empty body. Each
        // just adds nothing, and the stored address is still reached.
        if (request.version == u"2.0")
            return BackOfficeReply::text("<not xml").withStatus(500);
        return BackOfficeReply::mobResult(entityReply("0", "geral@loja.pt"));
    });
    office.answer("POS.Email.Candidates", BackOfficeReply::text("").withStatus(503)); // no reply at all
    context.settings.values["pos_document_email_by_vat_501442600"] = QStringList{"guardado@x.pt"};
    const auto result = syncAwait(PosEmailSuggestionService::resolve(sessionAt(office, "op@loja.pt"), "501442600"));
    QCOMPARE(result.candidates, (Candidates{{"op@loja.pt", U}, {"geral@loja.pt", Z}, {"guardado@x.pt", S}}));
    QCOMPARE(result.entityFound, false);

    // Nothing answers at all: the operator's own address is still offered.
    office.clearScript();
    office.answer("*", BackOfficeReply::text("").withStatus(500));
    const auto bare = syncAwait(PosEmailSuggestionService::resolve(sessionAt(office, "op@loja.pt"), ""));
    QCOMPARE(bare.candidates, (Candidates{{"op@loja.pt", U}}));
}

void TstEmailSuggestions::expiredSessionEndsTheResolve_data()
{
    QTest::addColumn<QString>("vat");
    QTest::newRow("no real tax id") << "";
    QTest::newRow("real tax id") << "501442600";
}

// An expired session is no missing source: the first request that meets it ends the whole resolve, told once.
void TstEmailSuggestions::expiredSessionEndsTheResolve()
{
    QFETCH(QString, vat);
    TestContext context;
    BackOffice office;
    // The expiry is told by the text of the result; no error status is set.
    office.answer("*", BackOfficeReply::mobResult("<Status>Sessão terminada</Status>"));
    QVERIFY_THROWS_EXCEPTION(PosSessionExpiredException,
                             syncAwait(PosEmailSuggestionService::resolve(sessionAt(office, "op@loja.pt"), vat)));
    QCOMPARE(office.requests().size(), 1);
    QCOMPARE(context.presenter.alerts().size(), 1);
    QCOMPARE(context.navigator->routeNames(), QStringList{"/login"});
}

void TstEmailSuggestions::rememberKeepsEightNewestFirst()
{
    TestContext context;
    // Built by hand: no candidates, customer not found, a real tax id. Remembering needs no
    // request to the server, so there is no BackOffice here.
    const PosEmailSuggestionResult unknown{{}, false, "501442600"};
    const QString key = "pos_document_email_by_vat_501442600";
    for (int i = 1; i <= 8; ++i)
        syncAwait(PosEmailSuggestionService::rememberManualEmail(QStringLiteral(" a%1@x.pt ").arg(i), unknown));
    QCOMPARE(context.settings.values[key].toStringList(),
             (QStringList{"a8@x.pt", "a7@x.pt", "a6@x.pt", "a5@x.pt", "a4@x.pt", "a3@x.pt", "a2@x.pt", "a1@x.pt"}));

    syncAwait(PosEmailSuggestionService::rememberManualEmail("a9@x.pt", unknown)); // the oldest goes
    QCOMPARE(context.settings.values[key].toStringList(),
             (QStringList{"a9@x.pt", "a8@x.pt", "a7@x.pt", "a6@x.pt", "a5@x.pt", "a4@x.pt", "a3@x.pt", "a2@x.pt"}));

    syncAwait(PosEmailSuggestionService::rememberManualEmail("A5@X.PT", unknown)); // a repeat moves to the front
    QCOMPARE(context.settings.values[key].toStringList(),
             (QStringList{"A5@X.PT", "a9@x.pt", "a8@x.pt", "a7@x.pt", "a6@x.pt", "a4@x.pt", "a3@x.pt", "a2@x.pt"}));

    // The address below is valid and new, so the call gets as far as the write.
    context.settings.failWrites = true; // a store that cannot write fails the call
    QVERIFY_THROWS_EXCEPTION(StateError,
                             syncAwait(PosEmailSuggestionService::rememberManualEmail("b@x.pt", unknown)));
}

// The first row meets every condition; each later row changes one value of it, so a failure names
// the condition that broke.
void TstEmailSuggestions::rememberOnlyForUnknownRealTaxIds_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("entityFound");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<bool>("stored");
    QTest::newRow("unknown customer") << "a@x.pt" << false << "501442600" << true;
    QTest::newRow("customer on the server") << "a@x.pt" << true << "501442600" << false;
    QTest::newRow("final consumer") << "a@x.pt" << false << "999999990" << false;
    QTest::newRow("no tax id") << "a@x.pt" << false << "" << false;
    QTest::newRow("invalid address") << "a@localhost" << false << "501442600" << false;
    QTest::newRow("blank address") << "  " << false << "501442600" << false;
}

void TstEmailSuggestions::rememberOnlyForUnknownRealTaxIds()
{
    QFETCH(QString, email);
    QFETCH(bool, entityFound);
    QFETCH(QString, vat);
    QFETCH(bool, stored);
    TestContext context;
    syncAwait(PosEmailSuggestionService::rememberManualEmail(email, {{}, entityFound, vat}));
    QCOMPARE(context.settings.values.contains("pos_document_email_by_vat_" + vat), stored);
    // The count catches a write under some other key, which the lookup above would miss.
    QCOMPARE(context.settings.values.size(), stored ? 1 : 0);
}

QTEST_MAIN(TstEmailSuggestions)
#include "tst_email_suggestions.moc"
