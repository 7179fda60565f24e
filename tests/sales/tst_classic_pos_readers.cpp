/*
 * Checks how ClassicPosRepository reads SOAP replies whose payload may be plain elements, escaped
 * text, or documents nested as text in one another, and how it picks open tickets, builds image
 * addresses and reads amounts from what it finds. The helpers build replies from the inside out:
 * nested wraps a payload in further documents, and mobReply puts the outcome in an envelope. Other
 * helpers make ticket rows directly, so the choice of a ticket is tested without any XML. The
 * failure tests compare message texts exactly, since the readers word the same SOAP fault
 * differently.
 */
#include "classic_pos_repository.h"
#include "pos_error.h"

#include <QTest>

using Row = ClassicPosRepository::Row;
using Rows = ClassicPosRepository::Rows;

namespace {

QString escaped(QString text)
{
    // The ampersand goes first: replaced last, it would escape the entities just made, and "<"
    // would come out as "&amp;lt;" after a single call.
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// `payload` escaped `levels` times as the text of MobResult (0: the payload as elements of MobResult).
QString mobReply(const QString &payload, int levels = 1)
{
    QString inner = payload;
    // Two levels turn "<" into "&lt;" and then "&amp;lt;", so parsing the envelope still leaves
    // escaped text to be read once more.
    for (int i = 0; i < levels; ++i)
        inner = escaped(inner);
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse xmlns=\"urn:t\"><MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(inner);
}

// `payload` as a document held as escaped text by a document, `levels` times over.
QString nested(QString payload, int levels)
{
    // Each round escapes what the round before made, so the depth grows by one document. Five
    // rounds around the layout, put in a reply, give six documents inside the result: five Res and
    // the layout itself.
    for (int i = 0; i < levels; ++i)
        payload = QStringLiteral("<Res>%1</Res>").arg(escaped(payload));
    return payload;
}

const QString fault = QStringLiteral("<soap:Fault xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                     "<faultstring>boom</faultstring></soap:Fault>");

// Two families count here. Outro and Grupo carry attributes much like those of a product and a
// family, so that a reader matching on attributes instead of element names would give too many
// entries. The second family has no Codigo and the second product no Imagem, for the
// missing-attribute checks.
const QString layout = QStringLiteral(
    "<Familias>"
    "<Codigo_Familia Codigo=\"10\" Descricao=\"Bebidas\">"
    "<Produto Codigo_Produto=\"A1\" Descricao_Produto=\"Água\" Imagem=\"fotos/agua.png\"/>"
    "<Produto Codigo_Produto=\"A2\" Descricao_Produto=\"Café &amp; leite\"/>"
    "<Outro Codigo_Produto=\"X\"/>"
    "</Codigo_Familia>"
    "<Codigo_Familia Descricao=\"Sem código\"/>"
    "<Grupo Codigo=\"ignored\"/>"
    "</Familias>");

Row row(std::initializer_list<std::pair<QString, QString>> values)
{
    Row out;
    for (const auto &[key, value] : values)
        out.set(key, value);
    return out;
}

// Without a date the row still holds Data_Talao, as an empty text, and the type is TL unless
// another is given.
Row ticket(const QString &mesa, const QString &talao, const QString &date = {}, const QString &tipo = "TL")
{
    return row({{"Mesa", mesa}, {"Talao", talao}, {"Data_Talao", date}, {"Tipo_Documento", tipo}});
}

QStringList talaos(const Rows &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.value("Talao");
    return out;
}

} // namespace

class TstClassicPosReaders : public QObject
{
    Q_OBJECT
private slots:
    void layoutShapes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("elements of the result") << mobReply(layout, 0);
        QTest::newRow("escaped once") << mobReply(layout, 1);
        QTest::newRow("escaped twice") << mobReply(layout, 2);
        QTest::newRow("six documents deep") << mobReply(nested(layout, 5), 1);
        QTest::newRow("the reply itself escaped") << escaped(mobReply(layout, 1));
        // The layout is cut before it is escaped, so no entity is broken. Its first 40 characters
        // end inside the attribute name, at "De" of Descricao, so neither half is XML by itself
        // and the families appear only once the two texts are joined in order.
        const QString half = escaped(layout.left(40)), rest = escaped(layout.mid(40));
        QTest::newRow("split over XML_ elements")
            << mobReply(QStringLiteral("<Result><XML_1>%1</XML_1><XML_2>%2</XML_2></Result>").arg(half, rest), 0);
        QTest::newRow("prefixed Familias")
            << mobReply(QString(layout).replace("<Familias>", "<p:Familias xmlns:p=\"urn:p\">").replace("</Familias>", "</p:Familias>"));
    }

    void layoutShapes()
    {
        QFETCH(QString, reply);
        const auto families = ClassicPosRepository::parseLayout(reply);
        QCOMPARE(families.size(), 2);
        QCOMPARE(families[0].codigo, std::optional<QString>("10"));
        QCOMPARE(families[0].descricao, std::optional<QString>("Bebidas"));
        QCOMPARE(families[0].produtos.size(), 2); // only the Produto children
        QCOMPARE(families[0].produtos[0].imagem, std::optional<QString>("fotos/agua.png"));
        QCOMPARE(families[0].produtos[1].descricaoProduto, std::optional<QString>("Café & leite"));
        // A missing attribute is nullopt and not an empty text, which keeps "no image" apart from
        // an image with an empty name.
        QCOMPARE(families[0].produtos[1].imagem, std::nullopt);
        QCOMPARE(families[1].codigo, std::nullopt);
    }

    void layoutFailures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        // One wrapper more than the deepest layout that layoutShapes accepts. Past that depth the
        // search gives up, and the failure is the same as for a reply without Familias.
        QTest::newRow("seven documents deep") << mobReply(nested(layout, 6), 1) << "O Soap_Mob não devolveu Familias de S_POS_XML.";
        QTest::newRow("no Familias") << mobReply("<Outra/>") << "O Soap_Mob não devolveu Familias de S_POS_XML.";
        QTest::newRow("fault") << mobReply(fault, 0) << "Erro SOAP ao ler o XML do POS.";
        QTest::newRow("fault inside the payload") << mobReply("<r>" + fault + "</r>", 2) << "Erro SOAP ao ler o XML do POS.";
    }

    void layoutFailures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        try {
            ClassicPosRepository::parseLayout(reply);
            // Reached only if parseLayout does not throw; without it a reply wrongly accepted
            // would pass the test unnoticed.
            QFAIL("no failure");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void malformedLayoutFails()
    {
        // Text that is not well formed gives FormatException, while a well-formed reply without a
        // layout gives StateError, so callers can tell the two apart.
        QVERIFY_THROWS_EXCEPTION(FormatException, ClassicPosRepository::parseLayout("<a><b></a>"));
    }

    void rowsShapes()
    {
        const QString inner = QStringLiteral(
            "<NewDataSet>"
            "<Table><Mesa>07</Mesa><Talao> 12 </Talao><Talao>13</Talao></Table>"
            "<Table><Grupo><Mesa>1</Mesa></Grupo></Table>"         // only children with children: no row
            "<Table><Mesa>2</Mesa><XML_Extra>&lt;Nada/&gt;</XML_Extra></Table>" // names an XML_ element: dropped
            "<Empresa><Codigo>E1</Codigo></Empresa>"
            "<Linha><Mesa>3</Mesa></Linha>"                         // neither Table nor Empresa
            "</NewDataSet>");
        // The cut after 25 characters falls just before the ">" of the Talao start tag, so neither
        // part can be parsed alone and the row can come only from the joined text.
        const QString split = "<NewDataSet><Table><Talao>XML</Talao></Table></NewDataSet>";
        // The inner document is escaped twice and so needs one more unescaping than the XML_
        // halves, which are escaped once. The outer reply adds no level of its own.
        const QString reply = mobReply(QStringLiteral("<Wrap><Res>%1</Res><XML_A>%2</XML_A><XML_B>%3</XML_B></Wrap>")
                                           .arg(escaped(escaped(inner)), escaped(split.left(25)), escaped(split.mid(25))),
                                       0);
        const Rows rows = ClassicPosRepository::rows(reply);
        // The joined XML_ texts are read first, then the rest in document order.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], row({{"Talao", "XML"}}));
        // Of the two Talao elements in one Table the later replaces the earlier, so 13 stands and
        // 12 is gone. Mesa keeps its leading zero: numbers are matched in openTicket, not changed
        // while reading.
        QCOMPARE(rows[1], row({{"Mesa", "07"}, {"Talao", "13"}}));
        QCOMPARE(rows[2], row({{"Codigo", "E1"}}));
    }

    void rowsDepth()
    {
        const QString table = "<NewDataSet><Table><Talao>1</Talao></Table></NewDataSet>";
        // Four wrappers are read and five are not, while parseLayout still finds its Familias
        // under five. Going too deep gives an empty list here, not an exception.
        QCOMPARE(ClassicPosRepository::rows(mobReply(nested(table, 4), 1)).size(), 1); // read at depth 5
        QCOMPARE(ClassicPosRepository::rows(mobReply(nested(table, 5), 1)).size(), 0); // at depth 6
    }

    void rowsFault_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("in the envelope") << mobReply(fault, 0);
        QTest::newRow("escaped twice in the result") << mobReply("<r>" + fault + "</r>", 2);
    }

    void rowsFault()
    {
        QFETCH(QString, reply);
        try {
            ClassicPosRepository::rows(reply);
            QFAIL("no failure");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), QString("O servidor SOAP devolveu um erro."));
        }
    }

    void openTicket_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("mesa");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("talao"); // "" for none

        QTest::newRow("table 7 matches Mesa 07") << Rows{ticket("07", "100")} << "7" << "TL" << "100";
        QTest::newRow("table 05 matches Mesa 5") << Rows{ticket(" 5 ", "100")} << "05" << "TL" << "100";
        QTest::newRow("card 0012 typed on the keypad matches Mesa 12") << Rows{ticket("12", "100")} << "0012" << "TL"
                                                                       << "100";
        QTest::newRow("card 12 matches Mesa 0012") << Rows{ticket("0012", "100")} << "12" << "TL" << "100";
        QTest::newRow("table 000 matches Mesa 0") << Rows{ticket("0", "100")} << "000" << "TL" << "100";
        // Dropping leading zeros must not turn into matching by prefix: 0012 becomes 12, which is
        // not 120.
        QTest::newRow("card 12 is not card 120") << Rows{ticket("120", "100")} << "0012" << "TL" << "";
        QTest::newRow("a text that is not a number compares as it stands") << Rows{ticket("A1", "100")} << "A1"
                                                                            << "TL" << "100";
        QTest::newRow("type compared trimmed and in upper case") << Rows{ticket("1", "100", {}, " tl ")} << "1" << "Tl" << "100";
        QTest::newRow("other type") << Rows{ticket("1", "100", {}, "FT")} << "1" << "TL" << "";
        // Each of these four rows fails by a different rule, and they are tested as one list, so a
        // single rule that stops working lets a ticket through. The spaces around the flags check
        // that they are trimmed.
        Row cancelled = ticket("1", "100"), closed = ticket("1", "101"), finished = ticket("1", "102"),
            empty = ticket("1", "");
        cancelled.set("Anulado", " 1");
        closed.set("Fechado", "1 ");
        finished.set("Estado", "f");
        QTest::newRow("cancelled, closed, finished (lower-case f) and unnumbered are not open")
            << Rows{cancelled, closed, finished, empty} << "1" << "TL" << "";
        // Dates are read with a space or a "T" before the time. Ticket 101 wins by its hour over
        // 100 on the same day, and 102 is last in the list but oldest.
        QTest::newRow("the later Data_Talao wins")
            << Rows{ticket("1", "100", "2026-03-01 10:00:00"), ticket("1", "101", "2026-03-01 18:30:00"),
                    ticket("1", "102", "2026-02-28T23:59:59")}
            << "1" << "TL" << "101";
        // The unreadable date stands first in the list and still loses to 1950, so it ranks below
        // a real date however old.
        QTest::newRow("an unreadable date loses against any dated one")
            << Rows{ticket("1", "100", "ontem"), ticket("1", "101", "1950-01-01")} << "1" << "TL" << "101";
        // A later row takes over only with a strictly newer date, so 100 stays.
        QTest::newRow("equal dates keep the list order")
            << Rows{ticket("1", "100", "2026-03-01"), ticket("1", "101", "2026-03-01")} << "1" << "TL" << "100";
        QTest::newRow("no rows") << Rows{} << "1" << "TL" << "";
    }

    void openTicket()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, mesa);
        QFETCH(QString, tipo);
        QFETCH(QString, talao);
        const auto found = ClassicPosRepository::openTicket(rows, mesa, tipo);
        QCOMPARE(found ? found->value("Talao") : QString(), talao);
        // A row with an empty Talao would pass the comparison above, so whether a row was found is
        // checked by itself.
        QCOMPARE(found.has_value(), !talao.isEmpty());
    }

    // Gives one ticket for each other table, ordered by table number: 4, 9 and 10, where an order
    // by text would put 10 first. Table 9 has two tickets and the later date picks 119. Table 3 is
    // left out as a whole: dropping ticket 103 alone would leave 999, which is open at the same
    // table.
    void joinTableCandidates()
    {
        const Rows rows{ticket("10", "110"), ticket("3", "103"), ticket("9", "109", "2026-01-01"),
                        ticket("9", "119", "2026-01-02"), ticket("A", "120"), ticket("-2", "121"),
                        ticket(" 4 ", "104"), ticket("5", "105", {}, "FT"), ticket("3", "999", "1900-01-01"),
                        row({{"Talao", "130"}, {"Tipo_Documento", "TL"}})};
        // 3 is the current ticket's table; 5 has no ticket of the type; A, -2 and the row without Mesa are left out.
        QCOMPARE(talaos(ClassicPosRepository::joinTableCandidates(rows, "TL", "103")),
                 (QStringList{"104", "119", "110"}));
    }

    void requireNoFault_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message"); // "" when accepted
        QTest::addColumn<int>("failure");
        // Only a filler for accepted replies, since the failure kind is compared just in the catch
        // branch of requireNoFault.
        const int none = int(PosFailure::other);
        const int refused = int(PosFailure::refused);
        const int faulty = int(PosFailure::fault);
        QTest::newRow("status OK") << mobReply("<r><Status>OK</Status></r>", 0) << "" << none;
        QTest::newRow("no status") << mobReply("feito", 0) << "" << none;
        // A blank reply is not taken as success: the operation may or may not have been done, and
        // the message asks for the ticket to be refreshed before a repeat.
        QTest::newRow("blank") << "  " << "Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."
                               << int(PosFailure::noReply);
        QTest::newRow("fault") << mobReply(fault, 0) << "O Soap_Mob devolveu um erro." << faulty;
        QTest::newRow("erro in any case with blanks") << mobReply("<r><Status> eRrO </Status></r>", 0)
                                                      << "O Soap_Mob recusou a operação." << refused;
        // Status is matched by its local name, so a namespace prefix does not hide a refusal.
        QTest::newRow("ERROR") << mobReply("<r><x:Status xmlns:x=\"u\">ERROR</x:Status></r>", 0)
                               << "O Soap_Mob recusou a operação." << refused;
        QTest::newRow("FAIL in the escaped result") << mobReply("<r><Status>FAIL</Status></r>", 1)
                                                    << "O Soap_Mob recusou a operação." << refused;
        QTest::newRow("fault in the escaped result") << mobReply("<r>" + fault + "</r>", 2)
                                                     << "O Soap_Mob devolveu um erro." << faulty;
        // Once parsed, the result text is "<3 obrigado". It starts like XML but cannot be parsed,
        // and that is accepted as plain text, whereas a whole reply that cannot be parsed fails in
        // requireNoFaultEdges.
        QTest::newRow("a result text that only looks like XML") << mobReply("&lt;3 obrigado", 0) << "" << none;
    }

    void requireNoFault()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(int, failure);
        try {
            ClassicPosRepository::requireNoFault(reply);
            // Runs when nothing was thrown: an expected message that is not empty then fails the
            // test and shows which failure was missed.
            QCOMPARE(QString(), message);
        } catch (const StateError &error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(int(error.failure()), failure);
        }
    }

    void requireNoFaultEdges()
    {
        QVERIFY_THROWS_EXCEPTION(StateError, ClassicPosRepository::requireNoFault(std::nullopt));
        QVERIFY_THROWS_EXCEPTION(FormatException, ClassicPosRepository::requireNoFault(QString("<a>")));
        try {
            // Called again to look at the exception itself; the check above has already shown that
            // this input throws, so no QFAIL is needed here.
            ClassicPosRepository::requireNoFault(QString("<a>"));
        } catch (const FormatException &error) {
            QVERIFY(error.message().startsWith(QStringLiteral("Resposta XML inválida: ")));
            QCOMPARE(error.failure(), PosFailure::malformed);
        }
    }

    void imageUri_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("address"); // "" for none

        QTest::newRow("relative with a backslash, under the site root")
            << "fotos\\a.png" << "https://loja.example/app" << "https://loja.example/fotos/a.png";
        // Only host and port come from the site: its path, query and fragment are dropped, http
        // becomes https while 8443 stays, and the space in the file name is encoded as %20.
        QTest::newRow("leading slash and the site's port kept")
            << " /fotos/a b.png " << "http://loja.example:8443/app/?x=1#top" << "https://loja.example:8443/fotos/a%20b.png";
        QTest::newRow("site written with backslashes") << "a.png" << "https:\\\\loja.example\\app" << "https://loja.example/a.png";
        QTest::newRow("dot segments stay under the root") << "../../x.png" << "https://loja.example/app" << "https://loja.example/x.png";
        // The doubled slash would normally name another host. Here outro.example becomes the first
        // folder of the path instead, so a relative image text cannot lead away from the site.
        QTest::newRow("a protocol-relative text stays on the site")
            << "//outro.example/x.png" << "https://loja.example/" << "https://loja.example/outro.example/x.png";
        QTest::newRow("absolute http becomes https") << "http://img.example/p/a.png?v=2" << "" << "https://img.example/p/a.png?v=2";
        QTest::newRow("scheme in upper case") << "HTTPS://img.example/a.png" << "" << "https://img.example/a.png";
        QTest::newRow("user information dropped") << "https://u:p@img.example/a.png" << "" << "https://img.example/a.png";
        QTest::newRow("ftp") << "ftp://img.example/a.png" << "https://loja.example" << "";
        QTest::newRow("Windows drive path") << "C:\\fotos\\a.png" << "https://loja.example" << "";
        // Without a scheme the text has no host part, only a path, so there is nothing to put the
        // image under.
        QTest::newRow("site without host") << "fotos/a.png" << "loja.example/app" << "";
        QTest::newRow("no site") << "fotos/a.png" << "" << "";
        QTest::newRow("empty") << "  " << "https://loja.example" << "";
        QTest::newRow("a lone dot") << "." << "https://loja.example" << "";
    }

    void imageUri()
    {
        QFETCH(QString, text);
        QFETCH(QString, caminho);
        QFETCH(QString, address);
        const auto uri = ClassicPosRepository::imageUri(text, caminho);
        // Compared in encoded form, so that the %20 of a space is visible; no address is written
        // as an empty text.
        QCOMPARE(uri ? uri->toString(QUrl::FullyEncoded) : QString(), address);
    }

    void number_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("spaces and a decimal comma") << "1 234,5" << 1234.5;
        // Only the comma is taken as a decimal sign and the point is kept, so this text is not a
        // number and gives 0 instead of 1234.5.
        QTest::newRow("thousands point is not dropped") << "1.234,5" << 0.0;
        QTest::newRow("negative") << " -3.25 " << -3.25;
        QTest::newRow("unreadable") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("not a finite number") << "inf" << 0.0;
        // 1e308 is a finite double, so this row checks a limit on size and not the test for
        // infinity; 1e12 is still accepted and -1e13 is not.
        QTest::newRow("out of range") << "1e308" << 0.0;
        QTest::newRow("negative out of range") << "-1e13" << 0.0;
        QTest::newRow("the largest amount") << "1e12" << 1e12;
    }

    void number()
    {
        QFETCH(QString, text);
        // QTEST takes the expected value from the row's "value" column by name, so it needs no
        // QFETCH.
        QTEST(ClassicPosRepository::number(text), "value");
        QCOMPARE(ClassicPosRepository::number(std::nullopt), 0.0);
    }
};

QTEST_GUILESS_MAIN(TstClassicPosReaders)
#include "tst_classic_pos_readers.moc"
