/*
 * Shows the camera page and carries each accepted code from the scanner to the code that opened
 * it. The scanner hands frames to the state, which picks the code and answers with one of two
 * signals: `scanned` passes the result to the handler and leaves the page open, `finished` closes
 * the page with it. Leaving by the button and closing by a scan both end in `_close`, which takes
 * effect once. Quantity and reading mode live in the state, and the widgets write to it or are
 * redrawn from it.
 */
#include "stock_barcode_scanner_page.h"

#include "app_context.h"
#include "barcode_scanner.h"
#include "front_style.h"
#include "navigator.h"
#include "number_pad.h"
#include "stock_widgets.h"
#include "touch_input.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QList<BarcodeSymbology> stockSymbologies{BarcodeSymbology::ean13, BarcodeSymbology::code39,
                                               BarcodeSymbology::code128, BarcodeSymbology::upcA,
                                               BarcodeSymbology::upcE,  BarcodeSymbology::qrCode};
} // namespace

// A null `navigator` falls back to the application's, and the null clock handed to the state does
// the same there. The state is a child of the page and is destroyed with it. `onScan` may be
// empty: continuous scans then only show their confirmation.
_StockBarcodeScannerPage::_StockBarcodeScannerPage(ScanHandler onScan, Navigator *navigator, QWidget *parent)
    : QWidget(parent), _text(PosText::of(this)), _onScan(std::move(onScan)),
      _navigator(navigator ? navigator : AppContext::instance().navigator), _state(new StockBarcodeScannerState(nullptr, this))
{
    setObjectName(QStringLiteral("stock-scanner"));
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("stock")).applyTo(this);

    // The desktop keeps the window's own orientation: there is no landscape lock to ask for.
    _scanner = BarcodeScanner::create({stockSymbologies, _text.literal(QStringLiteral("Nenhuma câmara encontrada neste dispositivo."))});

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("scanner-title-bar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    auto *exitButton = new QPushButton(QStringLiteral("✕ ") + _text.ui(QStringLiteral("exit")));
    exitButton->setObjectName(QStringLiteral("scanner-exit"));
    auto *title = new QLabel(_text.ui(QStringLiteral("scanProduct")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("scanner-title"));
    auto *torch = new QToolButton;
    torch->setObjectName(QStringLiteral("scanner-torch"));
    torch->setText(QStringLiteral("⚡"));
    torch->setToolTip(_text.ui(QStringLiteral("flash")));
    auto *switchCamera = new QToolButton;
    switchCamera->setObjectName(QStringLiteral("scanner-switch"));
    switchCamera->setText(QStringLiteral("⟲"));
    switchCamera->setToolTip(_text.ui(QStringLiteral("switchCamera")));
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addWidget(exitButton);
    bar->addWidget(title, 1);
    bar->addWidget(torch);
    bar->addWidget(switchCamera);

    // The preview fills the page; the aiming frame lies over it and lets touches through.
    auto *previewArea = new QWidget;
    auto *overlay = new QGridLayout(previewArea);
    overlay->setContentsMargins(0, 0, 0, 0);
    // Preview and aiming frame share cell 0,0, which is what stacks them. The frame is added
    // second and so lies on top; added first, it would be hidden by the preview.
    overlay->addWidget(_scanner->preview(), 0, 0);
    auto *aim = new QWidget;
    aim->setObjectName(QStringLiteral("scanner-aim"));
    aim->setAttribute(Qt::WA_StyledBackground);
    aim->setAttribute(Qt::WA_TransparentForMouseEvents);
    aim->setFixedSize(aimSize);
    overlay->addWidget(aim, 0, 0, Qt::AlignCenter);

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("scanner-panel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    auto *help = new QLabel(_text.ui(QStringLiteral("scanProductHelp")));
    help->setTextFormat(Qt::PlainText);
    help->setObjectName(QStringLiteral("scanner-help"));
    help->setWordWrap(true);
    auto *quantityLabel = new QLabel(_text.ui(QStringLiteral("quantity")));
    quantityLabel->setTextFormat(Qt::PlainText);
    quantityLabel->setObjectName(QStringLiteral("scanner-help"));
    _quantity = new QLineEdit(_state->quantityText);
    _quantity->setObjectName(QStringLiteral("scanner-quantity"));
    // The validator also lets an empty field, "0" or a lone "," through. That does no harm to a
    // scan, because stockScanQuantity() gives "1" for each of these.
    _quantity->setValidator(decimalValidator(_quantity));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    TouchInput::selectAllOnFocus(_quantity);
    NumberPad::attach(_quantity, NumberPadState::Kind::decimal, _text.numberPad());
    quantityLabel->setBuddy(_quantity);
    _continuous = new QPushButton(_text.ui(QStringLiteral("continuousReading")));
    _continuous->setObjectName(QStringLiteral("scanner-continuous"));
    _continuous->setCheckable(true);
    _confirmation = new QLabel;
    _confirmation->setTextFormat(Qt::PlainText);
    _confirmation->setObjectName(QStringLiteral("scanner-confirmation"));
    auto *row = new QHBoxLayout;
    row->addWidget(quantityLabel);
    row->addWidget(_quantity, 1);
    row->addWidget(_continuous);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 12, 16, 16);
    panelLayout->addWidget(help);
    panelLayout->addLayout(row);
    panelLayout->addWidget(_confirmation);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(titleBar);
    page->addWidget(previewArea, 1);
    page->addWidget(panel);

    connect(exitButton, &QPushButton::clicked, this, &_StockBarcodeScannerPage::exit);
    connect(torch, &QToolButton::clicked, this, [this] { _scanner->toggleTorch(); });
    connect(switchCamera, &QToolButton::clicked, this, [this] { _scanner->switchCamera(); });
    // detect() takes the quantity from the state and not from the field, so the user's edits are
    // copied over at once and count for the next code.
    connect(_quantity, &QLineEdit::textEdited, this, [this](const QString &text) { _state->quantityText = text; });
    // This closes a ring: toggled sets the state, the state emits changed, and _redraw() calls
    // setChecked() with the value the button already has. Qt emits nothing for an unchanged value,
    // so the ring ends there.
    connect(_continuous, &QPushButton::toggled, _state, &StockBarcodeScannerState::setContinuous);
    connect(_state, &StockBarcodeScannerState::changed, this, &_StockBarcodeScannerPage::_redraw);
    connect(_state, &StockBarcodeScannerState::scanned, this, [this](const _StockBarcodeScanResult &result) {
        if (_onScan)
            _onScan(result); // the stock front books it on its own; the page is ready for the next code
        _state->confirmation = _text.ui(QStringLiteral("scannedQuantity"),
                                        {{QStringLiteral("code"), result.code}, {QStringLiteral("quantity"), result.quantity}});
        // Writing `confirmation` directly emits no changed signal, so the redraw has to be asked
        // for here.
        _redraw();
    });
    connect(_state, &StockBarcodeScannerState::finished, this,
            [this](const _StockBarcodeScanResult &result) { _close(result); });
    // The detection handler holds a guarded pointer and no page pointer. Once the state is
    // destroyed the pointer reads as null, and a late frame is dropped.
    const QPointer<StockBarcodeScannerState> state(_state);
    _scanner->setDetectionHandler([state](const QList<std::optional<QString>> &codes) {
        if (state)
            state->detect(codes);
    });
    // Started last, when the handler and the signal connections are in place, so that an early
    // frame finds its whole path ready. The redraw then checks the continuous button, which
    // matches the state's default, and hides the empty confirmation.
    _scanner->start();
    _redraw();
}

_StockBarcodeScannerPage::~_StockBarcodeScannerPage()
{
    // Covers a page destroyed without `_close`, for instance together with its parent widget.
    if (_scanner) {
        _scanner->setDetectionHandler({});
        _scanner->stop();
    }
}

QCoro::Task<std::optional<_StockBarcodeScanResult>> _StockBarcodeScannerPage::scan(ScanHandler onScan, Navigator *navigator)
{
    // The constructor has the same fallback, but the navigator is needed here too for the push.
    // Without one the task ends before a page is created, so no page is left without an owner.
    if (!navigator)
        navigator = AppContext::instance().navigator;
    if (!navigator)
        co_return std::nullopt;
    auto *page = new _StockBarcodeScannerPage(std::move(onScan), navigator);
    // `_answer` is the object that `_close` fills. In continuous mode the results go to `onScan`
    // instead, and leaving the page gives no answer.
    auto shown = pushForAnswer(navigator, page, QStringLiteral("stock-barcode-scanner"), page->_answer);
    co_return co_await shown;
}

void _StockBarcodeScannerPage::exit()
{
    _close(std::nullopt);
}

void _StockBarcodeScannerPage::_close(std::optional<_StockBarcodeScanResult> result)
{
    // The test is on `_popped` and not on the state's `closed`: detect() sets `closed` before it
    // emits finished, so testing that flag would throw the single scan away.
    if (_popped)
        return;
    _popped = true;
    // From here on detect() ignores frames, which matters when the page is left by the exit button
    // and the state has not closed itself.
    _state->closed = true;
    _scanner->setDetectionHandler({});
    _scanner->stop();
    // The answer is given before the pop, so the result is already there when the page goes.
    if (result)
        _answer->give(std::move(*result));
    // Pops only while this page is on top; otherwise the pop would take away a different page.
    if (_navigator && _navigator->top() == this)
        _navigator->pop();
}

void _StockBarcodeScannerPage::_redraw()
{
    _continuous->setChecked(_state->continuous);
    _confirmation->setVisible(_state->confirmation.has_value());
    _confirmation->setText(_state->confirmation.value_or(QString()));
}
