#pragma once

#include <QMainWindow>

class StackNavigator;
class WidgetPresenter;

// The one window of the program: the navigator's pages fill it; dialogs and snack bars sit over it.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    StackNavigator *navigator() const { return _navigator; }
    WidgetPresenter *presenter() const { return _presenter; }

    // The window's size when it does not fill the screen.
    static constexpr QSize landscapeSize{1280, 800};

    // Shows the window filling the screen it stands on, as a terminal runs, or at its landscape size.
    void showOnTerminal(bool fullScreen);
    // F11: leaves the full screen, or goes back to it.
    void toggleFullScreen();

private:
    StackNavigator *_navigator;
    WidgetPresenter *_presenter;
};
