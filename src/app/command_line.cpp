#include "command_line.h"

#include "build_constants.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

std::optional<int> CommandLine::answer(int argc, char *argv[])
{
    // A core application of its own, gone before the program's: it reads the arguments as the platform encodes
    // them and touches no window system.
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildConstants::appVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Point-of-sale client for a Veltaro back-office."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(QString::fromLatin1(caFileOption),
                                        QStringLiteral("Also trust the certificate authorities in <file> (PEM), beside "
                                                       "the system's, for the back-office, product images and mail."),
                                        QStringLiteral("file")));
    // Unknown options are the window system's (-platform, -style, ...): they are not refused here.
    parser.parse(QCoreApplication::arguments());

    // The help with the window system's options is the parser's own, which prints it and ends the process.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(QCoreApplication::arguments());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", applicationName, BuildConstants::appVersion);
        return 0;
    }
    return std::nullopt;
}

QString CommandLine::caFile(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption option(QString::fromLatin1(caFileOption), QString(), QStringLiteral("file"));
    parser.addOption(option);
    parser.parse(arguments);
    return parser.value(option);
}
