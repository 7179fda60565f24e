/*
 * Feeds reply texts to readPosSoapRows and compares the rows, their field order and the error
 * messages that come out. Replies may carry further documents as escaped text, so many cases wrap
 * one document in another, up to and just past the limits on nesting. Rows are flattened to
 * strings by describe, while nested and inElements build the inputs at the limits. Further cases
 * change, copy and compare PosSoapRow objects directly, and the last one reads a reply fetched
 * through PosService from a BackOffice.
 */
#include "back_office.h"
#include "pos_error.h"
#include "pos_service.h"
#include "pos_soap_rows.h"
#include "shared_functions.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

namespace {
// Takes just the body of the stored reply, without a server, and decodes its bytes as UTF-8 to
// keep accented letters.
QString fixture(const QString &name)
{
    return QString::fromUtf8(BackOfficeReply::fixture(name).body);
}

// Each row becomes one string such as "Talao=2; Mesa=4", so a comparison covers the order of rows
// and fields as well as the values. No rows give an empty list.
QStringList describe(const QList<PosSoapRow> &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        QStringList pairs;
        for (const auto &[name, value] : row.entries())
            pairs << name + "=" + value;
        out << pairs.join("; ");
    }
    return out;
}

// A row read `levels` documents deep: each level carries the next as escaped text of a Result element.
QString nested(int levels)
{
    // With levels 0 this table is returned bare. Each round then escapes all the text built so
    // far, so its < becomes &lt; at the first level and &amp;lt; at the second.
    QString text = "<Table><Referencia>FUNDO</Referencia></Table>";
    for (int i = 0; i < levels; ++i)
        text = "<Resposta><MobResult>" + PosService::_xml(text) + "</MobResult></Resposta>";
    return text;
}

// `inner` inside `levels` elements, each inside the one before.
QString inElements(int levels, const QString &inner)
{
    // For levels 2 and inner t this gives <a><a>t</a></a>. Elements in inner therefore start at
    // depth levels + 1.
    return QString("<a>").repeated(levels) + inner + QString("</a>").repeated(levels);
}
} // namespace

class TstPosSoapRows : public QObject
{
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("rows");

        // Shared by two cases because escaping a document once or twice must not change the rows
        // read from it.
        const QStringList twoArticles{"Referencia=CAFE; Descricao=Café & leite", "Referencia=AGUA; Descricao=Água 50cl"};
        QTest::newRow("document escaped once in a Result") << fixture("mob_rows_escaped.xml") << twoArticles;
        QTest::newRow("document escaped twice") << fixture("mob_rows_escaped_twice.xml") << twoArticles;
        QTest::newRow("document split over XML_ parts, before the outer rows")
            << fixture("mob_rows_xml_parts.xml")
            << QStringList{"Talao=41; Referencia=PAO; Quantidade=2", "Talao=41; Referencia=SUMO; Quantidade=1",
                           "Talao=41; Total=12,50"};
        // An element counts as a row only if it has a marker field. Talao, Referencia,
        // Tipo_Documento and Numero_Documento are each enough alone in the cases here; Codigo and
        // Nome are not.
        QTest::newRow("element without a marker is no row")
            << "<r><Row><Codigo>1</Codigo><Nome>Ana</Nome></Row></r>" << QStringList{};
        // Talao stays in front, where it was first met, and takes the later value without its
        // blanks.
        QTest::newRow("a later child of the same name replaces the value")
            << "<r><Row><Talao>1</Talao><Mesa>4</Mesa><Talao> 2 </Talao></Row></r>" << QStringList{"Talao=2; Mesa=4"};
        QTest::newRow("document in a string element")
            << "<string>&lt;T&gt;&lt;Tipo_Documento&gt;FT&lt;/Tipo_Documento&gt;&lt;/T&gt;</string>"
            << QStringList{"Tipo_Documento=FT"};
        QTest::newRow("prefixed names read by their local part")
            << "<a:r xmlns:a=\"urn:x\"><a:Row><a:Numero_Documento>9</a:Numero_Documento></a:Row></a:r>"
            << QStringList{"Numero_Documento=9"};
        // An empty text given as a whole reply raises an error, so an empty part has to be passed
        // over for the outer row to be read.
        QTest::newRow("empty XML_ part carries no rows")
            << "<r><XML_1></XML_1><Row><Talao>3</Talao></Row></r>" << QStringList{"Talao=3"};
        // Eight carried documents are the most that are followed; failures_data has the ninth.
        QTest::newRow("eight levels deep") << nested(8) << QStringList{"Referencia=FUNDO"};
        // Elements are read 256 deep, the text of the innermost one included; an empty element below them holds
        // nothing too deep.
        QTest::newRow("a row whose field is the 256th element")
            << inElements(254, "<Row><Referencia>x</Referencia></Row>") << QStringList{"Referencia=x"};
        // The 256 outer elements put this one at depth 257. It is accepted because it holds no
        // text, and gives no row because it has no marker field.
        QTest::newRow("an empty 257th element") << inElements(256, "<a/>") << QStringList{};
        // White space between a comment and the end of a text is not part of it.
        QTest::newRow("a comment inside an XML_ part")
            << "<r><XML_1>&lt;T&gt;&lt;Talao&gt;1<!--c--> </XML_1><XML_2>2&lt;/Talao&gt;&lt;/T&gt;</XML_2></r>"
            << QStringList{"Talao=12"};
        // Unlike the literal space in the case before, &#32; belongs to the text. The parts are
        // joined before they are read, so dropping it would give "Bifegrelhado".
        QTest::newRow("a space written as a reference after a comment inside an XML_ part")
            << "<r><XML_1>&lt;T&gt;&lt;Talao&gt;1&lt;/Talao&gt;&lt;Descricao&gt;Bife<!--c-->&#32;</XML_1>"
               "<XML_2>grelhado&lt;/Descricao&gt;&lt;/T&gt;</XML_2></r>"
            << QStringList{"Talao=1; Descricao=Bife grelhado"};
        // The literal line end after the comment is dropped, giving 1 and then 2. The tab and the
        // space after the instruction stay, because references surround that space, and the NUL
        // leaves nothing, so the joined value is 12, a tab, a space and 3.
        QTest::newRow("white space, line ends and a NUL written as a reference after comments and instructions")
            << "<r><XML_1>&lt;T&gt;&lt;Talao&gt;1<!--c-->\r\n</XML_1><XML_2>2<?p?>&#x9; &#0;</XML_2>"
               "<XML_3>3&lt;/Talao&gt;&lt;/T&gt;</XML_3></r>"
            << QStringList{"Talao=12\t 3"};
        // Here the whole reply is escaped, with no element around it, so it has to be unescaped
        // before any tag can be found.
        QTest::newRow("escaped document inside blanks and line breaks")
            << " \r\n &lt;T&gt;&lt;Talao&gt;5&lt;/Talao&gt;&lt;/T&gt; \n" << QStringList{"Talao=5"};
        // Non-breaking spaces around a carried document are skipped like ordinary blanks.
        QTest::newRow("result inside non-breaking spaces")
            << QString("<r><MobResult>\u00A0&lt;T&gt;&lt;Talao&gt;6&lt;/Talao&gt;&lt;/T&gt;\u00A0</MobResult></r>")
            << QStringList{"Talao=6"};
        // Text after the end of the document does not spoil the rows already read.
        QTest::newRow("a reply ending in a character outside ASCII")
            << QString("<r><Row><Talao>7</Talao></Row></r>\u00e9") << QStringList{"Talao=7"};
        // The same holds one level down, and reading goes on with the outer row after the carried
        // one.
        QTest::newRow("a carried document ending in a character outside ASCII")
            << QString("<r><MobResult>&lt;T&gt;&lt;Talao&gt;5&lt;/Talao&gt;&lt;/T&gt;\u00e9</MobResult>"
                       "<Row><Talao>1</Talao></Row></r>")
            << QStringList{"Talao=5", "Talao=1"};
        // The text decodes to "Olá <mundo", which has a < but is no document. In a Result this is
        // passed over, whereas text that is not XML raises an error when it is the whole reply.
        QTest::newRow("result text that is no document")
            << "<r><MobResult>Olá &lt;mundo</MobResult><Row><Talao>7</Talao></Row></r>" << QStringList{"Talao=7"};
        // Text and CDATA are joined first and trimmed at the outer ends afterwards, so the space
        // between & and <queijo> stays.
        QTest::newRow("values keep their characters")
            << "<r><Row><Referencia> Pão &amp; <![CDATA[<queijo>]]> </Referencia></Row></r>"
            << QStringList{"Referencia=Pão & <queijo>"};
        // Plain texts, empty ones, CDATA, texts in pieces, texts ending outside ASCII, a nested element and a name
        // met again, side by side in rows of one table: every field keeps its place and its text.
        QTest::newRow("fields of every kind in one row")
            << QString("<r><Row><Talao>1</Talao><Mesa/><Nota><![CDATA[a<b]]></Nota><Obs>x &amp; y</Obs>"
                       "<Nome>Jos\u00e9\u00A0</Nome><Sub><Codigo>9</Codigo></Sub><Talao> 2 </Talao><Fim>f</Fim></Row>"
                       "<Row><Talao>3</Talao><Mesa>4</Mesa><Nota>n</Nota><Obs/><Nome>Ana</Nome><Fim>g</Fim></Row></r>")
            << QStringList{"Talao=2; Mesa=; Nota=a<b; Obs=x & y; Nome=José; Fim=f",
                           "Talao=3; Mesa=4; Nota=n; Obs=; Nome=Ana; Fim=g"};
    }
    void rows()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, rows);
        // The rows are compared as strings, so a mismatch is reported with its field names and
        // values.
        QCOMPARE(describe(readPosSoapRows(reply)), rows);
    }

    // Every failure here is a FormatException with a fixed message. The limits are tried one step
    // beyond the accepted cases in rows_data.
    void failures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");

        QTest::newRow("fault") << fixture("fault.xml") << "O servidor devolveu um erro SOAP.";
        QTest::newRow("fault of an expired session")
            << fixture("fault_session_expired.xml") << "Sessão terminada. Volte a entrar no POS.";
        // A fault is recognised in a carried document too, and the code POS_SESSION_EXPIRED inside
        // it selects the message about the session.
        QTest::newRow("fault inside an escaped document")
            << "<r><MobResult>&lt;Fault&gt;&lt;c&gt;POS_SESSION_EXPIRED&lt;/c&gt;&lt;/Fault&gt;</MobResult></r>"
            << "Sessão terminada. Volte a entrar no POS.";
        // The code is compared with its letter case, so this one gets the general message.
        QTest::newRow("the code in other letter case is a plain fault")
            << "<Fault>pos_session_expired</Fault>" << "O servidor devolveu um erro SOAP.";
        QTest::newRow("nine levels deep") << nested(9) << "Resposta SOAP demasiado aninhada.";
        // 255 outer elements plus Row put Referencia at depth 257, one more than the case that is
        // read.
        QTest::newRow("a row whose field is the 257th element")
            << inElements(255, "<Row><Referencia>x</Referencia></Row>") << "Resposta XML demasiado profunda";
        QTest::newRow("a text in the 257th element") << inElements(257, "t") << "Resposta XML demasiado profunda";
        // CDATA counts as text for the depth limit, even though it is not ordinary character data.
        QTest::newRow("CDATA in the 257th element")
            << inElements(257, "<![CDATA[c]]>") << "Resposta XML demasiado profunda";
        // The document element z is already closed, yet the depth of what follows it is still
        // checked.
        QTest::newRow("a deep element beside the document element")
            << "<z/>" + inElements(257, "t") << "Resposta XML demasiado profunda";
    }
    void failures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        try {
            readPosSoapRows(reply);
            QFAIL("no failure");
        } catch (const FormatException &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // The wording of these errors is left open: the message must not be empty, nor be the one for
    // a SOAP fault, which starts with "O servidor".
    void textThatIsNotXmlRaisesTheParserError()
    {
        for (const QString reply : {"<a><b></a>", "", "just text"}) {
            try {
                readPosSoapRows(reply);
                QFAIL(qPrintable("accepted: " + reply));
            } catch (const FormatException &error) {
                QVERIFY(!error.message().isEmpty());
                QVERIFY(!error.message().startsWith("O servidor"));
            }
        }
    }

    // A wide row (thousands of distinct names) reads whole: every name keeps its first place and a name met again
    // takes the later value, past the point where the row starts looking names up through its index.
    void wideRow()
    {
        // Referencia makes the table a row; the numbered names make it wide. Two names are then
        // repeated, one from near the start and one from far into the row.
        const int fields = 5000;
        QString xml = "<Table><Referencia>R</Referencia>";
        for (int i = 0; i < fields; ++i)
            xml += QString("<C%1>%1</C%1>").arg(i);
        xml += "<C3>again</C3><C4000>later</C4000></Table>";
        const QList<PosSoapRow> rows = readPosSoapRows(xml);
        QCOMPARE(rows.size(), 1);
        const PosSoapRow &row = rows.first();
        // Referencia plus C0 to C4999 make 5001 fields. The repeated C3 and C4000 replace values
        // and add nothing to the count.
        QCOMPARE(row.size(), fields + 1);
        // Referencia is at 0 and C0 at 1, so C3 is at 4; appending the repeated name would have
        // moved it to the end.
        QCOMPARE(row.keys().at(4), QStringLiteral("C3"));
        QCOMPARE(row.value("C3"), QStringLiteral("again"));
        QCOMPARE(row.value("C4000"), QStringLiteral("later"));
        QCOMPARE(row.value("C4999"), QStringLiteral("4999"));
        QVERIFY(!row.contains("C5000"));
        QCOMPARE(row.value("C5000", "-"), QStringLiteral("-"));

        // Builds the same row field by field through set, to show that it equals the one made by
        // the reader.
        PosSoapRow copy;
        for (const auto &[name, value] : row.entries())
            copy.set(name, value);
        QCOMPARE(copy, row);
        QVERIFY(!(copy == PosSoapRow({{"Referencia", "R"}})));
    }

    // A change to one row's names or values stays in that row.
    void rowsOfOneTableChangeApart()
    {
        // The third row has no Preco, so the rows start with different sets of names.
        QList<PosSoapRow> rows = readPosSoapRows("<r><T><Referencia>A</Referencia><Preco>1</Preco></T>"
                                                 "<T><Referencia>B</Referencia><Preco>2</Preco></T>"
                                                 "<T><Referencia>C</Referencia></T></r>");
        QCOMPARE(rows.size(), 3);
        // Nota is new and goes to the end of row 1, while Preco is replaced in place. Row 2 gains
        // Preco without affecting the names of the others.
        rows[1].set("Nota", "sem sal");
        rows[1].set("Preco", "3");
        rows[2].set("Preco", "9");
        QCOMPARE(describe(rows), (QStringList{"Referencia=A; Preco=1", "Referencia=B; Preco=3; Nota=sem sal",
                                             "Referencia=C; Preco=9"}));
        QVERIFY(!rows[0].contains("Nota"));
        QCOMPARE(rows[2].keys(), (QStringList{"Referencia", "Preco"}));

        // This constructor takes its names in order from the given row and its values from the
        // list. One value for the names Referencia and Preco gives a row with Referencia alone.
        const PosSoapRow copy(rows[0], {"Z"});
        QCOMPARE(describe({copy}), QStringList{"Referencia=Z"});
        QVERIFY(!(copy == rows[0]));
        // Equality depends on names and values, not on how a row was made, and row 0 still has its
        // first values after the changes to its neighbours.
        QVERIFY(rows[0] == PosSoapRow({{"Referencia", "A"}, {"Preco", "1"}}));
    }

    void rowsOfAReplyFromTheServer()
    {
        TestContext context;
        BackOffice office;
        // Has to be registered before the send. It is the same reply that rows_data reads straight
        // from the fixture.
        office.answer("POS.Get", BackOfficeReply::fixture("mob_rows_xml_parts.xml"));
        const GlobalData session({.sessao = "tok", .apiOverride = office.url("/pos").toString()});
        const auto reply = syncAwait(PosService::_send(
            session, PosService::mobEnvelope(session, PosService::newComId(session), {"POS.Get", QString("1.0"), QString(), {}})));
        QVERIFY(reply);
        // Two rows from the document split over the XML_ parts and one outer row, as in rows_data.
        QCOMPARE(readPosSoapRows(*reply).size(), 3);
    }
};

// Supplies main with a Qt application object, needed by the one test that goes over the network.
QTEST_MAIN(TstPosSoapRows)
#include "tst_pos_soap_rows.moc"
