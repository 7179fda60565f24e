#pragma once

#include "app_config.h"
#include "bluetooth_printer_directory.h"
#include "configuration_pin_service.h"
#include "pos_text.h"
#include "speech_engine.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <QWidget>

// One installed voice offered for reading the assistant's answers.
struct _VoiceOption
{
    QString name;
    QString locale;

    // "<locale>::<name>", the form that identifies the chosen voice too.
    QString id() const { return locale + QStringLiteral("::") + name; }
    bool operator==(const _VoiceOption &) const = default;
};

// What the application lifecycle reports to the screen.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The working copy of every setting of the configuration screen. Nothing reaches the store before saving.
struct ConfigForm
{
    QList<ApiConfiguration> apiConfigurations;
    std::optional<QString> activeApiId;
    QString description;
    QString server;
    QString printerIp;
    QString scaleComPort;
    QString scaleBaudRate = QStringLiteral("9600");
    bool showUpdates = true;
    bool fullScreen = true;
    bool allowBiometricLogin = true;
    BiometricLoginMode biometricLoginMode = BiometricLoginMode::button;
    TestCountry testCountry = TestCountry::automatic;
    PrinterType printerType = PrinterType::bluetooth;
    PrinterPaperSize printerPaperSize = PrinterPaperSize::mm58;
    PosTerminal terminal = PosTerminal::restaurante;
    AiMode aiMode = AiMode::orb5;
    AiModelProfile aiModelProfile = AiModelProfile::rapido;
    QString languageCode = QStringLiteral("pt-PT");
    AiResource aiResource = AiResource::googleSpeech;
    VoiceInputMode inputMode = VoiceInputMode::button;
    ResponseMode responseMode = ResponseMode::voiceAndText;
    ScaleParity scaleParity = ScaleParity::none;
    ScaleProtocol scaleProtocol = ScaleProtocol::genericAsciiStable;
    std::optional<QString> ttsVoiceName;
    std::optional<QString> ttsVoiceLocale;
    std::optional<QString> bluetoothPrinterMac;
};

// The state of the configuration screen: loading, the endpoint list, the device and assistant settings, the
// PIN lock and saving. The view draws it after every `changed` and forwards the operator's input; tests drive
// it without the view. Loading, the terminal, the PIN lock and saving are in config_screen_state.cpp; the
// endpoints, the printer and scale, and the assistant and voice each have a file of their own.
class _ConfigScreenState final : public QObject
{
    Q_OBJECT
public:
    explicit _ConfigScreenState(QObject *parent = nullptr);
    ~_ConfigScreenState() override;

    // The widget the PIN dialogs open over.
    void setView(QWidget *view) { _view = view; }
    // Starts loading; called once when the screen opens.
    void start();

    const ConfigForm &form() const { return _form; }
    const QList<PairedBluetoothDevice> &pairedPrinters() const { return _pairedPrinters; }
    const QList<_VoiceOption> &voices() const { return _voices; }
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    bool isProtected() const { return _protected; }
    bool unlocked() const { return _unlocked; }
    bool locked() const { return _protected && !_unlocked; }
    bool pinBusy() const { return _pinBusy; }
    bool voicesLoading() const { return _voicesLoading; }
    bool voicePlaying() const { return _voicePlaying; }
    bool printersLoading() const { return _printersLoading; }
    // The messages that stand under the server and description fields after a refused save.
    const std::optional<QString> &serverError() const { return _serverError; }
    const std::optional<QString> &descriptionError() const { return _descriptionError; }

    // The texts of the language chosen on the form.
    PosText _strings() const;
    // The server of the built-in endpoint.
    static QString _defaultServerHost();

    // Endpoints.
    QList<ApiConfiguration> _updatedApiConfigurations() const;
    void _selectApi(const QString &id, bool preserveCurrent = true, bool rebuild = true);
    void _addApi();
    void _deleteApi(const QString &id);
    std::optional<QString> _validateServer(const QString &text) const;
    std::optional<QString> _validateDescription(const QString &text) const;
    QString _apiPreview() const;
    void setDescription(const QString &text);
    void setServer(const QString &text);
    void setTestCountry(TestCountry country);

    // Printer.
    void setPrinterType(PrinterType type);
    void setPrinterPaperSize(PrinterPaperSize size);
    void setPrinterIp(const QString &text);
    void setBluetoothPrinterMac(const QString &mac);
    QCoro::Task<void> _loadPairedPrinters();
    // The MAC the picker shows: the chosen one when the list holds it, else none.
    std::optional<QString> shownPrinterMac() const;

    // Scale.
    void setScaleComPort(const QString &text);
    void setScaleBaudRate(const QString &text);
    void setScaleParity(ScaleParity parity);
    void setScaleProtocol(ScaleProtocol protocol);
    QString _scaleProtocolLabel(ScaleProtocol protocol) const;

    // Assistant and voice.
    AiResource _effectiveAiResource() const;
    VoiceInputMode _effectiveInputMode() const;
    bool _voiceReadingEnabled() const;
    QString _selectedVoiceId() const;
    void setAiResource(AiResource resource);
    void setInputMode(VoiceInputMode mode);
    void setResponseMode(ResponseMode mode);
    void setAiModelProfile(AiModelProfile profile);
    void setLanguageCode(const QString &code);
    QCoro::Task<void> _loadVoices(bool clearSelection = false);
    void _selectVoice(const QString &id);
    QCoro::Task<void> _previewVoice();
    static QString _voiceSample(const QString &tag);

    // Terminal, biometrics, updates.
    void setTerminal(PosTerminal terminal);
    void setAllowBiometricLogin(bool on);
    void setBiometricLoginMode(BiometricLoginMode mode);
    void setShowUpdates(bool on);
    void setFullScreen(bool on);

    // The PIN lock.
    QCoro::Task<void> _unlockConfiguration();
    QCoro::Task<void> _setConfigurationPinEnabled(bool on);
    QCoro::Task<void> _changeConfigurationPin();
    void didChangeAppLifecycleState(AppLifecycleState state);

    QCoro::Task<void> _loadConfig();
    // Something on the form differs from the configuration it was loaded with.
    bool hasUnsavedChanges() const;
    // The way back (the back key, Esc): whether the screen may close now. Nothing is stored; with changes on the
    // form the operator is asked first, and leaving puts back the interface language the form may have changed.
    QCoro::Task<bool> _confirmLeave();
    QCoro::Task<void> _save();
    // Saving after the validators: stores a complete configuration and opens a fresh login screen.
    QCoro::Task<void> _store(AppConfig config);

    // The engine that speaks the samples (owned here).
    SpeechEngine *speechEngine() const { return _engine.get(); }

signals:
    // The state changed: the view draws it again.
    void changed();

private:
    void _rebuild() { emit changed(); }
    void _showSnack(const QString &text);
    void _applySelection(const QList<ApiConfiguration> &list, const ApiConfiguration &chosen);
    AppConfig _buildConfig() const;

    ConfigForm _form;
    // The configuration as the form was loaded with it, and the interface language of the program when it opened.
    std::optional<AppConfig> _loadedConfig;
    std::optional<QString> _languageAtOpen;
    QList<PairedBluetoothDevice> _pairedPrinters;
    QList<_VoiceOption> _voices;
    bool _loading = true;
    bool _saving = false;
    bool _protected = false;
    bool _unlocked = false;
    bool _pinBusy = false;
    bool _voicesLoading = false;
    bool _voicePlaying = false;
    bool _printersLoading = false;
    int _voiceLoadNumber = 0;
    std::optional<QString> _serverError;
    std::optional<QString> _descriptionError;

    QPointer<QWidget> _view;
    std::unique_ptr<SpeechEngine> _engine;
    std::unique_ptr<BluetoothPrinterDirectory> _printerDirectory;
    ConfigurationPinService _pinService;
};
