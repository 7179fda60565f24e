// Touch input on a long page: a drag scrolls it, a wheel over a drop-down or spin box that was not tapped scrolls
// the page and leaves the value as it was, and a quantity field's text is replaced by what is typed after a tap.

#include "touch_input.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A page taller than its window: a drop-down, a spin box and a field near its top, a long column below.
struct LongPage
{
    LongPage()
    {
        area.setObjectName(QStringLiteral("long-page"));
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Nenhuma"), QStringLiteral("Par"), QStringLiteral("Ímpar")});
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        field = new QLineEdit(QStringLiteral("1"));
        column->addWidget(combo);
        column->addWidget(spin);
        column->addWidget(field);
        for (int i = 0; i < 40; ++i)
            column->addWidget(new QLineEdit(QString::number(i)));
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(400, 300);
        area.show();
        area.activateWindow();
    }

    int scrolled() const { return area.verticalScrollBar()->value(); }

    QScrollArea area;
    QComboBox *combo;
    QSpinBox *spin;
    QLineEdit *field;
};

// One notch of the wheel, downwards, over the middle of `widget`.
void wheelDown(QWidget *widget)
{
    const QPointF local = QRectF(widget->rect()).center();
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

class TstTouchInput : public QObject
{
    Q_OBJECT
private slots:
    void wheelOverAnUntappedControlScrollsThePage_data()
    {
        QTest::addColumn<bool>("spinBox");
        QTest::newRow("drop-down") << false;
        QTest::newRow("spin box") << true;
    }
    void wheelOverAnUntappedControlScrollsThePage()
    {
        QFETCH(bool, spinBox);
        TouchInput touch;
        LongPage page;
        QVERIFY(QTest::qWaitForWindowExposed(&page.area));
        QWidget *control = spinBox ? static_cast<QWidget *>(page.spin) : page.combo;
        const auto value = [&] { return spinBox ? page.spin->value() : page.combo->currentIndex(); };
        const int before = value();
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus); // a wheel gives it no focus
        page.field->setFocus();
        QTRY_VERIFY(page.field->hasFocus());

        wheelDown(control);
        QCOMPARE(value(), before);
        QVERIFY(page.scrolled() > 0);

        // Tapped, it takes the wheel.
        page.area.verticalScrollBar()->setValue(0);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        wheelDown(spinBox ? static_cast<QWidget *>(page.spin) : page.combo);
        // One notch down: the next entry of the drop-down, one step less on the spin box.
        QCOMPARE(value(), spinBox ? before - 1 : before + 1);
    }

    // A drop-down's list, opened, has rows a finger can pick.
    void dropDownRowsAFingerCanPick()
    {
        TouchInput touch;
        LongPage page;
        QVERIFY(QTest::qWaitForWindowExposed(&page.area));
        page.combo->showPopup();
        QAbstractItemView *list = page.combo->view();
        QTRY_VERIFY(list->isVisible());
        for (int row = 0; row < page.combo->count(); ++row)
            QVERIFY2(list->visualRect(list->model()->index(row, 0)).height() >= TouchInput::minimumKeySize,
                     qPrintable(QString::number(list->visualRect(list->model()->index(row, 0)).height())));
        page.combo->hidePopup();
    }

    void dragScrollsThePage()
    {
        TouchInput touch;
        LongPage page;
        QVERIFY(QTest::qWaitForWindowExposed(&page.area));
        QWidget *viewport = page.area.viewport();
        QPoint at(200, 250);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        for (int step = 0; step < 20; ++step) {
            at.ry() -= 10;
            QTest::mouseMove(viewport, at);
        }
        // The page follows the finger while it is down.
        QTRY_VERIFY(page.scrolled() > 0);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }

    // The field is tapped where its text ends, and a count typed: the count replaces the text.
    void tappedFieldIsReplacedByWhatIsTyped()
    {
        LongPage page;
        TouchInput::selectAllOnFocus(page.field);
        QVERIFY(QTest::qWaitForWindowExposed(&page.area));
        QTest::mouseClick(page.field, Qt::LeftButton, {}, QPoint(page.field->width() - 4, page.field->height() / 2));
        QTRY_COMPARE(page.field->selectedText(), QStringLiteral("1"));
        QTest::keyClicks(page.field, QStringLiteral("3,5"));
        QCOMPARE(page.field->text(), QStringLiteral("3,5"));
    }
};

QTEST_MAIN(TstTouchInput)
#include "tst_touch_input.moc"
