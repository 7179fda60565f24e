#pragma once

#include "configuration_pin_service.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPushButton;
class PosLoadingGif;

// The two modal dialogs of the configuration PIN, shown through the presenter.
class ConfigurationPinDialog
{
public:
    // True only when the right PIN was entered; cancelling gives false.
    static QCoro::Task<bool> verify(QWidget *context, ConfigurationPinService service, PosText text);
    // True only when a new PIN was stored; cancelling gives false.
    static QCoro::Task<bool> create(QWidget *context, ConfigurationPinService service, PosText text);
};

// A field for four digits, hidden as dots, large and centred.
class PinField final : public QLineEdit
{
    Q_OBJECT
public:
    explicit PinField(QWidget *parent = nullptr);
};

// Common frame of both dialogs: title, fields, error line, cancel and a confirm button with a busy look.
class PinDialogBase : public QDialog
{
    Q_OBJECT
public:
    bool busy() const { return _busy; }
    QString errorText() const;

protected:
    PinDialogBase(QWidget *parent, ConfigurationPinService service, PosText text, const QString &title);
    PinField *addField(const QString &objectName, const QString &label);
    void setBusy(bool busy);
    void setError(const QString &error);

    ConfigurationPinService _service;
    PosText _text;

private:
    class QVBoxLayout *_fields;
    QLabel *_error;
    QPushButton *_cancel;
    QPushButton *_confirm;
    PosLoadingGif *_progress;
    bool _busy = false;

protected:
    QPushButton *confirmButton() const { return _confirm; }
};

class VerifyPinDialog final : public PinDialogBase
{
    Q_OBJECT
public:
    VerifyPinDialog(QWidget *parent, ConfigurationPinService service, PosText text);
    QCoro::Task<void> check();

private:
    PinField *_pin;
};

class CreatePinDialog final : public PinDialogBase
{
    Q_OBJECT
public:
    CreatePinDialog(QWidget *parent, ConfigurationPinService service, PosText text);
    QCoro::Task<void> save();

private:
    PinField *_newPin;
    PinField *_confirmPin;
};
