#pragma once

// The back office of a day at the till, for the roads through the whole program: the login, the classic till of
// the close tests (configuration, layout, tickets, tenders, the full and partial close, the issued documents and
// their fiscal fields), the look-ups of the payment screen, and a QR payload on every issued document.

#include "back_office.h"
#include "close_fixture.h"
#include "esc_pos_decoder.h"
#include "login_fixture.h"
#include "payment_fixture.h"

#include <QStringList>

namespace Flows {

struct FlowBackOffice
{
    BackOffice office;
    CloseFixture::CloseTill till{office};

    static QString qrPayload(const QString &numero)
    {
        return QStringLiteral("A:509999999*B:999999990*C:PT*D:FS*F:20240501*G:TK A/%1*H:JFXK-%1*O:3.00*Q:abcd").arg(numero);
    }

    FlowBackOffice()
    {
        till.install();
        PaymentFixture::answerLookups(office);
        office.answer(QStringLiteral("Access"), LoginFixture::grantedReply());
        // Every document the server issues carries what a Portuguese receipt needs: the issuer, its unique id and
        // its QR payload, among its fiscal fields.
        office.answerWith(QStringLiteral("POS.Close"), [this](const BackOfficeRequest &request) {
            const qsizetype before = office.model.documents.size();
            const BackOfficeReply reply = till.fullClose(request);
            completeDocuments(before);
            return reply;
        });
        office.answerWith(QStringLiteral("POS.PartialClose"), [this](const BackOfficeRequest &request) {
            const qsizetype before = office.model.documents.size();
            const BackOfficeReply reply = till.partialClose(request);
            completeDocuments(before);
            return reply;
        });
        // The room: tables 1 to 8, and the open tickets with their totals.
        QList<WorkspaceFixture::Pairs> tables;
        for (int mesa = 1; mesa <= 8; ++mesa)
            tables.append({{QStringLiteral("Mesa"), QString::number(mesa)}});
        office.answer(QStringLiteral("POS.Tables"), BackOfficeReply::mobResult(BackOffice::rowsXml(tables)));
        office.answerWith(QStringLiteral("POS.Get"), [this](const BackOfficeRequest &request) {
            numberDocumentLines();
            if (request.query != std::optional<QString>(QStringLiteral("%")) || request.version == u"2.0"
                || request.version == u"0.2")
                return till.read(request);
            QList<WorkspaceFixture::Pairs> rows;
            for (const auto &ticket : office.model.tickets) {
                if (ticket.closed)
                    continue;
                double total = 0;
                for (const auto &line : ticket.lines)
                    total += CloseFixture::CloseTill::lineTotal(line);
                rows.append({{"Mesa", ticket.mesa}, {"Talao", ticket.talao}, {"Tipo_Documento", till.till.documentType},
                             {"Data_Talao", till.till.openedAt}, {"Total", CloseFixture::CloseTill::money(total)}});
            }
            return BackOfficeReply::mobResult(WorkspaceFixture::getResult(rows, request.version.value_or(QString())));
        });
        // The customer sent goes onto the ticket's lines, under the name the search gave it.
        office.answerWith(QStringLiteral("Pos.Vat"), [this](const BackOfficeRequest &request) {
            const QString entity = request.value(QStringLiteral("Entity")).value_or(QString());
            if (auto *ticket = office.model.ticket(request.query.value_or(QString())))
                for (auto &line : ticket->lines) {
                    line.extra.insert(QStringLiteral("Entidade"), entity.isEmpty() ? QStringLiteral("0") : entity);
                    line.extra.insert(QStringLiteral("Contribuinte"), request.value(QStringLiteral("VatNumber")).value_or(QString()));
                    line.extra.insert(QStringLiteral("Nome"), entity == u"31" ? QStringLiteral("Ana Lopes") : QString());
                }
            return CloseFixture::CloseTill::ok();
        });
        // The customers the search finds.
        office.answer(QStringLiteral("Entity.Query"),
                      BackOfficeReply::soapResult(QStringLiteral("SX"),
                                                  BackOffice::rowsXml({{{"Entidade", "31"},
                                                                        {"Nome", "Ana Lopes"},
                                                                        {"Contribuinte", "501964843"},
                                                                        {"Email", "ana@loja.pt"}},
                                                                       {{"Entidade", "7"}, {"Nome", "Rui Costa"}}})));
    }

    // Every ticket line carries its line number in the document, as the server writes it.
    void numberDocumentLines()
    {
        for (auto &ticket : office.model.tickets)
            for (auto &line : ticket.lines)
                if (!line.extra.contains(QStringLiteral("Numero_Linha_Documento")))
                    line.extra.insert(QStringLiteral("Numero_Linha_Documento"), QString::number(100 + line.numeroLinha.toInt()));
    }

    void completeDocuments(qsizetype from)
    {
        for (qsizetype i = from; i < office.model.documents.size(); ++i) {
            auto &document = office.model.documents[i];
            document.fields.insert(QStringLiteral("QRCode"), qrPayload(document.numero));
            document.fields.insert(QStringLiteral("uNike"), QStringLiteral("TK A/") + document.numero);
            document.fields.insert(QStringLiteral("Cabecalho"), QStringLiteral("Loja Central"));
            document.fields.insert(QStringLiteral("NIF_Empresa"), QStringLiteral("509999999"));
            // The customer the ticket carried.
            if (const BackOfficeModel::Ticket *ticket = office.model.ticket(document.talao);
                ticket && !ticket->lines.isEmpty()) {
                const auto &extra = ticket->lines.first().extra;
                if (!extra.value(QStringLiteral("Contribuinte")).isEmpty()) {
                    document.fields.insert(QStringLiteral("Contribuinte"), extra.value(QStringLiteral("Contribuinte")));
                    document.fields.insert(QStringLiteral("Nome"), extra.value(QStringLiteral("Nome")));
                }
            }
        }
    }

    // The requests of that action, or of that operation.
    QList<BackOfficeRequest> requests(const QString &key) const { return office.requestsFor(key); }
    QString value(const BackOfficeRequest &request, const QString &name) const
    {
        return request.value(name).value_or(QStringLiteral("<none>"));
    }
};

// A Mob reply whose result holds the rows as elements, as the server writes some of its reads.
inline BackOfficeReply inlineRows(const QList<QList<QPair<QString, QString>>> &rows)
{
    return BackOfficeReply::text(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                                "<soap:Body><MobResponse><MobResult>%1</MobResult></MobResponse>"
                                                "</soap:Body></soap:Envelope>")
                                     .arg(BackOffice::rowsXml(rows)));
}

// The receipt as the printer reads it.
inline EscPosTicket receipt(const QByteArray &bytes)
{
    return EscPosDecoder::decode(bytes);
}

} // namespace Flows
