#pragma once

// The close of a ticket against the scripted back office: on top of the till of workspace_fixture.h, the server's
// side of a close (the tax id on the ticket, tenders, the full and the partial close, the issued documents with their
// fiscal fields and tax summary, and the list of the latest documents), kept in BackOffice::model.

#include "classic_close_tenders.h"
#include "classic_entry_finish.h"
#include "classic_ticket_close.h"
#include "test_context.h"
#include "workspace_fixture.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace CloseFixture {

using WorkspaceFixture::Pairs;

// How the server takes a partial close.
enum class PartialOutcome {
    applied,         // applies it and acknowledges it
    lostBeforeApply, // the request is read, nothing is applied, the reply is cut off
    lostAfterApply,  // applies it, then the reply is cut off
};

struct CloseTill
{
    BackOffice &office;
    WorkspaceFixture::Till till;
    int nextTicket = 9001;    // the ticket numbers the server gives issued documents and copies
    int nextNumber = 1;       // document numbers
    // Replies of POS.Get 2.0 (the fiscal read) that carry no fiscal identity before the one that does; -1: never.
    int blankFiscalReads = 0;
    // The closed ticket stays open on the table (the server did not really close it).
    bool keepClosedTicket = false;
    // The n-th POS.Payment.Add (1-based) refused with this reply.
    int refusedPaymentAdd = 0;
    QString paymentRefusal = QStringLiteral("<Status>NOK</Status>");
    PartialOutcome partialOutcome = PartialOutcome::applied;
    // Runs when the tax summary of a document is read (the last read before the document is shown).
    std::function<void()> onIvaRead;
    int paymentAdds = 0;

    explicit CloseTill(BackOffice &backOffice) : office(backOffice), till(backOffice) {}

    static QString money(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

    static double lineTotal(const BackOfficeModel::Line &line)
    {
        return line.extra.value("Valor_Linha_Total").replace(u',', u'.').toDouble();
    }

    // Opens a ticket of `count` lines of 2,50 on the table.
    BackOfficeModel::Ticket &seat(const QString &mesa, int count)
    {
        BackOfficeModel::Ticket &ticket = office.model.openTicket(mesa);
        for (int i = 1; i <= count; ++i) {
            BackOfficeModel::Line line{QString::number(i), QStringLiteral("R%1").arg(i),
                                       QStringLiteral("Artigo %1").arg(i), "1", "2,50", {}};
            line.extra.insert("Valor_Linha_Total", "2,50");
            line.extra.insert("Valor_Linha", "2,03");
            line.extra.insert("Valor_Imposto", "0,47");
            line.extra.insert("Numero_Linha_Documento", QString::number(100 + i));
            ticket.lines.append(line);
        }
        return ticket;
    }

    // Issues a document of `lines` from `source` under a new ticket number (or the source's own).
    BackOfficeModel::Document &issue(const BackOfficeModel::Ticket &source, const QString &type, const QString &serie,
                                     const QList<BackOfficeModel::Line> &lines, bool ownNumber)
    {
        BackOfficeModel::Ticket issued;
        issued.talao = ownNumber ? source.talao : QString::number(nextTicket++);
        issued.mesa = source.mesa;
        issued.lines = lines;
        issued.closed = true;
        if (!ownNumber)
            office.model.tickets.append(issued);
        double total = 0;
        for (const auto &line : lines)
            total += lineTotal(line);
        BackOfficeModel::Document document{type, serie, QString::number(nextNumber++), issued.talao, {}};
        document.fields.insert("Mesa", source.mesa);
        document.fields.insert("Valor_Total", money(total));
        document.fields.insert("ATCUD", QStringLiteral("JFXK-%1").arg(document.numero));
        office.model.documents.append(document);
        return office.model.documents.last();
    }

    const BackOfficeModel::Document *documentOf(const QString &talao) const
    {
        for (const auto &document : office.model.documents)
            if (document.talao == talao)
                return &document;
        return nullptr;
    }

    static BackOfficeReply ok() { return BackOfficeReply::mobResult(QStringLiteral("<Status>OK</Status>")); }

    void install()
    {
        till.install();
        office.answerWith("POS.Get", [this](const BackOfficeRequest &request) { return read(request); });
        // The tax id and customer sent are written on the ticket's lines, where the next reading finds them.
        office.answerWith("Pos.Vat", [this](const BackOfficeRequest &request) {
            const QString entity = request.value("Entity").value_or(QString());
            const QString vat = request.value("VatNumber").value_or(QString());
            if (auto *ticket = office.model.ticket(request.query.value_or(QString())))
                for (auto &line : ticket->lines) {
                    line.extra.insert("Entidade", entity.isEmpty() ? QStringLiteral("0") : entity);
                    line.extra.insert("Contribuinte", vat);
                    line.extra.insert("Nome", QStringLiteral("Cliente %1").arg(entity));
                }
            return ok();
        });
        office.answerWith("POS.Payment.Clear", [this](const BackOfficeRequest &request) {
            if (auto *ticket = office.model.ticket(request.query.value_or(QString())))
                ticket->payments.clear();
            return ok();
        });
        office.answerWith("POS.Payment.Add", [this](const BackOfficeRequest &request) {
            if (++paymentAdds == refusedPaymentAdd)
                return BackOfficeReply::mobResult(paymentRefusal);
            if (auto *ticket = office.model.ticket(request.query.value_or(QString())))
                ticket->payments.append({request.value("Payment_Type").value_or(QString()),
                                         request.value("Method").value_or(QString()),
                                         request.value("Amount").value_or(QString())});
            return ok();
        });
        // A discount in percent on every line of the ticket, confirmed for the request's ComId.
        office.answerWith("POS.Discount", [this](const BackOfficeRequest &request) {
            const QString talao = request.query.value_or(QString());
            const double percent = request.value("Discount").value_or("0").toDouble();
            if (auto *ticket = office.model.ticket(talao))
                for (auto &line : ticket->lines)
                    line.extra.insert("Valor_Linha_Total", money(lineTotal(line) * (1 - percent / 100)));
            return BackOfficeReply::mobResult(
                QStringLiteral("<Status>OK</Status><ComId>%1</ComId><Talao>%2</Talao>").arg(request.comId, talao));
        });
        office.answerWith("POS.Close", [this](const BackOfficeRequest &request) { return fullClose(request); });
        office.answerWith("POS.PartialClose", [this](const BackOfficeRequest &request) { return partialClose(request); });
        office.answerWith("Pos.IVA", [this](const BackOfficeRequest &) {
            if (onIvaRead)
                onIvaRead();
            return BackOfficeReply::mobResult(BackOffice::rowsXml(
                {{{"Imposto", "IVA"}, {"Incidencia", "6,09"}, {"Taxa", "23"}, {"Valor", "1,41"}, {"Tipo_Documento", "IVA"}}}));
        });
    }

    BackOfficeReply read(const BackOfficeRequest &request)
    {
        const QString version = request.version.value_or(QString());
        const QString query = request.query.value_or(QString());
        if (version == u"2.0") {
            const BackOfficeModel::Document *document = documentOf(query);
            if (!document)
                return BackOfficeReply::mobResult(QString());
            if (blankFiscalReads < 0 || (blankFiscalReads > 0 && blankFiscalReads--))
                return BackOfficeReply::mobResult(
                    QStringLiteral("<Documento><Talao>%1</Talao><ATCUD>0</ATCUD></Documento>").arg(query));
            // The document's fiscal fields, then its lines, as the history reads an issued document.
            Pairs fields{{"Talao", query},
                         {"Tipo_Documento", document->tipo},
                         {"Serie", document->serie},
                         {"Numero_Documento", document->numero}};
            for (auto it = document->fields.begin(); it != document->fields.end(); ++it)
                fields.append({it.key(), it.value()});
            QList<Pairs> rows{fields};
            if (const BackOfficeModel::Ticket *issued = office.model.ticket(query))
                rows += WorkspaceFixture::Till::lineRows(*issued);
            return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
        }
        if (version == u"0.2") {
            QList<Pairs> rows;
            for (const auto &document : office.model.documents)
                rows.append({{"Talao", document.talao},
                             {"Tipo_Documento", document.tipo},
                             {"Serie", document.serie},
                             {"Numero_Documento", document.numero},
                             {"Data", QDate::currentDate().toString(Qt::ISODate)},
                             {"Valor_Total", document.fields.value("Valor_Total")},
                             {"Mesa", document.fields.value("Mesa")}});
            return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
        }
        return till.ticketRead(request);
    }

    BackOfficeReply fullClose(const BackOfficeRequest &request)
    {
        BackOfficeModel::Ticket *ticket = office.model.ticket(request.query.value_or(QString()));
        if (!ticket || ticket->closed)
            return BackOfficeReply::mobResult(QStringLiteral("<Status>ERRO_TALAO</Status>"));
        const QString type = request.value("Doc_Type").value_or(QString());
        const QList<BackOfficeModel::Line> lines = ticket->lines;
        const BackOfficeModel::Ticket source = *ticket;
        if (!keepClosedTicket)
            ticket->closed = true;
        issue(source, type, request.value("Serie").value_or(QString()), lines, /*ownNumber*/ true);
        if (request.value("Payment_Type") == std::optional<QString>(QStringLiteral("CC"))) {
            // The table preview: a copy of the ticket opens on the table under a new number.
            BackOfficeModel::Ticket copy = source;
            copy.talao = QString::number(nextTicket++);
            copy.closed = false;
            copy.payments.clear();
            office.model.tickets.append(copy);
        }
        return BackOfficeReply::mobResult(QStringLiteral("<Status>OK</Status><Talao>%1</Talao>").arg(source.talao));
    }

    BackOfficeReply partialClose(const BackOfficeRequest &request)
    {
        const QString talao = request.query.value_or(QString());
        BackOfficeModel::Ticket *ticket = office.model.ticket(talao);
        if (partialOutcome == PartialOutcome::lostBeforeApply)
            return BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(4000);
        if (!ticket || ticket->closed)
            return BackOfficeReply::mobResult(QStringLiteral("<Status>ERRO</Status>"));
        const QStringList chosen = request.values("Numero_Linha");
        QList<BackOfficeModel::Line> closed;
        for (qsizetype i = ticket->lines.size() - 1; i >= 0; --i)
            if (chosen.contains(ticket->lines[i].numeroLinha))
                closed.prepend(ticket->lines.takeAt(i));
        const BackOfficeModel::Ticket source = *ticket;
        const BackOfficeModel::Document &document =
            issue(source, request.value("Doc_Type").value_or(QString()), request.value("Serie").value_or(QString()),
                  closed, /*ownNumber*/ false);
        if (partialOutcome == PartialOutcome::lostAfterApply)
            return BackOfficeReply::text(QStringLiteral("<soap:Envelope>")).cutOff(4000);
        return BackOfficeReply::mobResult(QStringLiteral("<Ack><Status>OK</Status><ComId>%1</ComId><Talao_Emitido>%2"
                                                         "</Talao_Emitido><Talao_Restante>%3</Talao_Restante></Ack>")
                                              .arg(request.comId, document.talao, talao));
    }
};

// One partial line of the ticket: line `numero` of `ticket`, all of its quantity.
inline PosPartialCloseLine partialLine(const BackOfficeModel::Ticket &ticket, const QString &numero)
{
    for (const auto &line : ticket.lines)
        if (line.numeroLinha == numero)
            return PosPartialCloseLine({.numeroLinha = line.numeroLinha,
                                        .numeroLinhaDocumento = line.extra.value("Numero_Linha_Documento"),
                                        .referencia = line.referencia,
                                        .descricao = line.descricao,
                                        .quantity = Quantity::whole(1),
                                        .originalQuantity = Quantity::whole(1),
                                        .valor = line.valor,
                                        .valorLinhaTotal = line.extra.value("Valor_Linha_Total")});
    return PosPartialCloseLine({});
}

// A payment request of the whole ticket, or of some of its lines.
inline ClassicPaymentRequest paymentOf(const QString &type, const QString &amount,
                                       QList<PosInvoicePaymentPart> parts = {},
                                       QList<PosPartialCloseLine> partial = {})
{
    ClassicPaymentRequest request;
    request.paymentCode = parts.isEmpty() ? QStringLiteral("N") : parts.first().methodCode;
    request.documentType = type;
    request.series = QStringLiteral("A");
    request.amount = Money::parse(amount);
    request.paymentParts = std::move(parts);
    request.partialLines = std::move(partial);
    return request;
}

// Every failure text the close can show, known to PosText::message.
inline void knowCloseTexts()
{
    WorkspaceFixture::knowTexts(
        {ClassicCloseReads::pendingConfirmation, ClassicTicketClose::noFiscalIdentity,
         ClassicEntryFinish::entryNotRegistered, PosCloseAttemptStore::uncertainMessage(),
         ClassicTicketClose::pendingUnreadable, ClassicTicketClose::lostStillOpen, ClassicTicketClose::lostUnknown, ClassicTicketClose::closeUnanswered,
         ClassicTicketClose::issuedAnswerLost, ClassicTicketClose::issuedStoppedOnScreen, QStringLiteral("Registo de fecho pendente ilegível."),
         QStringLiteral("O documento requer contribuinte válido."),
         QStringLiteral("Nota de crédito requer cliente associado."),
         QStringLiteral("Fatura/Recibo requer cliente associado."),
         QStringLiteral("A visualização de mesa requer o talão completo."),
         QStringLiteral("Visualização de mesa não suportada para o tipo de documento TK."),
         QStringLiteral("Não foi possível adicionar o pagamento Visa. <Status>NOK</Status>"),
         QStringLiteral("Não foi possível confirmar o fecho do documento."),
         QStringLiteral("A visualização foi emitida, mas não foi possível confirmar a cópia aberta na mesa. Consulte "
                        "o histórico antes de repetir."),
         QStringLiteral("Não foi possível gravar no armazenamento seguro."),
         QStringLiteral("A terminar pedidos pendentes...")});
}

// The action of each request, with its version and query where they tell requests of one action apart.
inline QStringList trace(const BackOffice &office, qsizetype from = 0)
{
    QStringList out;
    const auto &requests = office.requests();
    for (qsizetype i = from; i < requests.size(); ++i) {
        const auto &request = requests.at(i);
        QString line = request.action.isEmpty() ? request.operation : request.action;
        if (request.action == u"POS.Get")
            line += u'|' + request.version.value_or(QString()) + u'|' + request.query.value_or(QString());
        out << line;
    }
    return out;
}

} // namespace CloseFixture
