// The reader of the server's refusals: under each operation's rule, which replies refuse, which do not, the kind
// of failure and the server's reason.

#include "pos_reply_refusal.h"

#include <QTest>

using Rule = PosReplyRefusal::Rule;

Q_DECLARE_METATYPE(PosReplyRefusal::Rule)
Q_DECLARE_METATYPE(PosFailure)

namespace {

// A reply with its result escaped `levels` times inside the result element, as the Mob jobs carry it.
QString mobReply(QString result, int levels)
{
    for (int i = 0; i < levels; ++i)
        result = result.toHtmlEscaped();
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse><MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(result);
}

const QString soapFault = QStringLiteral(
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
    "<faultcode>soap:Server</faultcode><faultstring>Erro interno</faultstring></soap:Fault></soap:Body>"
    "</soap:Envelope>");

} // namespace

class TstPosReplyRefusal : public QObject
{
    Q_OBJECT
private slots:
    void refusals_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<PosFailure>("failure");
        QTest::addColumn<QString>("reason");
        const auto no = PosFailure::other; // the failure column of a reply that is accepted

        // POS.Close and POS.PartialClose.
        QTest::newRow("close: a server code with erro_ in any case")
            << Rule::ticketClose << "Erro_Talao_Serie_Nula" << true << PosFailure::refused << "";
        QTest::newRow("close: a SOAP fault") << Rule::ticketClose << soapFault << true << PosFailure::fault << "";
        QTest::newRow("close: an exception") << Rule::ticketClose << "<r>System.InvalidOperationException</r>" << true
                                             << PosFailure::fault << "";
        QTest::newRow("close: error") << Rule::ticketClose << "<Resultado>ERROR</Resultado>" << true
                                      << PosFailure::refused << "";
        QTest::newRow("close: erro without the underscore is no refusal")
            << Rule::ticketClose << "<r>Sem erro</r>" << false << no << "";
        QTest::newRow("close: NOK is not a word of the close")
            << Rule::ticketClose << "<Status>NOK</Status>" << false << no << "";
        QTest::newRow("close: a plain success") << Rule::ticketClose << mobReply("<Status>OK</Status>", 1) << false
                                                << no << "";

        // Pos.Vat and the tenders.
        QTest::newRow("job: ok between tags") << Rule::jobAcceptance << "<Status>OK</Status>" << false << no << "";
        QTest::newRow("job: nok beside an escaped ok")
            << Rule::jobAcceptance << "<Status>NOK</Status><x>&gt;ok&lt;</x>" << true << PosFailure::refused << "";
        QTest::newRow("job: error beside ok") << Rule::jobAcceptance << "<r>Error</r><s>>ok<</s>" << true
                                              << PosFailure::refused << "";
        QTest::newRow("job: a fault") << Rule::jobAcceptance << soapFault << true << PosFailure::fault << "";
        QTest::newRow("job: a mob response without ok")
            << Rule::jobAcceptance << "<MobResponse>feito</MobResponse>" << false << no << "";
        QTest::newRow("job: an escaped mob response") << Rule::jobAcceptance << "&lt;mobResponse&gt;" << false << no
                                                      << "";
        QTest::newRow("job: ok alone between blanks and punctuation")
            << Rule::jobAcceptance << "status: ok." << false << no << "";
        QTest::newRow("job: ok only inside words is no confirmation")
            << Rule::jobAcceptance << "book token_ok okay" << true << PosFailure::unconfirmed << "";

        // The ticket edits.
        QTest::newRow("edit: blank is no reply") << Rule::ticketEdit << "  " << true << PosFailure::noReply << "";
        QTest::newRow("edit: status OK") << Rule::ticketEdit << mobReply("<r><Status>OK</Status></r>", 0) << false
                                         << no << "";
        QTest::newRow("edit: no status") << Rule::ticketEdit << mobReply("feito", 0) << false << no << "";
        QTest::newRow("edit: a fault element") << Rule::ticketEdit << soapFault << true << PosFailure::fault << "";
        QTest::newRow("edit: erro in any case with blanks")
            << Rule::ticketEdit << mobReply("<r><Status> eRrO </Status></r>", 0) << true << PosFailure::refused << "";
        QTest::newRow("edit: FAIL in the twice escaped result")
            << Rule::ticketEdit << mobReply("<r><Status>FAIL</Status></r>", 2) << true << PosFailure::refused << "";
        QTest::newRow("edit: NOK is not a word of the edits")
            << Rule::ticketEdit << mobReply("<r><Status>NOK</Status></r>", 0) << false << no << "";
        QTest::newRow("edit: a status word in another element")
            << Rule::ticketEdit << mobReply("<r><Obs>ERRO</Obs></r>", 0) << false << no << "";
        QTest::newRow("edit: a result that only looks like XML")
            << Rule::ticketEdit << mobReply("&lt;3 obrigado", 0) << false << no << "";
        QTest::newRow("edit: not XML, with the parser's words")
            << Rule::ticketEdit << "<a>" << true << PosFailure::malformed
            << "Resposta XML inválida: Start-end tags mismatch";

        // The seller's jobs.
        QTest::newRow("seller: status NOK with its error")
            << Rule::sellerJob << "<r><Status>NOK</Status><Error> Artigo   bloqueado </Error></r>" << true
            << PosFailure::refused << "Artigo bloqueado";
        QTest::newRow("seller: a refusing status keeps its reason beside an exception")
            << Rule::sellerJob << "<r><Status>ERRO</Status><Mensagem>Sem stock</Mensagem><x>SqlException</x></r>"
            << true << PosFailure::refused << "Sem stock";
        QTest::newRow("seller: a result text that refuses")
            << Rule::sellerJob << mobReply("ERRO: encomenda fechada", 0) << true << PosFailure::refused
            << "encomenda fechada";
        QTest::newRow("seller: fault string") << Rule::sellerJob << "<FaultString>x</FaultString>" << true
                                              << PosFailure::fault << "";
        QTest::newRow("seller: an exception in any case")
            << Rule::sellerJob << "<r>System.NullReferenceEXCEPTION</r>" << true << PosFailure::fault << "";
        QTest::newRow("seller: an error element") << Rule::sellerJob << "<r><Error>1</Error></r>" << true
                                                  << PosFailure::refused << "";
        QTest::newRow("seller: NOK in a row's value")
            << Rule::sellerJob << "<r><Table><Obs>NOK</Obs></Table></r>" << false << no << "";
        QTest::newRow("seller: rows") << Rule::sellerJob << "<r><Table><Entidade>1</Entidade></Table></r>" << false
                                      << no << "";

        // SaveStock.
        QTest::newRow("stock: status nok, no reason")
            << Rule::stockSend << "<r><Status> nok </Status></r>" << true << PosFailure::refused << "";
        QTest::newRow("stock: a SOAP fault") << Rule::stockSend << soapFault << true << PosFailure::fault << "";
        QTest::newRow("stock: an error element is not a word of the stock")
            << Rule::stockSend << "<r><Error>1</Error></r>" << false << no << "";
        QTest::newRow("stock: a status that only starts like one")
            << Rule::stockSend << "<r><Status>NOKIA</Status></r>" << false << no << "";

        // The entity record of the ticket's customer.
        QTest::newRow("entity record: a fault element") << Rule::entityRecord << "<Fault>x</Fault>" << true
                                                        << PosFailure::fault << "";
        QTest::newRow("entity record: an SQL exception")
            << Rule::entityRecord << "<r>SqlException: timeout</r>" << true << PosFailure::fault << "";
        QTest::newRow("entity record: a prefixed fault is not one of its words")
            << Rule::entityRecord << "<soap:Fault>x</soap:Fault>" << false << no << "";

        // The customer search.
        QTest::newRow("entity search: too many arguments")
            << Rule::entitySearch << "Procedure has Too Many Arguments specified" << true << PosFailure::fault << "";
        QTest::newRow("entity search: a SOAP fault") << Rule::entitySearch << soapFault << true << PosFailure::fault
                                                     << "";
        QTest::newRow("entity search: rows") << Rule::entitySearch << "<r><Table><Entidade>1</Entidade></Table></r>"
                                             << false << no << "";

        // A write's status.
        QTest::newRow("write: FAIL with its message, simplified")
            << Rule::writeStatus << "<r><Status>FAIL</Status><Message>  Armazém   fechado </Message></r>" << true
            << PosFailure::refused << "Armazém fechado";
        QTest::newRow("write: Resultado ERRO") << Rule::writeStatus << "<r><Resultado>erro</Resultado></r>" << true
                                               << PosFailure::refused << "";
        QTest::newRow("write: a server code as the result")
            << Rule::writeStatus << "<r><SaveStockResult>ERRO_ARTIGO</SaveStockResult></r>" << true
            << PosFailure::refused << "ERRO_ARTIGO";
        QTest::newRow("write: NOK in a row's value")
            << Rule::writeStatus << "<r><Resultado>OK</Resultado><Table><Obs>NOK</Obs></Table></r>" << false << no
            << "";
        QTest::newRow("write: not XML refuses nothing") << Rule::writeStatus << "NOK" << false << no << "";
    }
    void refusals()
    {
        QFETCH(Rule, rule);
        QFETCH(QString, reply);
        QFETCH(bool, refused);
        QFETCH(PosFailure, failure);
        QFETCH(QString, reason);
        const std::optional<PosRefusal> refusal = PosReplyRefusal::of(rule, reply);
        QCOMPARE(refusal.has_value(), refused);
        if (!refusal)
            return;
        QCOMPARE(refusal->failure, failure);
        QCOMPARE(refusal->reason, reason);
    }

    void refusingStatuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("refusing");
        QTest::newRow("NOK") << "NOK" << true;
        QTest::newRow("erro in lower case with blanks") << "  erro " << true;
        QTest::newRow("a server code") << "ERRO_TALAO" << true;
        QTest::newRow("followed by a reason") << "NOK - sem stock" << true;
        QTest::newRow("followed by a letter") << "FAILED" << false;
        QTest::newRow("OK") << "OK" << false;
        QTest::newRow("empty") << "" << false;
    }
    void refusingStatuses()
    {
        QFETCH(QString, status);
        QFETCH(bool, refusing);
        QCOMPARE(PosReplyRefusal::isRefusing(status), refusing);
    }
};

QTEST_GUILESS_MAIN(TstPosReplyRefusal)
#include "tst_pos_reply_refusal.moc"
