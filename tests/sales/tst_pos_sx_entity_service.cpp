/*
 * Runs PosSxEntityService against a BackOffice object that holds prepared replies and records what
 * it receives, then checks the SOAP job that went out. Each test prepares a reply, points a
 * session at the office's URL, waits for the call through syncAwait and inspects the recorded
 * request, so the reply has to be registered before the call. The data tables fix how a name
 * becomes a job action, how a query is built and which fields follow Page. The helpers at the top
 * read the job either as parsed elements or as raw text, depending on whether escaping and blanks
 * matter to the check.
 */
#include "back_office.h"
#include "pos_service.h"
#include "pos_sx_entity_service.h"
#include "sync_await.h"
#include "test_context.h"
#include "xml_namespaces.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// The session's apiOverride is the office's own URL, so the office has to stay alive for as long
// as calls are made with this session. The language "pt" is what the lookup rows expect when they
// give no language of their own.
GlobalData sessionAt(const BackOffice &office, const QString &token = QStringLiteral("tok"))
{
    return GlobalData({.empresa = "1", .sessao = token, .codigoLingua = "pt", .apiOverride = office.url("/pos").toString()});
}

// The children of the job's `xml` element: name and text, in order.
QList<std::pair<QString, QString>> jobChildren(const BackOfficeRequest &request)
{
    pugi::xml_document doc;
    // A body that does not parse yields one marker pair, so a failed comparison shows the cause
    // instead of an empty list.
    if (!doc.load_string(request.body.toUtf8().constData()))
        return {{"<not XML>", {}}};
    // Takes the first element named xml at any depth, so the envelope around it does not matter.
    // Without such an element the node is null, the loop does not run and the list stays empty.
    const auto job = doc.select_node("//xml").node();
    QList<std::pair<QString, QString>> out;
    for (auto child = job.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            out.append({QString::fromUtf8(child.name()), QString::fromUtf8(child.child_value())});
    return out;
}

// The job's elements after Page.
QList<std::pair<QString, QString>> extraOf(const BackOfficeRequest &request)
{
    const auto children = jobChildren(request);
    // Action, Version, Query and Page come first, so index 4 is the first extra element. With
    // nothing beyond Page, mid gives an empty list.
    return children.mid(4);
}

// Works on the text as sent, because parsing would undo the escaping that its callers compare. The
// 14 is the length of "<Page>0</Page>": with that text at 100 and "</xml>" at 130, the result is
// the 16 characters from 114 on.
QString jobXmlOf(const BackOfficeRequest &request)
{
    const qsizetype page = request.body.indexOf(u"<Page>0</Page>");
    const qsizetype end = request.body.indexOf(u"</xml>");
    return page < 0 || end < 0 ? QStringLiteral("<no job>") : request.body.mid(page + 14, end - page - 14);
}

using Fields = QList<std::pair<QString, QString>>;
} // namespace

// Lets the data tables carry Fields in a QVariant. The macro has to stand outside any namespace,
// and the alias from the unnamed namespace is still visible here.
Q_DECLARE_METATYPE(Fields)

class TstPosSxEntityService : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row, not just every test function, so no row
    // sees the context of the one before.
    void init() { _context = std::make_unique<TestContext>(); }
    void cleanup() { _context.reset(); }

    void jobShape();
    void jobCodeOfName_data();
    void jobCodeOfName();
    void lookups_data();
    void lookups();
    void saveEntityValues_data();
    void saveEntityValues();
    void executeFields_data();
    void executeFields();
    void faultReplyGoesToTheCaller();

private:
    std::unique_ptr<TestContext> _context;
};

// Uses a token and a query full of markup characters, so that a value written without escaping
// would break the body or change what is read back from it.
void TstPosSxEntityService::jobShape()
{
    BackOffice office;
    office.answer("Entity.Query", BackOfficeReply::soapResult("SX", "<Table><Entidade>1</Entidade></Table>"));
    const auto reply = syncAwait(PosSxEntityService::searchEntities(sessionAt(office, "t&k<1>"), "  Ana & <Rui> 'x' "));
    QVERIFY(reply && reply->contains(u"SXResult"));

    // QCOMPARE leaves the function when it fails, so first() below is not reached with an empty
    // list.
    QCOMPARE(office.requests().size(), 1);
    const auto &request = office.requests().first();
    QCOMPARE(request.target, QByteArray("/pos/service.asmx"));
    QCOMPARE(request.soapAction(), PosService::serviceNamespace() + "SX");
    QCOMPARE(request.operation, QStringLiteral("SX"));
    QCOMPARE(request.session, QStringLiteral("t&k<1>"));
    // The ComId starts with the token's letters and digits, here "tk1" from "t&k<1>", followed by
    // 23 digits, which makes 26 characters.
    QVERIFY(QRegularExpression("^tk1[0-9]{23}$").match(request.comId).hasMatch());
    // The query arrives without its outer blanks. The extra parentheses keep the preprocessor from
    // splitting the braced list at its commas.
    QCOMPARE(jobChildren(request), (Fields{{"Action", "Entity.Query"}, {"Version", "1.0"}, {"Query", "Ana & <Rui> 'x'"},
                                          {"Page", "0"}}));
    // Values travel escaped, the job's elements in no namespace under an SX element of the service's namespace.
    QVERIFY(request.body.contains(u"<Session>t&amp;k&lt;1&gt;</Session>"));
    QVERIFY(request.body.contains(u"<Query>Ana &amp; &lt;Rui&gt; &apos;x&apos;</Query>"));
    QVERIFY(request.body.contains(QStringLiteral("<xml xmlns=\"\" ComId=\"%1\">").arg(request.comId)));
    pugi::xml_document doc;
    QVERIFY(doc.load_string(request.body.toUtf8().constData()));
    const auto sx = doc.select_node("//SX").node();
    QCOMPARE(XmlNamespaces::namespaceOf(sx), std::optional(PosService::serviceNamespace()));
    // An optional holding an empty string means no namespace, which is not the same as an empty
    // optional. Without xmlns="" on the xml element, Action would inherit the default namespace of
    // SX.
    QCOMPARE(XmlNamespaces::namespaceOf(sx.child("job").child("xml").child("Action")), std::optional(QString()));
    QCOMPARE(XmlNamespaces::namespaceOf(doc.document_element()),
             std::optional(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/")));
}

// The name is trimmed and loses a leading "Soap_Sx.", then a known name is replaced by its job
// code. Anything else goes out as what remains: "Soap_Sx.Ver_Relacionados" is sent as
// "Ver_Relacionados".
void TstPosSxEntityService::jobCodeOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    QTest::newRow("entity query") << "Soap_Sx.Ver_Entidades" << "Entity.Query";
    QTest::newRow("entity read") << "Soap_Sx.Ver_Entidade_Completa_a_0" << "Entity.Read";
    QTest::newRow("maps are addresses, trimmed") << "  Soap_Sx.Ver_Maps " << "Entity.Address.Query";
    QTest::newRow("older name without the prefix") << "Ver_Paises" << "Lookup.Country";
    QTest::newRow("unknown name loses the prefix") << "Soap_Sx.Ver_Relacionados" << "Ver_Relacionados";
    QTest::newRow("sub-record write") << "Soap_Sx.Eliminar_Contacto" << "Eliminar_Contacto";
    QTest::newRow("a job code as it is") << "Lookup.DocumentSeries" << "Lookup.DocumentSeries";
    QTest::newRow("comparison is case-sensitive") << "Soap_Sx.ver_entidades" << "ver_entidades";
    QTest::newRow("escaped like any value") << "Soap_Sx.A&B" << "A&B";
}

// The reply is registered under the operation "SX" instead of an action, so it serves whichever
// action the name turns into. With no fields given, nothing may follow Page.
void TstPosSxEntityService::jobCodeOfName()
{
    QFETCH(QString, name);
    QFETCH(QString, action);
    BackOffice office;
    office.answer("SX", BackOfficeReply::soapResult("SX", "<ok/>"));
    QVERIFY(syncAwait(PosSxEntityService::execute(name, sessionAt(office), "q", {})));
    QCOMPARE(office.requests().size(), 1);
    QCOMPARE(office.requests().first().action, action);
    QCOMPARE(extraOf(office.requests().first()), Fields{});
}

// A state joins the query only for cities, as "PT|13", and a blank one counts as absent, leaving
// no trailing bar. Countries, activities, entity types and address options carry Codigo_Lingua,
// the others do not even when a language is given.
void TstPosSxEntityService::lookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::addColumn<std::optional<QString>>("state");
    QTest::addColumn<std::optional<QString>>("language");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("sentQuery");
    QTest::addColumn<Fields>("extra");
    const std::optional<QString> none;
    const auto given = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };

    QTest::newRow("cities of a state") << "ReadCity" << "PT" << given("13") << none << "Lookup.City" << "PT|13" << Fields{};
    QTest::newRow("cities by the older name, trimmed")
        << "Soap_Sx.Ver_Municipios" << " PT " << given(" 13 ") << given("en") << "Lookup.City" << "PT|13" << Fields{};
    QTest::newRow("cities without a state") << "ReadCity" << "PT" << none << none << "Lookup.City" << "PT" << Fields{};
    QTest::newRow("cities with a blank state") << "ReadCity" << "PT" << given("  ") << none << "Lookup.City" << "PT"
                                               << Fields{};
    QTest::newRow("a state is only for cities") << "ReadState" << "PT" << given("13") << none << "Lookup.State" << "PT"
                                                << Fields{};
    QTest::newRow("countries in the session's language")
        << "ReadCountry" << "" << none << none << "Lookup.Country" << "" << Fields{{"Codigo_Lingua", "pt"}};
    QTest::newRow("activities in a given language")
        << "ReadActivity" << "" << none << given(" en ") << "Lookup.Activity" << "" << Fields{{"Codigo_Lingua", "en"}};
    // A blank language falls back to the session's "pt", just as a missing one does.
    QTest::newRow("entity types, blank language")
        << "Soap_Sx.Ver_Tipos_Entidade" << "" << none << given("  ") << "Lookup.EntityType" << ""
        << Fields{{"Codigo_Lingua", "pt"}};
    QTest::newRow("address options, language escaped")
        << "Soap_Sx.Ver_Opcoes_Morada" << "7" << none << given("p<t") << "Entity.Address.Options" << "7"
        << Fields{{"Codigo_Lingua", "p<t"}};
    QTest::newRow("warehouses: no language") << "Lookup.Warehouse" << "" << none << given("en") << "Lookup.Warehouse"
                                             << "" << Fields{};
    QTest::newRow("sellers by the older name") << "Soap_Sx.Ver_Vendedores" << "" << none << none << "Lookup.Seller" << ""
                                               << Fields{};
}

void TstPosSxEntityService::lookups()
{
    QFETCH(QString, name);
    QFETCH(QString, query);
    QFETCH(std::optional<QString>, state);
    QFETCH(std::optional<QString>, language);
    QFETCH(QString, action);
    QFETCH(QString, sentQuery);
    QFETCH(Fields, extra);
    BackOffice office;
    office.answer("SX", BackOfficeReply::soapResult("SX", "<ok/>"));
    QVERIFY(syncAwait(PosSxEntityService::readLookup(name, sessionAt(office), {query, state, language})));
    const auto &request = office.requests().first();
    QCOMPARE(request.action, action);
    QCOMPARE(request.query, std::optional(sentQuery));
    QCOMPARE(extraOf(request), extra);
}

void TstPosSxEntityService::saveEntityValues_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("job"); // the job's elements after Page, as sent

    // Only Entidade, Nome, _Nota and Cor survive. Morada is blank, and the other names cannot be
    // element names: one has a space, one starts with a digit, one has a hyphen and one is empty.
    const Fields card{{"Entidade", " 15 "}, {"Nome", " Ana & Rui "}, {"Morada", "  "}, {"Nome Completo", "x"},
                      {"1Campo", "x"},      {"Cor-x", "x"},         {"", "x"},       {"_Nota", "<b>"},
                      {"Cor", "Blue"}};
    const QString written = QStringLiteral("<EntidadeFicha><Entidade>15</Entidade><Nome>Ana &amp; Rui</Nome>"
                                           "<_Nota>&lt;b&gt;</_Nota><Cor>Blue</Cor></EntidadeFicha>");
    // A new entity sends an empty query even though the card holds code 15, while the card itself
    // is written in full.
    QTest::newRow("new entity: empty query although it has a code") << true << card << "Entity.Create" << "" << written;
    QTest::newRow("existing entity: its code") << false << card << "Entity.Update" << "15" << written;
    QTest::newRow("existing entity known by Codigo")
        << false << Fields{{"Codigo", " 8 "}, {"Nome", "B"}} << "Entity.Update" << "8"
        << "<EntidadeFicha><Codigo>8</Codigo><Nome>B</Nome></EntidadeFicha>";
    // The choice does not depend on order: Codigo comes first in the list, yet the query is
    // Entidade's 9.
    QTest::newRow("Entidade wins over Codigo")
        << false << Fields{{"Codigo", "8"}, {"Entidade", "9"}} << "Entity.Update" << "9"
        << "<EntidadeFicha><Codigo>8</Codigo><Entidade>9</Entidade></EntidadeFicha>";
    // The wrapper is sent even when no field is left, and with no code among the fields the query
    // is empty.
    QTest::newRow("nothing to write: an empty card")
        << false << Fields{{"Nome", " "}} << "Entity.Update" << "" << "<EntidadeFicha></EntidadeFicha>";
}

void TstPosSxEntityService::saveEntityValues()
{
    QFETCH(bool, isNew);
    QFETCH(Fields, fields);
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, job);
    BackOffice office;
    office.answer("SX", BackOfficeReply::soapResult("SX", "<ok/>"));
    QVERIFY(syncAwait(PosSxEntityService::saveEntityValues(isNew, sessionAt(office), fields)));
    const auto &request = office.requests().first();
    QCOMPARE(request.action, action);
    QCOMPARE(request.query, std::optional(query));
    QCOMPARE(jobXmlOf(request), job);
}

// Address writes and other writes treat the same fields differently, so both are given the same
// address list. "Codigo Postal" is dropped in either case because its name contains a space.
void TstPosSxEntityService::executeFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("job");

    const Fields address{{"Morada", " Rua  1 & 2 "}, {"Morada2", ""}, {"Codigo Postal", "1000"}, {"Localidade", "Lx"}};
    QTest::newRow("address create: every field, untrimmed, unwrapped")
        << "Soap_Sx.Criar_Morada" << address
        << "<Morada> Rua  1 &amp; 2 </Morada><Morada2></Morada2><Localidade>Lx</Localidade>";
    // A value of blanks alone goes out as an empty element, while blanks around other text are
    // kept, as in the row above.
    QTest::newRow("address update likewise") << "Soap_Sx.Alterar_Morada" << Fields{{"Morada2", " "}}
                                             << "<Morada2></Morada2>";
    QTest::newRow("contact write: filled fields, trimmed, wrapped")
        << "Soap_Sx.Criar_Contacto" << address
        << "<EntidadeFicha><Morada>Rua  1 &amp; 2</Morada><Localidade>Lx</Localidade></EntidadeFicha>";
    // Here the wrapper disappears as well, unlike the empty card of saveEntityValues.
    QTest::newRow("nothing filled: nothing after Page") << "Soap_Sx.Criar_Contacto"
                                                        << Fields{{"Morada2", ""}, {"Bad Name", "x"}} << "";
}

// The query " 42 " is trimmed for every row, including the address writes that leave their field
// values untrimmed.
void TstPosSxEntityService::executeFields()
{
    QFETCH(QString, name);
    QFETCH(Fields, fields);
    QFETCH(QString, job);
    BackOffice office;
    office.answer("SX", BackOfficeReply::soapResult("SX", "<ok/>"));
    QVERIFY(syncAwait(PosSxEntityService::execute(name, sessionAt(office), " 42 ", fields)));
    const auto &request = office.requests().first();
    QCOMPARE(request.query, std::optional(QStringLiteral("42")));
    QCOMPARE(jobXmlOf(request), job);
}

// A SOAP fault is not turned into an exception or an empty result: the call returns the reply text
// and the caller has to look for the fault in it.
void TstPosSxEntityService::faultReplyGoesToTheCaller()
{
    BackOffice office;
    office.answer("SX", BackOfficeReply::fault("Entidade inexistente"));
    const auto reply = syncAwait(PosSxEntityService::readEntityDetail(sessionAt(office), "77"));
    QVERIFY(reply && reply->contains(u"Entidade inexistente"));
    QCOMPARE(office.requests().first().action, QStringLiteral("Entity.Read"));
    QCOMPARE(office.requests().first().query, std::optional(QStringLiteral("77")));
}

// The class has Q_OBJECT and is defined in a .cpp file, so moc's output is included here, after
// the definition it refers to.
QTEST_MAIN(TstPosSxEntityService)
#include "tst_pos_sx_entity_service.moc"
