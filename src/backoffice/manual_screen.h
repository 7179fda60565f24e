#pragma once

#include <QFrame>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QStyle;

// The introduction card of the manual.
class _Header final : public QFrame
{
    Q_OBJECT
public:
    explicit _Header(QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &intro);

private:
    QLabel *_title;
    QLabel *_intro;
};

// One numbered step of the manual.
class _ManualStep final : public QFrame
{
    Q_OBJECT
public:
    _ManualStep(QString number, QIcon icon, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &body);
    QString number() const { return _number; }

private:
    QString _number;
    QLabel *_title;
    QLabel *_body;
};

// A short guide to setting up and using the terminal: an introduction, six steps and the way to the
// configuration screen. It reads nothing from the server or the store.
class ManualScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 560;
    static constexpr int buttonHeight = 48;

    explicit ManualScreen(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _applyTexts();

    QLabel *_appBarTitle;
    QToolButton *_back;
    _Header *_header;
    QList<_ManualStep *> _steps;
    QPushButton *_openSettings;
};
