#pragma once

#include <QObject>

class QLineEdit;

// A touch terminal is worked with a finger: every key of a page or dialog is large enough to press, long pages
// scroll when dragged, and a drop-down or spin box that the page is scrolled over keeps its value. One filter on
// the whole application does this for every page and dialog, as it is first shown; `MainWindow` keeps it for the
// program's life.
class TouchInput final : public QObject
{
    Q_OBJECT
public:
    // The least width and height of a key: about 9 mm on a 15" terminal at 1280 x 800.
    static constexpr int minimumKeySize = 44;
    static constexpr int minimumIconSize = 24;
    // A widget with this property set lays its keys out on a scaled design of its own; they keep its sizes.
    static constexpr const char *designCanvasProperty = "touchDesignCanvas";

    explicit TouchInput(QObject *parent = nullptr);
    ~TouchInput() override;

    // A field whose whole text is replaced by what is typed next once it takes the focus, as a quantity or an
    // amount: a tap leaves its text selected, not the cursor after it.
    static void selectAllOnFocus(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
