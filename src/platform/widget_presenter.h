#pragma once

#include "presenter.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

// Dialogs over the main window; snack bars as a short-lived bar at the bottom of it.
class WidgetPresenter final : public QObject, public Presenter
{
    Q_OBJECT
public:
    explicit WidgetPresenter(QWidget *window);

    QCoro::Task<void> alert(QString title, QString message, QString okLabel) override;
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, QString cancelLabel) override;
    QCoro::Task<int> choose(QString title, QStringList options, QString cancelLabel, int apartFrom) override;
    void snack(QString message) override;
    QCoro::Task<int> showDialog(QDialog *dialog) override;
    void closeAll() override;

    static constexpr int snackMilliseconds = 4000;
    // The keys of a choice: a finger's height each, a little apart, and the options set apart further down.
    static constexpr int choiceHeight = 56;
    static constexpr int choiceMinimumWidth = 320;
    static constexpr int choiceSpacing = 8;
    static constexpr int apartGap = 32;

private:
    // Opens `dialog` modally over the window and keeps it among the open ones until it finishes.
    void _open(QDialog *dialog);

    QPointer<QWidget> _window;
    QList<QPointer<QDialog>> _openDialogs;
    QPointer<QLabel> _snack;
    QTimer *_snackTimer = nullptr;
};
