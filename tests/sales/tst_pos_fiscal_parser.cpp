/*
 * Checks how the XML text of a reply becomes a fiscal record. The parser first fills a flat table
 * of element names and texts, following escaped XML found inside an element's text down to two
 * levels, and then picks each field of the record from that table through exact and loosely
 * compared aliases. The tests feed it bare documents, SOAP envelopes and tables built by hand, and
 * look at either the table or the picks. Running through them are the rules for zero-like values,
 * which give way to later real ones, and for what counts as a fiscal identity, a date or a
 * malformed reply.
 */
#include "pos_error.h"
#include "pos_fiscal_data.h"
#include "pos_reply_fields.h"

#include <QTest>

namespace {

// Inserts the text as it stands, so the caller decides how the result carries it: escaped once,
// escaped twice or as CDATA. Bare markup would become child elements of the result and no longer
// be its text.
QString soapReply(const QString &resultText)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse><MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(resultText);
}

QString escaped(const QString &xml)
{
    // One call adds one level of escaping, and a second call also escapes the ampersands the first
    // one made. Each XML parse takes one level off again, which is what the nesting tests count.
    return xml.toHtmlEscaped();
}

// `inner` inside `levels` nested <W> elements.
QString wrapped(const QString &inner, int levels)
{
    // Only the innermost element holds `inner` directly, but the whole text of each outer one is
    // the same string, so a reader that followed every element's text would parse it once per
    // level.
    return QStringLiteral("<W>").repeated(levels) + inner + QStringLiteral("</W>").repeated(levels);
}

// No two fields hold the same text, so a pick taken from the wrong element fails its comparison.
// The leading zeros of "000981" and the decimal commas must come through unchanged, since these
// values are kept as text.
const QString document = QStringLiteral(
    "<NewDataSet><Table>"
    "<Numero_Documento>15</Numero_Documento><Documento>000981</Documento><Tipo_Documento>FR</Tipo_Documento>"
    "<Serie>A</Serie><Data_Documento>2024-05-01 10:20:30</Data_Documento><ATCUD>JFM3V8-15</ATCUD>"
    "<QRCode>A:500000000*B:999999990*H:JFM3V8-15</QRCode><Hash>abcd</Hash><uNike>FR A/15-u</uNike>"
    "<Empresa_Nome>Loja Central</Empresa_Nome><Morada>Rua 1, Lisboa</Morada><NIF_Empresa>500000000</NIF_Empresa>"
    "<Telefone>210000000</Telefone><UE_Empresa_Cabecalho>Loja Central Lda</UE_Empresa_Cabecalho>"
    "<Nome>Maria</Nome><Contribuinte>123456789</Contribuinte><Obs>Sem notas</Obs>"
    "<Valor_Liquido>10,00</Valor_Liquido><Valor_Impostos>2,30</Valor_Impostos>"
    "<Valor_Descontos>0,00</Valor_Descontos><Valor_Total>12,30</Valor_Total>"
    "<Certificacao>Processado por programa certificado</Certificacao><EnvioAT>2024-05-01</EnvioAT>"
    "</Table></NewDataSet>");

// Lets a data row tell an absent value, "(none)", from one that is present but empty.
QString shown(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("(none)"));
}

} // namespace

class TstPosFiscalParser : public QObject
{
    Q_OBJECT
private slots:
    void readsEveryFieldOfADocument()
    {
        // The document is passed without an envelope: the parser does not depend on the SOAP
        // elements being there.
        const PosFiscalData data = PosFiscalParser::parse(document);
        QCOMPARE(data.numeroDocumento(), std::optional<QString>("15"));
        QCOMPARE(data.documentoId(), std::optional<QString>("000981"));
        QCOMPARE(data.tipoDocumento(), std::optional<QString>("FR"));
        QCOMPARE(data.serie(), std::optional<QString>("A"));
        QCOMPARE(data.atcud(), std::optional<QString>("JFM3V8-15"));
        QCOMPARE(data.qrCode(), std::optional<QString>("A:500000000*B:999999990*H:JFM3V8-15"));
        QCOMPARE(data.hash(), std::optional<QString>("abcd"));
        QCOMPARE(data.unique(), std::optional<QString>("FR A/15-u"));
        QCOMPARE(data.empresaNome(), std::optional<QString>("Loja Central"));
        QCOMPARE(data.morada(), std::optional<QString>("Rua 1, Lisboa"));
        QCOMPARE(data.nifEmpresa(), std::optional<QString>("500000000"));
        QCOMPARE(data.telefone(), std::optional<QString>("210000000"));
        QCOMPARE(data.cabecalho(), std::optional<QString>("Loja Central Lda"));
        QCOMPARE(data.clienteNome(), QString("Maria"));
        QCOMPARE(data.clienteNif(), QString("123456789"));
        QCOMPARE(data.obs(), std::optional<QString>("Sem notas"));
        QCOMPARE(data.valorLiquido(), std::optional<QString>("10,00"));
        QCOMPARE(data.valorImpostos(), std::optional<QString>("2,30"));
        QCOMPARE(data.valorDescontos(), std::optional<QString>("0,00"));
        QCOMPARE(data.valorTotal(), std::optional<QString>("12,30"));
        QCOMPARE(data.certificacao(), std::optional<QString>("Processado por programa certificado"));
        QCOMPARE(data.envioAT(), std::optional<QString>("2024-05-01"));
        QCOMPARE(data.data(), std::optional<QDateTime>(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))));
        QVERIFY(data.hasFiscalIdentity());
        // The table keeps the order of the reply, and the two enclosing elements add no entry
        // ahead of the first field.
        QCOMPARE(data.fields().entries().first(), PosReplyFields::Entry("Numero_Documento", "15"));
        QVERIFY(!data.fields().contains("Table")); // elements with children store no text
    }

    void escapedDocumentReadsLikeTheBareOne_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("escaped inside the result") << soapReply(escaped(document));
        QTest::newRow("CDATA inside the result") << soapReply("<![CDATA[" + document + "]]>");
        QTest::newRow("with surrounding blanks") << soapReply("\n   " + escaped(document) + "  \n");
    }
    void escapedDocumentReadsLikeTheBareOne()
    {
        QFETCH(QString, reply);
        const PosFiscalData bare = PosFiscalParser::parse(document);
        // all() gives a copy of the record's contents, so the table can be exchanged and a new
        // record built from it for the comparison.
        PosFiscalData::Fields nested = PosFiscalParser::parse(reply).all();
        // The nested reply's table also holds the result element itself (its text is the escaped document).
        QVERIFY(nested.fields.contains("MobResult"));
        // Rebuilt without the result element because the table takes part in the comparison of two
        // records; with that extra entry the nested record would never equal the bare one.
        PosReplyFields withoutResult;
        for (const auto &[name, text] : nested.fields.entries())
            if (name != QLatin1String("MobResult"))
                withoutResult.set(name, text);
        nested.fields = withoutResult;
        QCOMPARE(PosFiscalData(nested), bare);
    }

    // The picks of a reply, in the shapes where finding a field tells: fields at different depths, escaped levels,
    // names met more than once, absent fields. The table read with the reply's rows gives the same record.
    void picksOfAReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("cliente");
        // Escapes the rows once inside the result, so they are the first nested level and an
        // escaped text within one of their fields is the second.
        const auto table = [](const QString &rows) { return soapReply(escaped("<NewDataSet>" + rows + "</NewDataSet>")); };
        QTest::newRow("a ticket's rows, escaped in the result")
            << table("<Table><Talao>9</Talao><Numero_Documento>77</Numero_Documento><Serie>A</Serie>"
                     "<Valor_Total>12,30</Valor_Total><Nome>Ana</Nome></Table>"
                     "<Table><Talao>9</Talao><Referencia>X</Referencia><Valor_Total>3,00</Valor_Total></Table>")
            << "77" << "A" << "12,30" << "(none)" << "Ana";
        // The outer series "B" is met before the nested "C" and stays, while the number 5 exists
        // only inside the result and is still found.
        QTest::newRow("fields beside the result and inside it")
            << "<r><Serie>B</Serie><MobResult>" + escaped("<D><Table><Talao>1</Talao><Numero_Documento>5"
                                                          "</Numero_Documento><Serie>C</Serie></Table></D>")
                   + "</MobResult></r>"
            << "5" << "B" << "(none)" << "(none)" << "";
        // The result's text is level one and the text of Obs level two, so its hash and total are
        // read. "4,00" comes from Total, another alias of the total.
        QTest::newRow("a document carried in a field of the table")
            << table("<Table><Talao>1</Talao><Obs>" + escaped("<X><Hash>h2</Hash><Total>4,00</Total></X>")
                     + "</Obs></Table>")
            << "(none)" << "(none)" << "4,00" << "h2" << "";
        // The same shape with one more escape: the text of C would be level three, so its hash
        // stays unread.
        QTest::newRow("a document three levels down is not read")
            << table("<Table><Talao>1</Talao><Obs>" + escaped("<X><C>" + escaped("<Y><Hash>h3</Hash></Y>") + "</C></X>")
                     + "</Obs></Table>")
            << "(none)" << "(none)" << "(none)" << "(none)" << "";
        QTest::newRow("a table escaped twice is not followed")
            << soapReply(escaped(escaped("<D><Table><Talao>1</Talao><Numero_Documento>5</Numero_Documento></Table></D>")))
            << "(none)" << "(none)" << "(none)" << "(none)" << "";
        // Of 0,00, 8,10 and 9,99 the table keeps 8,10: a zero-like value is replaced by the first
        // real one, and a real one is never replaced. The hash goes from "0" to "hh" in the same
        // way.
        QTest::newRow("a zero total yields to a later row's, the first real one stays")
            << table("<Table><Talao>1</Talao><Valor_Total>0,00</Valor_Total><Hash>0</Hash></Table>"
                     "<Table><Talao>1</Talao><Valor_Total>8,10</Valor_Total><Hash>hh</Hash></Table>"
                     "<Table><Talao>1</Talao><Valor_Total>9,99</Valor_Total><Hash>ii</Hash></Table>")
            << "(none)" << "(none)" << "8,10" << "hh" << "";
        // SERIE matches only loosely and Series exactly, so "exact" wins although "late" comes
        // first. TOTAL and valor-total are separate table entries, and the zero of the first is
        // passed over for 3,5.
        QTest::newRow("loose names in the table's order, after the exact ones")
            << table("<Table><Talao>1</Talao><SERIE>late</SERIE><numero-documento>6</numero-documento>"
                     "<TOTAL>0</TOTAL></Table><Table><Talao>1</Talao><valor-total>3,5</valor-total><Series>exact</Series>"
                     "<X_NOME>Rui</X_NOME></Table>")
            << "6" << "exact" << "3,5" << "(none)" << "Rui";
        // A blank or empty element counts as absent. The customer name is a plain string and not
        // an optional, hence the empty text where the other columns say "(none)".
        QTest::newRow("every field absent")
            << table("<Table><Talao>1</Talao><Referencia>R</Referencia><Lei/><Obs>  </Obs></Table>")
            << "(none)" << "(none)" << "(none)" << "(none)" << "";
    }
    void picksOfAReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, numero);
        QFETCH(QString, serie);
        QFETCH(QString, total);
        QFETCH(QString, hash);
        QFETCH(QString, cliente);
        const PosFiscalData data = PosFiscalParser::parse(reply);
        QCOMPARE(shown(data.numeroDocumento()), numero);
        QCOMPARE(shown(data.serie()), serie);
        QCOMPARE(shown(data.valorTotal()), total);
        QCOMPARE(shown(data.hash()), hash);
        QCOMPARE(data.clienteNome(), cliente);
        // The reader that also returns rows must fill its table just as the parser does, or the
        // same reply would give two different records.
        QCOMPARE(PosFiscalParser::fromFields(readPosSoapRowsAndFields(reply).fields), data);
    }

    void nestingIsFollowedTwoLevelsDeep()
    {
        // Built from the inside out, each level being escaped into a field of the next. With the
        // escaping done by soapReply's argument, level1 is the first nested text, level2 the
        // second and level3 one too many.
        const QString level3 = "<D><Hash>deep3</Hash></D>";
        const QString level2 = "<C><Serie>B</Serie><Carga>" + escaped(level3) + "</Carga></C>";
        const QString level1 = "<B><Numero_Documento>7</Numero_Documento><Interno>" + escaped(level2)
                             + "</Interno></B>";
        const PosReplyFields fields = PosFiscalParser::parseFields(soapReply(escaped(level1)));
        QCOMPARE(fields.value("Numero_Documento"), QString("7"));
        QCOMPARE(fields.value("Serie"), QString("B"));
        QVERIFY(fields.contains("Carga")); // the depth-2 element's own text is stored...
        QVERIFY(!fields.contains("Hash")); // ...but the third level is not read
    }

    // Every wrapper of an escaped text has that text as its own: it is read once, not once per wrapper.
    void wrappersOfEscapedTextReadItOnce_data()
    {
        QTest::addColumn<QString>("reply");
        // The outer wrappers belong to the reply itself, and the two escaped texts are nested
        // levels one and two, so the document lies at the deepest level that is still read.
        QTest::newRow("three levels of escaped text, each in 150 wrappers")
            << wrapped(escaped(wrapped(escaped(wrapped(document, 150)), 150)), 150);
        QTest::newRow("a chain of 200 wrappers") << wrapped(escaped(document), 200);
        QTest::newRow("a chain of 50,000 wrappers, too deep to read") << wrapped(escaped(document), 50000);
    }
    void wrappersOfEscapedTextReadItOnce()
    {
        QFETCH(QString, reply);
        // Only the chain of 50,000 gets here: its tags alone take 350,000 characters, while the
        // other replies stay far below the bound. Such depth has to end in a FormatException and
        // not exhaust the stack.
        if (reply.size() > 100000) {
            QVERIFY_THROWS_EXCEPTION(FormatException, PosFiscalParser::parse(reply));
            return;
        }
        const PosFiscalData data = PosFiscalParser::parse(reply);
        const PosFiscalData bare = PosFiscalParser::parse(document);
        // Single picks are compared because the table also holds the wrapper's own entry, which
        // the bare document lacks, so the whole records differ.
        QCOMPARE(data.numeroDocumento(), bare.numeroDocumento());
        QCOMPARE(data.atcud(), bare.atcud());
        QCOMPARE(data.valorTotal(), bare.valorTotal());
        QCOMPARE(data.clienteNif(), bare.clienteNif());
        // The stored text starts with a real angle bracket, which shows that exactly one level of
        // escaping was taken off.
        QCOMPARE(data.fields().value("W").left(1), QString("<"));
    }

    void textEscapedTwiceInOneElementIsNotFollowed()
    {
        // Parsing the reply removes one of the two escapes, so the result's text begins with an
        // escaped bracket and not a real one. The parser takes it for plain text and does not
        // unescape again.
        const QString twice = escaped(escaped("<B><Numero_Documento>7</Numero_Documento></B>"));
        const PosReplyFields fields = PosFiscalParser::parseFields(soapReply(twice));
        QVERIFY(!fields.contains("Numero_Documento"));
        QVERIFY(fields.value("MobResult").startsWith("&lt;"));
    }

    void brokenNestedTextIsSkipped()
    {
        // The nested text closes x while y is still open. That spoils neither the reply nor the
        // fields on either side of it, and the text itself is still stored as a value.
        const PosReplyFields fields = PosFiscalParser::parseFields(
            "<R><Serie>A</Serie><Bad>&lt;x&gt;&lt;y&gt;&lt;/x&gt;</Bad><Numero_Documento>9</Numero_Documento></R>");
        QCOMPARE(fields.value("Serie"), QString("A"));
        QCOMPARE(fields.value("Numero_Documento"), QString("9"));
        QCOMPARE(fields.value("Bad"), QString("<x><y></x>"));
    }

    void emptyAndMalformedReplies()
    {
        // A blank reply gives an empty record and no error, whereas text that is not well-formed
        // XML at the outermost level throws, in parse() as in parseFields().
        QCOMPARE(PosFiscalParser::parse("  \n "), PosFiscalData());
        QCOMPARE(PosFiscalParser::parse("").clienteNome(), QString(""));
        QVERIFY(!PosFiscalParser::parse("").hasFiscalIdentity());
        QVERIFY_THROWS_EXCEPTION(FormatException, PosFiscalParser::parse("<a><b></a>"));
        QVERIFY_THROWS_EXCEPTION(FormatException, PosFiscalParser::parseFields("Erro interno"));
    }

    void zeroLikeValuesYieldToLaterOnes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("order");
        // The value is replaced in place: Total ends as 5,00 but keeps its first position, ahead
        // of Serie. Loose matching goes by table order, so that position matters.
        QTest::newRow("zero first, then a value")
            << "<R><Total>0</Total><Serie>A</Serie><Total>5,00</Total></R>" << "Total" << "5,00"
            << QStringList{"Total", "Serie"};
        QTest::newRow("first non-zero value wins")
            << "<R><Total>5,00</Total><Total>7,00</Total></R>" << "Total" << "5,00" << QStringList{"Total"};
        QTest::newRow("zero after a value does not replace it")
            << "<R><Total>5,00</Total><Total>0,00</Total></R>" << "Total" << "5,00" << QStringList{"Total"};
        // A zero-like value does not replace another one, so the first, "-0", stays exactly as
        // written.
        QTest::newRow("zero-like forms") << "<R><A>-0</A><A>0.00</A><A>ATCUD:0</A><A>0,00</A></R>" << "A" << "-0"
                                         << QStringList{"A"};
        QTest::newRow("a labelled ATCUD replaces a zero")
            << "<R><ATCUD>ATCUD:0</ATCUD><ATCUD>ATCUD:AB12-3</ATCUD></R>" << "ATCUD" << "ATCUD:AB12-3"
            << QStringList{"ATCUD"};
        // Both elements count as Serie once the prefix is gone, so the first one wins with its
        // blanks trimmed. The prefixes are not declared in the reply, and it is read all the same.
        QTest::newRow("prefixes dropped, names trimmed of nothing else")
            << "<x:R><x:Serie> A </x:Serie><y:Serie>B</y:Serie></x:R>" << "Serie" << "A" << QStringList{"Serie"};
    }
    void zeroLikeValuesYieldToLaterOnes()
    {
        QFETCH(QString, reply);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QStringList, order);
        const PosReplyFields fields = PosFiscalParser::parseFields(reply);
        QCOMPARE(fields.value(name), stored);
        QStringList names;
        for (const auto &entry : fields.entries())
            names.append(entry.first);
        QCOMPARE(names, order);
    }

    void moneyAndFiscalPicks()
    {
        // Zeros are passed over across aliases too, not only among repeats of one name: Total is
        // 0,00, so the total comes from Valor_Total.
        const auto first = PosFiscalParser::parse("<R><Total>0,00</Total><Valor_Total>12,30</Valor_Total></R>");
        QCOMPARE(first.valorTotal(), std::optional<QString>("12,30"));
        // With nothing but zeros a total is still given. Valor_Total ranks before Total among the
        // aliases, so "0" is returned although "0,00" comes first in the reply.
        const auto allZero = PosFiscalParser::parse("<R><Total>0,00</Total><Valor_Total>0</Valor_Total></R>");
        QCOMPARE(allZero.valorTotal(), std::optional<QString>("0")); // exact alias first, as written
        const auto normalisedOnly = PosFiscalParser::parse("<R><TOTAL>0</TOTAL><valor-total>3,5</valor-total></R>");
        QCOMPARE(normalisedOnly.valorTotal(), std::optional<QString>("3,5"));

        const auto qr = PosFiscalParser::parse("<R><QRCode>0</QRCode><QR_Code>A:1*B:2</QR_Code></R>");
        QCOMPARE(qr.qrCode(), std::optional<QString>("A:1*B:2"));
        // Unlike an amount, a QR code or hash that is only zero-like has no meaning as a value, so
        // the pick is empty and no zero comes back.
        const auto noQr = PosFiscalParser::parse("<R><QRCode>0</QRCode><Hash>0,00</Hash></R>");
        QCOMPARE(noQr.qrCode(), std::optional<QString>());
        QCOMPARE(noQr.hash(), std::optional<QString>());
    }

    void aliasesByExactAndNormalisedName()
    {
        // NIF is an alias for both the company's and the customer's tax number, so a reply with
        // that field alone fills both.
        const auto data = PosFiscalParser::parse(
            "<R><numero-documento>42</numero-documento><SERIE>C</SERIE><UE.EMPRESA.CABECALHO>Cab</UE.EMPRESA.CABECALHO>"
            "<NIF>500100200</NIF></R>");
        QCOMPARE(data.numeroDocumento(), std::optional<QString>("42"));
        QCOMPARE(data.serie(), std::optional<QString>("C"));
        QCOMPARE(data.cabecalho(), std::optional<QString>("Cab"));
        QCOMPARE(data.nifEmpresa(), std::optional<QString>("500100200"));
        QCOMPARE(data.clienteNif(), QString("500100200"));

        // "Cabeçalho" is an alias of its own; loosely compared it loses its "ç", like any name does.
        QCOMPARE(PosFiscalParser::parse(QString::fromUtf8("<R><Cabeçalho>Com cedilha</Cabeçalho></R>")).cabecalho(),
                 std::optional<QString>("Com cedilha"));
        QCOMPARE(PosFiscalParser::parse(QString::fromUtf8("<R><CABEÇALHO>X</CABEÇALHO></R>")).cabecalho(),
                 std::optional<QString>("X"));
        QCOMPARE(PosFiscalParser::parse(QString::fromUtf8("<R><Cabealho>Y</Cabealho></R>")).cabecalho(),
                 std::optional<QString>("Y"));
        // The exact alias wins over a normalised match met earlier.
        QCOMPARE(PosFiscalParser::parse("<R><SERIE>late</SERIE><Series>exact</Series></R>").serie(),
                 std::optional<QString>("exact"));
        // Of two names that match loosely alike, the one met first in the table wins.
        QCOMPARE(PosFiscalParser::parse("<R><SERIE>first</SERIE><serie>second</serie></R>").serie(),
                 std::optional<QString>("first"));
        // DOCUMENTO_ID, IDDOCUMENTO and documento-id all match loosely, so position in the table
        // decides and 7 wins over 9 and 8. The two spellings of the name field follow the same
        // rule.
        const auto loose = PosFiscalParser::parse("<R><DOCUMENTO_ID>7</DOCUMENTO_ID><X-NOME>Ana</X-NOME><IDDOCUMENTO>9"
                                                  "</IDDOCUMENTO><documento-id>8</documento-id><x_nome>Rui</x_nome></R>");
        QCOMPARE(loose.documentoId(), std::optional<QString>("7"));
        QCOMPARE(loose.clienteNome(), QString("Ana"));
    }

    void nameNormalisation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("dots") << "UE.Empresa.Cabecalho" << "ueempresacabecalho";
        QTest::newRow("underscores") << "UE_Empresa_Cabecalho" << "ueempresacabecalho";
        QTest::newRow("letters outside ASCII are dropped") << QString::fromUtf8("Cabeçalho") << "cabealho";
        QTest::newRow("digits outside ASCII are dropped") << QString::fromUtf8("Taxa²٣") << "taxa";
        QTest::newRow("digits kept") << "Linha-2" << "linha2";
    }
    void nameNormalisation()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalised);
        // Only ASCII letters and digits survive, in lower case. A Unicode-aware test for digits
        // would keep the superscript two and the Arabic three of "Taxa²٣", and names would no
        // longer compare as the aliases expect.
        QCOMPARE(normalizeFieldName(name), normalised);
    }

    void fiscalIdentity_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("identity");
        QTest::newRow("document number") << "<R><Numero_Documento>15</Numero_Documento></R>" << true;
        QTest::newRow("ATCUD zero alone") << "<R><ATCUD>0</ATCUD></R>" << false;
        // The label and the blanks are taken off before the test, so this is the same as a bare 0.
        QTest::newRow("labelled ATCUD zero") << "<R><ATCUD> ATCUD:0 </ATCUD></R>" << false;
        QTest::newRow("ATCUD zero with a document number")
            << "<R><ATCUD>0</ATCUD><Numero_Documento>15</Numero_Documento></R>" << true;
        QTest::newRow("ATCUD zero with a QR payload") << "<R><ATCUD>0</ATCUD><QR>A:1</QR></R>" << true;
        QTest::newRow("real ATCUD") << "<R><ATCUD>JFM3V8-15</ATCUD></R>" << true;
        // This test is narrower than the zero-like rule of the table: "0,00" would give way to a
        // later value there, but as an ATCUD it still counts as an identity.
        QTest::newRow("only the exact text 0 is refused") << "<R><ATCUD>0,00</ATCUD></R>" << true;
        QTest::newRow("nothing") << "<R><Serie>A</Serie></R>" << false;
    }
    void fiscalIdentity()
    {
        QFETCH(QString, reply);
        QFETCH(bool, identity);
        QCOMPARE(PosFiscalParser::parse(reply).hasFiscalIdentity(), identity);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date");
        // Text without a zone is read in the machine's local time, so the expected value is built
        // in local time as well and the rows hold in any time zone.
        const QDateTime local(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::LocalTime);
        QTest::newRow("blank between date and time is local time") << "2024-05-01 10:20:30" << local;
        QTest::newRow("T separator") << "2024-05-01T10:20:30" << local;
        QTest::newRow("compact") << "20240501T102030" << local;
        QTest::newRow("date only") << "2024-05-01" << QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("hours and minutes") << "2024-05-01T10:20"
                                           << QDateTime(QDate(2024, 5, 1), QTime(10, 20), Qt::LocalTime);
        QTest::newRow("fraction") << "2024-05-01T10:20:30,5"
                                  << QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 500), Qt::LocalTime);
        QTest::newRow("UTC") << "2024-05-01T10:20:30Z" << QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
        // The offset is subtracted to reach UTC: 10:20:30 at +01:00 is 9:20:30. In the rows below,
        // -02 gives 12:20:30 and +0130 gives 8:50:30.
        QTest::newRow("offset") << "2024-05-01T10:20:30+01:00"
                                << QDateTime(QDate(2024, 5, 1), QTime(9, 20, 30), Qt::UTC);
        QTest::newRow("hours only") << "2024-05-01T10" << QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
        // Digits past the third are cut off: .123456 becomes 123 ms.
        QTest::newRow("fraction to the millisecond") << "2024-05-01T10:20:30.123456Z"
                                                     << QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::UTC);
        QTest::newRow("lower-case z") << "2024-05-01T10:20:30z"
                                      << QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("offset of hours") << "2024-05-01T10:20:30-02"
                                         << QDateTime(QDate(2024, 5, 1), QTime(12, 20, 30), Qt::UTC);
        QTest::newRow("compact offset") << "2024-05-01T10:20:30+0130"
                                        << QDateTime(QDate(2024, 5, 1), QTime(8, 50, 30), Qt::UTC);
        // A date alone means midnight, and midnight at +01:00 is 23:00 UTC on the day before.
        QTest::newRow("date with a zone") << "2024-05-01+01:00"
                                          << QDateTime(QDate(2024, 4, 30), QTime(23, 0), Qt::UTC);
        QTest::newRow("six-digit year") << "002024-05-01T10:20:30" << local;
        QTest::newRow("signed year") << "+2024-05-01T10:20:30" << local;
        QTest::newRow("date compact, time written out") << "20240501T10:20:30" << local;
        // An invalid QDateTime marks text that must give no date. Out-of-range parts are refused
        // and not carried over: 75 offset minutes do not become an hour and a quarter.
        QTest::newRow("offset minutes past the hour") << "2024-05-01T10:20:30+01:75" << QDateTime();
        QTest::newRow("impossible hour") << "2024-05-01T25:00" << QDateTime();
        QTest::newRow("separator without a fraction") << "2024-05-01T10:20:30," << QDateTime();
        QTest::newRow("text after the zone") << "2024-05-01T10:20:30Zx" << QDateTime();
        QTest::newRow("minutes without their hour's colon") << "2024-05-01T1020" << QDateTime(QDate(2024, 5, 1), QTime(10, 20), Qt::LocalTime);
        QTest::newRow("day first is no date") << "01/05/2024" << QDateTime();
        QTest::newRow("impossible day") << "2024-02-30" << QDateTime();
        QTest::newRow("words") << "ontem" << QDateTime();
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        const auto parsed = PosFiscalParser::parse("<R><Data_Documento>" + text + "</Data_Documento></R>").data();
        // Unreadable text has to give an empty optional; an optional holding an invalid date would
        // fail here.
        if (!date.isValid()) {
            QCOMPARE(parsed, std::optional<QDateTime>());
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(*parsed, date); // the same instant
        // QDateTime compares instants only, so on a machine running in UTC a local and a UTC
        // result would look equal. This line checks separately that a zone in the text, and
        // nothing else, makes the result non-local.
        QCOMPARE(parsed->timeSpec() == Qt::LocalTime, date.timeSpec() == Qt::LocalTime);
    }

    void customerFromATable()
    {
        // These helpers work on a table that did not come from the parser. Cliente is taken ahead
        // of NOME, the blanks are trimmed at this point, and a table without a match gives an
        // empty string.
        QCOMPARE(PosFiscalParser::customerNameFromFields({{"Cliente", " Ana "}, {"NOME", "x"}}), QString("Ana"));
        QCOMPARE(PosFiscalParser::customerNameFromFields({{"Other", "x"}}), QString(""));
        QCOMPARE(PosFiscalParser::customerVatFromFields({{"nif_cliente", "123"}}), QString("123"));
    }
};

QTEST_GUILESS_MAIN(TstPosFiscalParser)
#include "tst_pos_fiscal_parser.moc"
