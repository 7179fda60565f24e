/*
 * Drives a ClassicPosRepository against a scripted BackOffice and checks both the requests it
 * sends and the lists it then serves. A load reads POS.XML for families and products, then
 * POS.Catalog, whose rows supply images the layout lacks. The session's apiOverride points at the
 * office, so replies are scripted before the load starts. Failures fall into two groups: a broken
 * catalogue costs images, while a broken layout or an expired session leaves the earlier lists
 * standing.
 */
#include "back_office.h"
#include "classic_pos_repository.h"
#include "pos_error.h"
#include "pos_service.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

Q_DECLARE_METATYPE(BackOfficeReply)

namespace {

QString escaped(QString text)
{
    // The ampersand has to go first: replaced last, it would escape the entities just written,
    // turning "<" into "&amp;lt;" instead of "&lt;".
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// The gaps are deliberate: A2 has a blank image and A3 none, family 20 has no products, the last
// family has no code and S1 no description.
const QString layout = QStringLiteral(
    "<Familias>"
    "<Codigo_Familia Codigo=\"10\" Descricao=\"Bebidas\">"
    "<Produto Codigo_Produto=\"A1\" Descricao_Produto=\"Água\" Imagem=\"fotos\\agua.png\"/>"
    "<Produto Codigo_Produto=\"A2\" Descricao_Produto=\"Sumo\" Imagem=\"  \"/>"
    "<Produto Codigo_Produto=\"A3\" Descricao_Produto=\"Chá\"/>"
    "</Codigo_Familia>"
    "<Codigo_Familia Codigo=\"20\" Descricao=\"Pratos\"/>"
    "<Codigo_Familia Descricao=\"Sobremesas\">"
    "<Produto Codigo_Produto=\"S1\"/>"
    "</Codigo_Familia>"
    "</Familias>");

QString catalogue()
{
    // A1 tests that the layout's own image wins over the catalogue's, and A3 comes twice so that
    // the later row, cha.png, must win. A2's http address is expected back as https.
    return BackOffice::rowsXml({{{"Referencia", "A2"}, {"Imagem", "http://cdn.example/sumo.png"}, {"Preco_Venda", "2,5"}},
                                {{"Referencia", "A3"}, {"Imagem", "cha-velho.png"}},
                                {{"Referencia", "A3"}, {"Imagem", "cha.png"}},
                                {{"Referencia", "A1"}, {"Imagem", "ignored.png"}}});
}

std::optional<QUrl> url(const char *text)
{
    return QUrl(QString::fromUtf8(text));
}

// The family without a code takes its zero-based position: Sobremesas comes third, hence "2".
const ClassicCategories expectedCategories{{"10", "Bebidas"}, {"20", "Pratos"}, {"2", "Sobremesas"}};

} // namespace

class TstClassicPosRepository : public QObject
{
    Q_OBJECT

    GlobalData session(const BackOffice &office) const
    {
        return GlobalData({.empresa = "1", .sessao = "tok-123", .caminho = "https://loja.example/app",
                           .apiOverride = office.url("/pos").toString()});
    }

private slots:
    void loadLayout_data()
    {
        QTest::addColumn<QString>("result");
        QTest::newRow("layout escaped once") << layout;
        // Both rows must give the same lists, so the loader has to unescape until the families
        // appear as markup.
        QTest::newRow("layout escaped twice") << escaped(layout);
    }

    void loadLayout()
    {
        QFETCH(QString, result);
        TestContext context;
        BackOffice office;
        office.answer("POS.XML", BackOfficeReply::mobResult(result));
        office.answer("POS.Catalog", BackOfficeReply::mobResult(catalogue()));
        ClassicPosRepository repository(session(office));
        // Before the first load the lists are empty; asking for them is not an error and, as the
        // request count below shows, sends nothing.
        QCOMPARE(syncAwait(repository.categories()), ClassicCategories());

        syncAwait(repository.loadLayout());

        const auto &requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].action, QString("POS.XML"));
        QCOMPARE(requests[1].action, QString("POS.Catalog"));
        for (const auto &request : requests) {
            QCOMPARE(request.operation, QString("Mob"));
            QCOMPARE(request.soapAction(), PosService::mobAction());
            QCOMPARE(request.session, QString("tok-123"));
            QCOMPARE(request.version, std::optional<QString>("1.0"));
            QCOMPARE(request.query, std::nullopt);
            QVERIFY2(!request.body.contains("<?xml") && !request.body.contains("xmlns:xsi"), qPrintable(request.body));
            // The session tok-123 goes into the id without its dash, and the ids of the two
            // requests must differ.
            QVERIFY(request.comId.startsWith("tok123"));
        }
        QVERIFY(requests[0].comId != requests[1].comId);
        QCOMPARE(requests[0].value("Category"), std::nullopt);
        // An empty Category element is not the same as a missing one: the catalogue request sends
        // it empty, the layout request leaves it out.
        QCOMPARE(requests[1].value("Category"), std::optional<QString>(""));

        QCOMPARE(syncAwait(repository.categories()), expectedCategories);
        QCOMPARE(syncAwait(repository.articles("10")),
                 (ClassicArticles{{"A1", "Água", "10", url("https://loja.example/fotos/agua.png")},
                                  {"A2", "Sumo", "10", url("https://cdn.example/sumo.png")},
                                  {"A3", "Chá", "10", url("https://loja.example/cha.png")}}));
        QCOMPARE(syncAwait(repository.articles("2")), (ClassicArticles{{"S1", "", "2", std::nullopt}}));
        QCOMPARE(syncAwait(repository.articles("20")), ClassicArticles());
        QCOMPARE(syncAwait(repository.articles(" 10")), ClassicArticles()); // compared exactly
    }

    void catalogueFailureKeepsEveryArticle_data()
    {
        QTest::addColumn<BackOfficeReply>("catalogueReply");
        QTest::newRow("fault") << BackOfficeReply::fault("sem catálogo");
        QTest::newRow("blank") << BackOfficeReply::text("").withStatus(500);
        // This reply arrives normally but its XML breaks off, so the failure shows up only when
        // the rows are parsed, unlike the two above.
        QTest::newRow("malformed") << BackOfficeReply::mobResult("<Table><Referencia>A2");
    }

    void catalogueFailureKeepsEveryArticle()
    {
        QFETCH(BackOfficeReply, catalogueReply);
        TestContext context;
        BackOffice office;
        office.answer("POS.XML", BackOfficeReply::mobResult(layout));
        office.answer("POS.Catalog", catalogueReply);
        ClassicPosRepository repository(session(office));
        syncAwait(repository.loadLayout());
        QCOMPARE(syncAwait(repository.categories()), expectedCategories);
        // A1 keeps the image the layout gave it; A2 and A3 depended on the catalogue and end with
        // no image, yet stay in the list.
        QCOMPARE(syncAwait(repository.articles("10")),
                 (ClassicArticles{{"A1", "Água", "10", url("https://loja.example/fotos/agua.png")},
                                  {"A2", "Sumo", "10", std::nullopt},
                                  {"A3", "Chá", "10", std::nullopt}}));
    }

    // An expired session is no missing catalogue: the layout read ends with the expiry, told once, and the lists
    // stay as they were.
    void expiredCatalogueEndsTheLayoutRead()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.XML", BackOfficeReply::mobResult(layout));
        office.answer("POS.Catalog", BackOfficeReply::mobResult("<Status>Sessão terminada</Status>"));
        ClassicPosRepository repository(session(office));
        // The layout itself was read without trouble here; the Status text in the catalogue reply
        // is what raises the exception, and the families already read must not be published.
        QVERIFY_THROWS_EXCEPTION(PosSessionExpiredException, syncAwait(repository.loadLayout()));
        QCOMPARE(office.requestsFor("POS.Catalog").size(), 1);
        QCOMPARE(office.requests().size(), 2);
        QCOMPARE(context.presenter.alerts().size(), 1);
        QCOMPARE(syncAwait(repository.categories()), ClassicCategories());
    }

    void failedLayoutKeepsThePreviousLists_data()
    {
        QTest::addColumn<BackOfficeReply>("layoutReply");
        QTest::addColumn<QString>("message");
        QTest::newRow("fault") << BackOfficeReply::fault("boom") << "Erro SOAP ao ler o XML do POS.";
        QTest::newRow("no reply") << BackOfficeReply::text("  ").withStatus(500) << "Sem resposta do servidor SOAP.";
        QTest::newRow("no families") << BackOfficeReply::mobResult("<Outro/>")
                                     << "O Soap_Mob não devolveu Familias de S_POS_XML.";
        QString deep = layout;
        // Each pass escapes everything so far and wraps it in one more Res, so the families end up
        // escaped six times inside the result, one level beyond what the loader will unwrap. It
        // then reports them as absent, with the same message as a reply that has none.
        for (int i = 0; i < 6; ++i)
            deep = "<Res>" + escaped(deep) + "</Res>";
        QTest::newRow("nested deeper than six levels") << BackOfficeReply::mobResult(deep)
                                                       << "O Soap_Mob não devolveu Familias de S_POS_XML.";
    }

    void failedLayoutKeepsThePreviousLists()
    {
        QFETCH(BackOfficeReply, layoutReply);
        QFETCH(QString, message);
        TestContext context;
        BackOffice office;
        // The one-time reply serves the first load, which fills the lists; the standing reply then
        // meets the second load.
        office.answerOnce("POS.XML", BackOfficeReply::mobResult(layout));
        office.answer("POS.XML", layoutReply);
        office.answer("POS.Catalog", BackOfficeReply::mobResult(catalogue()));
        ClassicPosRepository repository(session(office));
        syncAwait(repository.loadLayout());
        const auto articles = syncAwait(repository.articles("10"));
        // Forgetting the first load's two requests lets the count below cover the failing load
        // alone.
        office.clearRequests();

        try {
            syncAwait(repository.loadLayout());
            // Reached when the load returns normally; without it a load that swallowed the error
            // would skip the message check.
            QFAIL("the load did not fail");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(office.requests().size(), 1); // no catalogue after a failed layout
        QCOMPARE(syncAwait(repository.categories()), expectedCategories);
        QCOMPARE(syncAwait(repository.articles("10")), articles);
    }

    void readWritesParametersAsText()
    {
        TestContext context;
        BackOffice office;
        office.answer("POS.Get", BackOfficeReply::mobResult("<ok/>"));
        ClassicPosRepository repository(session(office));
        // Calls the read step directly, with a Version among the parameters to override the
        // default "1.0" and an empty value that must still be sent.
        const QString reply = syncAwait(repository._read(
            "POS.Get", {{"Mesa", "7 & <8> ]]> \"q\""}, {"Version", "2.0"}, {"Posicao", ""}}));
        QVERIFY(reply.contains("MobResult"));
        const auto &request = office.requests().first();
        QCOMPARE(request.version, std::optional<QString>("2.0")); // replaced in its place
        QCOMPARE(request.values("Version").size(), 1);
        QCOMPARE(request.value("Mesa"), std::optional<QString>("7 & <8> ]]> \"q\""));
        // The raw body is checked because decoded values would hide the escaping: a lone ">" and
        // the quotes stay as they are, while the ">" that closes "]]>" is escaped, as XML text
        // requires. Version stands before Mesa although it was passed after it.
        QVERIFY2(request.body.contains("<Version>2.0</Version><Mesa>7 &amp; &lt;8> ]]&gt; \"q\"</Mesa><Posicao></Posicao>"),
                 qPrintable(request.body));
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_MAIN(TstClassicPosRepository)
#include "tst_classic_pos_repository.moc"
