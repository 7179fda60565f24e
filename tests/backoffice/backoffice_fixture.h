#pragma once

// The reports and the history against the scripted back office: a session pointed at it, replies whose rows are
// plain elements of the result, and a receipt printer stored in the terminal configuration.

#include "app_config.h"
#include "back_office.h"
#include "global_data.h"
#include "sync_await.h"
#include "test_context.h"

#include <QTest>

namespace BackofficeFixture {

using Pairs = QList<QPair<QString, QString>>;

inline GlobalData sessionAt(const BackOffice &office, const QString &descricao = QStringLiteral("Loja Centro"))
{
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("PT501964843");
    fields.descricao = descricao;
    fields.sessao = QStringLiteral("Bo-session-abcdefghijkl");
    fields.codigoLingua = QStringLiteral("pt");
    fields.pais = QStringLiteral("PT");
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    return GlobalData(fields);
}

// A Mob reply whose result holds `inner` as elements, not as escaped text.
inline BackOfficeReply plainMobReply(const QString &inner)
{
    return BackOfficeReply::text(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                       "<MobResponse><MobResult>%1</MobResult></MobResponse></soap:Body></soap:Envelope>")
            .arg(inner));
}

// Rows as `rowName` elements with their values escaped.
inline QString rowElements(const QList<Pairs> &rows, const QString &rowName = QStringLiteral("Table"))
{
    QString out;
    for (const Pairs &row : rows) {
        out += u'<' + rowName + u'>';
        for (const auto &[name, value] : row)
            out += u'<' + name + u'>' + BackOffice::escape(value) + QStringLiteral("</") + name + u'>';
        out += QStringLiteral("</") + rowName + u'>';
    }
    return out;
}

// The receipt printer of the stored configuration: a network printer at `address`.
inline void storeNetworkPrinter(const QString &address, PrinterPaperSize paper)
{
    AppConfig config;
    config.server = QStringLiteral("pos.example.pt");
    config.apiConfigurations = {ApiConfiguration::fromUrl(QStringLiteral("pos.example.pt"))};
    config.printerType = PrinterType::ip;
    config.printerPaperSize = paper;
    config.printerIp = address;
    syncAwait(ConfigService().save(config));
}

inline bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 10000);
}

} // namespace BackofficeFixture
