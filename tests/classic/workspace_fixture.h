#pragma once

// The classic workspace against the scripted back office: a session pointed at it, a host whose pages answer from
// the test, and a small till on the server side (configuration, layout, catalogue, tables with their tickets and
// lines, line inserts) kept in BackOffice::model.

#include "back_office.h"
#include "classic_workspace_host.h"
#include "classic_workspace_state.h"
#include "global_data.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>

namespace WorkspaceFixture {

using Pairs = QList<QPair<QString, QString>>;

// A new session (its own token, so its own capability keys) whose endpoint override is the back office.
inline GlobalData sessionAt(const BackOffice &office, const QString &caminho = QStringLiteral("https://loja.example/app"),
                            const QString &pais = QStringLiteral("PT"))
{
    static int count = 0;
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.sessao = QStringLiteral("Ws-%1-abcdefghijklmnop").arg(++count);
    fields.codigoLingua = QStringLiteral("pt");
    fields.utilizador = QStringLiteral("Ana Lopes");
    fields.userId = QStringLiteral("42");
    fields.nivel = QStringLiteral("1");
    fields.pais = pais;
    fields.caminho = caminho;
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    return GlobalData(fields);
}

// The pages around the workspace, answered by the test: each call is recorded, and a page without an answer
// closes at once with nothing.
class ScriptedHost final : public ClassicWorkspaceHost
{
public:
    QStringList calls;
    std::function<QCoro::Task<std::optional<PosEntitySearchResult>>()> onSearchCustomer;
    std::function<QCoro::Task<std::optional<QString>>()> onSelectTable;
    std::function<QCoro::Task<std::optional<ClassicPaymentRequest>>(const ClassicPaymentInputs &)> onPayment;
    QList<ClassicPaymentInputs> payments; // what each payment page was opened with
    std::function<QCoro::Task<void>()> onPage; // delivery, history, reports, configuration
    std::function<QCoro::Task<QString>()> onScanBarcode;
    std::function<void()> onExitToLogin; // called as the login replaces the workspace

    QCoro::Task<std::optional<PosEntitySearchResult>> searchCustomer(GlobalData) override
    {
        calls << QStringLiteral("searchCustomer");
        if (!onSearchCustomer)
            co_return std::nullopt;
        auto answer = onSearchCustomer();
        const auto chosen = co_await answer;
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> selectTable(GlobalData, PosTerminal, QString mesa, QString documentType,
                                                    int numeroMesas) override
    {
        calls << QStringLiteral("selectTable:%1|%2|%3").arg(mesa, documentType).arg(numeroMesas);
        if (!onSelectTable)
            co_return std::nullopt;
        auto answer = onSelectTable();
        const auto chosen = co_await answer;
        co_return chosen;
    }
    QCoro::Task<std::optional<ClassicPaymentRequest>> payment(ClassicPaymentInputs inputs) override
    {
        calls << QStringLiteral("payment:%1").arg(inputs.talao);
        payments << inputs;
        if (!onPayment)
            co_return std::nullopt;
        auto answer = onPayment(inputs);
        const auto request = co_await answer;
        co_return request;
    }
    QList<PosInvoice> previews; // the documents each preview was opened with
    QStringList previewNotices; // the line each preview was opened with
    std::function<QCoro::Task<void>(const PosInvoice &)> onPreview; // closes at once when not set
    QCoro::Task<void> preview(PosInvoice invoice, GlobalData, QString notice) override
    {
        calls << QStringLiteral("preview:%1").arg(invoice.documentNumber().value_or(QString()));
        previews << invoice;
        previewNotices << notice;
        if (!onPreview)
            co_return;
        auto shown = onPreview(invoice);
        co_await shown;
    }
    QList<PosHistoryDocument> historyDocuments; // the documents of the history opened in the preview
    QCoro::Task<void> historyDocument(GlobalData, PosHistoryDocument document) override
    {
        calls << QStringLiteral("historyDocument:%1").arg(document.talao());
        historyDocuments << document;
        co_return;
    }
    QCoro::Task<void> deliveryAddresses(GlobalData, std::optional<PosEntitySearchResult> entity, ClassicBrand) override
    {
        calls << QStringLiteral("deliveryAddresses:%1").arg(entity ? entity->code() : QStringLiteral("-"));
        auto shown = page();
        co_await shown;
    }
    QCoro::Task<void> documentHistory(GlobalData) override
    {
        calls << QStringLiteral("documentHistory");
        auto shown = page();
        co_await shown;
    }
    QCoro::Task<void> reports(GlobalData) override
    {
        calls << QStringLiteral("reports");
        auto shown = page();
        co_await shown;
    }
    QCoro::Task<void> configuration() override
    {
        calls << QStringLiteral("configuration");
        auto shown = page();
        co_await shown;
    }
    QCoro::Task<QString> scanBarcode() override
    {
        calls << QStringLiteral("scanBarcode");
        if (!onScanBarcode)
            co_return QString();
        auto answer = onScanBarcode();
        const QString code = co_await answer;
        co_return code;
    }
    QCoro::Task<void> exitToLogin() override
    {
        calls << QStringLiteral("exitToLogin");
        if (onExitToLogin)
            onExitToLogin();
        co_return;
    }

private:
    QCoro::Task<void> page()
    {
        if (!onPage)
            co_return;
        auto answer = onPage();
        co_await answer;
    }
};

// A POS.Get result: the rows, and the marker by which the server confirms the lean read versions.
inline QString getResult(const QList<Pairs> &rows, const QString &version)
{
    QString out = BackOffice::rowsXml(rows);
    out.chop(int(QStringLiteral("</NewDataSet>").size()));
    return out + QStringLiteral("<POS_Get_Version>%1</POS_Get_Version></NewDataSet>").arg(version);
}

inline QString configRow(const Pairs &row)
{
    return BackOffice::rowsXml({row});
}

const QString layoutXml = QStringLiteral(
    "<Familias>"
    "<Codigo_Familia Codigo=\"10\" Descricao=\"Bebidas\">"
    "<Produto Codigo_Produto=\"A1\" Descricao_Produto=\"Água\"/>"
    "<Produto Codigo_Produto=\"A2\" Descricao_Produto=\"Sumo\"/>"
    "</Codigo_Familia>"
    "<Codigo_Familia Codigo=\"20\" Descricao=\"Pratos\">"
    "<Produto Codigo_Produto=\"P1\" Descricao_Produto=\"Bitoque\"/>"
    "</Codigo_Familia>"
    "</Familias>");

// One line row of a ticket as the server writes it.
inline Pairs lineRow(const QString &talao, const QString &numero, const QString &referencia, const QString &descricao,
                     const QString &quantidade, const QString &valor, const QString &total,
                     const QString &semImposto = {}, const QString &imposto = {})
{
    Pairs row{{"Talao", talao},           {"Numero_Linha", numero}, {"Referencia", referencia},
              {"Descricao", descricao},   {"Quantidade", quantidade}, {"Valor", valor},
              {"Valor_Linha_Total", total}};
    if (!semImposto.isEmpty())
        row.append({"Valor_Linha", semImposto});
    if (!imposto.isEmpty())
        row.append({"Valor_Imposto", imposto});
    return row;
}

// A till on the scripted back office: the configuration with the document type "TK", the layout and catalogue, the
// tickets of the model (each line with the extra values Valor_Linha, Valor_Imposto as given), and POS.Insert adding
// to or removing from the open ticket of the table.
struct Till
{
    BackOffice &office;
    QString documentType = QStringLiteral("TK");
    Pairs config{{"Tipo_Documento", "tk"}, {"Numero_Mesas", "24"}, {"Data_Acesso", "2024-05-01 10:20:30"}};
    QString catalogue = BackOffice::rowsXml({{{"Referencia", "A1"}, {"Imagem", "agua.png"}}});
    std::chrono::milliseconds insertDelay{0};
    bool holdInserts = false; // each POS.Insert waits for BackOffice::release()
    // The reply text of the n-th POS.Insert (1-based) instead of the usual "OK", when the test sets it.
    std::function<std::optional<QString>(int)> insertStatus;
    int inserts = 0;
    double unitPrice = 1.5;
    QString openedAt = QStringLiteral("2024-05-01 09:00:00"); // Data_Talao of every ticket
    QHash<QString, Pairs> ticketFields; // further values of a ticket's row (its customer), by ticket number

    explicit Till(BackOffice &backOffice) : office(backOffice) {}

    QList<Pairs> ticketRows(const BackOfficeModel::Ticket &ticket) const
    {
        Pairs row{{"Mesa", ticket.mesa}, {"Talao", ticket.talao}, {"Tipo_Documento", documentType},
                  {"Data_Talao", openedAt}};
        row.append(ticketFields.value(ticket.talao));
        return {row};
    }

    static QList<Pairs> lineRows(const BackOfficeModel::Ticket &ticket)
    {
        QList<Pairs> rows;
        for (const auto &line : ticket.lines) {
            Pairs row{{"Talao", ticket.talao},     {"Numero_Linha", line.numeroLinha}, {"Referencia", line.referencia},
                      {"Descricao", line.descricao}, {"Quantidade", line.quantidade}, {"Valor", line.valor}};
            for (auto it = line.extra.begin(); it != line.extra.end(); ++it)
                row.append({it.key(), it.value()});
            rows.append(row);
        }
        return rows;
    }

    // POS.Get: the open ticket of a table ("-" and the table), the open tickets ("%"), or the lines of an open
    // ticket (a closed one is read as an issued document, by the version of that read).
    BackOfficeReply ticketRead(const BackOfficeRequest &request) const
    {
        const QString query = request.query.value_or(QString());
        const QString version = request.version.value_or(QString());
        QList<Pairs> rows;
        if (query.startsWith(u'-')) {
            if (auto *ticket = office.model.openTicketOf(query.mid(1)))
                rows = ticketRows(*ticket);
        } else if (query == u"%") {
            for (const auto &ticket : office.model.tickets)
                if (!ticket.closed)
                    rows.append(ticketRows(ticket));
        } else if (auto *ticket = office.model.ticket(query); ticket && !ticket->closed) {
            rows = lineRows(*ticket);
        }
        return BackOfficeReply::mobResult(getResult(rows, version));
    }

    void install()
    {
        office.answer("POS.Config", BackOfficeReply::mobResult(configRow(config)));
        office.answer("POS.XML", BackOfficeReply::mobResult(layoutXml));
        office.answer("POS.Catalog", BackOfficeReply::mobResult(catalogue));
        office.answerWith("POS.Get", [this](const BackOfficeRequest &request) { return ticketRead(request); });
        office.answerWith("POS.Lines", [this](const BackOfficeRequest &request) {
            QList<Pairs> rows;
            if (auto *ticket = office.model.openTicketOf(request.value("Table").value_or(QString())))
                rows = lineRows(*ticket);
            return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
        });
        office.answerWith("POS.Insert", [this](const BackOfficeRequest &request) {
            const QString mesa = request.value("Table").value_or(QString());
            const QString reference = request.value("Reference").value_or(QString());
            const QString command = request.value("Command").value_or(QString());
            auto *ticket = office.model.openTicketOf(mesa);
            if (!ticket)
                ticket = &office.model.openTicket(mesa);
            if (command == u"I") {
                const int number = int(ticket->lines.size()) + 1;
                const QString quantity = request.value("Quantity").value_or("1");
                const double total = quantity.toDouble() * unitPrice;
                BackOfficeModel::Line line{QString::number(number), reference, QStringLiteral("Artigo ") + reference,
                                           quantity, QString::number(unitPrice, 'f', 2).replace('.', ','), {}};
                line.extra.insert("Valor_Linha_Total", QString::number(total, 'f', 2).replace('.', ','));
                ticket->lines.append(line);
            } else if (command == u"E") {
                for (qsizetype i = ticket->lines.size() - 1; i >= 0; --i)
                    if (ticket->lines[i].referencia == reference) {
                        ticket->lines.removeAt(i);
                        break;
                    }
            }
            const int count = ++inserts;
            QString status = QStringLiteral("<Status>OK</Status>");
            if (insertStatus)
                status = insertStatus(count).value_or(status);
            auto reply = BackOfficeReply::mobResult(status).withDelay(insertDelay);
            return holdInserts ? reply.held() : reply;
        });
    }
};

// The temporary entry of an entry-only terminal on the scripted back office (POS.Entry): its lines, each insert
// adding one (or removing the last of that reference), each reply carrying the whole entry with the request's
// ComId, operation and table; `spoil` lets a test change the reply text of a request.
struct EntryTill
{
    BackOffice &office;
    QList<Pairs> lines;
    std::function<QString(const BackOfficeRequest &, const QString &reply)> spoil;

    explicit EntryTill(BackOffice &backOffice) : office(backOffice) {}

    static QString entry(const QString &comId, const QString &operation, const QString &table, const QList<Pairs> &lines)
    {
        QString body;
        for (const auto &line : lines) {
            body += QStringLiteral("<Line>");
            for (const auto &[name, value] : line)
                body += QStringLiteral("<%1>%2</%1>").arg(name, BackOffice::escape(value));
            body += QStringLiteral("</Line>");
        }
        return QStringLiteral("<PosEntry><Entry_Contract>1</Entry_Contract><Status>OK</Status><ComId>%1</ComId>"
                              "<Entry_Operation>%2</Entry_Operation><Table>%3</Table><Lines>%4</Lines></PosEntry>")
            .arg(comId, operation, table, body);
    }

    void install()
    {
        office.answerWith("POS.Entry", [this](const BackOfficeRequest &request) {
            const QString operation = request.query.value_or(QString());
            const QString command = request.value("Command").value_or(QString());
            const QString reference = request.value("Reference").value_or(QString());
            if (operation == u"Insert" && command == u"I") {
                const QString quantity = request.value("Quantity").value_or("1");
                lines.append({{"Numero_Linha", QString::number(lines.size() + 1)},
                              {"Numero_Linha_Documento", QString::number(lines.size() + 101)},
                              {"Referencia", reference},
                              {"Descricao", QStringLiteral("Artigo ") + reference},
                              {"Quantidade", quantity},
                              {"Valor", "2,00"},
                              {"Valor_Linha_Total", QString::number(int(quantity.toDouble()) * 2) + QStringLiteral(",00")}});
            } else if (operation == u"Insert" && command == u"R") {
                lines.clear();
            }
            QString reply = entry(request.comId, operation, request.value("Table").value_or(QString()), lines);
            if (spoil)
                reply = spoil(request, reply);
            return BackOfficeReply::mobResult(reply);
        });
    }
};

// Translation assets that know these Portuguese failure texts, so that PosText::message shows them as they are
// (without assets it shows its general failure text). Loaded once for the whole test process.
inline void knowTexts(const QStringList &texts)
{
    TestContext context;
    QJsonObject keys;
    QJsonObject messages;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString key = QStringLiteral("workspaceText%1").arg(i);
        keys.insert(texts[i], key);
        messages.insert(key, texts[i]);
    }
    const QJsonObject translations{{"pt", QJsonObject{{"messages", messages}}}};
    context.assets.files[QString::fromLatin1(PosTranslationAssets::translationsPath)] =
        QJsonDocument(translations).toJson();
    context.assets.files[QString::fromLatin1(PosTranslationAssets::languageNamesPath)] = "{}";
    context.assets.files[QString::fromLatin1(PosTranslationAssets::messageKeysPath)] = QJsonDocument(keys).toJson();
    syncAwait(PosTranslationAssets::load());
}

// The failure texts of the workspace's start, ticket reads and line changes.
inline void knowWorkspaceTexts()
{
    knowTexts({QStringLiteral("Não foi possível ler Empresa.Tipo_Documento."),
               QStringLiteral("Empresa.Tipo_Documento não está configurado."),
               QStringLiteral("Não foi possível confirmar o talão."),
               QStringLiteral("Não foi possível confirmar as linhas do talão."),
               QStringLiteral("Selecione a mesa ou comanda."),
               QStringLiteral("O contrato SOAP atual aceita quantidades inteiras positivas."),
               QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."),
               QStringLiteral("O Soap_Mob devolveu um erro."),
               QStringLiteral("O Soap_Mob recusou a operação."),
               QStringLiteral("A terminar pedidos pendentes..."),
               QStringLiteral("O servidor recusou.")});
}

// Runs the event loop until `done` holds or the limit passes.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return QTest::qWaitFor(done, int(limit.count()));
}

// The actions of the recorded requests, in arrival order.
inline QStringList actions(const BackOffice &office)
{
    QStringList out;
    for (const auto &request : office.requests())
        out << (request.action.isEmpty() ? request.operation : request.action);
    return out;
}

} // namespace WorkspaceFixture
