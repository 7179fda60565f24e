// One station of the classic front in a process of its own, for the tests that stop a close with SIGKILL and start
// again: it opens the workspace of a restaurant terminal against the back office it is given, closes the open
// ticket of table 0 once, and exits. Its secure store is a file, so that the pending records of a close outlive a
// killed process as the system's store would keep them.
//
//   close_driver --office URL --ca CA.pem --store STORE.json (--quick | --partial 2[,3...]) [--resolve mark]
//
// With --resolve mark, the operator answers the dialog of a pending close by its keys: the first document it lists,
// then the key that marks it as that close's document.
//
// It writes one line per thing the operator would see, flushed at once, so that a process killed half-way has
// told what it showed until then:
//   preview <document number>     a document opened in the preview
//   alert <title> | <text>        a notice
//   dialog <name> <key>           a dialog, and the key pressed on it
//   snack <text>                  a snack bar
//   status <text>                 the status line when the close ended ("" when it shows nothing)
//   done                          the close ended (a killed process never writes it)

#include "file_secure_store.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"
#include "workspace_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Shows what the presenter was asked to show since `from`.
qsizetype tell(const FakePresenter &presenter, qsizetype from)
{
    for (qsizetype i = from; i < presenter.shown.size(); ++i) {
        const FakePresenter::Shown &shown = presenter.shown.at(i);
        if (shown.kind == u"snack")
            say(QStringLiteral("snack ") + shown.message);
        else
            say(shown.kind + u' ' + shown.title + QStringLiteral(" | ") + shown.message);
    }
    return presenter.shown.size();
}

// The payment screen of a partial close: the chosen lines, all of their quantity, paid in cash.
QCoro::Task<std::optional<ClassicPaymentRequest>> payLines(ClassicPaymentInputs inputs, QStringList numbers)
{
    ClassicPaymentRequest request;
    request.paymentCode = QStringLiteral("N");
    request.documentType = QStringLiteral("TK");
    request.series = QStringLiteral("A");
    Money total;
    for (const LinhaPos &line : inputs.lines)
        if (numbers.contains(line.numeroLinha())) {
            request.partialLines << PosPartialCloseLine::fromLinha(line, line.quantity());
            total += line.lineTotal();
        }
    request.amount = total;
    co_return request;
}

// The pending-close dialog answered by its keys: the first document listed, then `key`. Any other dialog is left.
int resolve(QDialog *dialog, const QString &key)
{
    if (key.isEmpty() || dialog->objectName() != u"pending-close-dialog") {
        say(QStringLiteral("dialog ") + dialog->objectName() + QStringLiteral(" left"));
        return QDialog::Rejected;
    }
    dialog->show();
    if (auto *first = dialog->findChild<QAbstractButton *>(QStringLiteral("pending-close-candidate-0")))
        QTest::mouseClick(first, Qt::LeftButton);
    QWidget *press = dialog->findChild<QWidget *>(QStringLiteral("pending-close-") + key);
    if (press)
        QTest::mouseClick(press, Qt::LeftButton);
    say(QStringLiteral("dialog ") + dialog->objectName() + u' ' + (press ? key : QStringLiteral("missing")));
    return dialog->result();
}

QCoro::Task<void> shown(PosInvoice invoice)
{
    say(QStringLiteral("preview ") + invoice.documentNumber().value_or(QString()));
    co_return;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption office(QStringLiteral("office"), QStringLiteral("back office"), QStringLiteral("url"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("authority to trust"), QStringLiteral("pem"));
    const QCommandLineOption store(QStringLiteral("store"), QStringLiteral("secure store"), QStringLiteral("path"));
    const QCommandLineOption quick(QStringLiteral("quick"), QStringLiteral("the Quick key"));
    const QCommandLineOption partial(QStringLiteral("partial"), QStringLiteral("lines"), QStringLiteral("numbers"));
    const QCommandLineOption answer(QStringLiteral("resolve"), QStringLiteral("dialog key"), QStringLiteral("key"));
    parser.addOptions({office, ca, store, quick, partial, answer});
    parser.process(app);

    QFile authority(parser.value(ca));
    if (!authority.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("error the authority cannot be read"));
        return 2;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromData(authority.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(tls);

    TestContext context;
    FileSecureStore secureStore(parser.value(store));
    SystemClock clock; // ComIds of two processes never meet
    AppContext::instance().secureStore = &secureStore;
    AppContext::instance().clock = &clock;
    syncAwait(PosTranslationAssets::load()); // the program's own texts
    const QString key = parser.value(answer);
    context.presenter.onDialog = [key](QDialog *dialog) { return resolve(dialog, key); };

    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.sessao = QStringLiteral("Drv-%1-abcdefghijklmnop").arg(QCoreApplication::applicationPid());
    fields.codigoLingua = QStringLiteral("pt");
    fields.utilizador = QStringLiteral("Ana Lopes");
    fields.userId = QStringLiteral("42");
    fields.nivel = QStringLiteral("1");
    fields.pais = QStringLiteral("PT");
    fields.caminho = QStringLiteral("https://loja.example/app");
    fields.apiOverride = parser.value(office);

    auto host = std::make_shared<WorkspaceFixture::ScriptedHost>();
    const QStringList lines = parser.value(partial).split(u',', Qt::SkipEmptyParts);
    host->onPayment = [lines](const ClassicPaymentInputs &inputs) { return payLines(inputs, lines); };
    host->onPreview = [](const PosInvoice &invoice) { return shown(invoice); };

    _ClassicWorkspaceState state{GlobalData(fields), PosTerminal::restaurante, host};
    syncAwait(state.initState());
    qsizetype told = tell(context.presenter, 0);
    if (state.message()) {
        say(QStringLiteral("status ") + *state.message());
        return 1;
    }
    auto closing = state.closing()._close(QString(), parser.isSet(quick));
    syncAwait(std::move(closing));
    tell(context.presenter, told);
    say(QStringLiteral("status ") + state.message().value_or(QString()));
    say(QStringLiteral("done"));
    return 0;
}
