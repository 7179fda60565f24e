/*
 * Stacks a fixed-height title bar, a body that takes the spare height and a button row into one
 * modal dialog. The body starts empty and is filled through body(). A button from addButton has no
 * tap, so it stays inert until setButtonTap gives it one; that function sets tap, cursor and
 * opacity together so they cannot disagree. errorLine makes a hidden label, and showError later
 * fills and shows it or empties and hides it.
 */
#include "classic_dialog_frame.h"

#include "front_style.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr qreal fadedOpacity = 0.45;
} // namespace

ClassicDialogFrame::ClassicDialogFrame(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setAutoFillBackground(true);
    FrontStyle::of(QStringLiteral("classic")).applyTo(this);

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("dialog-title-bar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(52);
    auto *heading = new QLabel(title);
    // Without this QLabel guesses the format, and text that looks like markup would be drawn as
    // rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("dialog-title"));
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(20, 0, 20, 0);
    bar->addWidget(heading, 1);

    auto *content = new QWidget;
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(20, 16, 20, 8);
    _body->setSpacing(4);

    auto *buttonRow = new QWidget;
    _buttons = new QHBoxLayout(buttonRow);
    _buttons->setContentsMargins(20, 8, 20, 16);
    _buttons->setSpacing(10);
    // The stretch goes in before any button, so the buttons added after it are pushed to the right
    // edge.
    _buttons->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(titleBar);
    page->addWidget(content, 1);
    page->addWidget(buttonRow);
}

ClassicButton *ClassicDialogFrame::addButton(const QString &objectName, const QString &label, const QString &sprite)
{
    auto *button = new ClassicButton(label, sprite, {}, false, buttonFontSize);
    button->setObjectName(objectName);
    button->setFixedSize(buttonWidth, buttonHeight);
    _buttons->addWidget(button);
    setButtonTap(button, {}, sprite);
    return button;
}

void ClassicDialogFrame::setButtonTap(ClassicButton *button, ClassicButton::Tap onTap, const QString &sprite)
{
    // Read before the std::move below, which leaves onTap unspecified.
    const bool enabled = bool(onTap);
    button->configure(button->label(), sprite, std::move(onTap), false, button->fontSize());
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The effect is made once and reused on later calls; the button owns it.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : fadedOpacity);
}

QLabel *ClassicDialogFrame::caption(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}

QLabel *ClassicDialogFrame::errorLine(const QString &objectName)
{
    auto *line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(objectName);
    line->setProperty("role", QStringLiteral("error"));
    line->setWordWrap(true);
    // Hidden explicitly, so showing the dialog does not reveal it, and the layout gives it no room
    // until an error is shown.
    line->hide();
    return line;
}

void ClassicDialogFrame::showError(QLabel *line, const std::optional<QString> &message)
{
    line->setText(message.value_or(QString()));
    line->setVisible(message.has_value());
}
