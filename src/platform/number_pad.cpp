/*
 * Shows a small window of number keys for a line edit and writes into that field as the keys are
 * pressed. An opener filtering the field's events makes the pad on a tap and records it in
 * openPad, after closing the one open before. A key changes _state, _write carries the text to the
 * field and _show redraws the display; text typed on the keyboard comes back through follow. A
 * filter on the whole application watches the field and taps elsewhere. Confirming, cancelling and
 * such taps all close through dismiss, which sets _closing so that later events are ignored.
 */
#include "number_pad.h"

#include "front_style.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int keyWidth = 72;
constexpr int keyHeight = 60;
constexpr int keyGap = 8;
constexpr int fieldGap = 8;

// Becomes null by itself when the pad is deleted without dismiss, for instance along with its
// parent window.
QPointer<NumberPad> openPad;

// Opens the pad on a tap on its field.
class NumberPadOpener final : public QObject
{
public:
    // The field is the parent: the opener is deleted with it, and attach finds it among the
    // field's children.
    NumberPadOpener(QLineEdit *field, NumberPadState::Kind kind, NumberPadTexts texts)
        : QObject(field), _field(field), _kind(kind), _texts(std::move(texts))
    {
    }

    void setTexts(NumberPadTexts texts) { _texts = std::move(texts); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Acts on the release, and only inside the field, so a press dragged out of it opens
        // nothing. The filter returns false on every path, so the field still handles the tap
        // itself.
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() != Qt::LeftButton || !_field->rect().contains(release->position().toPoint())
            || !_field->isEnabled() || _field->isReadOnly())
            return false;
        // Another tap on the same field keeps the open pad and its state.
        if (openPad && openPad->field() == _field)
            return false;
        if (openPad)
            openPad->dismiss();
        openPad = new NumberPad(_field, _kind, _texts);
        openPad->show();
        // The field's window keeps the keyboard, where a system shows every new window as the active one.
        _field->window()->activateWindow();
        return false;
    }

private:
    QLineEdit *_field;
    NumberPadState::Kind _kind;
    NumberPadTexts _texts;
};

// The outermost window the field stands in: the pad stays inside it.
QRect windowArea(const QWidget *field)
{
    const QWidget *window = field->window();
    // window() stops at a dialog, which may have a parent of its own; the loop climbs on until a
    // window has none.
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window->geometry();
}

} // namespace

void NumberPad::attach(QLineEdit *field, NumberPadState::Kind kind, const NumberPadTexts &texts)
{
    // Attaching again only replaces the texts for the next opening; the kind stays as first given.
    // The opener declares no Q_OBJECT, hence dynamic_cast and not qobject_cast.
    for (QObject *child : field->children())
        if (auto *opener = dynamic_cast<NumberPadOpener *>(child)) {
            opener->setTexts(texts);
            return;
        }
    field->installEventFilter(new NumberPadOpener(field, kind, texts));
}

NumberPad *NumberPad::open()
{
    return openPad;
}

// Lays out five rows and four columns: the display and the digits on the left, the action keys in
// the last column. The window flags and the attributes below let the pad appear without taking the
// keyboard focus, which must stay in the field.
NumberPad::NumberPad(QLineEdit *field, NumberPadState::Kind kind, const NumberPadTexts &texts)
    : QFrame(field->window(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), _field(field),
      _state(kind, field->text(), field->maxLength()), _display(new QLabel)
{
    setObjectName(QStringLiteral("number-pad"));
    setAccessibleName(texts.pad);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    FrontStyle::of(QStringLiteral("platform")).applyTo(this);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(keyGap);
    // Holds the window to the layout's size hint, the size that _place reckons with before the pad
    // is shown.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    _display->setObjectName(QStringLiteral("number-pad-display"));
    _display->setTextFormat(Qt::PlainText);
    _display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _display->setFixedSize(3 * keyWidth + 2 * keyGap, keyHeight);
    grid->addWidget(_display, 0, 0, 1, 3);
    QPushButton *cancelKey = _key(QStringLiteral("number-pad-cancel"), QStringLiteral("✕"), texts.cancel);
    grid->addWidget(cancelKey, 0, 3);
    connect(cancelKey, &QPushButton::clicked, this, &NumberPad::cancel);

    for (int value = 1; value <= 9; ++value) {
        QPushButton *key = _key(QStringLiteral("number-pad-%1").arg(value), QString::number(value), QString::number(value));
        // Digits rise from the bottom row: 1 lands in row 3, column 0; 5 in row 2, column 1; 9 in
        // row 1, column 2.
        grid->addWidget(key, 3 - (value - 1) / 3, (value - 1) % 3);
        connect(key, &QPushButton::clicked, this, [this, value] { _apply(_state.digit(value)); });
    }
    QPushButton *zero = _key(QStringLiteral("number-pad-0"), QStringLiteral("0"), QStringLiteral("0"));
    connect(zero, &QPushButton::clicked, this, [this] { _apply(_state.digit(0)); });
    if (_state.takesComma()) {
        grid->addWidget(zero, 4, 0, 1, 2);
        QPushButton *commaKey = _key(QStringLiteral("number-pad-comma"), QString(NumberPadState::comma), texts.comma);
        grid->addWidget(commaKey, 4, 2);
        connect(commaKey, &QPushButton::clicked, this, [this] { _apply(_state.pressComma()); });
    } else {
        grid->addWidget(zero, 4, 0, 1, 3);
    }
    // A spanning key also covers the gaps: 2 * 72 + 8 = 152 beside a comma key, or 3 * 72 + 2 * 8
    // = 232, the display's width.
    zero->setFixedWidth(_state.takesComma() ? 2 * keyWidth + keyGap : 3 * keyWidth + 2 * keyGap);

    QPushButton *eraseKey = _key(QStringLiteral("number-pad-erase"), QStringLiteral("⌫"), texts.erase);
    grid->addWidget(eraseKey, 1, 3);
    connect(eraseKey, &QPushButton::clicked, this, [this] { _apply(_state.erase()); });
    QPushButton *clearKey = _key(QStringLiteral("number-pad-clear"), QStringLiteral("C"), texts.clear);
    grid->addWidget(clearKey, 2, 3);
    connect(clearKey, &QPushButton::clicked, this, [this] { _apply(_state.clear()); });
    QPushButton *okKey = _key(QStringLiteral("number-pad-ok"), texts.ok, texts.ok);
    okKey->setFixedHeight(2 * keyHeight + keyGap);
    okKey->setProperty("role", QStringLiteral("confirm"));
    grid->addWidget(okKey, 3, 3, 2, 1);
    connect(okKey, &QPushButton::clicked, this, &NumberPad::confirm);

    // The field's text, as typed on it, is what the pad goes on from.
    connect(field, &QLineEdit::textChanged, this, [this] {
        // Changes made by _write also arrive here; following them would treat the pad's own input
        // as typed text.
        if (!_writing)
            follow();
    });
    connect(field, &QObject::destroyed, this, [this] { dismiss(); });
    qApp->installEventFilter(this); // the field's events as well as every tap elsewhere
    // The text typed replaces the one the field holds.
    field->selectAll();
    _show();
    _place();
}

NumberPad::~NumberPad()
{
    // Repeats what dismiss does, for a pad that is destroyed without it.
    qApp->removeEventFilter(this);
}

QPushButton *NumberPad::_key(const QString &name, const QString &caption, const QString &accessibleName)
{
    auto *key = new QPushButton(caption);
    key->setObjectName(name);
    key->setAccessibleName(accessibleName);
    if (accessibleName != caption)
        key->setToolTip(accessibleName);
    key->setFocusPolicy(Qt::NoFocus);
    key->setAutoDefault(false);
    key->setFixedSize(keyWidth, keyHeight);
    return key;
}

void NumberPad::follow()
{
    if (!_field || _closing)
        return;
    _state.follow(_field->text());
    _show();
}

void NumberPad::confirm()
{
    // The Return is sent after the pad has closed, so the pad's own filter does not see it. What
    // the field does on Enter may delete the field, so it is checked again between press and
    // release.
    QPointer<QLineEdit> field = _field;
    dismiss();
    if (!field)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
    if (field) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &release);
    }
}

void NumberPad::cancel()
{
    // A field that already holds the original text is not written to, and so reports no edit.
    if (_field && _field->text() != _state.original())
        _write(_state.original());
    dismiss();
}

void NumberPad::dismiss()
{
    if (_closing)
        return;
    // Set before close(), since hiding the window can bring further events back into the pad. The
    // object itself is deleted later, from the event loop, so callers may still finish their work
    // on it.
    _closing = true;
    // Cleared at once, not at the deletion, so that the next tap can open a new pad; the
    // comparison leaves any other pad's entry alone.
    if (openPad == this)
        openPad = nullptr;
    qApp->removeEventFilter(this);
    close();
}

// Sees the events of the whole application, so it returns early for what does not concern it. Only
// Esc on the field is swallowed; everything else goes on to its receiver.
bool NumberPad::eventFilter(QObject *watched, QEvent *event)
{
    if (_closing)
        return false;
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Esc closes the pad first, before it means anything to the page.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                // An accepted override makes Qt deliver Esc as a key press and not as a shortcut;
                // the KeyPress case below then cancels.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape) {
                cancel();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                dismiss(); // the field takes its Enter as it always did
            break;
        }
        case QEvent::FocusOut: {
            // Switching windows or opening a popup, such as the field's context menu, leaves the
            // pad open; moving to another input by Tab or click closes it.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                dismiss();
            break;
        }
        case QEvent::Hide:
        case QEvent::EnabledChange:
        case QEvent::ReadOnlyChange:
            // The event tells only that something changed, so the present state decides: a field
            // that has just been enabled keeps its pad.
            if (!_field->isVisible() || !_field->isEnabled() || _field->isReadOnly())
                dismiss();
            break;
        default:
            break;
        }
        return false;
    }
    // A tap anywhere but on the pad or its field: the value is taken as it stands.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // The type check above is what makes this cast valid: the filter also receives mouse
        // presses sent to QWindow objects, which are not widgets.
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() != this && widget != _field && !(_field && _field->isAncestorOf(widget)))
            dismiss();
    }
    return false;
}

void NumberPad::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the pad all the same belong to the field.
    if (_field) {
        // The copy passes through eventFilter as an event of the field, so Esc and Enter work the
        // same wherever they arrive.
        QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                            ushort(event->count()));
        QCoreApplication::sendEvent(_field, &forwarded);
        return;
    }
    QFrame::keyPressEvent(event);
}

void NumberPad::_apply(bool changed)
{
    // When the state reports no change, the field is left alone and no edit is signalled; the
    // display is redrawn either way.
    if (changed)
        _write(_state.text());
    _show();
}

void NumberPad::_write(const QString &text)
{
    if (!_field)
        return;
    // As a keyboard would type it: the field's own checks hold, and the screen hears an edit.
    _writing = true;
    _field->selectAll();
    _field->insert(text);
    _writing = false;
    // The field may refuse or shorten the text. As the textChanged handler stands aside during the
    // write, the state takes over the field's actual text here.
    if (_field->text() != _state.text())
        _state.follow(_field->text());
}

void NumberPad::_show()
{
    if (!_field)
        return;
    // Every echo mode but Normal counts as secret, so the pad does not show what the field hides.
    const bool secret = _field->echoMode() != QLineEdit::Normal;
    const QChar mask(_field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, _field));
    _display->setText(_state.shown(secret, mask));
    _display->setProperty("replacing", _state.replacing() && !_state.text().isEmpty());
    // A style sheet does not pick up a changed property by itself; polishing again makes rules on
    // "replacing" take effect.
    _display->style()->unpolish(_display);
    _display->style()->polish(_display);
}

void NumberPad::_place()
{
    const QSize size = sizeHint();
    const QRect area = windowArea(_field);
    const QRect field(_field->mapToGlobal(QPoint()), _field->size());
    // Global coordinates. QRect::bottom() is the last row inside, hence the + 1: a field at y 100,
    // 40 high, has its bottom at 139, and the pad starts at 148.
    QPoint at(field.left(), field.bottom() + 1 + fieldGap);
    if (at.y() + size.height() > area.bottom() + 1) {
        // For a pad 300 high in an area 768 high from 0, a field at y 600 and 40 high would put
        // the pad at 648 and end it at 948, so it goes above, at 292.
        at.setY(field.top() - fieldGap - size.height());
        if (at.y() < area.top()) {
            // Neither below nor above: beside it, where there is room.
            at.setY(field.center().y() - size.height() / 2);
            at.setX(field.right() + 1 + fieldGap + size.width() <= area.right() + 1 ? field.right() + 1 + fieldGap
                                                                                    : field.left() - fieldGap - size.width());
        }
    }
    // std::clamp needs a lower bound that does not exceed the upper one. The inner max ensures it
    // when the pad is larger than the area, and then pins the pad to the left or top edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    move(at);
}
