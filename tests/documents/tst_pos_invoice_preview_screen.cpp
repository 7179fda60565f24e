/*
 * Drives the invoice preview as an operator would and checks what comes out on the far side: bytes
 * at a loopback printer, mail at a fake SMTP client, PDFs at a fake sharer, snack texts and
 * routes. Tests find widgets by object name with childOf, tap them, and either await the task of
 * the preview or poll its state, since printing and mailing run asynchronously. OpenPreview serves
 * the tests that need the result of closing; the others build the screen directly. The TestContext
 * has to exist before settings are stored or a screen is built.
 */
#include "app_config.h"
#include "back_office.h"
#include "document_paper.h"
#include "esc_pos_decoder.h"
#include "fake_smtp_client.h"
#include "invoice_fixtures.h"
#include "invoice_pdf_builder.h"
#include "log_capture.h"
#include "loopback_printer.h"
#include "pos_invoice_email_dialog.h"
#include "pos_invoice_preview_screen.h"
#include "sync_await.h"
#include "test_context.h"
#include "thermal_printer_service.h"
#include "widget_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace InvoiceFixtures;

// Both types are columns of data tables below: the invoice in fileNames_data, the optional paper
// size in paperSizeFromTheConfiguration_data.
Q_DECLARE_METATYPE(PosInvoice)
Q_DECLARE_METATYPE(std::optional<PrinterPaperSize>)

namespace {

// The reason expected after "Falha ao imprimir: " when the stored address cannot be used, as with
// port 0 in printFailureKeepsTheScreen.
const QString invalidAddress = QString::fromUtf8("Endereço da impressora inválido. Use IP ou IP:porta.");

// Saves a network printer through the real ConfigService, so that a screen built afterwards reads
// it by its usual path. The save is awaited: when this returns, the configuration is stored and a
// test may open the preview at once.
void storePrinter(const QString &address, PrinterPaperSize paper)
{
    AppConfig config;
    config.server = "pos.example.pt";
    config.apiConfigurations = {ApiConfiguration::fromUrl("pos.example.pt")};
    config.printerType = PrinterType::ip;
    config.printerIp = address;
    config.printerPaperSize = paper;
    syncAwait(ConfigService().save(config));
}

// Copies the fields of an invoice and replaces the four that identify it. The defaults are written
// too, so nothing of these four survives from the fixture: withIds(deliveryNote(), "15") gets the
// unique id "FS A/15", no document number and the title "FATURA SIMPLIFICADA".
PosInvoice withIds(PosInvoice invoice, std::optional<QString> internalId, QString uniqueId = "FS A/15",
                   std::optional<QString> number = {}, QString title = "FATURA SIMPLIFICADA")
{
    PosInvoice::Fields f = invoice.all();
    f.internalId = std::move(internalId);
    f.documentUniqueId = std::move(uniqueId);
    f.documentNumber = std::move(number);
    f.documentTitle = std::move(title);
    return PosInvoice(f);
}

// A session whose API address is overridden with the local office, so its requests land there and
// can be inspected. Its language is PT, which lets a test tell the session's language from a
// second language chosen on the screen.
GlobalData sessionAt(const BackOffice &office)
{
    return GlobalData({.empresa = "1", .sessao = "tok", .codigoLingua = "PT", .apiOverride = office.url("/pos").toString()});
}

// The back office: entity 0 with its address, no documents of the tax id, and the e-mail data of the document.
void scriptOffice(BackOffice &office)
{
    office.answer("ReadEntity", BackOfficeReply::mobResult(BackOffice::rowsXml(
                                    {{{"Entidade", "0"}, {"Nome", "Geral"}, {"Email", "geral@loja.pt"}}})));
    // An empty row set is a successful answer with no candidates, not an error.
    office.answer("POS.Email.Candidates", BackOfficeReply::mobResult(BackOffice::rowsXml({})));
    // A test may script the same action again to change this answer, as
    // leavingWhileAnEmailIsUnderWay does to hold it back.
    office.answer("ReadDocumentEmailPayload",
                  BackOfficeReply::mobResult(BackOffice::rowsXml({{{"SmtpHost", "smtp.loja.pt"},
                                                                    {"SmtpPort", "587"},
                                                                    {"SmtpUser", "envios"},
                                                                    {"SmtpPassword", "s3gredo"},
                                                                    {"FromEmail", "faturas@loja.pt"},
                                                                    {"DocumentXml", "<AuditFile/>"},
                                                                    {"DocumentLabel", "FS A/15"},
                                                                    {"CompanyName", "Casa Exemplo"}}})));
}

// What a PDF shows: its page size and its text, read back with poppler-utils (the order of the embedded fonts
// differs from one writing to the next, so the bytes of two writings are not compared).
QString pdfContent(const QByteArray &pdf)
{
    // The tools read from disk, so the bytes go through a temporary file, which is deleted when
    // this object goes out of scope. The file has to stay alive until both programs have run.
    QTemporaryFile file(QDir::tempPath() + "/preview-XXXXXX.pdf");
    // The flush matters: QTemporaryFile buffers its writes, and another process would otherwise
    // find a short or empty file.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return "unwritable";
    // Runs one program to its end, for at most 30 seconds, and returns its standard output. A
    // program that cannot start yields an empty string, which the callers' checks for expected
    // words then catch.
    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString info = run("pdfinfo", {file.fileName()});
    // Only the page size line is kept from the report of pdfinfo, because other lines, such as
    // creation times, may differ between two writings of the same document.
    static const QRegularExpression pageSize(QStringLiteral("Page size:[^\n]*"));
    // "-layout" keeps the columns of the page in the text, and the final "-" sends the text to
    // standard output instead of a file.
    return pageSize.match(info).captured() + u'\n' + run("pdftotext", {"-layout", file.fileName(), "-"});
}

// Searches the whole tree below root. The result is null when root is null, when no object has the
// name, or when the object is not a W, so a wrong widget type looks the same as a missing widget.
template<typename W>
W *childOf(QWidget *root, const QString &name)
{
    return root ? root->findChild<W *>(name) : nullptr;
}

// The preview pushed over a first page, as the close opens it, with the task of `open`.
struct OpenPreview
{
    QWidget base;
    // Finishes with true after a print and with false when the preview is left otherwise. Awaiting
    // it moves it out, so isReady has to be asked before syncAwait takes it.
    QCoro::Task<bool> task;
    // Null if the top page is not a preview. It does not follow the life of the screen: tests that
    // look at the screen after it closes keep a QPointer beside it.
    PosInvoicePreviewScreen *screen = nullptr;

    // The base page gives the navigator something to return to, which is why the tests expect the
    // route list to shrink to "base". The top page is read straight after open returns, so open
    // must have pushed the preview before it first suspends.
    OpenPreview(TestContext &context, PosInvoice invoice, GlobalData data = GlobalData({}))
    {
        context.navigator->push(new QWidget, "base");
        task = PosInvoicePreviewScreen::open(context.navigator.get(), std::move(invoice), std::move(data));
        screen = qobject_cast<PosInvoicePreviewScreen *>(context.navigator->top());
    }
};

// Shows the navigator in an active window, as the program does, so that its pages answer the keyboard.
bool showNavigator(TestContext &context)
{
    // Returns false when the window does not become active in time. Callers check this, since key
    // events follow the focus and a page in an inactive window may not get them. It is called
    // before the preview is opened.
    context.navigator->resize(480, 800);
    context.navigator->show();
    return QTest::qWaitForWindowActive(context.navigator.get());
}

// Leaves the preview the way the operator chose: its back key, or Esc on the keyboard.
void leavePreview(PosInvoicePreviewScreen *screen, const QString &way)
{
    // A failed QVERIFY returns from this helper alone, not from the test that called it, so
    // callers check the pointer themselves first.
    QVERIFY(screen);
    // Any text other than "Esc" means the back key, so the words in the data tables double as row
    // labels.
    if (way == u"Esc") {
        // As the keyboard gives it: to the window, which hands it to its focus.
        QTest::keyClick(screen->window()->windowHandle(), Qt::Key_Escape);
    } else {
        tap(childOf<QToolButton>(screen, "preview-back"));
    }
}

// The e-mail dialog answered as the operator would: the address ana@cliente.pt typed, then the send key.
int sendToAna(QDialog *dialog)
{
    // Meant for presenter.onDialog, which hands over the dialog and takes its result. The dialog
    // is shown, not executed, so no nested event loop starts and the taps below run in plain
    // order. The result is read after the tap on send has closed it.
    dialog->show();
    childOf<QLineEdit>(dialog, "email-address")->setText("ana@cliente.pt");
    tap(childOf<QPushButton>(dialog, "email-send"));
    return dialog->result();
}

// Looks for a part of the text in everything captured so far. It is cheap enough to poll with
// QTRY_VERIFY, which is how tests wait for work that outlives its screen. The tests using it keep
// a LogCapture alive meanwhile.
bool logged(const QString &text)
{
    return LogCapture::lines().join(u'\n').contains(text);
}

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name, and Qt Test runs that
// slot once per row. A test builds its own TestContext ahead of its servers and screens, so
// settings, snacks and routes start fresh and the context is destroyed after whatever uses it.
class TstPosInvoicePreviewScreen : public QObject
{
    Q_OBJECT
private slots:
    // Saving an image does not create its folder, so it is made before the first test. An existing
    // folder is no problem for mkpath.
    void initTestCase() { QDir().mkpath(QStringLiteral(VELTARO_SHOTS_DIR)); }
    void paperSizeFromTheConfiguration_data();
    void paperSizeFromTheConfiguration();
    void printOverTcpClosesWithTrue();
    void printFailureKeepsTheScreen();
    void leavingWithoutPrintGivesFalse();
    void backKeyAndEscapeLeaveWithNothing_data();
    void backKeyAndEscapeLeaveWithNothing();
    void leavingWhileAPrintIsUnderWay_data();
    void leavingWhileAPrintIsUnderWay();
    void leavingWhileAnEmailIsUnderWay();
    void emailNeedsANumericInternalId_data();
    void emailNeedsANumericInternalId();
    void emailDialogChecksAndCancels();
    void emailSendsThePdfInTheSecondLanguage();
    void emailSentWhateverTheAddressBook_data();
    void emailSentWhateverTheAddressBook();
    void fileNames_data();
    void fileNames();
    void shareGetsThePdfOfTheLayout();
    void shareFailureShowsTheMessage();
    void secondLanguageReachesPaperAndPrint();
    void textsFollowTheViewLanguage();
    void screenshots();
};

// With nothing stored the expected size equals that of a stored 58 mm, which makes 58 mm the
// default as well as a choice.
void TstPosInvoicePreviewScreen::paperSizeFromTheConfiguration_data()
{
    QTest::addColumn<std::optional<PrinterPaperSize>>("stored");
    QTest::addColumn<bool>("wide");
    QTest::newRow("nothing stored") << std::optional<PrinterPaperSize>() << false;
    QTest::newRow("58 mm") << std::optional(PrinterPaperSize::mm58) << false;
    QTest::newRow("80 mm") << std::optional(PrinterPaperSize::mm80) << true;
}

void TstPosInvoicePreviewScreen::paperSizeFromTheConfiguration()
{
    QFETCH(std::optional<PrinterPaperSize>, stored);
    QFETCH(bool, wide);
    TestContext context;
    if (stored)
        storePrinter("127.0.0.1", *stored);
    // Slows the settings so that the checks right after construction see the screen before its
    // configuration arrives. It is set after storePrinter, whose save is already done.
    context.settings.delay = std::chrono::milliseconds(20);
    PosInvoicePreviewScreen screen(simplifiedInvoice(), GlobalData({}));
    auto *mm58 = childOf<QAbstractButton>(&screen, "preview-58mm");
    auto *mm80 = childOf<QAbstractButton>(&screen, "preview-80mm");
    QVERIFY(mm58 && mm80);
    QVERIFY(mm58->isChecked()); // 58 mm until the configuration is read
    QVERIFY(childOf<_DocumentPaper>(&screen, "preview-paper")->compact());

    QTRY_COMPARE(screen.state().layout == _PreviewLayout::mm80, wide);
    // One turn of the event loop lets pending updates reach the pills and the paper before they
    // are compared with the state.
    QTest::qWait(0);
    QCOMPARE(mm80->isChecked(), wide);
    QCOMPARE(mm58->isChecked(), !wide);
    QCOMPARE(childOf<_DocumentPaper>(&screen, "preview-paper")->compact(), !wide);

    // The other pill is tapped, so each expectation turns round: with 80 mm stored, tapping 58 mm
    // leaves mm80 unchecked and the paper compact.
    tap(wide ? mm58 : mm80); // the pills change only the screen
    QCOMPARE(mm80->isChecked(), !wide);
    QCOMPARE(childOf<_DocumentPaper>(&screen, "preview-paper")->compact(), wide);
}

// A successful print closes the preview by itself: the task gives true, the route list returns to
// "base" and no snack is shown.
void TstPosInvoicePreviewScreen::printOverTcpClosesWithTrue()
{
    TestContext context;
    LoopbackPrinter printer;
    storePrinter(printer.address(), PrinterPaperSize::mm80);
    OpenPreview preview(context, simplifiedInvoice());
    QVERIFY(preview.screen);
    auto *print = childOf<QToolButton>(preview.screen, "preview-print");
    QVERIFY(print);
    QCOMPARE(print->toolTip(), QStringLiteral("Imprimir"));
    tap(print);
    // Checked without running the event loop in between: the tap has to set the flag and disable
    // the key at once, or a second tap could start a second print.
    QVERIFY(preview.screen->state().printing);
    QVERIFY(!print->isEnabled());

    QCOMPARE(syncAwait(std::move(preview.task)), true);
    QTRY_COMPARE(printer.connections().size(), 1);
    // The received bytes are complete only once the connection has closed, so this wait comes
    // before the comparison.
    QTRY_VERIFY(printer.connections().first().closed);
    // The whole ticket is compared, built anew for the stored 80 mm and no second language. The
    // test would notice a wrong width as well as lost or repeated bytes.
    QCOMPARE(printer.connections().first().received,
             ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm80,
                                                        PosDocumentLanguage::none));
    QCOMPARE(context.navigator->routeNames(), QStringList{"base"});
    QCOMPARE(context.presenter.snacks(), QStringList());
}

void TstPosInvoicePreviewScreen::printFailureKeepsTheScreen()
{
    TestContext context;
    // Port 0 cannot be connected to, so the print fails on the address itself and the test needs
    // no printer.
    storePrinter("127.0.0.1:0", PrinterPaperSize::mm58);
    OpenPreview preview(context, simplifiedInvoice());
    auto *print = childOf<QToolButton>(preview.screen, "preview-print");
    tap(print);
    QTRY_VERIFY(!preview.screen->state().printing);
    QCOMPARE(context.presenter.snacks(), QStringList{"Falha ao imprimir: " + invalidAddress});
    QVERIFY(print->isEnabled());
    QCOMPARE(context.navigator->top(), preview.screen);
    // A failed print must not finish the task, since the operator may try again. Only leaving by
    // the back key below completes it, and then with false.
    QVERIFY(!preview.task.isReady());
    tap(childOf<QToolButton>(preview.screen, "preview-back"));
    QTRY_VERIFY(preview.task.isReady());
    QCOMPARE(syncAwait(std::move(preview.task)), false);
}

void TstPosInvoicePreviewScreen::leavingWithoutPrintGivesFalse()
{
    TestContext context;
    OpenPreview preview(context, simplifiedInvoice());
    QVERIFY(preview.screen);
    QCOMPARE(context.navigator->routeNames(), (QStringList{"base", "invoice-preview"}));
    // Takes the preview away without its own back key. The task still has to finish, or whoever
    // awaits the close would wait for ever.
    context.navigator->pushNamedAndRemoveAll("/login"); // the session ended
    QCOMPARE(syncAwait(std::move(preview.task)), false);
    // With no navigator there is nowhere to push the screen, and open gives false instead of
    // waiting.
    QCOMPARE(syncAwait(PosInvoicePreviewScreen::open(nullptr, simplifiedInvoice(), GlobalData({}))), false);
}

void TstPosInvoicePreviewScreen::backKeyAndEscapeLeaveWithNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("back key") << "back key";
    QTest::newRow("Esc") << "Esc";
}

void TstPosInvoicePreviewScreen::backKeyAndEscapeLeaveWithNothing()
{
    QFETCH(QString, way);
    TestContext context;
    LoopbackPrinter printer;
    // A working printer is stored on purpose: no connections at the end then means that leaving
    // does not print, not that printing was impossible.
    storePrinter(printer.address(), PrinterPaperSize::mm58);
    QVERIFY(showNavigator(context));
    OpenPreview preview(context, simplifiedInvoice());
    // Turns null when the screen is destroyed, so the test can check that leaving deletes the page
    // and does not merely hide it.
    QPointer<PosInvoicePreviewScreen> screen(preview.screen);
    QVERIFY(screen);

    // The key sits in the title bar, left of the title, named by the interface's "back".
    auto *back = childOf<QToolButton>(screen, "preview-back");
    auto *title = childOf<QLabel>(screen, "preview-title");
    QVERIFY(back && title);
    QCOMPARE(back->parentWidget(), title->parentWidget());
    QCOMPARE(back->parentWidget()->objectName(), QStringLiteral("preview-title-bar"));
    QVERIFY(back->isVisible() && back->isEnabled());
    QVERIFY(back->geometry().right() < title->geometry().left());
    QCOMPARE(back->toolTip(), QStringLiteral("Voltar"));
    QCOMPARE(back->accessibleName(), QStringLiteral("Voltar"));
    QCOMPARE(screen->findChild<QToolButton *>("preview-back"), back);
    QTest::qWait(0);
    saveShot(context.navigator.get(), "preview_back_key.png");

    leavePreview(screen, way);
    QTRY_VERIFY(preview.task.isReady());
    QCOMPARE(syncAwait(std::move(preview.task)), false);
    QVERIFY(!screen);
    QCOMPARE(context.navigator->routeNames(), QStringList{"base"});
    QCOMPARE(printer.connections().size(), 0); // leaving prints nothing
    QCOMPARE(context.presenter.snacks(), QStringList());
}

// The outcome of the print is decided after the screen has gone, so the rows cross the way of
// leaving with what the printer does next.
void TstPosInvoicePreviewScreen::leavingWhileAPrintIsUnderWay_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("printerAnswers");
    QTest::newRow("back key, then the print goes through") << "back key" << true;
    QTest::newRow("back key, then the printer refuses") << "back key" << false;
    QTest::newRow("Esc, then the print goes through") << "Esc" << true;
}

void TstPosInvoicePreviewScreen::leavingWhileAPrintIsUnderWay()
{
    QFETCH(QString, way);
    QFETCH(bool, printerAnswers);
    TestContext context;
    LogCapture log;
    // In the holding mode a connection stays waiting until release or close, which keeps the print
    // unfinished for as long as the test needs.
    LoopbackPrinter printer(LoopbackPrinter::Admission::holding);
    storePrinter(printer.address(), PrinterPaperSize::mm58);
    QVERIFY(showNavigator(context));
    OpenPreview preview(context, simplifiedInvoice());
    QPointer<PosInvoicePreviewScreen> screen(preview.screen);
    QVERIFY(screen);

    tap(childOf<QToolButton>(screen, "preview-print"));
    QTRY_COMPARE(printer.waiting(), 1); // the print is connecting, and the printer does not answer
    QVERIFY(screen->state().printing);
    // Printing disables the print key but not the way out, so a silent printer cannot trap the
    // operator on this screen.
    QVERIFY(childOf<QToolButton>(screen, "preview-back")->isEnabled());

    leavePreview(screen, way);
    QTRY_VERIFY(preview.task.isReady());
    // The answer is false although the print may still succeed later: the result tells what was
    // known when the screen closed.
    QCOMPARE(syncAwait(std::move(preview.task)), false);
    QVERIFY(!screen);
    QCOMPARE(context.navigator->routeNames(), QStringList{"base"});
    // Closing the screen does not cancel the job. The print therefore has to work without the
    // screen, which is already destroyed here.
    QCOMPARE(printer.waiting(), 1); // still under way after the screen went

    // release lets the waiting connection in and the ticket arrives; close shuts the printer, so
    // the print ends with an error of the network printer.
    if (printerAnswers)
        printer.release();
    else
        printer.close();
    // The connection is tried again after a second or more.
    QTRY_VERIFY_WITH_TIMEOUT(logged("print ended after the preview was closed"), 15000);
    QCOMPARE(printer.waiting(), 0);
    if (printerAnswers) {
        QTRY_COMPARE(printer.connections().size(), 1);
        QTRY_VERIFY(printer.connections().first().closed);
        QCOMPARE(printer.connections().first().received,
                 ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm58,
                                                            PosDocumentLanguage::none));
        // With no screen left to tell, the outcome goes to the log. The opening quote is part of
        // the searched text, so "printed" has to be the start of the outcome and not a word inside
        // an error.
        QVERIFY(logged("print ended after the preview was closed: \"printed\""));
    } else {
        QCOMPARE(printer.connections().size(), 0);
        QVERIFY2(logged("print ended after the preview was closed: \"Impressora de rede: "),
                 qPrintable(LogCapture::lines().join(u'\n')));
    }
    QCOMPARE(context.presenter.snacks(), QStringList()); // nothing shown for a screen that is gone
    QCOMPARE(context.navigator->routeNames(), QStringList{"base"});
}

// The same rule as for a print, applied to mail: leaving while the server is still preparing the
// data gives false at once, yet the message is sent and its outcome is logged, not shown.
void TstPosInvoicePreviewScreen::leavingWhileAnEmailIsUnderWay()
{
    TestContext context;
    LogCapture log;
    BackOffice office;
    scriptOffice(office);
    // Replaces the answer of scriptOffice with the same data held back, which stops the send
    // between the closed dialog and the delivery.
    office.answer("ReadDocumentEmailPayload",
                  BackOfficeReply::mobResult(BackOffice::rowsXml({{{"SmtpHost", "smtp.loja.pt"},
                                                                    {"SmtpPort", "587"},
                                                                    {"SmtpUser", "envios"},
                                                                    {"SmtpPassword", "s3gredo"},
                                                                    {"FromEmail", "faturas@loja.pt"},
                                                                    {"DocumentXml", "<AuditFile/>"},
                                                                    {"DocumentLabel", "FS A/15"},
                                                                    {"CompanyName", "Casa Exemplo"}}}))
                      .held());
    FakeSmtpClient smtp;
    context.presenter.onDialog = sendToAna;
    QVERIFY(showNavigator(context));
    OpenPreview preview(context, withIds(simplifiedInvoice(), "123"), sessionAt(office));
    QPointer<PosInvoicePreviewScreen> screen(preview.screen);
    QVERIFY(screen);

    tap(childOf<QAbstractButton>(screen, "preview-email"));
    QTRY_COMPARE(office.heldCount(), 1); // the e-mail's data is asked for and not yet answered
    QVERIFY(screen->state().sendingEmail);

    leavePreview(screen, "back key");
    QTRY_VERIFY(preview.task.isReady());
    QCOMPARE(syncAwait(std::move(preview.task)), false);
    QVERIFY(!screen);

    // The count confirms that exactly one request was waiting. Once it is answered, the send
    // continues without its screen.
    QCOMPARE(office.release(), 1);
    QTRY_VERIFY(logged("e-mail ended after the preview was closed"));
    QCOMPARE(smtp.deliveries.size(), 1); // the send that was under way goes out
    QCOMPARE(smtp.deliveries.first().message.to, SmtpAddress{"ana@cliente.pt"});
    QVERIFY(logged("e-mail ended after the preview was closed: \"sent\""));
    QCOMPARE(context.presenter.snacks(), QStringList());
    QCOMPARE(context.navigator->routeNames(), QStringList{"base"});
}

// Each row breaks the rule in its own way: absent, empty, zero, zero written with several digits,
// and a number followed by a letter. "000" shows that the value counts, not just the digits.
void TstPosInvoicePreviewScreen::emailNeedsANumericInternalId_data()
{
    QTest::addColumn<std::optional<QString>>("internalId");
    QTest::newRow("none") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>("");
    QTest::newRow("zero") << std::optional<QString>("0");
    QTest::newRow("all zeros") << std::optional<QString>("000");
    QTest::newRow("not only digits") << std::optional<QString>("12a");
}

void TstPosInvoicePreviewScreen::emailNeedsANumericInternalId()
{
    QFETCH(std::optional<QString>, internalId);
    TestContext context;
    PosInvoicePreviewScreen screen(withIds(simplifiedInvoice(), internalId), GlobalData({}));
    tap(childOf<QAbstractButton>(&screen, "preview-email"));
    QTRY_COMPARE(context.presenter.snacks(),
                 QStringList{QString::fromUtf8("O envio por email exige o ID interno numérico do talão.")});
    // The id is checked before the address is asked for, so the operator does not fill in a dialog
    // for a document that cannot be sent.
    for (const auto &shown : context.presenter.shown)
        QVERIFY(shown.kind != u"dialog");
    QVERIFY(!screen.state().sendingEmail);
}

// Walks through the dialog once: the suggested address, an empty field, a malformed address, then
// cancel. A rejected address keeps the dialog open, and cancelling sends nothing and shows no
// snack.
void TstPosInvoicePreviewScreen::emailDialogChecksAndCancels()
{
    TestContext context;
    BackOffice office;
    scriptOffice(office);
    FakeSmtpClient smtp;
    const GlobalData session = sessionAt(office);
    // Asks the suggestion service directly for its first candidate, so the expected content of the
    // field comes from the same source as the dialog's.
    const PosEmailSuggestionResult offered = syncAwait(PosEmailSuggestionService::resolve(session, ""));
    QVERIFY(!offered.candidates.isEmpty());

    // QVERIFY and QCOMPARE return without a value and cannot be used in a lambda that returns int.
    // The observations are collected here and compared after the dialog has closed.
    QStringList seen;
    context.presenter.onDialog = [&](QDialog *dialog) {
        dialog->show();
        auto *field = childOf<QLineEdit>(dialog, "email-address");
        auto *send = childOf<QPushButton>(dialog, "email-send");
        auto *error = childOf<QLabel>(dialog, "email-error");
        auto *list = childOf<QListWidget>(dialog, "email-candidates");
        // A missing widget leaves the list short, so the later check for six entries fails instead
        // of the test crashing on a null pointer.
        if (!field || !send || !error || !list)
            return int(QDialog::Rejected);
        seen << field->text();
        dialog->grab().save(QStringLiteral(VELTARO_SHOTS_DIR) + "/preview_email_dialog.png");
        // Each row of the list holds its own widget, and the mark is a label inside it whose
        // "checked" property tells whether the row is the chosen one.
        const auto mark = [&](int row) {
            return list->itemWidget(list->item(row))->findChild<QLabel *>("email-candidate-mark")->property("checked")
                .toBool();
        };
        seen << QString::number(mark(0));
        field->clear();
        tap(send);
        seen << (error->isVisible() ? error->text() : QString());
        // "a@b" has an at sign but no dot in its domain, so it gets the message for an invalid
        // address and not the one for an empty field. It is submitted with Return to cover the
        // keyboard as well as the key.
        typeInto(field, "a@b");
        QTest::keyClick(field, Qt::Key_Return);
        seen << (error->isVisible() ? error->text() : QString());
        // The typed text no longer matches the first candidate, so its mark, "1" at the start, is
        // now "0".
        seen << QString::number(mark(0));
        seen << QString::number(dialog->isVisible());
        tap(childOf<QPushButton>(dialog, "email-cancel"));
        return dialog->result();
    };
    PosInvoicePreviewScreen screen(withIds(simplifiedInvoice(), "123"), session);
    auto *email = childOf<QAbstractButton>(&screen, "preview-email");
    tap(email);
    QTRY_COMPARE(seen.size(), 6);
    QTest::qWait(0);
    // In order: the first candidate filled in, its mark set, the message for an empty field, the
    // message for an invalid one, the mark cleared, the dialog still visible.
    QCOMPARE(seen, (QStringList{offered.candidates.first().email, "1", "Indique o email.", QString::fromUtf8("Indique um email válido."),
                                "0", "1"}));
    QTRY_VERIFY(email->isEnabled());
    QCOMPARE(context.presenter.snacks(), QStringList());
    QCOMPARE(smtp.calls, 0);
    QVERIFY(!screen.state().sendingEmail);
}

void TstPosInvoicePreviewScreen::emailSendsThePdfInTheSecondLanguage()
{
    TestContext context;
    BackOffice office;
    scriptOffice(office);
    FakeSmtpClient smtp;
    context.presenter.onDialog = [](QDialog *dialog) {
        dialog->show();
        auto *field = childOf<QLineEdit>(dialog, "email-address");
        // The spaces around the address have to be gone in the snack and in the recipient checked
        // below.
        field->setText("  ana@cliente.pt ");
        tap(childOf<QPushButton>(dialog, "email-send"));
        return dialog->result();
    };
    // The id is cleaned before it is sent: " 0123 " loses its spaces and its leading zero and
    // reaches the back office as "123".
    PosInvoicePreviewScreen screen(withIds(simplifiedInvoice(), " 0123 "), sessionAt(office));
    screen.state().setSecondLanguage(PosDocumentLanguage::esEs);
    // The action is awaited directly, not started by a tap, so everything it does is finished when
    // the checks begin.
    syncAwait(screen.state()._sendPdfByEmail());

    QCOMPARE(context.presenter.snacks(), QStringList{"Documento enviado para ana@cliente.pt."});
    QCOMPARE(smtp.deliveries.size(), 1);
    const SmtpMessage &message = smtp.deliveries.first().message;
    QCOMPARE(message.to, SmtpAddress{"ana@cliente.pt"});
    QCOMPARE(message.attachments.first().fileName, QStringLiteral("pos_FS_A_15.pdf"));
    const QByteArray expected = syncAwait(
        _buildPosInvoicePdf(screen.invoice(), PosInvoicePdfPaperSize::mm58, PosDocumentLanguage::esEs));
    const QString sentPdf = pdfContent(message.attachments.first().data);
    QCOMPARE(sentPdf, pdfContent(expected));
    // The PDF gives its size in points, 72 to the inch: 58 mm / 25.4 * 72 = 164.409.
    QVERIFY2(sentPdf.contains("Impuestos") && sentPdf.contains("164.409"), qPrintable(sentPdf)); // Spanish, 58 mm
    bool asked = false;
    for (const auto &request : office.requests())
        if (request.action == u"ReadDocumentEmailPayload") {
            asked = true;
            QCOMPARE(request.value("Document"), std::optional<QString>("123"));
            // The session is in PT, so ES can only come from the second language chosen on the
            // screen.
            QCOMPARE(request.value("Codigo_Lingua"), std::optional<QString>("ES"));
        }
    QVERIFY(asked);
    QVERIFY(!screen.state().sendingEmail);

    // A refusal of the mail server reaches the operator, and the e-mail pill comes back.
    smtp.failure = std::make_exception_ptr(PosException("O servidor SMTP recusou o utilizador ou a senha."));
    // The same dialog answer is used again; only the mail server behaves differently this time.
    syncAwait(screen.state()._sendPdfByEmail());
    QCOMPARE(context.presenter.snacks().last(),
             QStringLiteral("Falha ao enviar email: O servidor SMTP recusou o utilizador ou a senha."));
    QVERIFY(childOf<QAbstractButton>(&screen, "preview-email")->isEnabled());
}

void TstPosInvoicePreviewScreen::emailSentWhateverTheAddressBook_data()
{
    QTest::addColumn<bool>("storeFails");
    QTest::newRow("the address is remembered") << false;
    QTest::newRow("the address cannot be remembered") << true;
}

// The mail went out: the operator is told so, whether or not the typed address could be kept for next time.
void TstPosInvoicePreviewScreen::emailSentWhateverTheAddressBook()
{
    QFETCH(bool, storeFails);
    TestContext context;
    LogCapture log;
    BackOffice office;
    scriptOffice(office); // the tax id belongs to no entity: a typed address is remembered for it
    FakeSmtpClient smtp;
    context.presenter.onDialog = sendToAna;
    // Makes writes to the settings fail, so the mail can be sent but the address cannot be kept.
    context.settings.failWrites = storeFails;
    PosInvoicePreviewScreen screen(withIds(deliveryNote(), "15"), sessionAt(office));
    syncAwait(screen.state()._sendPdfByEmail());

    QCOMPARE(smtp.deliveries.size(), 1);
    QCOMPARE(context.presenter.snacks(), QStringList{"Documento enviado para ana@cliente.pt."});
    QVERIFY(!screen.state().sendingEmail);
    // Addresses are remembered per tax id: the key is the prefix followed by the tax id of the
    // delivery note.
    const QString key = PosEmailSuggestionService::storageKeyPrefix + "123456789";
    QCOMPARE(context.settings.values.value(key).toStringList(),
             storeFails ? QStringList() : QStringList{"ana@cliente.pt"});
    // The failure is recorded in the log only. The snack above is the same for both rows, since
    // the mail did go out.
    QCOMPARE(logged("the e-mail address was not remembered"), storeFails);
}

// The name comes from the first of unique id, document number and title that is not blank. A run
// of other characters becomes one underscore: "FS A/12" gives FS_A_12, and "Fatura / Recibo" gives
// Fatura_Recibo.
void TstPosInvoicePreviewScreen::fileNames_data()
{
    QTest::addColumn<PosInvoice>("invoice");
    QTest::addColumn<QString>("name");
    const PosInvoice base = simplifiedInvoice();
    QTest::newRow("type, series and number") << withIds(base, "1", "FS A/12") << "pos_FS_A_12.pdf";
    // A unique id of slashes is not blank, so it is chosen over the title "FATURA SIMPLIFICADA"
    // that withIds sets. Nothing usable remains of it, and the name falls back to "documento".
    QTest::newRow("punctuation only") << withIds(base, "1", " /// ") << "pos_documento.pdf";
    QTest::newRow("number when no unique id") << withIds(base, "1", " ", " 77 ") << "pos_77.pdf";
    QTest::newRow("title last") << withIds(base, "1", "", std::nullopt, "Fatura / Recibo") << "pos_Fatura_Recibo.pdf";
    QTest::newRow("empty title") << withIds(base, "1", "", "", "  ") << "pos_documento.pdf";
}

void TstPosInvoicePreviewScreen::fileNames()
{
    QFETCH(PosInvoice, invoice);
    QFETCH(QString, name);
    TestContext context;
    PosInvoicePreviewScreen screen(invoice, GlobalData({}));
    QCOMPARE(screen.state()._pdfFileName(), name);
}

void TstPosInvoicePreviewScreen::shareGetsThePdfOfTheLayout()
{
    TestContext context;
    PosInvoicePreviewScreen screen(withIds(simplifiedInvoice(), "1", "FS A/12"), GlobalData({}));
    // The PDF follows the pill chosen on the screen. Nothing is stored here, so without this tap
    // it would be made for 58 mm.
    tap(childOf<QAbstractButton>(&screen, "preview-80mm"));
    tap(childOf<QAbstractButton>(&screen, "preview-pdf"));
    QTRY_COMPARE(context.fileSharer.shared.size(), 1);
    QCOMPARE(context.fileSharer.shared.first().fileName, QStringLiteral("pos_FS_A_12.pdf"));
    const QByteArray expected =
        syncAwait(_buildPosInvoicePdf(screen.invoice(), PosInvoicePdfPaperSize::mm80, PosDocumentLanguage::none));
    const QString sharedPdf = pdfContent(context.fileSharer.shared.first().bytes);
    QCOMPARE(sharedPdf, pdfContent(expected));
    // 80 mm / 25.4 * 72 = 226.772 points.
    QVERIFY2(sharedPdf.contains("226.772"), qPrintable(sharedPdf)); // 80 mm wide
    QVERIFY(childOf<QAbstractButton>(&screen, "preview-pdf")->isEnabled());
    QCOMPARE(context.presenter.snacks(), QStringList());
}

void TstPosInvoicePreviewScreen::shareFailureShowsTheMessage()
{
    TestContext context;
    context.fileSharer.failure = QString::fromUtf8("Não foi possível gravar o ficheiro.");
    PosInvoicePreviewScreen screen(simplifiedInvoice(), GlobalData({}));
    // Only the start of the message is compared, as the rest carries the reason given by the
    // sharer.
    syncAwait(screen.state()._openPdf());
    QCOMPARE(context.presenter.snacks().size(), 1);
    QVERIFY(context.presenter.snacks().first().startsWith("Falha ao gerar PDF: "));
}

// One choice in the menu has to reach two separate outputs, the paper on the screen and the bytes
// sent to the printer.
void TstPosInvoicePreviewScreen::secondLanguageReachesPaperAndPrint()
{
    TestContext context;
    LoopbackPrinter printer;
    storePrinter(printer.address(), PrinterPaperSize::mm58);
    OpenPreview preview(context, simplifiedInvoice());
    auto *menu = childOf<QComboBox>(preview.screen, "preview-language");
    QVERIFY(menu);
    QCOMPARE(menu->count(), PosDocumentLanguages::all().size());
    QCOMPARE(menu->currentIndex(), 0);
    QCOMPARE(menu->itemText(0), QStringLiteral("Nenhum"));
    const QString before = childOf<_DocumentPaper>(preview.screen, "preview-paper")->texts().join('\n');
    // Makes sure that the Spanish word is not there beforehand; otherwise finding it after the
    // choice would prove nothing.
    QVERIFY(!before.contains("Impuestos"));

    const int spanish = menu->findData(int(PosDocumentLanguage::esEs));
    // Row 0 is "Nenhum" and findData gives -1 for a missing entry, so a real language has to be
    // above 0.
    QVERIFY(spanish > 0);
    menu->setCurrentIndex(spanish);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends the signal itself.
    emit menu->activated(spanish);
    QCOMPARE(preview.screen->state().secondLanguage, PosDocumentLanguage::esEs);
    const QString after = childOf<_DocumentPaper>(preview.screen, "preview-paper")->texts().join('\n');
    QVERIFY2(after.contains("Impuestos"), qPrintable(after));

    tap(childOf<QToolButton>(preview.screen, "preview-print"));
    QCOMPARE(syncAwait(std::move(preview.task)), true);
    QTRY_VERIFY(!printer.connections().isEmpty() && printer.connections().first().closed);
    const QByteArray received = printer.connections().first().received;
    QCOMPARE(received, ThermalPrinterService::_buildInvoiceTicket(simplifiedInvoice(), PrinterPaperSize::mm58,
                                                                  PosDocumentLanguage::esEs));
    // Decoding the bytes checks that they form a readable ticket and that the Spanish text is
    // really in it, which comparing two outputs of the same builder could not show.
    const EscPosTicket ticket = EscPosDecoder::decode(received);
    QCOMPARE(ticket.error, QString());
    QVERIFY(ticket.texts().join('\n').contains("Impuestos", Qt::CaseInsensitive));
}

void TstPosInvoicePreviewScreen::textsFollowTheViewLanguage()
{
    TestContext context;
    QWidget root;
    PosText::setViewLocale(&root, LocaleTag::parse(QStringLiteral("en")));
    auto *layout = new QVBoxLayout(&root);
    // Built without a parent, so it cannot know the locale of root yet. Adding it to the layout
    // puts it under root, and its texts have to be English from then on.
    auto *screen = new PosInvoicePreviewScreen(simplifiedInvoice(), GlobalData({}));
    layout->addWidget(screen);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QCOMPARE(childOf<QLabel>(screen, "preview-title")->text(), QStringLiteral("Document"));
    QCOMPARE(childOf<QLabel>(screen, "preview-language-caption")->text(), QStringLiteral("Second language:"));
    QCOMPARE(childOf<QComboBox>(screen, "preview-language")->itemText(0), QStringLiteral("None"));
    QCOMPARE(childOf<QAbstractButton>(screen, "preview-email")->text(), QStringLiteral("Send by email"));
}

// Writes pictures for people to look at. The test checks that each window appears and each file is
// saved, not what the pictures show.
void TstPosInvoicePreviewScreen::screenshots()
{
    TestContext context;
    const QString folder = QDir(QStringLiteral(VELTARO_SHOTS_DIR)).absolutePath();
    const QList<std::pair<QString, PosInvoice>> documents{{"preview_simplified_invoice.png", simplifiedInvoice()},
                                                          {"preview_table.png", tablePreview()}};
    for (const auto &[name, invoice] : documents) {
        PosInvoicePreviewScreen screen(invoice, GlobalData({}));
        screen.resize(480, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(childOf<QAbstractButton>(&screen, "preview-58mm")->isChecked());
        QVERIFY(screen.grab().save(folder + u'/' + name));
    }
    // Narrow, at 80 mm with Spanish beside Portuguese: the toolbar wraps.
    PosInvoicePreviewScreen screen(simplifiedInvoice(), GlobalData({}));
    screen.resize(300, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    screen.state().setLayout(_PreviewLayout::mm80);
    screen.state().setSecondLanguage(PosDocumentLanguage::esEs);
    // Lets the new layout and language settle, so that the picture shows the wrapped toolbar and
    // the wide paper.
    QTest::qWait(0);
    QVERIFY(screen.grab().save(folder + "/preview_narrow_spanish.png"));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TstPosInvoicePreviewScreen)
#include "tst_pos_invoice_preview_screen.moc"
