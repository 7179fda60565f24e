#pragma once

#include "page_answer.h"
#include "pos_text.h"
#include "stock_barcode_scanner_state.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class BarcodeScanner;
class Navigator;
class QLabel;
class QLineEdit;
class QPushButton;

// The camera page of the stock front: the preview with its aiming frame, torch and camera switch, the
// quantity to book and continuous or single reading. Each continuous scan goes to `onScan` at once; a single
// scan closes the page with it.
class _StockBarcodeScannerPage final : public QWidget
{
    Q_OBJECT
public:
    using ScanHandler = std::function<void(const _StockBarcodeScanResult &)>;

    static constexpr QSize aimSize{280, 150};

    _StockBarcodeScannerPage(ScanHandler onScan, Navigator *navigator, QWidget *parent = nullptr);
    ~_StockBarcodeScannerPage() override;

    // Pushes the page on `navigator` (the application's when none is given); resolves when it closes.
    static QCoro::Task<std::optional<_StockBarcodeScanResult>> scan(ScanHandler onScan, Navigator *navigator = nullptr);

    StockBarcodeScannerState &state() { return *_state; }
    // Leaves the page without a scan.
    void exit();

private:
    void _redraw();
    void _close(std::optional<_StockBarcodeScanResult> result);

    PosText _text;
    ScanHandler _onScan;
    std::shared_ptr<PageAnswer<_StockBarcodeScanResult>> _answer = PageAnswer<_StockBarcodeScanResult>::make();
    Navigator *_navigator;
    StockBarcodeScannerState *_state;
    std::unique_ptr<BarcodeScanner> _scanner;
    QLineEdit *_quantity;
    QPushButton *_continuous;
    QLabel *_confirmation;
    bool _popped = false;
};
