/*
 * Assembles the program's window around a navigator as its central widget; the presenter, touch
 * input and F11 shortcut are created with the window as parent.
 */
#include "main_window.h"

#include "stack_navigator.h"
#include "touch_input.h"
#include "widget_presenter.h"

#include <QShortcut>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QStringLiteral("Veltaro"));
    _navigator = new StackNavigator(this);
    setCentralWidget(_navigator);
    _presenter = new WidgetPresenter(this);
    new TouchInput(this); // the window keeps it: every page and dialog of the program by touch
    resize(landscapeSize);
    auto *fullScreenKey = new QShortcut(QKeySequence(Qt::Key_F11), this);
    // F11 also works while another window of the program is active, unless a modal dialog blocks
    // it.
    fullScreenKey->setContext(Qt::ApplicationShortcut);
    connect(fullScreenKey, &QShortcut::activated, this, &MainWindow::toggleFullScreen);
}

void MainWindow::showOnTerminal(bool fullScreen)
{
    if (fullScreen)
        showFullScreen();
    else
        show();
}

void MainWindow::toggleFullScreen()
{
    if (isFullScreen()) {
        showNormal();
        // Sets 1280 x 800 again, whatever size the window had before.
        resize(landscapeSize);
    } else {
        showFullScreen();
    }
}
