#include "touch_input.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A page, or a long list, that scrolls when dragged. Lists inside a drop-down's popup keep their own handling.
bool dragScrolls(const QObject *object)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(object);
    if (!area || !(qobject_cast<const QScrollArea *>(area) || qobject_cast<const QAbstractItemView *>(area)))
        return false;
    return area->window()->windowType() != Qt::Popup && !qobject_cast<const QComboBox *>(area->parentWidget());
}

// A key of a page or dialog that the finger presses: not a part of a text field, drop-down, spin box, tab bar or
// scroll bar, and not a key of a scaled design canvas.
bool touchKey(const QObject *object)
{
    const auto *button = qobject_cast<const QAbstractButton *>(object);
    if (!button)
        return false;
    for (const QWidget *w = button->parentWidget(); w; w = w->parentWidget()) {
        if (w->property(TouchInput::designCanvasProperty).toBool())
            return false;
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
            || qobject_cast<const QTabBar *>(w) || qobject_cast<const QScrollBar *>(w))
            return false;
    }
    return true;
}

void growToAFinger(QAbstractButton *key)
{
    const int size = TouchInput::minimumKeySize;
    key->setMinimumSize(std::max(key->minimumWidth(), size), std::max(key->minimumHeight(), size));
    key->setMaximumSize(std::max(key->maximumWidth(), size), std::max(key->maximumHeight(), size));
    if (auto *tool = qobject_cast<QToolButton *>(key); tool && !tool->icon().isNull()) {
        const QSize icon = tool->iconSize();
        tool->setIconSize(icon.expandedTo(QSize(TouchInput::minimumIconSize, TouchInput::minimumIconSize)));
    }
}

// The rows of a drop-down's list, each as tall as a finger needs.
class FingerRows final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), TouchInput::minimumKeySize));
        return size;
    }
};

// The drop-down or spin box that a wheel over `widget` would change, if it has not been given the focus.
QWidget *unfocusedValueControl(QWidget *widget)
{
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w->hasFocus() ? nullptr : w;
    return nullptr;
}

// The page that `widget` lies on, if it lies on one that scrolls.
QAbstractScrollArea *scrollingPage(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area;
    return nullptr;
}

class SelectAllOnFocus final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // The press that gave the focus places the cursor after this event; the selection comes after it.
            auto *field = static_cast<QLineEdit *>(watched);
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
        }
        return false;
    }
};

} // namespace

TouchInput::TouchInput(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

TouchInput::~TouchInput()
{
    qApp->removeEventFilter(this);
}

void TouchInput::selectAllOnFocus(QLineEdit *field)
{
    field->installEventFilter(new SelectAllOnFocus(field));
}

bool TouchInput::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // A wheel turned over a drop-down or spin box would give it the focus first, and then change it.
        if (qobject_cast<QComboBox *>(watched) || qobject_cast<QAbstractSpinBox *>(watched)) {
            auto *control = static_cast<QWidget *>(watched);
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
        }
        if (auto *box = qobject_cast<QComboBox *>(watched); box && !dynamic_cast<FingerRows *>(box->itemDelegate()))
            box->setItemDelegate(new FingerRows(box));
        if (touchKey(watched))
            growToAFinger(static_cast<QAbstractButton *>(watched));
        if (dragScrolls(watched)) {
            auto *area = static_cast<QAbstractScrollArea *>(watched);
            QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
            QScrollerProperties properties = QScroller::scroller(area->viewport())->scrollerProperties();
            // A tap reaches the key under the finger at once; only a drag scrolls.
            properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
            properties.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0);
            properties.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0);
            QScroller::scroller(area->viewport())->setScrollerProperties(properties);
            if (auto *view = qobject_cast<QAbstractItemView *>(area))
                view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        }
        break;
    case QEvent::Wheel:
        if (watched->isWidgetType()) {
            // The page scrolls on; the control changes by the wheel only once it has been tapped.
            if (QWidget *control = unfocusedValueControl(static_cast<QWidget *>(watched))) {
                if (QAbstractScrollArea *page = scrollingPage(control)) {
                    auto *wheel = static_cast<QWheelEvent *>(event);
                    QWidget *viewport = page->viewport();
                    QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                                       wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                                       wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
                    QCoreApplication::sendEvent(viewport, &passed);
                }
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}
