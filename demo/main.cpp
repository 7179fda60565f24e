// veltaro-demo: starts the demo back-office, a receipt printer and a mail server on loopback, then the program
// against them with a configuration of its own, and ends when the program ends.
//
//   veltaro-demo [--kind KIND] [--folder DIR] [-- PROGRAM-ARGUMENTS...]
//
// The program runs with its settings, data and cache in a throwaway folder (the user's own are left as they are)
// and trusts the demo's certificate authority, which is made for this run and which nothing else trusts.

#include "demo_back_office.h"
#include "demo_mailbox.h"
#include "demo_receipt_printer.h"
#include "demo_terminal.h"

#include "settings_store.h"
#include "test_tls.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltaro-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Starts Veltaro against a demo back-office on this computer."));
    parser.addHelpOption();
    const QCommandLineOption kindOption(QStringLiteral("kind"),
                                        QStringLiteral("The kind of terminal: mesaZero (default), restaurante, "
                                                       "restaurante2, balcao, varejo, stock, vendedor (or seller)."),
                                        QStringLiteral("kind"), QStringLiteral("mesaZero"));
    const QCommandLineOption folderOption(QStringLiteral("folder"),
                                          QStringLiteral("Where the printed receipts and the e-mails sent are kept "
                                                         "(default: a new folder in the temporary folder)."),
                                          QStringLiteral("dir"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The Veltaro program to start."),
                                           QStringLiteral("file"), QStringLiteral(VELTARO_PROGRAM_PATH));
    parser.addOptions({kindOption, folderOption, programOption});
    parser.addPositionalArgument(QStringLiteral("arguments"), QStringLiteral("Passed on to the program, after --."));
    parser.process(app);

    // Checked before any certificate, folder or server is made. An unknown kind ends with 2, a
    // failed start further down with 1.
    const auto kind = DemoTerminal::kindNamed(parser.value(kindOption));
    if (!kind) {
        say(QStringLiteral("veltaro-demo: no kind of terminal is named %1").arg(parser.value(kindOption)));
        return 2;
    }
    QString folder = parser.value(folderOption);
    if (folder.isEmpty()) {
        QTemporaryDir made(QDir::temp().filePath(QStringLiteral("veltaro-demo-XXXXXX")));
        // `made` is destroyed at the end of this block. With removal left on, its folder would go
        // with it, before anything is written there.
        made.setAutoRemove(false);
        folder = made.path();
    }
    // A relative --folder is resolved against the current directory here, so the mail and receipt
    // folders derived from it are full paths.
    folder = QDir(folder).absolutePath();

    // The endpoint the program is given uses https, so the run stops here when there are no
    // certificates to serve it with.
    const TestTls &tls = TestTls::instance();
    if (!tls.isValid()) {
        say(QStringLiteral("veltaro-demo: the demo's certificates could not be made: ") + tls.error());
        return 1;
    }
    // The mailbox comes before the shop, which needs its port, user and password. Both servers
    // must be listening before their addresses are handed on.
    DemoMailbox mailbox(QDir(folder).filePath(QStringLiteral("mail")));
    BackOffice office;
    if (!office.isListening() || !mailbox.isListening()) {
        say(QStringLiteral("veltaro-demo: the demo's servers could not start: ") + office.errorString() + u' '
            + mailbox.errorString());
        return 1;
    }
    DemoBackOffice shop(office, {.host = QStringLiteral("127.0.0.1"),
                                 .port = mailbox.port(),
                                 .user = mailbox.user(),
                                 .password = mailbox.password()});
    DemoReceiptPrinter printer(QDir(folder).filePath(QStringLiteral("receipts")));
    QObject::connect(&printer, &DemoReceiptPrinter::receiptSaved, [](const QString &path) { say(QStringLiteral("Receipt printed: ") + path); });
    QObject::connect(&mailbox, &DemoMailbox::messageSaved, [](const QString &path) { say(QStringLiteral("E-mail sent: ") + path); });

    // The program's own settings, data and cache, for this run only.
    QTemporaryDir home;
    // This folder is kept apart from the one with receipts and e-mails: it is deleted at the end
    // of the run, while the other stays for the user to look at.
    if (!home.isValid()) {
        say(QStringLiteral("veltaro-demo: no temporary folder for the program's settings"));
        return 1;
    }
    const QString config = home.filePath(QStringLiteral("config"));
    // The file lies under `config`, the same folder the program gets as XDG_CONFIG_HOME below. The
    // two must change together, or the program would not find this configuration.
    QSettingsStore settings(QDir(config).filePath(QStringLiteral("Veltaro/Veltaro.ini")));
    const AppConfig terminal = DemoTerminal::configuration(office, *kind, printer.address());
    // Blocks until the write has finished, since the main event loop is not running yet and the
    // program reads the configuration when it starts.
    QCoro::waitFor(settings.setValue(QString::fromLatin1(ConfigService::settingsKey),
                                     QString::fromStdString(terminal.toJson().dump())));

    QProcess program;
    // Starts from a copy of the current environment, so the display and other variables still
    // reach the program. The three inserts replace values already set under those names.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    program.setProcessEnvironment(environment);
    // The program's output and errors appear in this terminal, among the demo's own messages.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setProgram(parser.value(programOption));
    // What follows -- arrives here as positional arguments, even when it looks like an option:
    // `--kind stock -- -style fusion` starts the program with `--ca-file`, the file's path,
    // `-style`, `fusion`.
    program.setArguments(QStringList{QStringLiteral("--ca-file"), tls.caFile()} + parser.positionalArguments());

    // Printed before the start, so that the login details come ahead of the program's own output.
    say(QStringLiteral("Demo back-office on %1, terminal %2.").arg(office.url(QStringLiteral("/pos")).toString(),
                                                                    enumName(*kind)));
    say(QStringLiteral("Log in as %1, password %2.").arg(QString::fromLatin1(DemoBackOffice::user),
                                                          QString::fromLatin1(DemoBackOffice::password)));
    say(QStringLiteral("Receipts are kept in %1, e-mails in %2.").arg(printer.folder(), mailbox.folder()));

    // The demo ends with the program's own status. After a crash the code means nothing, so 1 is
    // given instead.
    QObject::connect(&program, &QProcess::finished, &app, [](int code, QProcess::ExitStatus how) {
        QCoreApplication::exit(how == QProcess::NormalExit ? code : 1);
    });
    QObject::connect(&program, &QProcess::errorOccurred, &app, [&program](QProcess::ProcessError error) {
        // A program that never started sends no `finished`, and the event loop would wait forever
        // without this handler. A crash is reported here too, but `finished` follows it and ends
        // the loop.
        if (error != QProcess::FailedToStart)
            return;
        say(QStringLiteral("veltaro-demo: %1 could not be started: %2").arg(program.program(), program.errorString()));
        QCoreApplication::exit(1);
    });
    program.start();
    const int ended = app.exec();
    // Reached with the program still running when something other than its end has left the event
    // loop. It is asked to close and given up to 5000 ms. On return the locals go in reverse
    // order, so `program` is gone before `home` deletes the folder it was using.
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        program.waitForFinished(5000);
    }
    return ended;
}
