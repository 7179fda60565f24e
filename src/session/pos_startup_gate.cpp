/*
 * Runs an asynchronous start-up operation behind a splash and then switches a stacked layout to
 * the child or to an error page. The constructor and retry both go through _run, which awaits the
 * operation, catches what it throws and sets the phase before it announces it. The error page is
 * built at the first failure and reused, and its texts are rebuilt from the kept exception when
 * the language changes. The splash ties its pictures to show and hide events, so the page switches
 * of the gate also decide when they are loaded and released.
 */
#include "pos_startup_gate.h"

#include "asset_source.h"
#include "front_style.h"
#include "pos_error.h"
#include "pos_loading_gif.h"
#include "pos_text.h"
#include "session_logging.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

PosStartupGate::PosStartupGate(Initialize initialize, ViewFactory splash, ViewFactory child, QWidget *parent)
    : QWidget(parent), _initialize(std::move(initialize)), _splashFactory(std::move(splash)),
      _childFactory(std::move(child))
{
    setObjectName(QStringLiteral("startup-gate"));
    _layout = new QStackedLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    // An empty factory gives a blank widget, so the layout has a splash page in any case.
    _splash = _splashFactory ? _splashFactory() : new QWidget;
    _splash->setObjectName(QStringLiteral("startup-splash"));
    _layout->addWidget(_splash);
    // Comes last because the task starts at once, inside the constructor, and needs the layout and
    // splash. The first phaseChanged therefore goes out before a caller can connect; phase() gives
    // the state from then on.
    _run(++_generation);
}

QWidget *PosStartupGate::shown() const
{
    return _layout->currentWidget();
}

void PosStartupGate::retry()
{
    // Only a failed run can be repeated: a call after success is ignored too, so the child is
    // built once.
    if (_phase != Phase::failed)
        return;
    _run(++_generation);
}

QCoro::Task<void> PosStartupGate::_run(int generation)
{
    // The gate can be destroyed while the operation is awaited; this pointer then turns null.
    QPointer<PosStartupGate> alive(this);
    _phase = Phase::running;
    _layout->setCurrentWidget(_splash);
    emit phaseChanged(_phase);

    std::exception_ptr error;
    try {
        // A failure thrown before the operation's first wait counts like one raised later.
        QCoro::Task<void> run = _initialize();
        co_await std::move(run);
    } catch (...) {
        error = std::current_exception();
    }
    // The pointer is tested first, since reading _generation of a destroyed gate would be invalid.
    // A run whose number is no longer the current one drops its outcome.
    if (!alive || generation != _generation)
        co_return;
    if (error) {
        _phase = Phase::failed;
        _showError(error);
    } else {
        _phase = Phase::done;
        if (!_child) {
            // The splash goes before the child is built, so that what it holds (a window-sized picture) is let
            // go before the child takes its own memory, rather than both being held at once.
            _splash->hide();
            _child = _childFactory ? _childFactory() : new QWidget;
            _layout->addWidget(_child);
        }
        _layout->setCurrentWidget(_child);
    }
    // Sent after the page switch, so that a slot calling shown() already gets the new page.
    emit phaseChanged(_phase);
}

void PosStartupGate::_showError(const std::exception_ptr &error)
{
    // Kept after the run has ended, because _applyTexts needs it to word the message again in
    // another language.
    _error = error;
    qCWarning(lcSession) << "start-up failed:" << errorText(error);
    if (!_errorPage) {
        _errorPage = new QWidget;
        _errorPage->setObjectName(QStringLiteral("startup-error"));
        auto *outer = new QVBoxLayout(_errorPage);
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("startup-error-card"));
        card->setMaximumWidth(520);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(24, 20, 24, 16);
        auto *title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("startup-error-title"));
        auto *scroll = new QScrollArea;
        // The label follows the width of the scroll area and wraps; a message taller than 240
        // pixels scrolls instead of stretching the card.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(240);
        auto *message = new QLabel;
        message->setTextFormat(Qt::PlainText);
        message->setObjectName(QStringLiteral("startup-error-message"));
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        scroll->setWidget(message);
        auto *retryButton = new QPushButton;
        retryButton->setObjectName(QStringLiteral("startup-retry"));
        retryButton->setDefault(true);
        connect(retryButton, &QPushButton::clicked, this, &PosStartupGate::retry);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(retryButton);
        cardLayout->addWidget(title);
        cardLayout->addWidget(scroll);
        cardLayout->addLayout(buttons);
        outer->addStretch();
        outer->addWidget(card, 0, Qt::AlignHCenter);
        outer->addStretch();
        // The look is read here, when a start-up fails, not for every start.
        FrontStyle::of(QStringLiteral("session")).applyTo(_errorPage);
        _layout->addWidget(_errorPage);
    }
    // Needed at every failure, not just when the page is built, since a repeated run can fail with
    // a different error.
    _applyTexts();
    _layout->setCurrentWidget(_errorPage);
    // With the focus on the button, the operation can be repeated from the keyboard.
    if (auto *button = _errorPage->findChild<QPushButton *>(QStringLiteral("startup-retry")))
        button->setFocus();
}

void PosStartupGate::_applyTexts()
{
    if (!_errorPage)
        return;
    const PosText text = PosText::current();
    // The widgets are looked up by the object names set in _showError and used without a null
    // check, so a name must be changed in both places.
    _errorPage->findChild<QLabel *>(QStringLiteral("startup-error-title"))->setText(text.ui(QStringLiteral("error")));
    _errorPage->findChild<QLabel *>(QStringLiteral("startup-error-message"))->setText(text.message(_error));
    _errorPage->findChild<QPushButton *>(QStringLiteral("startup-retry"))->setText(text.ui(QStringLiteral("retry")));
}

void PosStartupGate::changeEvent(QEvent *event)
{
    // Before the first failure there is no error page, and _applyTexts returns without doing
    // anything.
    if (event->type() == QEvent::LanguageChange)
        _applyTexts();
    QWidget::changeEvent(event);
}

StartupSplash::StartupSplash(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startup-splash"));
    // The picture covers the whole splash: nothing beneath it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Read here rather than when first shown, so that nothing of it is left for the first frame to wait on.
    _readArt();
    auto *layout = new QVBoxLayout(this);
    auto *gif = new PosLoadingGif(gifSize, gifOpacity);
    gif->setFixedSize(int(gifSize), int(gifSize));
    layout->addWidget(gif, 0, Qt::AlignCenter);
}

void StartupSplash::_readArt()
{
    _art = QPixmap::fromImage(ResourceAssetSource::readPng(QString::fromLatin1(artPath)));
}

void StartupSplash::showEvent(QShowEvent *event)
{
    // The first showing uses the art read by the constructor; only a showing after a hide has to
    // read it again.
    if (_art.isNull())
        _readArt();
    QWidget::showEvent(event);
}

void StartupSplash::hideEvent(QHideEvent *event)
{
    // Both pictures go together: the stretched copy can be as large as the window, and keeping it
    // would hold on to the memory that dropping the art is meant to free.
    _art = QPixmap();
    _stretched = QPixmap();
    QWidget::hideEvent(event);
}

const QPixmap &StartupSplash::_artForSize()
{
    const qreal ratio = devicePixelRatioF();
    // The size in device pixels: a splash of 800 x 600 at ratio 1.5 needs a picture of 1200 x 900.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The ratio has to match as well as the size. Art of 1200 x 900 with ratio 1 would be drawn
    // 1200 units wide on that 800-wide splash, so it takes the path below and gets its ratio set.
    if (_art.size() == pixels && qFuzzyCompare(_art.devicePixelRatio(), ratio)) {
        _stretched = QPixmap();
        return _art;
    }
    if (_stretched.size() != pixels || !qFuzzyCompare(_stretched.devicePixelRatio(), ratio)) {
        // The aspect ratio is given up so that the picture reaches all four edges, which the
        // opaque paint attribute relies on.
        _stretched = _art.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        _stretched.setDevicePixelRatio(ratio);
    }
    return _stretched;
}

void StartupSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without art the whole area is filled with a plain colour, because Qt does not clear the
    // background of an opaque widget.
    if (_art.isNull())
        painter.fillRect(rect(), FrontStyle::of(QStringLiteral("session")).colour(QStringLiteral("splash")));
    else
        painter.drawPixmap(QPoint(0, 0), _artForSize());
    // The flag is not reset on hide, so firstPainted is sent once per splash object, even if the
    // splash is shown again.
    if (!_painted) {
        _painted = true;
        emit firstPainted();
    }
}
