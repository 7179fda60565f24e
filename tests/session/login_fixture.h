#pragma once

// Shared set-up of the login and session tests: a stored configuration pointing at the scripted back-office,
// and login replies as the server writes them.

#include "app_config.h"
#include "app_root.h"
#include "back_office.h"
#include "sync_await.h"

#include <QLabel>
#include <QPair>
#include <QString>

namespace LoginFixture {

// The configuration and the manual, which the session library does not hold, as plain pages.
inline AppRoutePages routePages()
{
    return {.config = [] { return new QLabel(QStringLiteral("config")); },
            .manual = [] { return new QLabel(QStringLiteral("manual")); }};
}

inline void configure(const QList<QPair<QString, QString>> &endpoints, PosTerminal terminal,
                      const QString &activeId = QStringLiteral("api_1"), const QString &language = {})
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["terminal"] = enumName(terminal).toStdString();
    json["activeApiId"] = activeId.toStdString();
    if (!language.isEmpty())
        json["speechLocale"] = language.toStdString();
    auto list = nlohmann::ordered_json::array();
    int n = 0;
    for (const auto &[description, server] : endpoints)
        list.push_back({{"id", QStringLiteral("api_%1").arg(++n).toStdString()},
                        {"description", description.toStdString()},
                        {"server", server.toStdString()},
                        {"useHttps", true}});
    json["apiConfigurations"] = list;
    syncAwait(ConfigService().save(AppConfig::fromJson(json)));
}

inline void configure(const BackOffice &office, PosTerminal terminal = PosTerminal::restaurante)
{
    configure({{QStringLiteral("Loja"), office.endpoint(QStringLiteral("/pos"))}}, terminal);
}

// A SOAP reply to Access whose result holds `inner` as elements.
inline BackOfficeReply accessReply(const QString &inner)
{
    return BackOfficeReply::text(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body><AccessResponse xmlns=\"urn:x\"><AccessResult>%1</AccessResult></AccessResponse></soap:Body>"
        "</soap:Envelope>").arg(inner));
}

inline BackOfficeReply grantedReply(const QString &nivel = QStringLiteral("1"), const QString &extra = {})
{
    return accessReply(QStringLiteral("<UserID>42</UserID><Sessao>S-1</Sessao><Empresa>E1</Empresa>"
                                      "<Utilizador>Ana</Utilizador><Nivel>%1</Nivel>%2")
                           .arg(nivel, extra));
}

} // namespace LoginFixture
