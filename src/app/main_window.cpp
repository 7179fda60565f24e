#include "main_window.h"

#include "stack_navigator.h"
#include "touch_input.h"
#include "widget_presenter.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QStringLiteral("Veltaro"));
    _navigator = new StackNavigator(this);
    setCentralWidget(_navigator);
    _presenter = new WidgetPresenter(this);
    _touch = new TouchInput(this);
    resize(landscapeSize);
}
