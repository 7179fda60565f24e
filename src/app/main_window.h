#pragma once

#include <QMainWindow>

class StackNavigator;
class TouchInput;
class WidgetPresenter;

// The one window of the program: the navigator's pages fill it; dialogs and snack bars sit over it.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    StackNavigator *navigator() const { return _navigator; }
    WidgetPresenter *presenter() const { return _presenter; }

    static constexpr QSize landscapeSize{1280, 800};

private:
    StackNavigator *_navigator;
    WidgetPresenter *_presenter;
    TouchInput *_touch;
};
