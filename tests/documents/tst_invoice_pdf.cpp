/*
 * Builds PDFs from sample invoices and judges them by what outside programs read in the saved
 * files: poppler's tools for pages, fonts, text and a drawn image, and zbarimg for the QR code. A
 * test passes an invoice to buildPdf, stores the bytes with save and hands the path to one of the
 * helpers, which parse the tool's output. All files go to one temporary folder shared by the
 * tests, and a row overwrites the files of the row before it. initTestCase has to pass first, as
 * the other tests need the tools and the folder. File names and the page format are checked
 * without a PDF.
 */
#include "invoice_pdf_builder.h"
#include "paper_samples.h"
#include "pos_error.h"
#include "pos_invoice_paper.h"
#include "qr_reading.h"
#include "sync_await.h"
#include "test_context.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using L = PosDocumentLanguage;
using Size = PosInvoicePdfPaperSize;

// These types are columns of the data tables below or go through Qt's meta-type system, which has
// to know them.
Q_DECLARE_METATYPE(PosDocumentLanguage)
Q_DECLARE_METATYPE(PosInvoicePdfPaperSize)
Q_DECLARE_METATYPE(PosInvoice)

namespace {

// The PDF is read back with poppler's and zbar's own tools, as any viewer would read it.
struct ToolResult
{
    // Stays -1 when the program did not start or did not finish, so it cannot be mistaken for a
    // success.
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and returns what it wrote to standard output. Error output is not part
// of the result, so the parsers below do not meet it.
ToolResult runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False both when the program cannot be started and after 60 seconds. The caller then gets an
    // empty output, and the QProcess kills what is still running when it is destroyed.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

QByteArray buildPdf(const PosInvoice &invoice, Size size, L language = L::none)
{
    // Waits for the asynchronous builder. A failure inside it is thrown from here, which the test
    // of unreadable fonts relies on.
    return syncAwait(_buildPosInvoicePdf(invoice, size, language));
}

struct PageInfo
{
    // The zeros remain when pdfinfo printed no such line, so an unreadable file fails the
    // comparisons instead of passing with old values.
    int pages = 0;
    double width = 0;
    double height = 0;
};

PageInfo pageInfo(const QString &path)
{
    // Without a page range pdfinfo gives one size only; the test of long documents asks for the
    // sizes of all pages itself.
    const ToolResult info = runTool("pdfinfo", {path});
    PageInfo result;
    // The multiline option lets ^ and $ match at each line of the output and not just at its ends.
    static const QRegularExpression pages(R"(^Pages:\s+(\d+)$)", QRegularExpression::MultilineOption);
    static const QRegularExpression size(R"(^Page size:\s+([0-9.]+) x ([0-9.]+) pts)",
                                         QRegularExpression::MultilineOption);
    const auto pagesMatch = pages.match(info.output);
    const auto sizeMatch = size.match(info.output);
    if (pagesMatch.hasMatch())
        result.pages = pagesMatch.captured(1).toInt();
    if (sizeMatch.hasMatch()) {
        result.width = sizeMatch.captured(1).toDouble();
        result.height = sizeMatch.captured(2).toDouble();
    }
    return result;
}

// The text of the page in reading order, runs of white space made one blank.
QString pageText(const QString &path)
{
    static const QRegularExpression blanks(R"(\s+)");
    // The -layout option keeps texts that stand side by side on one line, so a caption is followed
    // by its amount. The last argument sends the text to standard output. Line and page breaks
    // count as white space too, so an expected text may run across them.
    return runTool("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"}).output.replace(blanks, " ").trimmed();
}

// The payloads zbar reads from the page drawn at 300 dpi.
QStringList decodedCodes(const QString &path, const QString &folder)
{
    const QString prefix = folder + "/page";
    // With -singlefile only the first page is drawn and the file gets no page number, so its name
    // is exactly page.png. The qrCode test opens that same image afterwards.
    runTool("pdftoppm", {"-r", "300", "-png", "-singlefile", path, prefix});
    // --raw leaves out the symbol type before each payload and -q the statistics, so a line of the
    // output is a payload. A page without a code gives an empty list.
    const ToolResult scan = runTool("zbarimg", {"--raw", "-q", prefix + ".png"});
    return scan.output.split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TstInvoicePdf : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    // Writes the bytes into the shared folder and returns the path, or an empty string when not
    // all of them could be written. The file is closed on return, so the tools see its full
    // content.
    QString save(const QByteArray &pdf, const QString &name)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        // A failure here keeps QTest from running the other tests, so a missing tool is reported
        // once by name and not as a series of empty outputs.
        for (const char *tool : {"pdfinfo", "pdffonts", "pdftotext", "pdftoppm", "zbarimg"})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(QString("%1 is missing: install poppler-utils and zbar-tools").arg(tool)));
        QVERIFY(_dir.isValid());
    }

    void pageFormat()
    {
        // PDF lengths are points, 72 to an inch of 25.4 mm: 58 mm are about 164.409 points and 80
        // mm about 226.772.
        QCOMPARE(posInvoicePdfPageFormat(Size::mm58).width, 58 * 72 / 25.4);
        QCOMPARE(posInvoicePdfPageFormat(Size::mm80).width, 80 * 72 / 25.4);
        QCOMPARE(posInvoicePdfPageFormat(Size::mm58).margins, QMarginsF(0, 0, 0, 0));
    }

    void pageSize_data()
    {
        QTest::addColumn<PosInvoicePdfPaperSize>("size");
        QTest::addColumn<double>("width");
        // The widths are written out as numbers, so this test does not repeat the formula it
        // checks.
        QTest::newRow("58 mm") << Size::mm58 << 164.40944881889766;
        QTest::newRow("80 mm") << Size::mm80 << 226.7716535433071;
    }
    // One page of the exact width, whose height grows with the content and not beyond it.
    void pageSize()
    {
        QFETCH(PosInvoicePdfPaperSize, size);
        QFETCH(double, width);
        // Two lengths of the same invoice on the same paper, so that only the number of items can
        // explain a difference in height.
        const PageInfo two = pageInfo(save(buildPdf(PaperSamples::withItems(2), size), "two.pdf"));
        const PageInfo sixty = pageInfo(save(buildPdf(PaperSamples::withItems(60), size), "sixty.pdf"));
        QCOMPARE(two.pages, 1);
        QCOMPARE(sixty.pages, 1);
        // pdfinfo gives three decimals: 164.409 and 226.772.
        QVERIFY2(qAbs(two.width - width) < 0.001, qPrintable(QString::number(two.width)));
        QVERIFY2(qAbs(sixty.width - width) < 0.001, qPrintable(QString::number(sixty.width)));
        // Each further line adds at least the height of its item line and its row.
        QVERIFY2(sixty.height > two.height + 58 * 15, qPrintable(QString("%1 / %2").arg(two.height).arg(sixty.height)));
        // The lower bound rules out a page cut off after its first blocks. The upper one keeps the
        // 60 items below the height at which a document is split.
        QVERIFY(two.height > 300);
        QVERIFY(sixty.height < 14400);
    }

    // A document taller than the tallest page viewers open (14 400 points) goes on over further pages of the same
    // width, each within it, and nothing of it is lost or repeated.
    void longDocumentOverSeveralPages()
    {
        // Enough items on the narrow paper to pass the limit of one page, as the sum of the
        // heights below confirms.
        const int items = 900;
        const QString path = save(buildPdf(PaperSamples::withItems(items), Size::mm58), "long.pdf");
        // With a page range pdfinfo prints a numbered size line for each page. The upper end is
        // merely beyond the expected count.
        const ToolResult info = runTool("pdfinfo", {"-f", "1", "-l", "1000", path});
        static const QRegularExpression sizes(R"(^Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+) pts)",
                                              QRegularExpression::MultilineOption);
        QList<QSizeF> pages;
        for (auto it = sizes.globalMatch(info.output); it.hasNext();) {
            const auto match = it.next();
            pages.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
        }
        QVERIFY2(pages.size() >= 2, qPrintable(info.output));
        qreal total = 0;
        for (const QSizeF &page : pages) {
            // The expected width is written with pdfinfo's three decimals, hence the tolerance.
            QVERIFY2(qAbs(page.width() - 164.409) < 0.001, qPrintable(info.output));
            QVERIFY2(page.height() <= 14400, qPrintable(info.output));
            total += page.height();
        }
        // The pages together are taller than one may be, so the split was necessary and not just
        // an early page break.
        QVERIFY(total > 14400);
        const QString text = pageText(path);
        // An exact count finds both an item lost at a page break and one drawn on both sides of
        // it. pdftotext reads all pages, so the count covers the whole document.
        QCOMPARE(text.count(QStringLiteral("Artigo ")), items);
        // The blank after the number keeps "Artigo 1 " from matching Artigo 10 or Artigo 100.
        QVERIFY(text.indexOf(QStringLiteral("Artigo 1 ")) < text.indexOf(QStringLiteral("Artigo %1 ").arg(items)));
        // The closing line belongs to the end of the document, so it must not come back as a
        // footer on each page.
        QCOMPARE(text.count(QStringLiteral("Obrigado pela sua visita")), 1);
    }

    // The file names the document: its title and number as the title, the issuer as the author.
    void documentInformation()
    {
        // Both patterns are anchored at the end of the line, so anything added after the document
        // number or the issuer's name fails too.
        const ToolResult info = runTool("pdfinfo", {save(buildPdf(PaperSamples::simplified(), Size::mm80), "info.pdf")});
        QVERIFY2(info.output.contains(QRegularExpression(R"(^Title:\s+Fatura Simplificada FS A/15$)",
                                                           QRegularExpression::MultilineOption)),
                 qPrintable(info.output));
        QVERIFY2(info.output.contains(QRegularExpression(R"(^Author:\s+Casa Exemplo, Lda$)",
                                                           QRegularExpression::MultilineOption)),
                 qPrintable(info.output));
        QCOMPARE(runTool("pdfinfo", {_dir.filePath("info.pdf")}).exitCode, 0);
    }

    void embeddedFonts()
    {
        // A second language is chosen, so the captions in German must also be covered by the two
        // embedded faces.
        const QString path = save(buildPdf(PaperSamples::simplified(), Size::mm80, L::deDe), "fonts.pdf");
        // The first two lines of pdffonts are the column titles and a row of dashes.
        const QStringList lines = runTool("pdffonts", {path}).output.split('\n', Qt::SkipEmptyParts).mid(2);
        QStringList names;
        for (const QString &line : lines) {
            const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
            QVERIFY(columns.size() >= 6);
            // The name may carry a subset tag ("ABCDEF+Roboto-Regular").
            names.append(columns.first().section('+', -1));
            // Counted from the end, because the font type can contain blanks, as in "CID
            // TrueType". The last five columns are emb, sub, uni and the two numbers of the object
            // ID.
            QCOMPARE(columns.at(columns.size() - 5), "yes"); // embedded
        }
        // The fonts are listed in an order the test does not depend on, so they are sorted.
        // Comparing the full list also rejects a third face.
        names.sort();
        QCOMPARE(names, (QStringList{"Roboto-Medium", "Roboto-Regular"}));
    }

    void qrCode_data()
    {
        QTest::addColumn<PosInvoicePdfPaperSize>("size");
        QTest::addColumn<std::optional<QString>>("payload");
        QTest::newRow("58 mm") << Size::mm58 << std::optional<QString>(PaperSamples::qrPayload);
        QTest::newRow("80 mm") << Size::mm80 << std::optional<QString>(PaperSamples::qrPayload);
        // Three times the payload needs a larger symbol, on the narrow paper where the room for
        // modules is smallest.
        QTest::newRow("a long payload") << Size::mm58 << std::optional<QString>(PaperSamples::qrPayload.repeated(3));
        QTest::newRow("no payload") << Size::mm80 << std::optional<QString>();
        // Blanks are a value but not a payload, so this row expects the same result as the one
        // without any.
        QTest::newRow("a payload of blanks") << Size::mm58 << std::optional<QString>("  ");
    }
    // Exactly the document's payload is read back from the drawn page; without one there is no code.
    void qrCode()
    {
        QFETCH(PosInvoicePdfPaperSize, size);
        QFETCH(std::optional<QString>, payload);
        // Changes only the payload in a copy of the sample's fields, so the rest of the page is
        // the same in all rows.
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        f.qrCode = payload;
        const QString path = save(buildPdf(PosInvoice(f), size), "qr.pdf");
        const QStringList codes = decodedCodes(path, _dir.path());
        // The paper's own test decides whether a payload counts, so there is no second rule here
        // that could drift from it.
        if (!PosInvoicePaper::_has(payload)) {
            QCOMPARE(codes, QStringList{});
            return;
        }
        // Comparing the whole list means that a second code on the page fails as well.
        QCOMPARE(codes, QStringList{*payload});
        // Read again by ZXing from the page at 300 dpi: error correction M, at least 30 mm wide, its margin clear.
        const QImage page(_dir.filePath("page.png"));
        // This is the image decodedCodes has just drawn, so it must be opened after that call and
        // before another row draws over it.
        QVERIFY(!page.isNull());
        // The reader is told how many modules a side to expect, computed from the UTF-8 bytes of
        // the payload at correction M.
        const auto reading = readQrCode(page, qrModules(payload->toUtf8(), QR_ECLEVEL_M));
        QVERIFY(reading);
        QCOMPARE(reading->text, *payload);
        QCOMPARE(reading->errorCorrection, QStringLiteral("M"));
        // Pixels to millimetres at 300 dpi: the 30 mm minimum is about 354 pixels.
        const qreal millimetres = reading->symbol.width() / 300.0 * 25.4;
        QVERIFY2(millimetres >= 30, qPrintable(QString::number(millimetres)));
        QVERIFY(reading->quietZoneClear);
    }

    // The texts of the page in the order of the paper, amounts without a currency sign.
    void textOrder_data()
    {
        // A row lists pieces of the page, not all of it; they have to appear in this order with
        // anything in between.
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<PosInvoicePdfPaperSize>("size");
        QTest::addColumn<QStringList>("expected");
        // The amounts belong together: items of 9,50 and 3,00 make 12,50, which is also 10,16 plus
        // 2,34 of tax, and 20,00 paid leaves 7,50 of change.
        QTest::newRow("Portuguese, 58 mm")
            << L::none << Size::mm58
            << QStringList{"Casa Exemplo, Lda", "Fatura Simplificada", "Documento: FS A/15", "Data 2026-01-05",
                           "CLIENTE", "Ana Silva", "NIF: PT 123456789", QString::fromUtf8("ARTIGOS / SERVIÇOS"),
                           QString::fromUtf8("Qtd. Preço IVA Valor"), "1001 - Bitoque", "1,00 9,50 23,00% 9,50",
                           "mal passado", "- - Agua", "2,00 1,50 23,00% 3,00", "Lei: Artigo 9", "RESUMO DE IMPOSTOS",
                           QString::fromUtf8("Taxa Incidência IVA"), "23,00% 10,16 2,34", "Subtotal 10,16",
                           "Impostos 2,34", "TOTAL EUR 12,50", "PAGAMENTO", "Dinheiro 20,00", "Valor pago 20,00",
                           "Troco 7,50", "Estado Totalmente pago", "ATCUD: JJ4K5L6M-15",
                           QString::fromUtf8("Processado por programa certificado n.º 0000/AT"),
                           QString::fromUtf8("Enviado para a AT às"),
                           "2026-01-05 09:03:07", "Emitente: Casa Exemplo, Lda", "NIF do emitente: 501234567",
                           "Rua Augusta 10, 1100-053 Lisboa", "Obrigado pela sua visita", "Talvo.Net"};
        // With a second language a caption is the Portuguese one, a slash and the translation,
        // while the document title gets its translation as a text of its own.
        QTest::newRow("Spanish, 80 mm") << L::esEs << Size::mm80
                                        << QStringList{"Fatura Simplificada", "Venta", "Data / Fecha 2026-01-05",
                                                       "PAGAMENTO / PAGO", "Estado Totalmente pago / Totalmente pagado",
                                                       "Obrigado pela sua visita"};
        // The long French caption shrinks and stays on the line of the amount.
        QTest::newRow("French, 58 mm") << L::frFr << Size::mm58
                                       << QStringList{"Subtotal / Total HT 10,16", "TOTAL EUR / TOTAL TTC 12,50",
                                                      "Troco / Monnaie rendue 7,50"};
    }
    void textOrder()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(PosInvoicePdfPaperSize, size);
        QFETCH(QStringList, expected);
        const QString text = pageText(save(buildPdf(PaperSamples::simplified(), size, language), "text.pdf"));
        // The search goes on behind the last match, so a text that appears twice, such as the
        // issuer's name, has to be found a second time at its later place.
        qsizetype at = 0;
        for (const QString &piece : expected) {
            const qsizetype found = text.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(QString("\"%1\" not found in order in: %2").arg(piece, text.mid(at))));
            at = found + piece.size();
        }
        // The currency is named once by its code in the total line; a euro sign would mean that an
        // amount was formatted with its symbol.
        QVERIFY(!text.contains(QString::fromUtf8("€")));
        if (language == L::none)
            QVERIFY(!text.contains("Venta") && !text.contains("Fecha"));
    }

    // The PDF shows every text of the paper's blocks in the same order.
    void sameTextsAsThePaper()
    {
        // The expected texts come from the blocks of the paper itself, so a text added there but
        // not drawn in the PDF fails without a change to this test.
        const PosInvoice invoice = PaperSamples::withItems(12);
        const QString text = pageText(save(buildPdf(invoice, Size::mm80, L::none), "paper.pdf"));
        qsizetype at = 0;
        for (const QString &piece : PosInvoicePaper::texts(PosInvoicePaper::blocks(invoice, L::none))) {
            // pageText makes runs of white space one blank, so the expected piece needs the same
            // treatment or a double blank would never match.
            const QString wanted = piece.simplified();
            // An empty text would be found at any position and prove nothing.
            if (wanted.isEmpty())
                continue;
            const qsizetype found = text.indexOf(wanted, at);
            QVERIFY2(found >= 0, qPrintable(QString("\"%1\" not found in order").arg(wanted)));
            at = found + wanted.size();
        }
    }

    // A face that cannot be read ends the build with that failure.
    void unreadableFont()
    {
        TestContext context;
        // First case: one of the two faces cannot be loaded, and its StateError must reach the
        // caller unchanged in type.
        context.assets.failing = {"assets/Roboto-Medium.ttf"};
        QVERIFY_THROWS_EXCEPTION(StateError, buildPdf(PaperSamples::simplified(), Size::mm58));
        context.assets.failing.clear();
        context.assets.fallBackToResources = false;
        // Second case: both files are there but contain no font, so the failure comes from reading
        // them and not from finding them.
        context.assets.files = {{"assets/Roboto-Regular.ttf", "not a font"}, {"assets/Roboto-Medium.ttf", "nor this"}};
        // Written out instead of using the macro because the message is checked too. Both faces
        // are bad, and the error has to name the regular one.
        try {
            buildPdf(PaperSamples::simplified(), Size::mm58);
            QFAIL("built a PDF without fonts");
        } catch (const StateError &error) {
            QVERIFY2(error.message().contains("Roboto-Regular.ttf"), qPrintable(error.message()));
        }
    }

    void fileName_data()
    {
        // The name is taken from the first of unique id, number and title that has something in
        // it, and "documento" stands in when none has.
        QTest::addColumn<QString>("uniqueId");
        QTest::addColumn<std::optional<QString>>("number");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The blank and the slash each become an underscore; the number is not added again, since
        // the unique id already has it.
        QTest::newRow("type, series and number") << "FS A/12" << std::optional<QString>("12") << "FATURA"
                                                 << "pos_FS_A_12.pdf";
        // An id of blanks counts as empty. The number loses its outer blanks but keeps its leading
        // zeros.
        QTest::newRow("number when no unique id") << "  " << std::optional<QString>(" 0012 ") << "FATURA"
                                                  << "pos_0012.pdf";
        QTest::newRow("title when neither") << "" << std::optional<QString>() << " Fatura Recibo "
                                            << "pos_Fatura_Recibo.pdf";
        // The title is not empty here, but nothing of it is left once the punctuation is replaced
        // and the outer underscores are removed.
        QTest::newRow("punctuation only") << "" << std::optional<QString>() << " /.* " << "pos_documento.pdf";
        QTest::newRow("nothing at all") << "" << std::optional<QString>("") << "" << "pos_documento.pdf";
        // The double underscore and the two slashes shrink to one underscore each, and those at
        // both ends are dropped.
        QTest::newRow("runs of underscores and ends") << "_FS__A//12_" << std::optional<QString>() << ""
                                                      << "pos_FS_A_12.pdf";
        // Dots, slashes and the backslash are replaced, so the name cannot lead out of the folder
        // it is saved in. The accented letter becomes an underscore, not a plain u.
        QTest::newRow("no path or accents pass") << QString::fromUtf8("../Fatúra\\1") << std::optional<QString>()
                                                 << "" << "pos_Fat_ra_1.pdf";
        QTest::newRow("dashes are kept") << "FT-2026-1" << std::optional<QString>() << "" << "pos_FT-2026-1.pdf";
    }
    void fileName()
    {
        QFETCH(QString, uniqueId);
        QFETCH(std::optional<QString>, number);
        QFETCH(QString, title);
        // Only the three fields that can form the name are set; the others keep their defaults.
        PosInvoice::Fields f;
        f.documentUniqueId = uniqueId;
        f.documentNumber = number;
        f.documentTitle = title;
        // QTEST compares with the "name" column of the current row, so that column is not fetched
        // above.
        QTEST(posInvoicePdfFileName(PosInvoice(f)), "name");
    }
};

QTEST_MAIN(TstInvoicePdf)
#include "tst_invoice_pdf.moc"
