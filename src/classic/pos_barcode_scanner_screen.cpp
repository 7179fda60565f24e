/*
 * Takes one barcode from a scanner that types like a keyboard and hands it to a waiting coroutine.
 * `scan` pushes the page and awaits the shared answer `_code`; Enter runs `_submit`, which gives
 * the trimmed text, while `back` leaves without giving one. Both ways out set `_popped` before
 * closing, so the first to run settles the result and later ones do nothing.
 */
#include "pos_barcode_scanner_screen.h"

#include "app_context.h"
#include "front_style.h"
#include "navigator.h"
#include "page_back_key.h"
#include "pos_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// The fallback navigator can be null too, so `_close` checks it again. `_codeInput` starts without
// a parent and gets one through the layouts below.
PosBarcodeScannerScreen::PosBarcodeScannerScreen(Navigator *navigator, QWidget *parent)
    : QWidget(parent), _navigator(navigator ? navigator : AppContext::instance().navigator),
      _codeInput(new QLineEdit)
{
    setObjectName(QStringLiteral("barcode-scanner"));
    const PosText text = PosText::of(this);
    setAutoFillBackground(true);
    FrontStyle::of(QStringLiteral("classic")).applyTo(this);

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("barcode-title-bar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(56);
    auto *backButton = pageBackKey(titleBar, QStringLiteral("barcode-back"), text.ui(QStringLiteral("back")));
    // Pressing the back key must not take the focus from the input, or the scanner's keystrokes
    // would miss the field.
    backButton->setFocusPolicy(Qt::NoFocus);
    auto *title = new QLabel(text.ui(QStringLiteral("scanBarcode")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("barcode-title"));
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(0, 0, 16, 0);
    bar->addWidget(backButton);
    bar->addWidget(title, 1);
    connect(backButton, &QToolButton::clicked, this, &PosBarcodeScannerScreen::back);

    auto *label = new QLabel(text.ui(QStringLiteral("scanBarcode")));
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("barcode-label"));
    label->setBuddy(_codeInput);
    _codeInput->setObjectName(QStringLiteral("barcode-input"));
    _codeInput->setAccessibleName(text.ui(QStringLiteral("scanBarcode")));
    auto *help = new QLabel(text.ui(QStringLiteral("hidScannerHelp")));
    help->setTextFormat(Qt::PlainText);
    help->setObjectName(QStringLiteral("barcode-help"));
    help->setWordWrap(true);
    connect(_codeInput, &QLineEdit::returnPressed, this, &PosBarcodeScannerScreen::_submit);

    auto *column = new QWidget;
    column->setFixedWidth(480);
    auto *fields = new QVBoxLayout(column);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    fields->addWidget(label);
    fields->addWidget(_codeInput);
    fields->addWidget(help);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(titleBar);
    page->addStretch(1);
    page->addWidget(column, 0, Qt::AlignHCenter);
    page->addStretch(1);
    // Focus given to the page as a whole lands in the input.
    setFocusProxy(_codeInput);
}

void PosBarcodeScannerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _codeInput->setFocus(Qt::OtherFocusReason); // a scanner can type at once
}

void PosBarcodeScannerScreen::keyPressEvent(QKeyEvent *event)
{
    // The input has the focus, so these keys arrive here once QLineEdit has left them unhandled.
    // Returning without the base call keeps the event accepted, so it goes no further up.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PosBarcodeScannerScreen::_submit()
{
    const QString code = _codeInput->text().trimmed();
    // An Enter on an empty or blank field keeps the page open for another scan.
    if (code.isEmpty() || _popped)
        return;
    // Set before the code is given, so that a further Enter or a `back` during closing returns
    // early.
    _popped = true;
    _code->give(code);
    _close();
}

void PosBarcodeScannerScreen::back()
{
    if (_popped)
        return;
    _popped = true;
    _close();
}

void PosBarcodeScannerScreen::_close()
{
    // `pop` takes no page argument, so it is called only while this page is on top; otherwise
    // another page could be removed.
    if (_navigator && _navigator->top() == this)
        _navigator->pop();
}

QCoro::Task<std::optional<QString>> PosBarcodeScannerScreen::scan(Navigator *navigator)
{
    if (!navigator)
        navigator = AppContext::instance().navigator;
    // With nowhere to show the page, the caller gets the same empty result as after `back`.
    if (!navigator)
        co_return std::nullopt;
    auto *screen = new PosBarcodeScannerScreen(navigator);
    auto shown = pushForAnswer(navigator, screen, QStringLiteral("barcode-scanner"), screen->_code);
    co_return co_await shown;
}
