#pragma once

#include <QObject>

class QLineEdit;

// A touch terminal is worked with a finger: long pages scroll when dragged, and a drop-down or spin box that the
// page is scrolled over keeps its value. One filter on the whole application does both for every page, as it is
// first shown; `MainWindow` keeps it for the program's life.
class TouchInput final : public QObject
{
    Q_OBJECT
public:
    explicit TouchInput(QObject *parent = nullptr);
    ~TouchInput() override;

    // A field whose whole text is replaced by what is typed next once it takes the focus, as a quantity or an
    // amount: a tap leaves its text selected, not the cursor after it.
    static void selectAllOnFocus(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
