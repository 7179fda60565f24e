#include "document_paper.h"
#include "paper_samples.h"
#include "qr_reading.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using L = PosDocumentLanguage;

Q_DECLARE_METATYPE(PosDocumentLanguage)

namespace {

constexpr int paperWidth = 338;

// The rows of the image that hold a pixel darker than mid grey.
int inkedRows(const QImage &image, int fromRow = 0)
{
    int rows = 0;
    for (int y = fromRow; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++rows;
                break;
            }
    return rows;
}

// The paper on a grey page with room for its shadow, as the preview shows it.
struct Page
{
    explicit Page(_DocumentPaper *paper)
    {
        host.setObjectName("page");
        host.setStyleSheet("QWidget#page { background: #e9e9e9; }");
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(20, 20, 20, 32);
        layout->addWidget(paper);
        paper->setFixedWidth(paperWidth);
        paper->setFixedHeight(paper->heightForWidth(paperWidth));
        host.adjustSize();
        host.show();
    }
    QWidget host;
};

} // namespace

class TstDocumentPaper : public QObject
{
    Q_OBJECT
private slots:
    // Grabs each form in two second languages into the build folder, to be looked at.
    void grab_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("compact, Spanish") << true << L::esEs << "paper_compact_es";
        QTest::newRow("wide, Spanish") << false << L::esEs << "paper_wide_es";
        QTest::newRow("compact, German") << true << L::deDe << "paper_compact_de";
        QTest::newRow("wide, German") << false << L::deDe << "paper_wide_de";
        QTest::newRow("compact, Portuguese only") << true << L::none << "paper_compact_pt";
    }
    void grab()
    {
        QFETCH(bool, compact);
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, name);
        auto *paper = new _DocumentPaper(PaperSamples::simplified(), compact, language);
        Page page(paper);
        QCOMPARE(paper->width(), paperWidth);
        QCOMPARE(paper->height(), paper->heightForWidth(paperWidth));

        const QImage sheet = paper->grab().toImage();
        QCOMPARE(sheet.width(), paperWidth);
        // White paper: the corners are white, and the texts, rules and the QR code leave ink.
        QCOMPARE(QColor(sheet.pixel(0, 0)), QColor(Qt::white));
        QCOMPARE(QColor(sheet.pixel(paperWidth - 1, sheet.height() - 1)), QColor(Qt::white));
        QVERIFY(inkedRows(sheet) > sheet.height() / 3);

        const QString folder = QCoreApplication::applicationDirPath() + "/paper_grabs";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(page.host.grab().save(folder + '/' + name + ".png"));

        // The code on screen reads back as the document's payload.
        QVERIFY(sheet.save(folder + '/' + name + "_sheet.png"));
        QProcess scan;
        scan.start("zbarimg", {"--raw", "-q", folder + '/' + name + "_sheet.png"});
        QVERIFY2(scan.waitForFinished(60000), "zbarimg (zbar-tools) did not run");
        QCOMPARE(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), PaperSamples::qrPayload);
        // And by ZXing: error correction M, at least 30 mm of the paper the sheet stands for, its margin clear.
        const auto reading = readQrCode(sheet, qrModules(PaperSamples::qrPayload.toUtf8(), QR_ECLEVEL_M));
        QVERIFY(reading);
        QCOMPARE(reading->text, PaperSamples::qrPayload);
        QCOMPARE(reading->errorCorrection, QStringLiteral("M"));
        const qreal millimetres = reading->symbol.width() * (compact ? 58.0 : 80.0) / paperWidth;
        QVERIFY2(millimetres >= 29.5, qPrintable(QString::number(millimetres)));
        QVERIFY(reading->quietZoneClear);
    }

    // The content decides the height; the wide form sets larger type and is taller for the same document.
    void height()
    {
        const _DocumentPaper two(PaperSamples::withItems(2), true, L::none);
        const _DocumentPaper twenty(PaperSamples::withItems(20), true, L::none);
        const _DocumentPaper wide(PaperSamples::withItems(20), false, L::none);
        QVERIFY(twenty.heightForWidth(paperWidth) > two.heightForWidth(paperWidth) + 18 * 30);
        QVERIFY(wide.heightForWidth(paperWidth) > twenty.heightForWidth(paperWidth));
        QCOMPARE(two.sizeHint(), QSize(paperWidth, two.heightForWidth(paperWidth)));
        // A narrower sheet wraps its longer texts onto more lines.
        QVERIFY(two.heightForWidth(180) > two.heightForWidth(paperWidth));
    }

    // The second language only changes the captions; the paper keeps the document as it is.
    void captions()
    {
        const _DocumentPaper spanish(PaperSamples::simplified(), false, L::esEs);
        const _DocumentPaper portuguese(PaperSamples::simplified(), false, L::none);
        QVERIFY(spanish.texts().contains("Data / Fecha"));
        QVERIFY(spanish.texts().contains("Venta"));
        QVERIFY(portuguese.texts().contains("Data"));
        QVERIFY(!portuguese.texts().contains("Venta"));
        QCOMPARE(spanish.invoice(), PaperSamples::simplified());
        QCOMPARE(spanish.texts().size(), portuguese.texts().size() + 1);
    }

    // A long sheet drawn a band at a time, as a scrolled view exposes it, is the sheet drawn whole: each band draws
    // the blocks that reach into it, where they stand on the whole sheet. Bands of an odd height cut through lines
    // and blocks.
    void drawnInBands_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("band");
        QTest::newRow("compact, bands of 37") << true << 37;
        QTest::newRow("wide, bands of 5") << false << 5;
        QTest::newRow("compact, bands of 400") << true << 400;
    }
    void drawnInBands()
    {
        QFETCH(bool, compact);
        QFETCH(int, band);
        auto *paper = new _DocumentPaper(PaperSamples::withItems(40), compact, L::esEs);
        Page page(paper);
        const QImage whole = paper->grab().toImage();
        QImage banded(whole.size(), whole.format());
        banded.fill(Qt::red);
        for (int top = 0; top < paper->height(); top += band) {
            QPainter painter(&banded);
            paper->render(&painter, QPoint(0, top), QRegion(0, top, paper->width(), band));
        }
        QVERIFY(inkedRows(whole) > whole.height() / 3);
        QCOMPARE(banded, whole);
    }

    // A screen reader finds the sheet as one read-only document, not an object a line, and reads the document
    // from it as it is shown: the items with their amounts, the total, the payment.
    void readByAScreenReader()
    {
        const _DocumentPaper paper(PaperSamples::simplified(), true, L::esEs);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(const_cast<_DocumentPaper *>(&paper));
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Document);
        QVERIFY(face->state().readOnly);
        QCOMPARE(face->childCount(), 0);
        QAccessibleTextInterface *text = face->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), paper.readText().size());
        const QStringList lines = text->text(0, text->characterCount()).split(u'\n');
        QCOMPARE(lines, paper.readText().split(u'\n'));
        QVERIFY2(lines.contains("1001 - Bitoque"), qPrintable(lines.join(" | ")));
        QVERIFY(lines.contains(QString::fromUtf8("1,00 9,50 € 23,00% 9,50 €")));
        QVERIFY(lines.contains("mal passado"));
        QVERIFY(lines.contains(QString::fromUtf8("2,00 1,50 € 23,00% 3,00 €")));
        QVERIFY(lines.contains("Data / Fecha 2026-01-05"));
        QVERIFY(lines.contains(QString::fromUtf8("TOTAL EUR 12,50 €")));
        QVERIFY(lines.contains(QString::fromUtf8("Valor pago / Importe pagado 20,00 €")));
        QVERIFY(lines.contains(QString::fromUtf8("Troco / Cambio 7,50 €")));
        QVERIFY(lines.contains("ATCUD: JJ4K5L6M-15"));
        QCOMPARE(text->text(5, 12), paper.readText().mid(5, 7));
    }

    // Without a QR payload the sheet is shorter by the code and its gap.
    void withoutQrCode()
    {
        PosInvoice::Fields f = PaperSamples::simplifiedFields();
        f.qrCode.reset();
        const _DocumentPaper without(PosInvoice(f), true, L::none);
        const _DocumentPaper with(PaperSamples::simplified(), true, L::none);
        // The symbol is 30 mm of the 58 mm sheet, with its margin of 4 modules above and below.
        const qreal side = 30.0 * paperWidth / 58;
        const int modules = qrModules(PaperSamples::qrPayload.toUtf8(), QR_ECLEVEL_M);
        const qreal code = side + 2 * 4 * side / modules;
        QVERIFY(std::abs(with.heightForWidth(paperWidth) - without.heightForWidth(paperWidth) - (code + 8)) <= 1);
    }
};

QTEST_MAIN(TstDocumentPaper)
#include "tst_document_paper.moc"
