#include "barcode_decoder.h"
#include "fake_barcode_scanner.h"
#include "number_pad.h"
#include "stock_barcode_scanner_page.h"
#include "pos_translation_assets.h"
#include "sync_await.h"
#include "test_context.h"
#include "widget_actions.h"

#include <QLabel>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace std::chrono_literals;

namespace {
using Codes = QList<std::optional<QString>>;

// A picture of the code drawn by ZXing's writer, with a quiet zone around it.
QImage drawn(ZXing::BarcodeFormat format, const std::string &text, int width, int height)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(10);
    const auto matrix = ZXing::ToMatrix<uint8_t>(writer.encode(text, width, height));
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.scanLine(y)[x] = matrix.get(x, y);
    return image.convertToFormat(QImage::Format_RGB32); // as a camera frame arrives
}

const QList<BarcodeSymbology> allSix{BarcodeSymbology::ean13, BarcodeSymbology::code39, BarcodeSymbology::code128,
                                     BarcodeSymbology::upcA,  BarcodeSymbology::upcE,   BarcodeSymbology::qrCode};
} // namespace

class TstStockBarcodeScanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void repeatWindow();
    void codeHeldInView();
    void firstCodeWithText();
    void singleModeTakesOneCode();
    void quantityOfTheField();
    void pageContinuousScans();
    void pageQuantityOnThePad();
    void pageSingleScanCloses();
    void pageExitGivesNothing();
    void pageWithoutCamera();
    void decoderReads_data();
    void decoderReads();
    void framesMadeSmaller_data();
    void framesMadeSmaller();
    void framesReadAwayFromTheEventLoop();
    void decoderDeletedWhileReading();
    void decoderKeepsToTheAskedKinds();
    void cameraModuleWithoutCamera();
};

// The texts of the translation assets, as the program loads them at start.
void TstStockBarcodeScanner::initTestCase()
{
    TestContext context;
    syncAwait(PosTranslationAssets::load());
}

void TstStockBarcodeScanner::repeatWindow()
{
    TestContext context;
    context.clock.now = 1'000'000'000us;
    StockBarcodeScannerState state(&context.clock);
    QSignalSpy scanned(&state, &StockBarcodeScannerState::scanned);

    state.detect({QStringLiteral("560")});
    context.clock.advance(500ms);
    state.detect({QStringLiteral("560")});
    QCOMPARE(scanned.size(), 1); // the same code 0.5 s later is the same product still in view

    state.detect({QStringLiteral("777")});
    QCOMPARE(scanned.size(), 2); // another code is taken at once

    context.clock.advance(100ms);
    state.detect({QStringLiteral("560")});
    QCOMPARE(scanned.size(), 3); // the last code is now 777, so 560 counts again

    context.clock.advance(1199ms);
    state.detect({QStringLiteral("560")});
    QCOMPARE(scanned.size(), 3);
    context.clock.advance(1199ms); // 2.4 s after its acceptance, but seen 1.2 s ago
    state.detect({QStringLiteral("560")});
    QCOMPARE(scanned.size(), 3);
    context.clock.advance(1300ms); // out of view for 1.3 s
    state.detect({QStringLiteral(" 560 ")});
    QCOMPARE(scanned.size(), 4);
    QCOMPARE(scanned.last().first().value<_StockBarcodeScanResult>().code, QStringLiteral("560"));
}

// A product held before the camera for five seconds, a frame every 100 ms, is one scan; taken away for longer than
// the window and shown again, it is the next one.
void TstStockBarcodeScanner::codeHeldInView()
{
    FakeBarcodeScanners scanners; // outlives the pages that the navigator deletes with the context
    TestContext context;
    context.navigator->push(new QWidget, QStringLiteral("stock"));
    auto seen = std::make_shared<QList<_StockBarcodeScanResult>>();
    auto task = _StockBarcodeScannerPage::scan([seen](const _StockBarcodeScanResult &scan) { seen->append(scan); });
    const QString code = QStringLiteral("5601234567890");
    for (int frame = 0; frame <= 50; ++frame) {
        scanners.show(code);
        context.clock.advance(100ms);
    }
    QCOMPARE(seen->size(), 1);

    for (int frame = 0; frame < 13; ++frame) { // away from the camera: frames without a code
        scanners.show(QList<std::optional<QString>>{});
        context.clock.advance(100ms);
    }
    scanners.show(code);
    QCOMPARE(seen->size(), 2);
    qobject_cast<_StockBarcodeScannerPage *>(context.navigator->top())->exit();
    QVERIFY(!syncAwait(std::move(task)));
}

void TstStockBarcodeScanner::firstCodeWithText()
{
    TestContext context;
    StockBarcodeScannerState state(&context.clock);
    QSignalSpy scanned(&state, &StockBarcodeScannerState::scanned);
    state.detect({std::nullopt, QStringLiteral("  "), QStringLiteral("ABC-1"), QStringLiteral("XYZ")});
    state.detect({});
    state.detect({std::nullopt});
    QCOMPARE(scanned.size(), 1);
    QCOMPARE(scanned.first().first().value<_StockBarcodeScanResult>().code, QStringLiteral("ABC-1"));
}

void TstStockBarcodeScanner::singleModeTakesOneCode()
{
    TestContext context;
    StockBarcodeScannerState state(&context.clock);
    state.setContinuous(false);
    QSignalSpy finished(&state, &StockBarcodeScannerState::finished);
    QSignalSpy scanned(&state, &StockBarcodeScannerState::scanned);
    state.detect({QStringLiteral("1")});
    context.clock.advance(5s);
    state.detect({QStringLiteral("2")});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(scanned.size(), 0);
    QVERIFY(state.closed);
}

void TstStockBarcodeScanner::quantityOfTheField()
{
    TestContext context;
    StockBarcodeScannerState state(&context.clock);
    QSignalSpy scanned(&state, &StockBarcodeScannerState::scanned);
    state.quantityText = QStringLiteral("0,25");
    state.detect({QStringLiteral("A")});
    state.quantityText = QStringLiteral("-2");
    state.detect({QStringLiteral("B")});
    QCOMPARE(scanned.at(0).first().value<_StockBarcodeScanResult>().quantity, QStringLiteral("0.25"));
    QCOMPARE(scanned.at(1).first().value<_StockBarcodeScanResult>().quantity, QStringLiteral("1"));
}

void TstStockBarcodeScanner::pageContinuousScans()
{
    FakeBarcodeScanners scanners; // outlives the pages that the navigator deletes with the context
    TestContext context;
    auto *base = new QWidget;
    context.navigator->push(base, QStringLiteral("stock"));
    auto seen = std::make_shared<QList<_StockBarcodeScanResult>>();
    auto task = _StockBarcodeScannerPage::scan([seen](const _StockBarcodeScanResult &scan) { seen->append(scan); });
    auto *page = qobject_cast<_StockBarcodeScannerPage *>(context.navigator->top());
    QVERIFY(page);
    QCOMPARE(scanners.calls, (QStringList{"create", "start"}));
    QCOMPARE(scanners.lastOptions.symbologies, allSix);

    auto *quantity = page->findChild<QLineEdit *>(QStringLiteral("scanner-quantity"));
    quantity->clear();
    QTest::keyClicks(quantity, QStringLiteral("3,0x")); // letters do not go in
    QCOMPARE(quantity->text(), QStringLiteral("3,0"));
    scanners.show(QStringLiteral("5601234567890"));
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->first(), (_StockBarcodeScanResult{QStringLiteral("5601234567890"), QStringLiteral("3")}));
    auto *confirmation = page->findChild<QLabel *>(QStringLiteral("scanner-confirmation"));
    QVERIFY(!confirmation->isHidden());
    QVERIFY(confirmation->text().contains(QStringLiteral("5601234567890")));
    QCOMPARE(context.navigator->top(), page); // still open for the next product

    tap(page->findChild<QToolButton *>(QStringLiteral("scanner-torch")));
    tap(page->findChild<QToolButton *>(QStringLiteral("scanner-switch")));
    page->resize(800, 480);
    saveShot(page, QStringLiteral("stock_scanner.png"));
    tap(page->findChild<QPushButton *>(QStringLiteral("scanner-exit")));
    QCOMPARE(syncAwait(std::move(task)), std::optional<_StockBarcodeScanResult>());
    QCOMPARE(context.navigator->top(), base);
    QVERIFY(scanners.calls.contains(QStringLiteral("torch")));
    QVERIFY(scanners.calls.contains(QStringLiteral("switchCamera")));
    QVERIFY(scanners.calls.contains(QStringLiteral("stop")));
}

// The quantity for the next codes, typed by touch: a tap opens the number pad, 2,5 and OK; the next code counts 2.5.
void TstStockBarcodeScanner::pageQuantityOnThePad()
{
    FakeBarcodeScanners scanners;
    TestContext context;
    context.navigator->push(new QWidget, QStringLiteral("stock"));
    auto seen = std::make_shared<QList<_StockBarcodeScanResult>>();
    auto task = _StockBarcodeScannerPage::scan([seen](const _StockBarcodeScanResult &scan) { seen->append(scan); });
    auto *page = qobject_cast<_StockBarcodeScannerPage *>(context.navigator->top());
    QVERIFY(page);
    auto *quantity = page->findChild<QLineEdit *>(QStringLiteral("scanner-quantity"));
    tap(quantity);
    NumberPad *pad = NumberPad::open();
    QVERIFY(pad);
    QCOMPARE(pad->field(), quantity);
    for (const QString key : {"2", "comma", "5", "ok"})
        tap(pad->findChild<QWidget *>(QStringLiteral("number-pad-") + key));
    QVERIFY(!NumberPad::open());
    QCOMPARE(quantity->text(), QStringLiteral("2,5"));
    scanners.show(QStringLiteral("5601234567890"));
    QCOMPARE(seen->size(), 1);
    QCOMPARE(seen->first().quantity, QStringLiteral("2.5"));
    tap(page->findChild<QPushButton *>(QStringLiteral("scanner-exit")));
    QCOMPARE(syncAwait(std::move(task)), std::optional<_StockBarcodeScanResult>());
}

void TstStockBarcodeScanner::pageSingleScanCloses()
{
    FakeBarcodeScanners scanners; // outlives the pages that the navigator deletes with the context
    TestContext context;
    auto *base = new QWidget;
    context.navigator->push(base, QStringLiteral("stock"));
    int continuous = 0;
    auto task = _StockBarcodeScannerPage::scan([&continuous](const _StockBarcodeScanResult &) { ++continuous; });
    auto *page = qobject_cast<_StockBarcodeScannerPage *>(context.navigator->top());
    tap(page->findChild<QPushButton *>(QStringLiteral("scanner-continuous"))); // off
    QVERIFY(!page->state().continuous);
    scanners.show(QStringLiteral("ABC"));
    scanners.show(QStringLiteral("DEF"));
    QCOMPARE(syncAwait(std::move(task)), std::optional(_StockBarcodeScanResult{QStringLiteral("ABC"), QStringLiteral("1")}));
    QCOMPARE(continuous, 0);
    QCOMPARE(context.navigator->top(), base);
}

void TstStockBarcodeScanner::pageExitGivesNothing()
{
    FakeBarcodeScanners scanners; // outlives the pages that the navigator deletes with the context
    TestContext context;
    context.navigator->push(new QWidget, QStringLiteral("stock"));
    auto task = _StockBarcodeScannerPage::scan({});
    context.navigator->pop(); // the back navigation
    QCOMPARE(syncAwait(std::move(task)), std::optional<_StockBarcodeScanResult>());
    QTRY_COMPARE(scanners.alive, 0);
}

void TstStockBarcodeScanner::pageWithoutCamera()
{
    FakeBarcodeScanners scanners; // outlives the pages that the navigator deletes with the context
    TestContext context;
    scanners.camera = false;
    context.navigator->push(new QWidget, QStringLiteral("stock"));
    auto task = _StockBarcodeScannerPage::scan({});
    auto *page = context.navigator->top();
    auto *preview = page->findChild<QLabel *>(QStringLiteral("barcode-no-camera"));
    QVERIFY(preview);
    QCOMPARE(preview->text(), QStringLiteral("Nenhuma câmara encontrada neste dispositivo."));
    page->resize(800, 480);
    saveShot(page, QStringLiteral("stock_scanner_no_camera.png"));
    qobject_cast<_StockBarcodeScannerPage *>(page)->exit();
    QVERIFY(!syncAwait(std::move(task)));
}

void TstStockBarcodeScanner::decoderReads_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("EAN-13") << int(ZXing::BarcodeFormat::EAN13) << "400638133393" << "4006381333931";
    QTest::newRow("Code 128") << int(ZXing::BarcodeFormat::Code128) << "POR1234-COR0" << "POR1234-COR0";
    QTest::newRow("Code 39") << int(ZXing::BarcodeFormat::Code39) << "L50" << "L50";
    QTest::newRow("QR Code") << int(ZXing::BarcodeFormat::QRCode) << "L50" << "L50";
    QTest::newRow("UPC-A") << int(ZXing::BarcodeFormat::UPCA) << "03600029145" << "036000291452";
    QTest::newRow("UPC-E") << int(ZXing::BarcodeFormat::UPCE) << "0123456" << "01234565";
}

void TstStockBarcodeScanner::decoderReads()
{
    QFETCH(int, format);
    QFETCH(QString, text);
    QFETCH(QString, read);
    const bool square = format == int(ZXing::BarcodeFormat::QRCode);
    const QImage image = drawn(ZXing::BarcodeFormat(format), text.toStdString(), square ? 200 : 400, square ? 200 : 120);
    QCOMPARE(decodeBarcodes(image, allSix), (Codes{read}));
}

// A camera frame of 1080p and one of 720p give the same codes as the picture read whole, once made smaller for
// the decoder; a small frame is read as it is.
void TstStockBarcodeScanner::framesMadeSmaller_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("read");
    QTest::newRow("1080p") << QSize(1920, 1080) << QSize(1280, 720);
    QTest::newRow("portrait 1080p") << QSize(1080, 1920) << QSize(720, 1280);
    // An EAN-13 read whole in a 720p frame: ZXing, asked for several codes, used to abort the program here.
    QTest::newRow("720p") << QSize(1280, 720) << QSize(1280, 720);
    QTest::newRow("small") << QSize(640, 480) << QSize(640, 480);
}

void TstStockBarcodeScanner::framesMadeSmaller()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, read);
    QImage picture(frame, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const QImage ean = drawn(ZXing::BarcodeFormat::EAN13, "400638133393", 400, 120);
    const QImage qr = drawn(ZXing::BarcodeFormat::QRCode, "L50", 200, 200);
    painter.drawImage(QPoint(frame.width() / 10, frame.height() / 10), ean);
    painter.drawImage(QPoint(frame.width() / 10, frame.height() / 2), qr);
    painter.end();
    QCOMPARE(frameForDecoding(picture).size(), read);
    Codes codes = decodeBarcodes(frameForDecoding(picture), allSix);
    QCOMPARE(codes.size(), 2);
    QVERIFY(codes.contains(QStringLiteral("4006381333931")));
    QVERIFY(codes.contains(QStringLiteral("L50")));
}

// Frames are read on the decoder's own worker thread, one at a time: a frame offered while one is being read is
// dropped, and the codes come back on the event loop's thread.
void TstStockBarcodeScanner::framesReadAwayFromTheEventLoop()
{
    BarcodeFrameDecoder decoder(allSix);
    QThread *readOn = nullptr;
    QThread *cameBackOn = nullptr;
    Codes found;
    decoder.setHandler([&](const Codes &codes) {
        cameBackOn = QThread::currentThread();
        found = codes;
    });
    QSemaphore hold;
    const QImage qr = drawn(ZXing::BarcodeFormat::QRCode, "L50", 200, 200);
    QVERIFY(decoder.offer([&readOn, &hold, qr] {
        readOn = QThread::currentThread();
        hold.acquire();
        return qr;
    }));
    QVERIFY(decoder.busy());
    bool droppedRan = false;
    QVERIFY(!decoder.offer([&droppedRan, qr] {
        droppedRan = true;
        return qr;
    }));
    hold.release();
    QTRY_VERIFY(!decoder.busy());
    QCOMPARE(found, (Codes{QStringLiteral("L50")}));
    QVERIFY(readOn && readOn != QThread::currentThread());
    QCOMPARE(cameBackOn, QThread::currentThread());
    QVERIFY(!droppedRan);

    // A frame without codes reaches no handler, and the next frame is taken again.
    found.clear();
    QImage blank(300, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(decoder.offer([blank] { return blank; }));
    QTRY_VERIFY(!decoder.busy());
    QVERIFY(found.isEmpty());
    QVERIFY(decoder.offer([qr] { return qr; }));
    QTRY_COMPARE(found, (Codes{QStringLiteral("L50")}));
}

// A decoder deleted while it reads a frame waits for that frame and hands nothing back.
void TstStockBarcodeScanner::decoderDeletedWhileReading()
{
    bool called = false;
    QSemaphore started;
    {
        BarcodeFrameDecoder decoder(allSix);
        decoder.setHandler([&called](const Codes &) { called = true; });
        const QImage qr = drawn(ZXing::BarcodeFormat::QRCode, "L50", 200, 200);
        QVERIFY(decoder.offer([&started, qr] {
            started.release();
            return qr;
        }));
        started.acquire();
    }
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TstStockBarcodeScanner::decoderKeepsToTheAskedKinds()
{
    const QImage qr = drawn(ZXing::BarcodeFormat::QRCode, "L50", 200, 200);
    QVERIFY(decodeBarcodes(qr, {BarcodeSymbology::ean13}).isEmpty());
    QVERIFY(decodeBarcodes(qr, {}).isEmpty());
    QVERIFY(decodeBarcodes(QImage(), allSix).isEmpty());
    QImage blank(300, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(decodeBarcodes(blank, allSix).isEmpty());
}

void TstStockBarcodeScanner::cameraModuleWithoutCamera()
{
    // The real scanner, from its module: this machine has no camera, and its preview says so.
    const auto scanner = BarcodeScanner::create({allSix, QStringLiteral("Sem câmara")});
    QVERIFY(scanner);
    QVERIFY(!scanner->hasCamera());
    const auto *label = scanner->preview()->findChild<QLabel *>(QStringLiteral("barcode-no-camera"));
    const auto *self = qobject_cast<QLabel *>(scanner->preview());
    QCOMPARE((label ? label : self)->text(), QStringLiteral("Sem câmara"));
    scanner->start();
    scanner->toggleTorch();
    scanner->switchCamera();
    scanner->stop();
}

QTEST_MAIN(TstStockBarcodeScanner)
#include "tst_stock_barcode_scanner.moc"
