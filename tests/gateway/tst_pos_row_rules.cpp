// The two rule sets of the row reader, on the replies where they read differently. Every reply is read as it
// stands (by the scan where it can take it) and with a comment after it (which only the tree reads), and both must
// give the rows of its row.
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
        QTest::newRow("a document in a field is read only where any leaf carries one")
            << mobReply("<D><Table><Talao>1</Talao><Nota>" + escaped("<D><Table><Talao>2</Talao></Table></D>")
                        + "</Nota></Table></D>")
            << "Talao=1;Nota=<D><Table><Talao>2</Talao></Table></D>"
            << "Talao=1;Nota=<D><Table><Talao>2</Talao></Table></D>|Talao=2";
        QTest::newRow("a field that only begins like a document fails where it is read as one")
            << mobReply("<D><Table><Talao>1</Talao><Nota>&lt;b</Nota></Table></D>") << "Talao=1;Nota=<b"
            << "FormatException: Resposta XML inválida: Error parsing start element tag";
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
        if (!replyRows.contains("Exception:") && !ticketRows.contains("Exception:")) {
            const QString treeOnly = reply + "<!-- -->";
            QCOMPARE(describe(treeOnly, PosRowRules::replyRows()), replyRows);
            QCOMPARE(describe(treeOnly, PosRowRules::ticketRows()), ticketRows);
        }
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
