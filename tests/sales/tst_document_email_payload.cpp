/*
 * Checks how the e-mail settings and document data are read from a SOAP reply, and which subject
 * and file name come out of them. Helpers build the replies as strings, from one full row or from
 * a minimal row to which a case adds its own children. The test functions pass them to the static
 * read function, then compare the getters, or the message of the exception it throws. Between them
 * the tables fix the nesting depth of escaped text, the defaults, the precedence of server errors
 * and the order in which missing settings are reported.
 */
#include "pos_document_email_payload.h"
#include "pos_error.h"

#include <QTest>

namespace {

// The blanks around the host must be gone after reading, and DocumentXml is escaped once so that
// its decoded text is an AuditFile element. The table has no parent here, which lets a case wrap
// it or put a sibling beside it.
const QString row = QStringLiteral(
    "<Table><SmtpHost> smtp.loja.pt </SmtpHost><SmtpPort>465</SmtpPort><SmtpUser>envios</SmtpUser>"
    "<SmtpPassword>s3gredo</SmtpPassword><FromEmail>faturas@loja.pt</FromEmail><SmtpSecure>Sim</SmtpSecure>"
    "<SmtpSecurity>SSL</SmtpSecurity><DocumentXml>&lt;AuditFile/&gt;</DocumentXml><DocumentType>FT</DocumentType>"
    "<DocumentSeries>A</DocumentSeries><DocumentNumber>15</DocumentNumber><DocumentLabel>FT A/15</DocumentLabel>"
    "<CompanyName>Loja Central</CompanyName></Table>");

// The result goes in as it is: raw markup becomes child elements, while escaped markup becomes
// text that the reader has to parse again. The soap prefix is not declared, so reading must work
// without a namespace bound to it.
QString soapReply(const QString &result)
{
    return QStringLiteral("<soap:Envelope><soap:Body><MobResponse><MobResult>%1</MobResult></MobResponse>"
                          "</soap:Body></soap:Envelope>")
        .arg(result);
}

// A row with only the settings that must be present, plus the given children.
QString minimalRow(const QString &children)
{
    // The host is absent, so a case has to supply it. It must be an SmtpHost element for the row
    // to count as the payload; the "no payload row" case shows that Host alone is not enough.
    return "<NewDataSet><Table><SmtpUser>u</SmtpUser><SmtpPassword>p</SmtpPassword><FromEmail>f@x.pt</FromEmail>"
           "<DocumentXml>x</DocumentXml>"
         + children + "</Table></NewDataSet>";
}

} // namespace

class TstDocumentEmailPayload : public QObject
{
    Q_OBJECT
private slots:
    void readsTheSettings()
    {
        const auto payload = PosDocumentEmailPayload::fromSoapResponse(soapReply("<NewDataSet>" + row + "</NewDataSet>"));
        QCOMPARE(payload.smtpHost(), QString("smtp.loja.pt"));
        // 465 differs from the default of 587, so this cannot pass on the default by accident.
        QCOMPARE(payload.smtpPort(), 465);
        QCOMPARE(payload.smtpUser(), QString("envios"));
        QCOMPARE(payload.smtpPassword(), QString("s3gredo"));
        QCOMPARE(payload.fromEmail(), QString("faturas@loja.pt"));
        QVERIFY(payload.smtpSecure());
        QCOMPARE(payload.smtpSecurity(), QString("SSL"));
        QCOMPARE(payload.documentXml(), QString("<AuditFile/>"));
        QCOMPARE(payload.documentType(), QString("FT"));
        QCOMPARE(payload.documentSeries(), QString("A"));
        QCOMPARE(payload.documentNumber(), QString("15"));
        QCOMPARE(payload.documentLabel(), QString("FT A/15"));
        QCOMPARE(payload.companyName(), QString("Loja Central"));
    }

    void inlineAndEscapedPayloadsAreEqual_data()
    {
        QTest::addColumn<QString>("reply");
        const QString dataset = "<NewDataSet>" + row + "</NewDataSet>";
        // Escaping the dataset also escapes the entities inside DocumentXml again, so one decoding
        // gives back exactly the row that the inline reply holds.
        QTest::newRow("escaped dataset in the result") << soapReply(dataset.toHtmlEscaped());
        // Two sibling tables have no single root, so the decoded text is not a well-formed
        // document by itself, yet the first table must be found.
        QTest::newRow("escaped table without a common root")
            << soapReply((row + "<Table><Other>1</Other></Table>").toHtmlEscaped());
        QTest::newRow("escaped dataset after other text in the result")
            << soapReply(("Dados: " + dataset).toHtmlEscaped());
        // Decoding the result gives Wrap, Inner and an empty NewDataSet; decoding the text of
        // Inner then gives the real dataset. The empty NewDataSet beside it must not end the
        // search.
        QTest::newRow("escaped twice, over two leaf elements")
            << soapReply(("<Wrap><Inner>" + dataset.toHtmlEscaped() + "</Inner></Wrap><NewDataSet/>").toHtmlEscaped());
    }
    void inlineAndEscapedPayloadsAreEqual()
    {
        QFETCH(QString, reply);
        // Compares whole payloads, so a field lost on just one of the two paths also fails.
        QCOMPARE(PosDocumentEmailPayload::fromSoapResponse(reply),
                 PosDocumentEmailPayload::fromSoapResponse(soapReply("<NewDataSet>" + row + "</NewDataSet>")));
    }

    void fieldReading_data()
    {
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("secure");
        // Host and SmtpHost both name the host, and the one that comes first in the row wins, with
        // no ranking between the names.
        QTest::newRow("the children's order decides") << "<Host>first</Host><SmtpHost>second</SmtpHost>" << "first"
                                                      << 587 << false;
        QTest::newRow("port missing") << "<SmtpHost>h</SmtpHost>" << "h" << 587 << false;
        // Text that is not a number falls back to 587 in the same way as a missing port, instead
        // of failing.
        QTest::newRow("port unreadable") << "<SmtpHost>h</SmtpHost><SmtpPort>abc</SmtpPort>" << "h" << 587 << false;
        // Accao is also accepted as the port, with its blanks trimmed. Port 465 does not switch
        // the secure flag on.
        QTest::newRow("port 465 through an older name") << "<SmtpHost>h</SmtpHost><Accao> 465 </Accao>" << "h" << 465
                                                        << false;
        QTest::newRow("secure Sim") << "<SmtpHost>h</SmtpHost><Secure> Sim </Secure>" << "h" << 587 << true;
        QTest::newRow("secure true") << "<SmtpHost>h</SmtpHost><SmtpSecure>TRUE</SmtpSecure>" << "h" << 587 << true;
        // The host's text is gathered across its child elements: "smtp" from the inner element
        // plus ".loja.pt" gives the full name.
        QTest::newRow("a host with elements marks its row and gives all its text")
            << "<SmtpHost><b>smtp</b>.loja.pt</SmtpHost>" << "smtp.loja.pt" << 587 << false;
        QTest::newRow("a repeated name keeps its first text")
            << "<SmtpHost>h</SmtpHost><SmtpHost>g</SmtpHost><SmtpPort>25</SmtpPort><SmtpPort>465</SmtpPort>" << "h"
            << 25 << false;
        QTest::newRow("secure yes is no") << "<SmtpHost>h</SmtpHost><SmtpSecure>yes</SmtpSecure>" << "h" << 587
                                          << false;
    }
    void fieldReading()
    {
        QFETCH(QString, children);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, secure);
        const auto payload = PosDocumentEmailPayload::fromSoapResponse(soapReply(minimalRow(children)));
        QCOMPARE(payload.smtpHost(), host);
        QCOMPARE(payload.smtpPort(), port);
        QCOMPARE(payload.smtpSecure(), secure);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        // The row would be readable by itself, so this shows that the error is looked at before
        // the payload.
        QTest::newRow("the server's error wins over a payload")
            << soapReply("<Erro> Documento inexistente </Erro>" + minimalRow("<SmtpHost>h</SmtpHost>"))
            << "Documento inexistente";
        // The prefix is ignored when the error element is matched, and no SOAP envelope is needed
        // around it.
        QTest::newRow("Error element") << "<R><x:Error>Sem permissao</x:Error></R>" << "Sem permissao";
        // An empty message marks a case that must succeed, with "h" as the host.
        QTest::newRow("a blank error is no error")
            << soapReply("<Erro> </Erro>" + minimalRow("<SmtpHost>h</SmtpHost>")) << "";
        QTest::newRow("no payload row") << soapReply("<NewDataSet><Table><Host>h</Host></Table></NewDataSet>")
                                        << QString::fromUtf8("O servidor não devolveu os dados de envio.");
        // Decoding the result gives A, decoding its text gives B, and just a third decoding would
        // give the dataset. The search stops after two, so the row counts as absent.
        QTest::newRow("payload only at the third level")
            << soapReply(("<A>" + ("<B>" + ("<NewDataSet>" + row + "</NewDataSet>").toHtmlEscaped() + "</B>")
                                      .toHtmlEscaped() + "</A><NewDataSet/>")
                             .toHtmlEscaped())
            << QString::fromUtf8("O servidor não devolveu os dados de envio.");
        // Password, sender and document are missing too, but the host is reported. The cases below
        // add one setting at a time and so fix the rest of the order: user, password, sender,
        // document.
        QTest::newRow("host first among missing settings")
            << "<Table><SmtpHost></SmtpHost><SmtpUser>u</SmtpUser></Table>" << "Falta o servidor SMTP.";
        QTest::newRow("missing user") << "<Table><SmtpHost>h</SmtpHost></Table>" << "Falta o utilizador SMTP.";
        QTest::newRow("missing password")
            << "<Table><SmtpHost>h</SmtpHost><SmtpUser>u</SmtpUser></Table>" << "Falta a senha SMTP.";
        QTest::newRow("missing sender")
            << "<Table><SmtpHost>h</SmtpHost><SmtpUser>u</SmtpUser><Password>p</Password></Table>"
            << "Falta o email do remetente.";
        QTest::newRow("missing document")
            << "<Table><SmtpHost>h</SmtpHost><SmtpUser>u</SmtpUser><Password>p</Password><Email>e</Email></Table>"
            << "Falta o XML do documento.";
    }
    void failures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        if (message.isEmpty()) {
            QCOMPARE(PosDocumentEmailPayload::fromSoapResponse(reply).smtpHost(), QString("h"));
            return;
        }
        try {
            PosDocumentEmailPayload::fromSoapResponse(reply);
            // Without this line a reply that is wrongly accepted would let the test pass, since no
            // comparison would run.
            QFAIL("the read did not fail");
        } catch (const PosException &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void malformedReplyFailsWithTheParserError()
    {
        // SmtpHost is never closed, so the reader must report the syntax error and not return the
        // host it has already seen.
        QVERIFY_THROWS_EXCEPTION(FormatException, PosDocumentEmailPayload::fromSoapResponse("<a><SmtpHost>h</a>"));
    }

    void subjectAndFileName_data()
    {
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("file");
        // The label replaces type, series and number in the subject, and it alone gives the file
        // name: the blank and the slash of "FT A/15" each become an underscore.
        QTest::newRow("label and company")
            << "<DocumentLabel>FT A/15</DocumentLabel><CompanyName>Loja Central</CompanyName>"
            << "FT A/15 - Loja Central" << "FT_A_15.xml";
        // With no label the file name comes from the whole subject, company included, and the
        // hyphen is kept.
        QTest::newRow("type, series and number")
            << "<DocumentType>FT</DocumentType><DocumentSeries>A</DocumentSeries><DocumentNumber>15</DocumentNumber>"
               "<CompanyName>Loja Central</CompanyName>"
            << "FT A 15 - Loja Central" << "FT_A_15_-_Loja_Central.xml";
        QTest::newRow("blank parts left out") << "<DocumentType>FR</DocumentType><DocumentNumber>3</DocumentNumber>"
                                              << "FR 3" << "FR_3.xml";
        QTest::newRow("company only") << "<CompanyName>Loja Central</CompanyName>" << "Loja Central"
                                      << "Loja_Central.xml";
        // A run of unusable characters gives one underscore: "º " after the n, " / " after the 7,
        // and "çã" inside the last word.
        QTest::newRow("non-ASCII letters become one underscore")
            << QString::fromUtf8("<DocumentLabel>  Fatura nº 7 / ação </DocumentLabel>")
            << QString::fromUtf8("Fatura nº 7 / ação") << "Fatura_n_7_a_o.xml";
        // Asterisks are fine in a subject but leave nothing for a file name, so the fixed name is
        // used.
        QTest::newRow("nothing usable in the name") << "<DocumentLabel>***</DocumentLabel>" << "***"
                                                    << "documento.xml";
        QTest::newRow("nothing at all") << "" << "" << "documento.xml";
    }
    void subjectAndFileName()
    {
        QFETCH(QString, children);
        QFETCH(QString, subject);
        QFETCH(QString, file);
        // The row is passed without an envelope, which the reader accepts as well.
        const auto payload =
            PosDocumentEmailPayload::fromSoapResponse(minimalRow("<SmtpHost>h</SmtpHost>" + children));
        QCOMPARE(payload.subject(), subject);
        QCOMPARE(payload.xmlFileName(), file);
    }
};

QTEST_GUILESS_MAIN(TstDocumentEmailPayload)
#include "tst_document_email_payload.moc"
