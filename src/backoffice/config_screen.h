#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class _ConfigScreenState;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The terminal configuration form: endpoints, printer, scale, assistant and voice, terminal kind, security
// and updates, behind the optional configuration PIN. It draws its state and forwards input; the logic
// lives in _ConfigScreenState. Saving puts a fresh login screen in place of the whole navigation history.
class ConfigScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxFormWidth = 840;
    static constexpr int maxLockedWidth = 380;
    static constexpr int buttonHeight = 48;
    static constexpr int segmentHeight = 48;
    static constexpr int segmentSpacing = 8;

    explicit ConfigScreen(QWidget *parent = nullptr);
    ~ConfigScreen() override;

    _ConfigScreenState *state() const { return _state; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildLockedPage();
    QWidget *_buildForm();
    // The sections of the form (config_screen_sections.cpp).
    QFrame *_buildApiSection();
    QFrame *_buildPrinterSection();
    QFrame *_buildScaleSection();
    QFrame *_buildVoiceSection();
    QFrame *_buildTerminalSection();
    QFrame *_buildSecuritySection();
    QFrame *_buildUpdatesSection();
    QFrame *_section(const QString &objectName, QLabel **title);
    QLabel *_label(const QString &objectName, QWidget *parent = nullptr);
    QLabel *_caption(const QString &objectName); // a small label above a field
    QLabel *_errorLine(const QString &objectName); // a hidden error line below a field
    QWidget *_segments(const QString &prefix, const QStringList &names, QButtonGroup **group,
                       std::function<void(int)> chosen);
    void _apply();
    void _applyTexts();
    void _applyBackKey();
    void _watchWindow();
    // The form's way back: asks the state, then returns to the page below.
    QCoro::Task<void> _leave();

    _ConfigScreenState *_state;
    QStackedWidget *_pages;
    QWidget *_watchedWindow = nullptr;

    // Locked page.
    QLabel *_lockedTitle;
    QLabel *_lockedHelp;
    QPushButton *_unlock;
    QPushButton *_lockedBack;

    // Form.
    QToolButton *_formBack;
    QLabel *_title;
    QLabel *_subtitle;
    QLabel *_apiSectionTitle;
    QLabel *_apiCount;
    QLabel *_apiSingle;
    QLabel *_apiActiveLabel;
    QComboBox *_apiActive;
    QPushButton *_apiAdd;
    QToolButton *_apiDelete;
    QLabel *_descriptionLabel;
    QLineEdit *_description;
    QLabel *_descriptionCounter;
    QLabel *_descriptionError;
    QLabel *_serverLabel;
    QLineEdit *_server;
    QLabel *_serverError;
    QCheckBox *_https;
    QLabel *_preview;
    QLabel *_testCountryLabel;
    QComboBox *_testCountry;
    QLabel *_testCountryHelp;

    QLabel *_printerTitle;
    QButtonGroup *_printerType;
    QButtonGroup *_paperSize;
    QWidget *_bluetoothBox;
    QProgressBar *_printersLoading;
    QLabel *_pairedLabel;
    QComboBox *_paired;
    QPushButton *_refreshPrinters;
    QWidget *_ipBox;
    QLabel *_printerIpLabel;
    QLineEdit *_printerIp;

    QLabel *_scaleTitle;
    QLabel *_scaleHelp;
    QLabel *_scalePortLabel;
    QLineEdit *_scalePort;
    QLabel *_scaleBaudLabel;
    QLineEdit *_scaleBaud;
    QLabel *_scaleParityLabel;
    QComboBox *_scaleParity;
    QLabel *_scaleProtocolLabel;
    QComboBox *_scaleProtocol;

    QLabel *_voiceTitle;
    QButtonGroup *_aiResource;
    QButtonGroup *_inputMode;
    QButtonGroup *_responseMode;
    QLabel *_languageLabel;
    QComboBox *_language;
    QLabel *_voiceLabel;
    QComboBox *_voice;
    QProgressBar *_voicesLoading;
    QPushButton *_sample;
    QButtonGroup *_modelProfile;

    QLabel *_terminalTitle;
    QLabel *_terminalLabel;
    QComboBox *_terminal;
    QCheckBox *_fullScreen;

    QLabel *_securityTitle;
    QCheckBox *_biometric;
    QLabel *_biometricHelp;
    QWidget *_biometricModeBox;
    QLabel *_biometricModeLabel;
    QComboBox *_biometricMode;
    QCheckBox *_protect;
    QLabel *_protectHelp;
    QPushButton *_changePin;

    QLabel *_updatesTitle;
    QCheckBox *_showUpdates;
    QLabel *_updatesHelp;

    QPushButton *_save;
};
