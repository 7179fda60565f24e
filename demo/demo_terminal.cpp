/*
 * Builds the settings that point a terminal at the demo back-office, and turns a typed name into a
 * terminal kind.
 */
#include "demo_terminal.h"

#include "back_office.h"

AppConfig DemoTerminal::configuration(const BackOffice &office, PosTerminal kind, const QString &printerAddress)
{
    AppConfig config;
    config.apiConfigurations = {ApiConfiguration{.id = QString::fromLatin1(ApiConfiguration::defaultId),
                                                 .description = QStringLiteral("Demo"),
                                                 .server = office.endpoint(QStringLiteral("/pos")),
                                                 .useHttps = true}};
    // The active id and the server are both taken from the single entry, so the three stay in
    // agreement.
    config.activeApiId = config.apiConfigurations.first().id;
    config.server = config.apiConfigurations.first().server;
    config.terminal = kind;
    config.printerType = PrinterType::ip;
    config.printerIp = printerAddress;
    config.printerPaperSize = PrinterPaperSize::mm80;
    config.speechLocale = QStringLiteral("pt-PT");
    config.showUpdates = false;
    return config;
}

std::optional<PosTerminal> DemoTerminal::kindNamed(const QString &name)
{
    const QString wanted = name.trimmed();
    // An alias outside the enum's names, so it is tested first: " Seller " is trimmed and gives
    // `vendedor`.
    if (wanted.compare(u"seller", Qt::CaseInsensitive) == 0)
        return PosTerminal::vendedor;
    const auto &names = EnumInfo<PosTerminal>::names;
    // The index becomes the enum value, so the names must stand in enumerator order, counted from
    // 0.
    for (size_t i = 0; i < names.size(); ++i)
        if (wanted.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return PosTerminal(i);
    return std::nullopt;
}
