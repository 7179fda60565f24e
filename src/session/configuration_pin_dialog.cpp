/*
 * Two modal dialogs ask for a four-digit PIN: one checks it through the service, the other stores
 * a new one that was typed twice. A shared base builds the layout and holds the error line and the
 * busy state, while each dialog adds its own fields and runs its service call as a coroutine
 * started from a signal. Both submit paths keep one order: return if busy, validate locally, go
 * busy, await the service, make sure the dialog still exists, leave busy, then accept or show an
 * error. The static entry points pass a new dialog to the presenter and reduce its result code to
 * a bool.
 */
#include "configuration_pin_dialog.h"

#include "app_context.h"
#include "front_style.h"
#include "number_pad.h"
#include "pos_loading_gif.h"
#include "pos_error.h"
#include "presenter.h"
#include "secure_store.h"
#include "session_logging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int contentWidth = 320;
constexpr int fieldSpacing = 12;
} // namespace

PinField::PinField(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(4);
    // Zero to four digits are acceptable, not just four. QLineEdit emits returnPressed only for
    // acceptable input, so with a stricter pattern Enter on a short PIN would do nothing instead
    // of bringing up the dialog's message.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    setEchoMode(QLineEdit::Password);
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    setMinimumHeight(52);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    setFont(f);
}

// Leaves the field area empty: the derived constructors fill it through addField() and connect the
// confirm button, since only they know what confirming means.
PinDialogBase::PinDialogBase(QWidget *parent, ConfigurationPinService service, PosText text, const QString &title)
    : QDialog(parent), _service(service), _text(std::move(text))
{
    setWindowTitle(title);
    setModal(true);
    FrontStyle::of(QStringLiteral("session")).applyTo(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("pin-title"));
    layout->addWidget(heading);
    layout->addSpacing(8);

    auto *content = new QWidget;
    content->setMaximumWidth(contentWidth);
    content->setMinimumWidth(260);
    _fields = new QVBoxLayout(content);
    _fields->setContentsMargins(0, 0, 0, 0);
    _fields->setSpacing(4);
    _error = new QLabel;
    _error->setTextFormat(Qt::PlainText);
    _error->setObjectName(QStringLiteral("pin-error"));
    _error->setWordWrap(true);
    _error->hide();
    layout->addWidget(content);
    layout->addWidget(_error);
    layout->addSpacing(12);

    _cancel = new QPushButton(_text.ui(QStringLiteral("cancel")));
    _cancel->setObjectName(QStringLiteral("pin-cancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a field would
    // also click one of them. With this off on both buttons, Enter acts through the fields'
    // returnPressed alone.
    _cancel->setAutoDefault(false);
    _confirm = new QPushButton(_text.config(QStringLiteral("confirm")));
    _confirm->setObjectName(QStringLiteral("pin-confirm"));
    _confirm->setAutoDefault(false);
    // Keeps the button from shrinking when setBusy() empties its caption.
    _confirm->setMinimumWidth(120);
    // A child of the button but in no layout, so setBusy() has to place it by hand.
    _progress = new PosLoadingGif(20, 1.0, _confirm);
    _progress->setFixedSize(20, 20);
    _progress->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    layout->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

PinField *PinDialogBase::addField(const QString &objectName, const QString &label)
{
    // Each field adds a caption and an input, so the first call sees a count of 0 and adds no gap,
    // while the second sees 2 and sets itself apart.
    if (_fields->count() > 0)
        _fields->addSpacing(fieldSpacing);
    auto *caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    caption->setObjectName(objectName + QStringLiteral("-label"));
    auto *field = new PinField;
    field->setObjectName(objectName);
    NumberPad::attach(field, NumberPadState::Kind::whole, _text.numberPad());
    caption->setBuddy(field);
    _fields->addWidget(caption);
    _fields->addWidget(field);
    return field;
}

// The text decides the outcome: a label also counts as invisible while its dialog is not shown,
// and a message set by then is still returned.
QString PinDialogBase::errorText() const
{
    return _error->isVisible() || !_error->text().isEmpty() ? _error->text() : QString();
}

// Only the buttons are disabled. Enter in a field still emits returnPressed, which is why check()
// and save() test busy() themselves.
void PinDialogBase::setBusy(bool busy)
{
    _busy = busy;
    _cancel->setEnabled(!busy);
    _confirm->setEnabled(!busy);
    _confirm->setText(busy ? QString() : _text.config(QStringLiteral("confirm")));
    // Centred anew each time, because the button's size depends on the layout: a width of 120 puts
    // the 20-pixel animation at x = 50.
    if (busy)
        _progress->move((_confirm->width() - _progress->width()) / 2, (_confirm->height() - _progress->height()) / 2);
    _progress->setVisible(busy);
}

// An empty text clears and hides the line. The dialog only grows for a message; it keeps its
// height when the message goes.
void PinDialogBase::setError(const QString &error)
{
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // A message of several lines takes its room below the fields rather than from them.
    if (isVisible() && height() < heightForWidth(width()))
        resize(width(), heightForWidth(width()));
}

VerifyPinDialog::VerifyPinDialog(QWidget *parent, ConfigurationPinService service, PosText text)
    : PinDialogBase(parent, service, text, text.config(QStringLiteral("enterPinTitle")))
{
    setObjectName(QStringLiteral("pin-verify-dialog"));
    _pin = addField(QStringLiteral("pin-field"), _text.config(QStringLiteral("pin")));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on after its
    // task object is gone.
    connect(_pin, &QLineEdit::returnPressed, this, [this] { check(); });
    connect(confirmButton(), &QPushButton::clicked, this, [this] { check(); });
    // Asks for the focus again once control is back in the event loop, in case showing the dialog
    // moved it. The field is the timer's context, so nothing runs if it has been destroyed by
    // then.
    QTimer::singleShot(0, _pin, qOverload<>(&QWidget::setFocus));
    _pin->setFocus();
}

QCoro::Task<void> VerifyPinDialog::check()
{
    if (busy())
        co_return;
    const QString pin = _pin->text();
    if (!ConfigurationPinService::isValidPin(pin)) {
        setError(_text.config(QStringLiteral("pinFourDigits")));
        co_return;
    }
    // The dialog can be destroyed while the coroutine is suspended. After the await no member may
    // be touched before this pointer has been tested.
    QPointer<VerifyPinDialog> alive(this);
    setBusy(true);
    setError({});
    // Stays empty when verify() throws, which tells a check that failed to run from one that
    // answered.
    std::optional<ConfigurationPinResult> result;
    bool storeFailed = false;
    try {
        ConfigurationPinService service = _service; // kept in this frame while the check runs
        result = co_await service.verify(pin);
    } catch (const SecureStoreError &error) {
        // The leading :: is needed, since the member errorText() hides the free function of that
        // name.
        qCWarning(lcSession) << "configuration PIN not read:" << ::errorText(error);
        storeFailed = true;
    } catch (const std::exception &error) {
        qCWarning(lcSession) << "configuration PIN check failed:" << ::errorText(error);
    }
    if (!alive)
        co_return;
    setBusy(false);
    if (!result) {
        // The typed PIN stays in the field here, because it was never judged; the operator can
        // simply confirm again.
        setError(storeFailed ? _text.config(QStringLiteral("pinStoreUnavailable"))
                             : _text._value(QStringLiteral("serverError")));
        co_return;
    }
    switch (result->status) {
    case ConfigurationPinStatus::valid:
        accept();
        break;
    case ConfigurationPinStatus::locked: {
        // Whole seconds, rounded down: 29400 ms shows 29. The lower bound turns the last 400 ms
        // into 1 rather than 0, and the upper bound matches the 30-second lock even if the clock
        // was set back meanwhile.
        const auto seconds = std::clamp<qint64>(result->remaining.count() / 1000, 1, 30);
        _pin->clear();
        setError(_text.config(QStringLiteral("pinLocked"), {{QStringLiteral("seconds"), seconds}}));
        break;
    }
    // A missing PIN gets the same message as a wrong one, so the dialog does not reveal that none
    // is stored.
    case ConfigurationPinStatus::invalid:
    case ConfigurationPinStatus::notConfigured:
        _pin->clear();
        setError(_text.config(QStringLiteral("pinInvalid")));
        break;
    }
}

CreatePinDialog::CreatePinDialog(QWidget *parent, ConfigurationPinService service, PosText text)
    : PinDialogBase(parent, service, text, text.config(QStringLiteral("createPinTitle")))
{
    setObjectName(QStringLiteral("pin-create-dialog"));
    _newPin = addField(QStringLiteral("pin-new-field"), _text.config(QStringLiteral("newPin")));
    _confirmPin = addField(QStringLiteral("pin-confirm-field"), _text.config(QStringLiteral("confirmPin")));
    // Enter in the first field only moves on; Enter in the second submits.
    connect(_newPin, &QLineEdit::returnPressed, _confirmPin, qOverload<>(&QWidget::setFocus));
    connect(_confirmPin, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(confirmButton(), &QPushButton::clicked, this, [this] { save(); });
    QTimer::singleShot(0, _newPin, qOverload<>(&QWidget::setFocus));
    _newPin->setFocus();
}

QCoro::Task<void> CreatePinDialog::save()
{
    if (busy())
        co_return;
    const QString pin = _newPin->text();
    if (!ConfigurationPinService::isValidPin(pin)) {
        setError(_text.config(QStringLiteral("pinFourDigits")));
        co_return;
    }
    // Compared after the format check, so "12" typed twice is reported as too short rather than
    // accepted as a match.
    if (_confirmPin->text() != pin) {
        setError(_text.config(QStringLiteral("pinMismatch")));
        co_return;
    }
    QPointer<CreatePinDialog> alive(this);
    setBusy(true);
    setError({});
    // setPin() returns nothing, so reaching the line after the await is the only sign of success.
    bool saved = false;
    bool storeFailed = false;
    try {
        // A copy in the coroutine frame, so the call does not depend on a member of a dialog that
        // may be destroyed meanwhile.
        ConfigurationPinService service = _service;
        co_await service.setPin(pin);
        saved = true;
    } catch (const SecureStoreError &error) {
        qCWarning(lcSession) << "configuration PIN not stored:" << ::errorText(error);
        storeFailed = true;
    } catch (const std::exception &error) {
        qCWarning(lcSession) << "configuration PIN not stored:" << ::errorText(error);
    }
    if (!alive)
        co_return;
    setBusy(false);
    if (saved) {
        accept();
        co_return;
    }
    setError(storeFailed ? _text.config(QStringLiteral("pinStoreUnavailable"))
                         : _text._value(QStringLiteral("serverError")));
}

QCoro::Task<bool> ConfigurationPinDialog::verify(QWidget *context, ConfigurationPinService service, PosText text)
{
    auto *dialog = new VerifyPinDialog(context, service, std::move(text));
    // co_await binds tighter than ==, so it is the dialog's result code that is compared; any code
    // other than Accepted gives false.
    co_return co_await AppContext::instance().presenter->showDialog(dialog) == QDialog::Accepted;
}

QCoro::Task<bool> ConfigurationPinDialog::create(QWidget *context, ConfigurationPinService service, PosText text)
{
    auto *dialog = new CreatePinDialog(context, service, std::move(text));
    co_return co_await AppContext::instance().presenter->showDialog(dialog) == QDialog::Accepted;
}
