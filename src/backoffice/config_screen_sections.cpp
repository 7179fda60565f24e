/*
 * Builds the cards of the settings form and wires their controls to the object behind `_state`.
 * Each builder takes a titled card from `_section`, creates the widgets, stacks them in the card
 * and returns it, while most texts, choices and current values are not set here. Input flows one
 * way, from a widget to a setter or coroutine of the state, whose `changed` signal asks for a new
 * drawing. The handlers connected here use `activated`, `textEdited` and `clicked`, which Qt emits
 * for the operator's actions and not for `setCurrentIndex`, `setText` or `setChecked`, so filling
 * widgets from the state sends nothing back. `_state` must exist before a builder runs, as some
 * connections take it as receiver.
 */
#include "config_screen.h"

#include "config_screen_state.h"
#include "detach.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The sections of the configuration form, one builder each, in the order the form shows them.

namespace {
// Stacks the children, in list order, in one box that can be placed, shown or hidden as a single
// widget. `addWidget` makes the box the owner of its children, including labels created without a
// parent; the card's layout later takes over the box itself. The children must not be null.
QWidget *column(QWidget *parent, std::initializer_list<QWidget *> children, int spacing = 4)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    // A new layout starts with the style's own margins; zero keeps a grouped field flush with the
    // widgets that stand directly in the card.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto *child : children)
        layout->addWidget(child);
    return box;
}
} // namespace

// Asks `_label` for a label without a parent, so the caller has to place it in a layout, here
// through `column`, for a widget to own and delete it.
QLabel *ConfigScreen::_caption(const QString &objectName)
{
    auto *label = _label(objectName, nullptr);
    label->setProperty("role", "caption");
    return label;
}

QLabel *ConfigScreen::_errorLine(const QString &objectName)
{
    auto *label = _label(objectName, nullptr);
    label->setProperty("role", "error");
    // Hidden explicitly, because Qt then keeps the label hidden when the card around it is shown.
    // It takes up no room in the column until something shows it.
    label->hide();
    return label;
}

// Endpoints.
QFrame *ConfigScreen::_buildApiSection()
{
    auto *card = _section(QStringLiteral("api-section"), &_apiSectionTitle);
    // `qobject_cast` gives null for any other kind of layout and `l` is used without a test, so
    // `_section` has to give its cards a `QVBoxLayout`. The same holds for the other builders that
    // cast.
    auto *l = qobject_cast<QVBoxLayout *>(card->layout());
    _apiCount = _label(QStringLiteral("api-count"), card);
    _apiSingle = _label(QStringLiteral("api-single"), card);
    _apiSingle->setProperty("role", "help");
    _apiActiveLabel = _caption(QStringLiteral("api-active-label"));
    _apiActive = new QComboBox(card);
    _apiActive->setObjectName(QStringLiteral("api-active"));
    auto *row = new QWidget(card);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    _apiAdd = new QPushButton(row);
    _apiAdd->setObjectName(QStringLiteral("api-add"));
    _apiDelete = new QToolButton(row);
    _apiDelete->setObjectName(QStringLiteral("api-delete"));
    _apiDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    rowLayout->addWidget(_apiAdd);
    // The stretch takes the spare width, which keeps the add button at the left and the delete
    // button at the right edge.
    rowLayout->addStretch();
    rowLayout->addWidget(_apiDelete);
    _descriptionLabel = _caption(QStringLiteral("api-description-label"));
    _description = new QLineEdit(card);
    _description->setObjectName(QStringLiteral("api-description"));
    // The line edit itself stops typed or pasted text at this length, so a longer description
    // cannot be entered here.
    _description->setMaxLength(ApiConfiguration::maxDescriptionLength);
    _descriptionCounter = _caption(QStringLiteral("api-description-counter"));
    _descriptionCounter->setAlignment(Qt::AlignRight);
    _descriptionError = _errorLine(QStringLiteral("api-description-error"));
    _serverLabel = _caption(QStringLiteral("api-server-label"));
    _server = new QLineEdit(card);
    _server->setObjectName(QStringLiteral("api-server"));
    // Only a hint for on-screen keyboards: it does not filter what is typed or pasted. The text is
    // checked by `_validateServer` when saving.
    _server->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    _serverError = _errorLine(QStringLiteral("api-server-error"));
    _https = new QCheckBox(card);
    _https->setObjectName(QStringLiteral("api-https"));
    // Ticked and disabled, and not connected to anything below: the box informs, and the operator
    // cannot change it.
    _https->setChecked(true);
    _https->setEnabled(false);
    _preview = _label(QStringLiteral("api-preview"), card);
    _preview->setProperty("role", "help");
    _testCountryLabel = _caption(QStringLiteral("test-country-label"));
    _testCountry = new QComboBox(card);
    _testCountry->setObjectName(QStringLiteral("test-country"));
    _testCountryHelp = _label(QStringLiteral("test-country-help"), card);
    _testCountryHelp->setProperty("role", "help");
    // This list fixes the order on the card from top to bottom. A caption and its field share one
    // `column`, and the two error lines stand right under the fields they belong to.
    for (auto *w : std::initializer_list<QWidget *>{
             _apiCount, _apiSingle, column(card, {_apiActiveLabel, _apiActive}), row,
             column(card, {_descriptionLabel, _description, _descriptionCounter, _descriptionError}),
             column(card, {_serverLabel, _server, _serverError}), _https, _preview,
             column(card, {_testCountryLabel, _testCountry}), _testCountryHelp})
        l->addWidget(w);

    // The endpoint's id travels as item data, so the handler depends neither on the visible text
    // nor on the position. An entry without data yields an empty string and is ignored.
    connect(_apiActive, &QComboBox::activated, this, [this](int index) {
        const auto id = _apiActive->itemData(index).toString();
        if (!id.isEmpty())
            _state->_selectApi(id);
    });
    connect(_apiAdd, &QPushButton::clicked, this, [this] { _state->_addApi(); });
    // The id is read at the moment of the click, not when the card is built, so it is the endpoint
    // active by then. With none active, an empty id is passed.
    connect(_apiDelete, &QToolButton::clicked, this,
            [this] { _state->_deleteApi(_state->form().activeApiId.value_or(QString())); });
    // Runs for every edit, so the state holds the text as typed so far, which may not be valid
    // yet; `_save` does the validation.
    connect(_description, &QLineEdit::textEdited, _state, &_ConfigScreenState::setDescription);
    connect(_server, &QLineEdit::textEdited, _state, &_ConfigScreenState::setServer);
    // The item data must carry the number of the enumerator: it is cast without a check, and
    // `toInt` turns missing data into 0. The index test leaves out -1, Qt's value for no item. The
    // other pickers that cast item data to an enum work the same way.
    connect(_testCountry, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->setTestCountry(TestCountry(_testCountry->itemData(index).toInt()));
    });
    return card;
}

// Printer.
QFrame *ConfigScreen::_buildPrinterSection()
{
    auto *card = _section(QStringLiteral("printer"), &_printerTitle);
    auto *l = qobject_cast<QVBoxLayout *>(card->layout());
    // The position of the pressed button is cast straight to the enum, so the order of these names
    // must match the values of `PrinterType`. Pressing "ip", position 1, gives `PrinterType(1)`.
    // The paper size below relies on the same rule.
    auto *type = _segments(QStringLiteral("printer-type"), {QStringLiteral("bluetooth"), QStringLiteral("ip")},
                           &_printerType, [this](int i) { _state->setPrinterType(PrinterType(i)); });
    auto *paper = _segments(QStringLiteral("paper-size"), {QStringLiteral("mm58"), QStringLiteral("mm80")},
                            &_paperSize, [this](int i) { _state->setPrinterPaperSize(PrinterPaperSize(i)); });
    // The button ids are the positions in the name list above, so these texts have to follow the
    // same order. They are fixed here and do not depend on the chosen language.
    _printerType->button(0)->setText(QStringLiteral("Bluetooth"));
    _printerType->button(1)->setText(QStringLiteral("IP"));
    _paperSize->button(0)->setText(QStringLiteral("58mm"));
    _paperSize->button(1)->setText(QStringLiteral("80mm"));
    _printersLoading = new QProgressBar(card);
    _printersLoading->setObjectName(QStringLiteral("printers-loading"));
    // An empty range from 0 to 0 makes Qt draw a moving busy bar, as the length of the search is
    // not known.
    _printersLoading->setRange(0, 0);
    _printersLoading->setTextVisible(false);
    _printersLoading->setMaximumHeight(6);
    _pairedLabel = _caption(QStringLiteral("printer-paired-label"));
    _paired = new QComboBox(card);
    _paired->setObjectName(QStringLiteral("printer-paired"));
    _refreshPrinters = new QPushButton(card);
    _refreshPrinters->setObjectName(QStringLiteral("printer-refresh"));
    _refreshPrinters->setFlat(true);
    // Both this group and the IP group below are added to the card whatever the printer type is.
    // They are kept in fields, so each can be handled as a whole, caption included.
    _bluetoothBox = column(card, {_printersLoading, _pairedLabel, _paired, _refreshPrinters});
    _bluetoothBox->setObjectName(QStringLiteral("printer-bluetooth"));
    _printerIpLabel = _caption(QStringLiteral("printer-ip-label"));
    _printerIp = new QLineEdit(card);
    _printerIp->setObjectName(QStringLiteral("printer-ip"));
    // A keyboard hint only: any text can still be entered, and `_buildConfig` merely trims it.
    _printerIp->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _ipBox = column(card, {_printerIpLabel, _printerIp});
    _ipBox->setObjectName(QStringLiteral("printer-ip-box"));
    for (auto *w : std::initializer_list<QWidget *>{type, paper, _bluetoothBox, _ipBox})
        l->addWidget(w);

    // The MAC address is the item data. An entry without one, such as a placeholder, leaves the
    // chosen printer as it is.
    connect(_paired, &QComboBox::activated, this, [this](int index) {
        const auto mac = _paired->itemData(index).toString();
        if (!mac.isEmpty())
            _state->setBluetoothPrinterMac(mac);
    });
    // A slot cannot await the coroutine, so the task goes to `detach` together with a name for it.
    // The click returns as soon as the search first suspends, and the window stays responsive.
    connect(_refreshPrinters, &QPushButton::clicked, this, [this] { detach(_state->_loadPairedPrinters(), "loadPairedPrinters"); });
    connect(_printerIp, &QLineEdit::textEdited, _state, &_ConfigScreenState::setPrinterIp);
    return card;
}

// Scale.
QFrame *ConfigScreen::_buildScaleSection()
{
    auto *card = _section(QStringLiteral("scale"), &_scaleTitle);
    auto *l = qobject_cast<QVBoxLayout *>(card->layout());
    _scaleHelp = _label(QStringLiteral("scale-help"), card);
    _scaleHelp->setProperty("role", "help");
    _scalePortLabel = _caption(QStringLiteral("scale-port-label"));
    _scalePort = new QLineEdit(card);
    _scalePort->setObjectName(QStringLiteral("scale-port"));
    // Asks an on-screen keyboard for capitals but does not convert the text: "com3" reaches the
    // state as "com3".
    _scalePort->setInputMethodHints(Qt::ImhPreferUppercase);
    _scaleBaudLabel = _caption(QStringLiteral("scale-baud-label"));
    _scaleBaud = new QLineEdit(card);
    _scaleBaud->setObjectName(QStringLiteral("scale-baud"));
    _scaleBaud->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern must match the whole text, so letters, signs and spaces are refused, while the
    // star lets the field be emptied. It sets no upper limit: "99999999999" is accepted here, does
    // not fit an int and becomes 9600 in `_buildConfig`. The line edit does not take ownership of
    // a validator, hence the parent argument.
    _scaleBaud->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _scaleBaud));
    _scaleParityLabel = _caption(QStringLiteral("scale-parity-label"));
    _scaleParity = new QComboBox(card);
    _scaleParity->setObjectName(QStringLiteral("scale-parity"));
    _scaleProtocolLabel = _caption(QStringLiteral("scale-protocol-label"));
    _scaleProtocol = new QComboBox(card);
    _scaleProtocol->setObjectName(QStringLiteral("scale-protocol"));
    for (auto *w : std::initializer_list<QWidget *>{
             _scaleHelp, column(card, {_scalePortLabel, _scalePort}), column(card, {_scaleBaudLabel, _scaleBaud}),
             column(card, {_scaleParityLabel, _scaleParity}), column(card, {_scaleProtocolLabel, _scaleProtocol})})
        l->addWidget(w);

    connect(_scalePort, &QLineEdit::textEdited, _state, &_ConfigScreenState::setScaleComPort);
    connect(_scaleBaud, &QLineEdit::textEdited, _state, &_ConfigScreenState::setScaleBaudRate);
    connect(_scaleParity, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->setScaleParity(ScaleParity(_scaleParity->itemData(index).toInt()));
    });
    connect(_scaleProtocol, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->setScaleProtocol(ScaleProtocol(_scaleProtocol->itemData(index).toInt()));
    });
    return card;
}

// Assistant and voice.
QFrame *ConfigScreen::_buildVoiceSection()
{
    auto *card = _section(QStringLiteral("voice-ai"), &_voiceTitle);
    auto *l = qobject_cast<QVBoxLayout *>(card->layout());
    // As with the printer type, the position becomes the enum value: the third name, "kav",
    // arrives as `AiResource(2)`. A new entry needs the same place in this list, in the enum and
    // among the button texts below. The input, response and profile rows further down use the same
    // cast.
    auto *resource = _segments(QStringLiteral("ai-resource"),
                               {QStringLiteral("openai"), QStringLiteral("googleSpeech"), QStringLiteral("kav")},
                               &_aiResource, [this](int i) { _state->setAiResource(AiResource(i)); });
    _aiResource->button(0)->setText(QStringLiteral("OpenAI"));
    _aiResource->button(1)->setText(QStringLiteral("Google Speech"));
    _aiResource->button(2)->setText(QStringLiteral("KAV"));
    auto *input = _segments(QStringLiteral("input-mode"), {QStringLiteral("button"), QStringLiteral("conversation")},
                            &_inputMode, [this](int i) { _state->setInputMode(VoiceInputMode(i)); });
    auto *response =
        _segments(QStringLiteral("response-mode"), {QStringLiteral("voiceAndText"), QStringLiteral("textOnly")},
                  &_responseMode, [this](int i) { _state->setResponseMode(ResponseMode(i)); });
    _languageLabel = _caption(QStringLiteral("language-label"));
    _language = new QComboBox(card);
    _language->setObjectName(QStringLiteral("language"));
    _voiceLabel = _caption(QStringLiteral("reading-voice-label"));
    _voice = new QComboBox(card);
    _voice->setObjectName(QStringLiteral("reading-voice"));
    _voicesLoading = new QProgressBar(card);
    _voicesLoading->setObjectName(QStringLiteral("voices-loading"));
    // Busy bar again, with no percentage to show while the voices are being fetched.
    _voicesLoading->setRange(0, 0);
    _voicesLoading->setTextVisible(false);
    _voicesLoading->setMaximumHeight(4);
    _sample = new QPushButton(card);
    _sample->setObjectName(QStringLiteral("voice-sample"));
    auto *profile = _segments(QStringLiteral("model-profile"),
                              {QStringLiteral("rapido"), QStringLiteral("medio"), QStringLiteral("lento")},
                              &_modelProfile, [this](int i) { _state->setAiModelProfile(AiModelProfile(i)); });
    for (auto *w : std::initializer_list<QWidget *>{resource, input, response,
                                                    column(card, {_languageLabel, _language}),
                                                    column(card, {_voiceLabel, _voice, _voicesLoading}), _sample,
                                                    profile})
        l->addWidget(w);

    // The language code is the item data, and an entry without a code is ignored, so the form
    // cannot end up with an empty language from here.
    connect(_language, &QComboBox::activated, this, [this](int index) {
        const auto code = _language->itemData(index).toString();
        if (!code.isEmpty())
            _state->setLanguageCode(code);
    });
    // Unlike the language handler, this one passes an empty id on as well; only a missing item is
    // left out. The id has the form that `_VoiceOption::id` builds.
    connect(_voice, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->_selectVoice(_voice->itemData(index).toString());
    });
    connect(_sample, &QPushButton::clicked, this, [this] { detach(_state->_previewVoice(), "previewVoice"); });
    return card;
}

// Terminal.
QFrame *ConfigScreen::_buildTerminalSection()
{
    auto *card = _section(QStringLiteral("terminal-section"), &_terminalTitle);
    _terminalLabel = _caption(QStringLiteral("terminal-label"));
    _terminal = new QComboBox(card);
    _terminal->setObjectName(QStringLiteral("terminal"));
    // `addWidget` belongs to `QLayout`, so this card needs no cast to the box layout; the row
    // lands below whatever `_section` has put there.
    card->layout()->addWidget(column(card, {_terminalLabel, _terminal}));
    connect(_terminal, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->setTerminal(PosTerminal(_terminal->itemData(index).toInt()));
    });
    _fullScreen = new QCheckBox(card);
    _fullScreen->setObjectName(QStringLiteral("full-screen"));
    card->layout()->addWidget(_fullScreen);
    connect(_fullScreen, &QCheckBox::clicked, _state, &_ConfigScreenState::setFullScreen);
    return card;
}

// Security.
QFrame *ConfigScreen::_buildSecuritySection()
{
    auto *card = _section(QStringLiteral("security"), &_securityTitle);
    auto *l = qobject_cast<QVBoxLayout *>(card->layout());
    _biometric = new QCheckBox(card);
    _biometric->setObjectName(QStringLiteral("biometric-login"));
    _biometricHelp = _label(QStringLiteral("biometric-login-help"), card);
    _biometricHelp->setProperty("role", "help");
    _biometricModeLabel = _caption(QStringLiteral("biometric-mode-label"));
    _biometricMode = new QComboBox(card);
    _biometricMode->setObjectName(QStringLiteral("biometric-mode"));
    // The caption and the picker share a box kept in a field, so the mode can be shown or hidden
    // without touching the switch above it.
    _biometricModeBox = column(card, {_biometricModeLabel, _biometricMode});
    auto *divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("security-divider"));
    divider->setFrameShape(QFrame::HLine);
    _protect = new QCheckBox(card);
    _protect->setObjectName(QStringLiteral("protect-settings"));
    _protectHelp = _label(QStringLiteral("protect-settings-help"), card);
    _protectHelp->setProperty("role", "help");
    _changePin = new QPushButton(card);
    _changePin->setObjectName(QStringLiteral("change-pin"));
    for (auto *w : std::initializer_list<QWidget *>{_biometric, _biometricHelp, _biometricModeBox, divider, _protect,
                                                    _protectHelp, _changePin})
        l->addWidget(w);

    connect(_biometric, &QCheckBox::clicked, _state, &_ConfigScreenState::setAllowBiometricLogin);
    connect(_biometricMode, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            _state->setBiometricLoginMode(BiometricLoginMode(_biometricMode->itemData(index).toInt()));
    });
    // Qt has already flipped the box when `clicked` arrives, and `on` is the new, wished-for
    // value. With no PIN set, a click ticks the box and passes true; the box goes back to
    // unticked, and it should be ticked again only when `_protected` has become true after the PIN
    // was created. A cancelled dialog therefore leaves nothing to undo.
    connect(_protect, &QCheckBox::clicked, this, [this](bool on) {
        // The switch shows the protection as it is; the flow decides.
        {
            // `setChecked` emits `toggled`, which the blocker holds back. The inner braces end the
            // blocking before the flow starts, since the flow can emit `changed` and redraw at
            // once.
            QSignalBlocker block(_protect);
            _protect->setChecked(_state->isProtected());
        }
        detach(_state->_setConfigurationPinEnabled(on), "setConfigurationPinEnabled");
    });
    // The current PIN is asked for inside the coroutine, so the button needs no check of its own;
    // a click during another PIN dialog is dropped there.
    connect(_changePin, &QPushButton::clicked, this, [this] { detach(_state->_changeConfigurationPin(), "changeConfigurationPin"); });
    return card;
}

// Updates.
QFrame *ConfigScreen::_buildUpdatesSection()
{
    auto *card = _section(QStringLiteral("updates"), &_updatesTitle);
    _showUpdates = new QCheckBox(card);
    _showUpdates->setObjectName(QStringLiteral("show-updates"));
    _updatesHelp = _label(QStringLiteral("show-updates-help"), card);
    _updatesHelp->setProperty("role", "help");
    card->layout()->addWidget(_showUpdates);
    card->layout()->addWidget(_updatesHelp);
    // `clicked` carries the new tick state, which goes straight to the setter. The value stays on
    // the form until the configuration is saved.
    connect(_showUpdates, &QCheckBox::clicked, _state, &_ConfigScreenState::setShowUpdates);
    return card;
}
