#pragma once

#include <QWidget>

class LoginIcon;
class LoginState;
class PosText;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;
class PosLoadingGif;

// The login screen: header, manual entry, the form in a glass card (endpoint list, demo card, user and
// password fields, sign-in, biometric and settings buttons), the privacy footer and the closing notice.
// It draws its state object and forwards input; the logic lives in LoginState.
class LoginScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 520;
    // The closing line: {p0} the year by the terminal's clock, {p1} the program version.
    static constexpr auto closingNotice = "© {p0} Veltaro · Software de ponto de venda · {p1}";

    explicit LoginScreen(QWidget *parent = nullptr);
    LoginState *state() const { return _state; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PosText _text() const;
    void _applyTexts();
    void _applyState();
    void _applyFields();
    void _rebuildApiList();
    void _focusForm();

    LoginState *_state;
    QLabel *_title;
    QLabel *_versionInHeader;
    QLabel *_version;
    QPushButton *_manual;
    QLabel *_manualTitle;
    QLabel *_manualIntro;
    QWidget *_apiRow;
    QHBoxLayout *_apiButtons;
    LoginIcon *_apiIcon;
    QString _apiListFor;
    PosLoadingGif *_loadingImage;
    QWidget *_form;
    QPushButton *_demo;
    QLabel *_demoTitle;
    QLabel *_demoHint;
    QLabel *_userLabel;
    QLineEdit *_user;
    QLabel *_passwordLabel;
    QLineEdit *_password;
    QPushButton *_eye;
    LoginIcon *_eyeIcon;
    QPushButton *_signIn;
    QStackedWidget *_signInFace;
    QLabel *_signInText;
    QPushButton *_biometric;
    QPushButton *_settings;
    QLabel *_closing;
    bool _formFocused = false;
};
