#pragma once

#include <QWidget>
#include <functional>

// A plain page that names a screen still to come and offers the way back.
class PlaceholderScreen final : public QWidget
{
    Q_OBJECT
public:
    PlaceholderScreen(QString title, QString backLabel, std::function<void()> back, QWidget *parent = nullptr,
                      QWidget *footer = nullptr);
    QString title() const { return _title; }

private:
    QString _title;
};

// Leaves the session: the login screen alone on the navigator.
void showLoginAlone();
