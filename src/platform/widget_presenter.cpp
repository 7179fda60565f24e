/*
 * Shows modal dialogs and short notices over one window without blocking the event loop. The
 * dialog methods are coroutines: each opens its dialog through _open, suspends until the dialog's
 * finished signal, and turns the outcome into its return value. alert and choose leave the waiting
 * and the deletion to showDialog, while confirm does both itself because it has to ask the box
 * which button was clicked. Notices share one label and one timer, so a new message takes the
 * place of the one on show.
 */
#include "widget_presenter.h"

#include "front_style.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The window is also the QObject parent, so the presenter is destroyed with it.
WidgetPresenter::WidgetPresenter(QWidget *window) : QObject(window), _window(window)
{
    _snackTimer = new QTimer(this);
    _snackTimer->setSingleShot(true);
    connect(_snackTimer, &QTimer::timeout, this, [this] {
        if (_snack)
            _snack->hide();
    });
}

void WidgetPresenter::_open(QDialog *dialog)
{
    // Dialogs destroyed without finishing have left null entries; they are dropped here.
    _openDialogs.removeIf([](const QPointer<QDialog> &open) { return open.isNull(); });
    _openDialogs.append(dialog);
    connect(dialog, &QDialog::finished, this, [this, guard = QPointer<QDialog>(dialog)] {
        _openDialogs.removeAll(guard);
    });
    dialog->setWindowModality(_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
}

void WidgetPresenter::closeAll()
{
    // The newest first, as an operator would close them; a dialog closing may open none here (the list is copied).
    const QList<QPointer<QDialog>> open = _openDialogs;
    // Rejecting emits finished at once, and its handler takes the dialog out of `_openDialogs`,
    // which must not change under this loop. Callers that are waiting resume with the cancelled
    // outcome: false from confirm, -1 from choose.
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (QDialog *dialog = *it; dialog && dialog->isVisible())
            dialog->reject();
}

QCoro::Task<int> WidgetPresenter::showDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    _open(dialog);
    const auto result = co_await qCoro(dialog, &QDialog::finished);
    // The dialog may have been destroyed by its parent meanwhile. Deletion is deferred because the
    // finished signal comes from the dialog itself.
    if (guard)
        guard->deleteLater();
    co_return result;
}

QCoro::Task<void> WidgetPresenter::alert(QString title, QString message, QString okLabel)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, _window);
    box->setObjectName(QStringLiteral("alert"));
    box->setTextFormat(Qt::PlainText); // the message may hold a server's words
    auto *ok = box->addButton(okLabel, QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("alert-ok"));
    co_await showDialog(box);
}

QCoro::Task<bool> WidgetPresenter::confirm(QString title, QString message, QString confirmLabel, QString cancelLabel)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, _window);
    box->setObjectName(QStringLiteral("confirm"));
    box->setTextFormat(Qt::PlainText);
    auto *cancel = box->addButton(cancelLabel, QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("confirm-cancel"));
    auto *yes = box->addButton(confirmLabel, QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirm-ok"));
    QPointer<QMessageBox> guard(box);
    _open(box);
    co_await qCoro(box, &QDialog::finished);
    if (!guard)
        co_return false;
    // Only a click on the confirm button counts as yes; a box ended in another way, as by
    // closeAll, gives false.
    const bool accepted = guard->clickedButton() == yes;
    guard->deleteLater();
    co_return accepted;
}

QCoro::Task<int> WidgetPresenter::choose(QString title, QStringList options, QString cancelLabel, int apartFrom)
{
    auto *dialog = new QDialog(_window);
    dialog->setObjectName(QStringLiteral("choose"));
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setSpacing(choiceSpacing);
    // One key a choice, tall enough for a finger, in the order given.
    for (int i = 0; i < options.size(); ++i) {
        // An index outside the list, such as -1, sets no option apart.
        if (i == apartFrom)
            layout->addSpacing(apartGap);
        auto *option = new QPushButton(options.at(i), dialog);
        option->setObjectName(QStringLiteral("choose-option-%1").arg(i));
        option->setMinimumSize(choiceMinimumWidth, choiceHeight);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // pick an option by accident.
        option->setAutoDefault(false);
        // The result codes start just past Accepted (1), clear of both standard codes: option 0
        // finishes with 2, option 2 with 4.
        connect(option, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(QDialog::Accepted + 1 + i); });
        layout->addWidget(option);
    }
    layout->addSpacing(apartGap);
    auto *buttons = new QDialogButtonBox(dialog);
    auto *cancel = buttons->addButton(cancelLabel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("choose-cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    const int result = co_await showDialog(dialog);
    // Undoes the offset: 4 gives 4 - 1 - 1 = 2, while a rejected dialog (0) gives -1.
    co_return result > QDialog::Accepted ? result - QDialog::Accepted - 1 : -1;
}

void WidgetPresenter::snack(QString message)
{
    if (!_window)
        return;
    if (!_snack) {
        _snack = new QLabel(_window);
        _snack->setTextFormat(Qt::PlainText);
        _snack->setObjectName(QStringLiteral("snack"));
        _snack->setWordWrap(true);
        _snack->setAlignment(Qt::AlignCenter);
        FrontStyle::of(QStringLiteral("platform")).applyTo(_snack);
    }
    _snack->setText(message);
    // A page that names a place for notices ("notice-area") has them there, where they hide nothing the operator
    // needs; elsewhere they go at the foot of the window.
    QWidget *area = nullptr;
    // Several pages may have such a place; those of pages not on show are invisible and passed
    // over.
    for (QWidget *candidate : _window->findChildren<QWidget *>(QStringLiteral("notice-area")))
        if (candidate->isVisible()) {
            area = candidate;
            break;
        }
    if (area) {
        const QRect place(area->mapTo(_window, QPoint(0, 0)), area->size());
        _snack->setFixedWidth(qMax(place.width(), 200));
        // The width is fixed beforehand, since the height of wrapped text depends on it.
        _snack->adjustSize();
        // Centred vertically in the area; a notice taller than the area starts at its top instead
        // and runs over below.
        _snack->move(place.left(), place.top() + qMax(0, (place.height() - _snack->height()) / 2));
    } else {
        // A window 1280 wide gives 640, one 500 wide gives 460; below 240 the floor of 200 takes
        // over.
        const int width = qMin(_window->width() - 40, 640);
        _snack->setFixedWidth(qMax(width, 200));
        _snack->adjustSize();
        _snack->move((_window->width() - _snack->width()) / 2, _window->height() - _snack->height() - 24);
    }
    _snack->raise();
    _snack->show();
    // Starting a running timer restarts it, so a message that replaces another gets its full time.
    _snackTimer->start(snackMilliseconds);
}
