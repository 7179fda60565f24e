// The two rule sets of the row reader, on the replies where they read differently, and each option of the rules
// against the rules without it.
#include "pos_error.h"
#include "pos_soap_rows.h"

#include <QTest>

namespace {

QString escaped(QString text)
{
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

// `payload` as escaped text of a MobResult in a SOAP envelope: the usual reply.
QString mobReply(const QString &payload)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse xmlns=\"urn:t\"><MobResult>%1</MobResult></MobResponse></soap:Body>"
                          "</soap:Envelope>")
        .arg(escaped(payload));
}

// `payload` carried `levels` documents down, each level the escaped text of a Result element.
QString nested(QString payload, int levels)
{
    for (int i = 0; i < levels; ++i)
        payload = "<R><MobResult>" + escaped(payload) + "</MobResult></R>";
    return payload;
}

// The rows as "name=value" fields joined by ";", rows joined by "|"; a failure as its text form.
QString describe(const QString &reply, const PosRowRules &rules)
{
    try {
        QStringList rows;
        for (const PosSoapRow &row : readPosSoapRows(reply, rules)) {
            QStringList fields;
            for (const auto &[name, value] : row.entries())
                fields << name + "=" + value;
            rows << fields.join(";");
        }
        return rows.join("|");
    } catch (const PosError &error) {
        return error.toString();
    }
}

// Rows of Table and Empresa elements with child elements, every child a field, markup in any leaf read as a document;
// no fault check, failures as the parser words them. The options under test are set over these.
PosRowRules namedRows(const QString &option)
{
    PosRowRules r;
    r.rowElements = PosRowRules::RowElements::named;
    r.rowNames = {QStringLiteral("Table"), QStringLiteral("Empresa")};
    r.namedNeedsLeaf = false;
    r.xmlParts = PosRowRules::XmlParts::ordinary;
    r.carriers = PosRowRules::Carriers::markupLeaf;
    r.levels = 3;
    r.deeper = PosRowRules::Deeper::givesNothing;
    r.faultsFail = false;
    r.allTopElements = true;
    r.escapedDocuments = false;
    r.failures = PosRowRules::Failures::parser;
    if (option == u"first")
        r.fieldValues = PosRowRules::FieldValues::first;
    else if (option == u"firstNotBlank")
        r.fieldValues = PosRowRules::FieldValues::firstNotBlank;
    else if (option == u"firstFilled")
        r.fieldValues = PosRowRules::FieldValues::firstFilled;
    else if (option == u"joined")
        r.fieldValues = PosRowRules::FieldValues::joined;
    else if (option == u"childRows")
        r.childRows = {QStringLiteral("Lines"), QStringLiteral("Line")};
    else if (option == u"parserDescription")
        r.failures = PosRowRules::Failures::parserDescription;
    else if (option == u"parsedUntrimmed")
        r.parsedUntrimmed = true;
    else if (option == u"parsedUntrimmed, escaped documents") {
        r.parsedUntrimmed = true;
        r.escapedDocuments = true;
    }
    else if (option == u"keepRow")
        r.keepRow = [](const QString &element, const PosSoapRow &row) {
            return element == u"Empresa" || !row.value(QStringLiteral("Codigo")).isEmpty();
        };
    else if (option == u"keepRow, first document with rows") {
        r.keepRow = [](const QString &, const PosSoapRow &row) { return !row.value(QStringLiteral("Codigo")).isEmpty(); };
        r.firstDocumentWithRows = true;
    } else if (option == u"emptyRowNames")
        r.emptyRowNames = {QStringLiteral("Table")};
    else if (option == u"rowNamesInTurn")
        r.rowNamesInTurn = true;
    else if (option == u"carriedHolds")
        r.carriedHolds = {QStringLiteral("<Table")};
    else if (option == u"named carriers") {
        r.carriers = PosRowRules::Carriers::named;
        r.carrierNames = {QStringLiteral("Held")};
    } else if (option == u"carriedWithoutRows")
        r.carriedWithoutRows = true;
    else if (option == u"leavesAsFields") {
        r.xmlParts = PosRowRules::XmlParts::leavesAsFields;
        r.carriers = PosRowRules::Carriers::anyLeaf;
        r.failures = PosRowRules::Failures::repository;
    } else if (option == u"failure texts") {
        r.faultsFail = true;
        r.carriers = PosRowRules::Carriers::anyLeaf; // a carried document's failure is the reply's
        r.deeper = PosRowRules::Deeper::fails;
        r.failures = PosRowRules::Failures::repository;
        r.faultText = QStringLiteral("recusado");
        r.tooNestedText = QStringLiteral("fundo demais");
    } else if (option == u"rowParentNames")
        r.rowParentNames = {QStringLiteral("Message")};
    else if (option == u"leafRecordNames")
        r.leafRecordNames = {QStringLiteral("total"), QStringLiteral("documento")};
    else if (option == u"row parents and leaf records in turn") {
        r.rowParentNames = {QStringLiteral("Message")};
        r.leafRecordNames = {QStringLiteral("total")};
        r.rowNamesInTurn = true;
    } else if (option == u"holding carriers") {
        r.carriers = PosRowRules::Carriers::holdingLeaf;
        r.carriedHolds = {QStringLiteral("<Table")};
    } else if (!option.isEmpty())
        qFatal("no such option");
    return r;
}

// The fields of a row joined by ";".
QString fieldsOf(const PosSoapRow &row)
{
    QStringList fields;
    for (const auto &[name, value] : row.entries())
        fields << name + "=" + value;
    return fields.join(";");
}

// The rows, each in brackets (so that a row of no fields shows), the rows it holds after it in braces, each in
// parentheses; or the failure with its kind.
QString bracketed(const QString &reply, const PosRowRules &rules)
{
    try {
        QString out;
        for (const PosSoapRow &row : readPosSoapRows(reply, rules)) {
            out += "[" + fieldsOf(row) + "]";
            if (row.holdsChildRows()) {
                out += "{";
                for (const PosSoapRow &child : row.childRows())
                    out += "(" + fieldsOf(child) + ")";
                out += "}";
            }
        }
        return out;
    } catch (const PosError &error) {
        return error.toString() + (error.failure() == PosFailure::fault       ? " (fault)"
                                   : error.failure() == PosFailure::malformed ? " (malformed)"
                                                                              : "");
    }
}

} // namespace

class TstPosRowRules : public QObject
{
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("replyRows");  // under PosRowRules::replyRows()
        QTest::addColumn<QString>("ticketRows"); // under PosRowRules::ticketRows()

        const QString table = "<NewDataSet><Table><Mesa>1</Mesa><Talao>7</Talao></Table>"
                              "<Linha><Referencia>A</Referencia></Linha><Empresa><Nome>E</Nome></Empresa></NewDataSet>";
        QTest::newRow("a marker field or a row name makes the row")
            << mobReply(table) << "Mesa=1;Talao=7|Referencia=A" << "Mesa=1;Talao=7|Nome=E";
        QTest::newRow("the same as elements of the result")
            << "<r><MobResult>" + table + "</MobResult></r>" << "Mesa=1;Talao=7|Referencia=A" << "Mesa=1;Talao=7|Nome=E";
        QTest::newRow("an element with elements is a field of a named row only")
            << mobReply("<D><Table><Talao>1</Talao><Grupo><A>x</A><B>y</B></Grupo></Table></D>")
            << "Talao=1" << "Talao=1;Grupo=xy";
        QTest::newRow("a named row needs a leaf")
            << mobReply("<D><Table><G><Talao>1</Talao></G></Table></D>") << "Talao=1" << "";
        QTest::newRow("an XML_ field drops a named row, after the rows of the pieces")
            << "<r><Table><Talao>1</Talao><XML_A>" + escaped("<D><Table><Talao>2</Talao></Table></D>")
                   + "</XML_A></Table></r>"
            << "Talao=2|Talao=1" << "Talao=2";
        QTest::newRow("pieces joined over several XML_ leaves")
            << "<r><XML_A>" + escaped("<D><Table><Talao>3</Ta") + "</XML_A><XML_B>" + escaped("lao></Table></D>")
                   + "</XML_B></r>"
            << "Talao=3" << "Talao=3";
        QTest::newRow("blank pieces are nothing, or not a document")
            << "<r><XML_A> </XML_A><Table><Talao>1</Talao></Table></r>" << "Talao=1"
            << "FormatException: Resposta XML inválida: No document element found";
        QTest::newRow("a row's field that holds a document is text")
            << mobReply("<D><Table><Talao>1</Talao><Nota>" + escaped("<D><Table><Talao>2</Talao></Table></D>")
                        + "</Nota></Table></D>")
            << "Talao=1;Nota=<D><Table><Talao>2</Talao></Table></D>"
            << "Talao=1;Nota=<D><Table><Talao>2</Talao></Table></D>";
        QTest::newRow("a row's field inside an element of it is text")
            << mobReply("<D><Table><Talao>1</Talao><G><Nota>" + escaped("<Table><Talao>2</Talao></Table>")
                        + "</Nota></G></Table></D>")
            << "Talao=1" << "Talao=1;G=<Table><Talao>2</Talao></Table>";
        QTest::newRow("a row's field that begins like a document is text")
            << mobReply("<D><Table><Talao>1</Talao><Nota>&lt;b</Nota></Table></D>") << "Talao=1;Nota=<b"
            << "Talao=1;Nota=<b";
        QTest::newRow("a document carried in a leaf beside the rows")
            << "<r><Table><Talao>1</Talao></Table><Dados>" + escaped("<D><Table><Talao>2</Talao></Table></D>")
                   + "</Dados></r>"
            << "Talao=1" << "Talao=1|Talao=2";
        QTest::newRow("a leaf beside the rows that does not read as a document is text")
            << "<r><Nota>&lt;3 amigos</Nota><MobResult>" + escaped("<D><Table><Talao>1</Talao></Table></D>")
                   + "</MobResult></r>"
            << "Talao=1" << "Talao=1";
        const QString deep = "<D><Table><Talao>9</Talao></Table></D>";
        QTest::newRow("five documents down") << nested(deep, 5) << "Talao=9" << "Talao=9";
        QTest::newRow("six documents down") << nested(deep, 6) << "Talao=9" << "";
        QTest::newRow("nine documents down")
            << nested(deep, 9) << "FormatException: Resposta SOAP demasiado aninhada." << "";
        const QString fault = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "<soap:Fault><faultstring>%1</faultstring></soap:Fault></soap:Body></soap:Envelope>";
        QTest::newRow("a fault") << fault.arg("boom") << "FormatException: O servidor devolveu um erro SOAP."
                                 << "Bad state: O servidor SOAP devolveu um erro.";
        QTest::newRow("a fault of the session's end")
            << fault.arg("POS_SESSION_EXPIRED") << "FormatException: Sessão terminada. Volte a entrar no POS."
            << "Bad state: O servidor SOAP devolveu um erro.";
        QTest::newRow("a fault in a carried document")
            << mobReply("<D>" + fault.arg("x") + "</D>") << "FormatException: O servidor devolveu um erro SOAP."
            << "Bad state: O servidor SOAP devolveu um erro.";
        QTest::newRow("text that is not well-formed")
            << "<r><Table>" << "FormatException: Start-end tags mismatch (offset 9)"
            << "FormatException: Resposta XML inválida: Start-end tags mismatch";
    }

    void rules()
    {
        QFETCH(QString, reply);
        QFETCH(QString, replyRows);
        QFETCH(QString, ticketRows);
        QCOMPARE(describe(reply, PosRowRules::replyRows()), replyRows);
        QCOMPARE(describe(reply, PosRowRules::ticketRows()), ticketRows);
    }

    // Each option against the rules without it, on a reply where they read differently.
    void options_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("without"); // the rows under the same rules without the option
        QTest::addColumn<QString>("with");

        const QString repeated = "<d><Table><A></A><A>x</A><A>y</A></Table></d>";
        QTest::newRow("the first text, blank or not") << "first" << repeated << "[A=y]" << "[A=]";
        QTest::newRow("the first text not blank") << "firstNotBlank" << repeated << "[A=y]" << "[A=x]";
        QTest::newRow("the first filled text") << "firstFilled" << repeated << "[A=y]" << "[A=x]";
        QTest::newRow("blank texts only are a blank field, in the first place")
            << "firstFilled" << "<d><Table><A> </A><B>1</B><A/></Table></d>" << "[A=;B=1]" << "[A=;B=1]";
        QTest::newRow("a filled text after blank ones keeps the first place")
            << "firstFilled" << "<d><Table><A/><B>1</B><A> 2 </A><A>3</A></Table></d>" << "[A=3;B=1]" << "[A=2;B=1]";
        QTest::newRow("every text joined") << "joined" << repeated << "[A=y]" << "[A=xy]";
        QTest::newRow("joined texts of elements with elements, each trimmed")
            << "joined" << "<d><Table><A> x </A><B/><A><b>1</b> 2 </A></Table></d>" << "[A=1 2;B=]" << "[A=x1 2;B=]";
        QTest::newRow("joined texts decoded")
            << "joined" << "<d><Table><A>&amp;</A><A><![CDATA[<]]></A><A>é</A></Table></d>" << "[A=é]" << "[A=&<é]";
        QTest::newRow("a row holds the rows of its first list")
            << "childRows"
            << "<d><Table><N>1</N><Lines><Line><R>a</R><R> b </R></Line><Line/><Other>z</Other></Lines>"
               "<Lines><Line><R>c</R></Line></Lines></Table></d>"
            << "[N=1;Lines=c]" << "[N=1;Lines=c]{(R=b)()}";
        QTest::newRow("no list, or an empty one")
            << "childRows" << "<d><Table><N>1</N></Table><Table><N>2</N><Lines/></Table></d>" << "[N=1][N=2;Lines=]"
            << "[N=1][N=2;Lines=]{}";
        QTest::newRow("the rows of a list by local name, each field all the text inside it")
            << "childRows"
            << "<d xmlns:p=\"u\"><p:Table><p:N>1</p:N><p:Lines><p:Line><p:R> a </p:R><p:G><x>1</x>2</p:G></p:Line>"
               "</p:Lines></p:Table></d>"
            << "[N=1;Lines=a 12]" << "[N=1;Lines=a 12]{(R=a;G=12)}";
        QTest::newRow("a list in a carried document")
            << "childRows"
            << "<d><x>" + escaped("<e><Table><Lines><Line><R>1</R></Line></Lines></Table></e>") + "</x></d>"
            << "[Lines=1]" << "[Lines=1]{(R=1)}";
        QTest::newRow("a filter drops rows, told the element's name")
            << "keepRow" << "<d><Table><Codigo>1</Codigo></Table><Table><Codigo/></Table><Empresa><Codigo/></Empresa></d>"
            << "[Codigo=1][Codigo=][Codigo=]" << "[Codigo=1][Codigo=]";
        QTest::newRow("a document whose rows are all dropped gives way to the one it carries")
            << "keepRow, first document with rows"
            << "<d><Table><Codigo/><N>a</N></Table><x>" + escaped("<e><Table><Codigo>2</Codigo></Table></e>") + "</x></d>"
            << "[Codigo=;N=a][Codigo=2]" << "[Codigo=2]";
        QTest::newRow("a row name that makes a row of no fields")
            << "emptyRowNames" << "<d><Table/><Table>t</Table><Empresa/><Table><A>1</A></Table></d>" << "[A=1]"
            << "[][][A=1]";
        QTest::newRow("a row of no fields still carries a document")
            << "emptyRowNames" << "<d><Table>" + escaped("<e><Empresa><A>2</A></Empresa></e>") + "</Table></d>"
            << "[A=2]" << "[][A=2]";
        QTest::newRow("the first row name that names rows")
            << "rowNamesInTurn" << "<d><Empresa><A>e</A></Empresa><Table><A>t</A></Table></d>" << "[A=e][A=t]" << "[A=t]";
        QTest::newRow("the next row name when the first names none")
            << "rowNamesInTurn" << "<d><Empresa><A>e</A></Empresa><Empresa><A>f</A></Empresa></d>" << "[A=e][A=f]"
            << "[A=e][A=f]";
        QTest::newRow("a carrier read only when it holds the text")
            << "carriedHolds"
            << "<d><x>" + escaped("<e><Empresa><A>1</A></Empresa></e>") + "</x><y>"
                   + escaped("<e><Table><A>2</A></Table></e>") + "</y></d>"
            << "[A=1][A=2]" << "[A=2]";
        const QString table1 = escaped("<e><Table><A>1</A></Table></e>");
        const QString table2 = escaped("<e><Table><A>2</A></Table></e>");
        QTest::newRow("only the named elements carry documents")
            << "named carriers" << "<d><Held>" + table1 + "</Held><Other>" + table2 + "</Other></d>" << "[A=1][A=2]"
            << "[A=1]";
        QTest::newRow("a named carrier with elements carries all the text inside it")
            << "named carriers"
            << "<d><Held><p>" + escaped("<e><Table>") + "</p><q>" + escaped("<A>1</A></Table></e>") + "</q></Held></d>"
            << "" << "[A=1]";
        QTest::newRow("documents carried beside rows are not read")
            << "carriedWithoutRows" << "<d><Table><A>0</A></Table><x>" + table1 + "</x><y>" + table2 + "</y></d>"
            << "[A=0][A=1][A=2]" << "[A=0]";
        QTest::newRow("without rows every carried document is read")
            << "carriedWithoutRows" << "<d><x>" + table1 + "</x><y>" + table2 + "</y></d>" << "[A=1][A=2]"
            << "[A=1][A=2]";
        QTest::newRow("XML_ leaves are pieces and fields")
            << "leavesAsFields"
            << "<d><Table><A>1</A><XML_P>" + escaped("<e><Table><B>2</B></Table></e>") + "</XML_P></Table></d>"
            << "[A=1;XML_P=<e><Table><B>2</B></Table></e>][B=2]"
            << "[B=2][A=1;XML_P=<e><Table><B>2</B></Table></e>]";
        QTest::newRow("blank XML_ leaves are read as they stand")
            << "leavesAsFields" << "<d><Table><A>1</A><XML_P> </XML_P></Table></d>" << "[A=1;XML_P=]"
            << "FormatException: Resposta XML inválida: No document element found";
        QTest::newRow("a text that is not well-formed told by the description alone")
            << "parserDescription" << "<r><Table>" << "FormatException: Start-end tags mismatch (offset 9)"
            << "FormatException: Start-end tags mismatch";
        QTest::newRow("a text parsed with the white space around it")
            << "parsedUntrimmed" << "  <r><A>1</B></r>" << "FormatException: Start-end tags mismatch (offset 9)"
            << "FormatException: Start-end tags mismatch (offset 11)";
        QTest::newRow("white space outside ASCII kept around a text parsed as it came")
            << "parsedUntrimmed" << QString::fromUtf8("\u00a0<r><A>1</A \u2003")
            << "FormatException: Error parsing end element tag (offset 9)"
            << "FormatException: Error parsing end element tag (offset 13)";
        QTest::newRow("the same rows when the text parses")
            << "parsedUntrimmed" << QString::fromUtf8("\u00a0 <d><Table><A>1</A></Table></d>\n") << "[A=1]" << "[A=1]";
        QTest::newRow("an escaped document past white space outside ASCII")
            << "parsedUntrimmed, escaped documents"
            << QString::fromUtf8("\u00a0") + escaped("<e><Table><A>1</A></Table></e>")
            << "FormatException: No document element found (offset 66)" << "[A=1]";
        QTest::newRow("the children of a row parent are rows, when they have children")
            << "rowParentNames"
            << "<d><Message><L><A>1</A></L><L>t</L><M><B><C>2</C></B></M></Message><N><Message/></N></d>" << ""
            << "[A=1][B=2]";
        QTest::newRow("a child of a row parent that is a named row is read once")
            << "rowParentNames" << "<d><Message><Table><A>1</A></Table></Message></d>" << "[A=1]" << "[A=1]";
        QTest::newRow("leaves of which one is named with a record name, in any case")
            << "leafRecordNames"
            << "<d><L><Total>1</Total><X>2</X></L><P><SubTOTAL>5</SubTOTAL><Q/></P><M><Total>3</Total></M>"
               "<N><Documento>4</Documento><B><C/></B></N><O><X>1</X><Y>2</Y></O></d>"
            << "" << "[Total=1;X=2][SubTOTAL=5;Q=]";
        QTest::newRow("row names first, then the children of row parents")
            << "row parents and leaf records in turn"
            << "<d><Message><L><A>1</A></L></Message><Empresa><A>e</A></Empresa><P><Total>2</Total><Q>3</Q></P></d>"
            << "[A=e]" << "[A=e]";
        QTest::newRow("the children of row parents before leaf records")
            << "row parents and leaf records in turn"
            << "<d><P><Total>2</Total><Q>3</Q></P><Message><L><A>1</A></L><L><B>2</B></L></Message></d>" << ""
            << "[A=1][B=2]";
        QTest::newRow("the children of row parents parent by parent")
            << "row parents and leaf records in turn"
            << "<d><Message><A><Message><B><x>1</x></B></Message><y>2</y></A><C><z>3</z></C></Message></d>" << ""
            << "[Message=1;y=2][z=3][x=1]";
        QTest::newRow("leaf records when nothing else names rows")
            << "row parents and leaf records in turn" << "<d><P><Total>2</Total><Q>3</Q></P><Message>m</Message></d>"
            << "" << "[Total=2;Q=3]";
        QTest::newRow("a leaf carries a document when its text holds the text asked, wherever")
            << "holding carriers"
            << "<d><x>" + escaped("lead <e><Table><A>1</A></Table></e>") + "</x><y>"
                   + escaped("<e><Empresa><A>2</A></Empresa></e>") + "</y></d>"
            << "[A=2]" << "[A=1]";
        QTest::newRow("a held text that does not read is passed over")
            << "holding carriers" << "<d><x>" + escaped("<Table><A>1</A>") + "</x><Table><B>2</B></Table></d>"
            << "[B=2]" << "[B=2]";
        QTest::newRow("an escaped text holds no document")
            << "holding carriers" << "<d><x>" + escaped(escaped("<e><Table><A>1</A></Table></e>")) + "</x></d>"
            << "" << "";
        QTest::newRow("a fault in the caller's words")
            << "failure texts" << "<d><Fault><faultstring>x</faultstring></Fault></d>" << ""
            << "FormatException: recusado (fault)";
        QTest::newRow("nesting past the levels in the caller's words")
            << "failure texts" << nested("<D><Table><A>9</A></Table></D>", 3) << ""
            << "FormatException: fundo demais (malformed)";
    }

    void options()
    {
        QFETCH(QString, option);
        QFETCH(QString, reply);
        QFETCH(QString, without);
        QFETCH(QString, with);
        QCOMPARE(bracketed(reply, namedRows({})), without);
        QCOMPARE(bracketed(reply, namedRows(option)), with);
    }

    // The reader without rules reads by the reply rules.
    void replyRowsAreTheDefault()
    {
        const QString reply = mobReply("<D><Table><Talao>1</Talao></Table><Linha><Referencia>A</Referencia></Linha></D>");
        QCOMPARE(readPosSoapRows(reply), readPosSoapRows(reply, PosRowRules::replyRows()));
        QCOMPARE(readPosSoapRows(reply).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstPosRowRules)
#include "tst_pos_row_rules.moc"
