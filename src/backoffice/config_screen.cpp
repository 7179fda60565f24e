#include "config_screen.h"

#include "app_context.h"
#include "config_state.h"
#include "navigator.h"
#include "pos_locale_catalog.h"
#include "pos_scale_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {
const auto screenStyle = QStringLiteral(R"(
ConfigScreen { background: #f3f5f8; }
QFrame#section { background: #ffffff; border: 1px solid #d5dbe3; border-radius: 10px; }
QLabel[role="sectionTitle"] { font-size: 17px; font-weight: 600; color: #1f3b57; }
QLabel[role="title"] { font-size: 24px; font-weight: 700; color: #1f3b57; }
QLabel[role="help"] { color: #5b6b7c; }
QLabel[role="caption"] { color: #3d4f62; font-size: 12px; }
QLabel[role="error"] { color: #c62828; font-size: 12px; }
QLineEdit, QComboBox { background: #ffffff; border: 1px solid #b8c2cc; border-radius: 6px; padding: 6px 8px; min-height: 22px; }
QLineEdit:focus, QComboBox:focus { border: 2px solid #1f6feb; }
QLineEdit[error="true"] { border: 2px solid #c62828; }
QPushButton[segment="true"] { border: 1px solid #8ea0b3; padding: 6px 14px; background: #ffffff; }
QPushButton[segment="true"]:checked { background: #d6e6fb; border-color: #1f6feb; font-weight: 600; }
QPushButton[segment="true"]:disabled { color: #9aa6b2; background: #f0f2f4; }
QPushButton#save, QPushButton#unlock-settings { background: #1f6feb; color: white; border-radius: 8px; font-weight: 600; }
QPushButton#save:disabled { background: #8fb3ea; }
)");

// A list of (text, value) items; the items are replaced only when they changed, and the current value is
// shown without reporting a choice.
void setItems(QComboBox *box, const QList<std::pair<QString, QVariant>> &items, const QVariant &current)
{
    QSignalBlocker block(box);
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box->itemText(i) == items[i].first && box->itemData(i) == items[i].second;
    if (!same) {
        box->clear();
        for (const auto &[text, value] : items)
            box->addItem(text, value);
    }
    box->setCurrentIndex(current.isValid() ? box->findData(current) : -1);
}

void setText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text) {
        QSignalBlocker block(edit);
        edit->setText(text);
    }
}

void setError(QLineEdit *edit, QLabel *label, const std::optional<QString> &error)
{
    edit->setProperty("error", bool(error));
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    label->setVisible(bool(error));
    label->setText(error.value_or(QString()));
}

template<typename E>
QList<std::pair<QString, QVariant>> enumItems(const QList<std::pair<E, QString>> &labels)
{
    QList<std::pair<QString, QVariant>> out;
    for (const auto &[value, text] : labels)
        out.append({text, int(value)});
    return out;
}

QWidget *column(QWidget *parent, std::initializer_list<QWidget *> children, int spacing = 4)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto *child : children)
        layout->addWidget(child);
    return box;
}
} // namespace

ConfigScreen::ConfigScreen(QWidget *parent) : QWidget(parent), _state(new _ConfigScreenState(this))
{
    setObjectName(QStringLiteral("config-screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(screenStyle);
    _state->setView(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("config-pages"));
    layout->addWidget(_pages);

    auto *loadingPage = new QWidget(_pages);
    loadingPage->setObjectName(QStringLiteral("config-loading"));
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    auto *spinner = new QProgressBar(loadingPage);
    spinner->setObjectName(QStringLiteral("config-loading-indicator"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    spinner->setTextVisible(false);
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    _pages->addWidget(loadingPage);
    _pages->addWidget(_buildLockedPage());
    _pages->addWidget(_buildForm());

    connect(_state, &_ConfigScreenState::changed, this, &ConfigScreen::_apply);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationSuspended:
            _state->didChangeAppLifecycleState(AppLifecycleState::paused);
            break;
        case Qt::ApplicationHidden:
            _state->didChangeAppLifecycleState(AppLifecycleState::hidden);
            break;
        case Qt::ApplicationInactive:
            _state->didChangeAppLifecycleState(AppLifecycleState::inactive);
            break;
        case Qt::ApplicationActive:
            _state->didChangeAppLifecycleState(AppLifecycleState::resumed);
            break;
        }
    });
    _apply();
    _state->start();
}

ConfigScreen::~ConfigScreen()
{
    // Stop observing the window before the fields and the state (with its engine) go.
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
}

void ConfigScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _watchWindow();
}

void ConfigScreen::_watchWindow()
{
    QWidget *top = window();
    if (top == _watchedWindow)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    _watchedWindow->installEventFilter(this);
}

bool ConfigScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _watchedWindow) {
        // Minimising or hiding the window sends the application to the background; losing focus does not.
        if (event->type() == QEvent::WindowStateChange && _watchedWindow->isMinimized())
            _state->didChangeAppLifecycleState(AppLifecycleState::hidden);
        else if (event->type() == QEvent::Hide)
            _state->didChangeAppLifecycleState(AppLifecycleState::hidden);
    }
    return QWidget::eventFilter(watched, event);
}

QLabel *ConfigScreen::_label(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

QFrame *ConfigScreen::_section(const QString &objectName, QLabel **title)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("section"));
    card->setProperty("sectionName", objectName);
    // Cards keep their natural height; the form scrolls instead of squeezing them.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 14, 18, 16);
    layout->setSpacing(10);
    *title = _label(objectName + QStringLiteral("-title"), card);
    (*title)->setProperty("role", "sectionTitle");
    layout->addWidget(*title);
    return card;
}

QWidget *ConfigScreen::_segments(const QString &prefix, const QStringList &names, QButtonGroup **group,
                                 std::function<void(int)> chosen)
{
    auto *row = new QWidget;
    row->setObjectName(prefix);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *group = new QButtonGroup(row);
    (*group)->setExclusive(true);
    for (int i = 0; i < names.size(); ++i) {
        auto *button = new QPushButton(row);
        button->setObjectName(prefix + u'-' + names[i]);
        button->setCheckable(true);
        button->setProperty("segment", true);
        button->setMinimumHeight(36);
        layout->addWidget(button, 1);
        (*group)->addButton(button, i);
    }
    connect(*group, &QButtonGroup::idClicked, row, [chosen](int id) { chosen(id); });
    return row;
}

QWidget *ConfigScreen::_buildLockedPage()
{
    auto *page = new QWidget(_pages);
    page->setObjectName(QStringLiteral("config-locked"));
    auto *outer = new QHBoxLayout(page);
    auto *inner = new QWidget(page);
    inner->setMaximumWidth(maxLockedWidth);
    auto *layout = new QVBoxLayout(inner);
    layout->setSpacing(14);
    auto *icon = new QLabel(inner);
    icon->setObjectName(QStringLiteral("locked-icon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_DialogNoButton).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    _lockedTitle = _label(QStringLiteral("locked-title"), inner);
    _lockedTitle->setAlignment(Qt::AlignCenter);
    _lockedTitle->setProperty("role", "title");
    _lockedHelp = _label(QStringLiteral("locked-help"), inner);
    _lockedHelp->setAlignment(Qt::AlignCenter);
    _lockedHelp->setProperty("role", "help");
    _unlock = new QPushButton(inner);
    _unlock->setObjectName(QStringLiteral("unlock-settings"));
    _unlock->setMinimumHeight(buttonHeight);
    _unlock->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    _lockedBack = new QPushButton(inner);
    _lockedBack->setObjectName(QStringLiteral("locked-back"));
    _lockedBack->setFlat(true);
    _lockedBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    layout->addStretch();
    for (auto *w : std::initializer_list<QWidget *>{icon, _lockedTitle, _lockedHelp, _unlock, _lockedBack})
        layout->addWidget(w);
    layout->addStretch();
    outer->addStretch();
    outer->addWidget(inner, 1);
    outer->addStretch();

    connect(_unlock, &QPushButton::clicked, this, [this] { _state->_unlockConfiguration(); });
    connect(_lockedBack, &QPushButton::clicked, this, [] {
        auto *navigator = AppContext::instance().navigator;
        if (navigator && navigator->canPop())
            navigator->pop();
    });
    return page;
}

QWidget *ConfigScreen::_buildForm()
{
    auto *scroll = new QScrollArea(_pages);
    scroll->setObjectName(QStringLiteral("config-form"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("config-canvas"));
    auto *outer = new QHBoxLayout(canvas);
    auto *content = new QWidget(canvas);
    content->setObjectName(QStringLiteral("config-content"));
    content->setMaximumWidth(maxFormWidth);
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(16);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    outer->addStretch();
    outer->addWidget(content, 100);
    outer->addStretch();
    scroll->setWidget(canvas);

    _title = _label(QStringLiteral("config-title"), content);
    _title->setProperty("role", "title");
    _subtitle = _label(QStringLiteral("config-subtitle"), content);
    _subtitle->setProperty("role", "help");
    layout->addWidget(_title);
    layout->addWidget(_subtitle);

    auto caption = [this](const QString &name) {
        auto *label = _label(name, nullptr);
        label->setProperty("role", "caption");
        return label;
    };
    auto errorLine = [this](const QString &name) {
        auto *label = _label(name, nullptr);
        label->setProperty("role", "error");
        label->hide();
        return label;
    };

    // Endpoints.
    {
        auto *card = _section(QStringLiteral("api-section"), &_apiSectionTitle);
        auto *l = qobject_cast<QVBoxLayout *>(card->layout());
        _apiCount = _label(QStringLiteral("api-count"), card);
        _apiSingle = _label(QStringLiteral("api-single"), card);
        _apiSingle->setProperty("role", "help");
        _apiActiveLabel = caption(QStringLiteral("api-active-label"));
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
        rowLayout->addStretch();
        rowLayout->addWidget(_apiDelete);
        _descriptionLabel = caption(QStringLiteral("api-description-label"));
        _description = new QLineEdit(card);
        _description->setObjectName(QStringLiteral("api-description"));
        _description->setMaxLength(ApiConfiguration::maxDescriptionLength);
        _descriptionCounter = caption(QStringLiteral("api-description-counter"));
        _descriptionCounter->setAlignment(Qt::AlignRight);
        _descriptionError = errorLine(QStringLiteral("api-description-error"));
        _serverLabel = caption(QStringLiteral("api-server-label"));
        _server = new QLineEdit(card);
        _server->setObjectName(QStringLiteral("api-server"));
        _server->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        _serverError = errorLine(QStringLiteral("api-server-error"));
        _https = new QCheckBox(card);
        _https->setObjectName(QStringLiteral("api-https"));
        _https->setChecked(true);
        _https->setEnabled(false);
        _preview = _label(QStringLiteral("api-preview"), card);
        _preview->setProperty("role", "help");
        _testCountryLabel = caption(QStringLiteral("test-country-label"));
        _testCountry = new QComboBox(card);
        _testCountry->setObjectName(QStringLiteral("test-country"));
        _testCountryHelp = _label(QStringLiteral("test-country-help"), card);
        _testCountryHelp->setProperty("role", "help");
        for (auto *w : std::initializer_list<QWidget *>{
                 _apiCount, _apiSingle, column(card, {_apiActiveLabel, _apiActive}), row,
                 column(card, {_descriptionLabel, _description, _descriptionCounter, _descriptionError}),
                 column(card, {_serverLabel, _server, _serverError}), _https, _preview,
                 column(card, {_testCountryLabel, _testCountry}), _testCountryHelp})
            l->addWidget(w);
        layout->addWidget(card);

        connect(_apiActive, &QComboBox::activated, this, [this](int index) {
            const auto id = _apiActive->itemData(index).toString();
            if (!id.isEmpty())
                _state->_selectApi(id);
        });
        connect(_apiAdd, &QPushButton::clicked, this, [this] { _state->_addApi(); });
        connect(_apiDelete, &QToolButton::clicked, this,
                [this] { _state->_deleteApi(_state->form().activeApiId.value_or(QString())); });
        connect(_description, &QLineEdit::textEdited, _state, &_ConfigScreenState::setDescription);
        connect(_server, &QLineEdit::textEdited, _state, &_ConfigScreenState::setServer);
        connect(_testCountry, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                _state->setTestCountry(TestCountry(_testCountry->itemData(index).toInt()));
        });
    }

    // Printer.
    {
        auto *card = _section(QStringLiteral("printer"), &_printerTitle);
        auto *l = qobject_cast<QVBoxLayout *>(card->layout());
        auto *type = _segments(QStringLiteral("printer-type"), {QStringLiteral("bluetooth"), QStringLiteral("ip")},
                               &_printerType, [this](int i) { _state->setPrinterType(PrinterType(i)); });
        auto *paper = _segments(QStringLiteral("paper-size"), {QStringLiteral("mm58"), QStringLiteral("mm80")},
                                &_paperSize, [this](int i) { _state->setPrinterPaperSize(PrinterPaperSize(i)); });
        _printerType->button(0)->setText(QStringLiteral("Bluetooth"));
        _printerType->button(1)->setText(QStringLiteral("IP"));
        _paperSize->button(0)->setText(QStringLiteral("58mm"));
        _paperSize->button(1)->setText(QStringLiteral("80mm"));
        _printersLoading = new QProgressBar(card);
        _printersLoading->setObjectName(QStringLiteral("printers-loading"));
        _printersLoading->setRange(0, 0);
        _printersLoading->setTextVisible(false);
        _printersLoading->setMaximumHeight(6);
        _pairedLabel = caption(QStringLiteral("printer-paired-label"));
        _paired = new QComboBox(card);
        _paired->setObjectName(QStringLiteral("printer-paired"));
        _refreshPrinters = new QPushButton(card);
        _refreshPrinters->setObjectName(QStringLiteral("printer-refresh"));
        _refreshPrinters->setFlat(true);
        _bluetoothBox = column(card, {_printersLoading, _pairedLabel, _paired, _refreshPrinters});
        _bluetoothBox->setObjectName(QStringLiteral("printer-bluetooth"));
        _printerIpLabel = caption(QStringLiteral("printer-ip-label"));
        _printerIp = new QLineEdit(card);
        _printerIp->setObjectName(QStringLiteral("printer-ip"));
        _printerIp->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        _ipBox = column(card, {_printerIpLabel, _printerIp});
        _ipBox->setObjectName(QStringLiteral("printer-ip-box"));
        for (auto *w : std::initializer_list<QWidget *>{type, paper, _bluetoothBox, _ipBox})
            l->addWidget(w);
        layout->addWidget(card);

        connect(_paired, &QComboBox::activated, this, [this](int index) {
            const auto mac = _paired->itemData(index).toString();
            if (!mac.isEmpty())
                _state->setBluetoothPrinterMac(mac);
        });
        connect(_refreshPrinters, &QPushButton::clicked, this, [this] { _state->_loadPairedPrinters(); });
        connect(_printerIp, &QLineEdit::textEdited, _state, &_ConfigScreenState::setPrinterIp);
    }

    // Scale.
    {
        auto *card = _section(QStringLiteral("scale"), &_scaleTitle);
        auto *l = qobject_cast<QVBoxLayout *>(card->layout());
        _scaleHelp = _label(QStringLiteral("scale-help"), card);
        _scaleHelp->setProperty("role", "help");
        _scalePortLabel = caption(QStringLiteral("scale-port-label"));
        _scalePort = new QLineEdit(card);
        _scalePort->setObjectName(QStringLiteral("scale-port"));
        _scalePort->setInputMethodHints(Qt::ImhPreferUppercase);
        _scaleBaudLabel = caption(QStringLiteral("scale-baud-label"));
        _scaleBaud = new QLineEdit(card);
        _scaleBaud->setObjectName(QStringLiteral("scale-baud"));
        _scaleBaud->setInputMethodHints(Qt::ImhDigitsOnly);
        _scaleBaud->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _scaleBaud));
        _scaleParityLabel = caption(QStringLiteral("scale-parity-label"));
        _scaleParity = new QComboBox(card);
        _scaleParity->setObjectName(QStringLiteral("scale-parity"));
        _scaleProtocolLabel = caption(QStringLiteral("scale-protocol-label"));
        _scaleProtocol = new QComboBox(card);
        _scaleProtocol->setObjectName(QStringLiteral("scale-protocol"));
        for (auto *w : std::initializer_list<QWidget *>{
                 _scaleHelp, column(card, {_scalePortLabel, _scalePort}), column(card, {_scaleBaudLabel, _scaleBaud}),
                 column(card, {_scaleParityLabel, _scaleParity}), column(card, {_scaleProtocolLabel, _scaleProtocol})})
            l->addWidget(w);
        layout->addWidget(card);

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
    }

    // Assistant and voice.
    {
        auto *card = _section(QStringLiteral("voice-ai"), &_voiceTitle);
        auto *l = qobject_cast<QVBoxLayout *>(card->layout());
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
        _languageLabel = caption(QStringLiteral("language-label"));
        _language = new QComboBox(card);
        _language->setObjectName(QStringLiteral("language"));
        _voiceLabel = caption(QStringLiteral("reading-voice-label"));
        _voice = new QComboBox(card);
        _voice->setObjectName(QStringLiteral("reading-voice"));
        _voicesLoading = new QProgressBar(card);
        _voicesLoading->setObjectName(QStringLiteral("voices-loading"));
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
        layout->addWidget(card);

        connect(_language, &QComboBox::activated, this, [this](int index) {
            const auto code = _language->itemData(index).toString();
            if (!code.isEmpty())
                _state->setLanguageCode(code);
        });
        connect(_voice, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                _state->_selectVoice(_voice->itemData(index).toString());
        });
        connect(_sample, &QPushButton::clicked, this, [this] { _state->_previewVoice(); });
    }

    // Terminal.
    {
        auto *card = _section(QStringLiteral("terminal-section"), &_terminalTitle);
        _terminalLabel = caption(QStringLiteral("terminal-label"));
        _terminal = new QComboBox(card);
        _terminal->setObjectName(QStringLiteral("terminal"));
        card->layout()->addWidget(column(card, {_terminalLabel, _terminal}));
        layout->addWidget(card);
        connect(_terminal, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                _state->setTerminal(PosTerminal(_terminal->itemData(index).toInt()));
        });
    }

    // Security.
    {
        auto *card = _section(QStringLiteral("security"), &_securityTitle);
        auto *l = qobject_cast<QVBoxLayout *>(card->layout());
        _biometric = new QCheckBox(card);
        _biometric->setObjectName(QStringLiteral("biometric-login"));
        _biometricHelp = _label(QStringLiteral("biometric-login-help"), card);
        _biometricHelp->setProperty("role", "help");
        _biometricModeLabel = caption(QStringLiteral("biometric-mode-label"));
        _biometricMode = new QComboBox(card);
        _biometricMode->setObjectName(QStringLiteral("biometric-mode"));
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
        layout->addWidget(card);

        connect(_biometric, &QCheckBox::clicked, _state, &_ConfigScreenState::setAllowBiometricLogin);
        connect(_biometricMode, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                _state->setBiometricLoginMode(BiometricLoginMode(_biometricMode->itemData(index).toInt()));
        });
        connect(_protect, &QCheckBox::clicked, this, [this](bool on) {
            // The switch shows the protection as it is; the flow decides.
            {
                QSignalBlocker block(_protect);
                _protect->setChecked(_state->isProtected());
            }
            _state->_setConfigurationPinEnabled(on);
        });
        connect(_changePin, &QPushButton::clicked, this, [this] { _state->_changeConfigurationPin(); });
    }

    // Updates.
    {
        auto *card = _section(QStringLiteral("updates"), &_updatesTitle);
        _showUpdates = new QCheckBox(card);
        _showUpdates->setObjectName(QStringLiteral("show-updates"));
        _updatesHelp = _label(QStringLiteral("show-updates-help"), card);
        _updatesHelp->setProperty("role", "help");
        card->layout()->addWidget(_showUpdates);
        card->layout()->addWidget(_updatesHelp);
        layout->addWidget(card);
        connect(_showUpdates, &QCheckBox::clicked, _state, &_ConfigScreenState::setShowUpdates);
    }

    _save = new QPushButton(content);
    _save->setObjectName(QStringLiteral("save"));
    _save->setMinimumHeight(buttonHeight);
    layout->addWidget(_save);
    layout->addStretch();
    connect(_save, &QPushButton::clicked, this, [this] { _state->_save(); });
    return scroll;
}

void ConfigScreen::_applyTexts()
{
    const PosText text = _state->_strings();
    auto c = [&](const char *key, const PosTextParams &params = {}) {
        return text.config(QString::fromLatin1(key), params);
    };
    _lockedTitle->setText(c("settingsLocked"));
    _lockedHelp->setText(c("enterPinHelp"));
    _unlock->setText(c("unlockSettings"));
    _lockedBack->setText(text.ui(QStringLiteral("back")));

    _title->setText(c("title"));
    _subtitle->setText(c("subtitle"));
    _apiSectionTitle->setText(c("apiSection"));
    _apiSingle->setText(c("singleApi"));
    _apiActiveLabel->setText(c("activeApi"));
    _apiAdd->setText(c("addApi"));
    _apiDelete->setToolTip(c("deleteApi"));
    _descriptionLabel->setText(c("apiName"));
    _serverLabel->setText(c("apiServer"));
    _https->setText(c("useHttps"));
    _testCountryLabel->setText(c("testCountry"));
    _testCountryHelp->setText(c("testCountryHelp"));

    _printerTitle->setText(c("printer"));
    _pairedLabel->setText(c("pairedPrinter"));
    _refreshPrinters->setText(c("refreshList"));
    _printerIpLabel->setText(c("printerIp"));

    _scaleTitle->setText(c("scaleWindows"));
    _scaleHelp->setText(c("scaleWindowsHelp"));
    _scalePortLabel->setText(c("scaleComPort"));
    _scaleBaudLabel->setText(c("scaleBaudRate"));
    _scaleParityLabel->setText(c("scaleParity"));
    _scaleProtocolLabel->setText(c("scaleProtocol"));

    _voiceTitle->setText(c("voiceAi"));
    _inputMode->button(0)->setText(c("button"));
    _inputMode->button(1)->setText(c("conversation"));
    _responseMode->button(0)->setText(c("voiceAndText"));
    _responseMode->button(1)->setText(c("textOnly"));
    _languageLabel->setText(c("languageAccent"));
    _voiceLabel->setText(c("readingVoice"));
    _modelProfile->button(0)->setText(c("fast"));
    _modelProfile->button(1)->setText(c("medium"));
    _modelProfile->button(2)->setText(c("slow"));

    _terminalTitle->setText(c("terminalSection"));
    _terminalLabel->setText(c("terminal"));

    _securityTitle->setText(c("security"));
    _biometric->setText(c("biometricLogin"));
    _biometricHelp->setText(c("biometricLoginHelp"));
    _biometricModeLabel->setText(c("biometricMode"));
    _protect->setText(c("protectSettings"));
    _protectHelp->setText(c("protectSettingsHelp"));
    _changePin->setText(c("changePin"));

    _updatesTitle->setText(c("updates"));
    _showUpdates->setText(c("showUpdates"));
    _updatesHelp->setText(c("updatesOff"));
}

void ConfigScreen::_apply()
{
    const auto &s = *_state;
    const auto &f = s.form();
    const PosText text = s._strings();
    auto c = [&](const char *key, const PosTextParams &params = {}) {
        return text.config(QString::fromLatin1(key), params);
    };

    _pages->setCurrentIndex(s.loading() ? 0 : s.locked() ? 1 : 2);
    _applyTexts();

    // Endpoints.
    const auto apis = s._updatedApiConfigurations();
    _apiCount->setText(c("savedApis", {{QStringLiteral("count"), int(apis.size())}}));
    _apiSingle->setVisible(apis.size() < 2);
    _apiActiveLabel->setVisible(apis.size() >= 2);
    _apiActive->setVisible(apis.size() >= 2);
    QList<std::pair<QString, QVariant>> apiItems;
    for (const auto &api : apis)
        apiItems.append({api.label() + QStringLiteral(" · ") + api.server, api.id});
    setItems(_apiActive, apiItems, f.activeApiId ? QVariant(*f.activeApiId) : QVariant());
    _apiDelete->setEnabled(f.apiConfigurations.size() >= 2);
    setText(_description, f.description);
    setText(_server, f.server);
    _descriptionCounter->setText(c("characters", {{QStringLiteral("current"), int(f.description.size())},
                                                  {QStringLiteral("max"), ApiConfiguration::maxDescriptionLength}}));
    setError(_description, _descriptionError, s.descriptionError());
    setError(_server, _serverError, s.serverError());
    _preview->setText(c("willUse", {{QStringLiteral("url"), s._apiPreview()}}));
    setItems(_testCountry,
             enumItems<TestCountry>({{TestCountry::automatic, c("testCountryAutomatic")},
                                     {TestCountry::portugal, c("testCountryPortugal")},
                                     {TestCountry::brazil, c("testCountryBrazil")}}),
             int(f.testCountry));

    // Printer.
    _printerType->button(int(f.printerType))->setChecked(true);
    _paperSize->button(int(f.printerPaperSize))->setChecked(true);
    const bool bluetooth = f.printerType == PrinterType::bluetooth;
    _bluetoothBox->setVisible(bluetooth);
    _ipBox->setVisible(!bluetooth);
    _printersLoading->setVisible(s.printersLoading());
    _pairedLabel->setVisible(!s.printersLoading());
    _paired->setVisible(!s.printersLoading());
    _refreshPrinters->setVisible(!s.printersLoading());
    QList<std::pair<QString, QVariant>> printerItems;
    for (const auto &printer : s.pairedPrinters())
        printerItems.append({printer.name + QStringLiteral(" (") + printer.mac + u')', printer.mac});
    const auto shownMac = s.shownPrinterMac();
    setItems(_paired, printerItems, shownMac ? QVariant(*shownMac) : QVariant());
    setText(_printerIp, f.printerIp);

    // Scale.
    setText(_scalePort, f.scaleComPort);
    setText(_scaleBaud, f.scaleBaudRate);
    setItems(_scaleParity,
             enumItems<ScaleParity>({{ScaleParity::none, c("scaleParityNone")},
                                     {ScaleParity::odd, c("scaleParityOdd")},
                                     {ScaleParity::even, c("scaleParityEven")}}),
             int(f.scaleParity));
    QList<std::pair<QString, QVariant>> protocolItems;
    for (const auto &row : PosScaleService::protocols())
        protocolItems.append({s._scaleProtocolLabel(row.protocol), int(row.protocol)});
    setItems(_scaleProtocol, protocolItems, int(f.scaleProtocol));

    // Assistant and voice.
    const bool textOnly = f.responseMode == ResponseMode::textOnly;
    _aiResource->button(int(s._effectiveAiResource()))->setChecked(true);
    for (auto *button : _aiResource->buttons())
        button->setEnabled(!textOnly);
    _inputMode->button(int(s._effectiveInputMode()))->setChecked(true);
    for (auto *button : _inputMode->buttons())
        button->setEnabled(!textOnly && s._effectiveAiResource() != AiResource::kav);
    _responseMode->button(int(f.responseMode))->setChecked(true);
    QList<std::pair<QString, QVariant>> languages;
    for (const auto &option : PosLocaleCatalog::visibleOptions())
        languages.append({text.localeLabel(option), option.code});
    setItems(_language, languages, f.languageCode);
    QList<std::pair<QString, QVariant>> voiceItems{{c("automaticDevice"), QString()}};
    for (const auto &voice : s.voices())
        voiceItems.append({voice.name + QStringLiteral(" · ") + voice.locale, voice.id()});
    setItems(_voice, voiceItems, s._selectedVoiceId());
    _voice->setEnabled(s._voiceReadingEnabled() && !s.voicesLoading());
    _voicesLoading->setVisible(s.voicesLoading());
    _sample->setText(s.voicePlaying() ? c("playing") : c("listenSample"));
    _sample->setIcon(style()->standardIcon(s.voicePlaying() ? QStyle::SP_BrowserReload : QStyle::SP_MediaVolume));
    _sample->setEnabled(s._voiceReadingEnabled() && !s.voicePlaying());
    _modelProfile->button(int(f.aiModelProfile))->setChecked(true);

    // Terminal.
    setItems(_terminal,
             enumItems<PosTerminal>({{PosTerminal::mesaZero, c("terminal0")},
                                     {PosTerminal::restaurante, c("terminal1")},
                                     {PosTerminal::restaurante2, c("terminal2")},
                                     {PosTerminal::balcao, c("terminal3")},
                                     {PosTerminal::varejo, c("terminal4")},
                                     {PosTerminal::stock, c("stock")},
                                     {PosTerminal::vendedor, c("salesperson")}}),
             int(f.terminal));

    // Security and updates.
    _biometric->setChecked(f.allowBiometricLogin);
    _biometricModeBox->setVisible(f.allowBiometricLogin);
    setItems(_biometricMode,
             enumItems<BiometricLoginMode>({{BiometricLoginMode::automatic, c("biometricAutomatic")},
                                            {BiometricLoginMode::button, c("biometricButton")}}),
             int(f.biometricLoginMode));
    {
        QSignalBlocker block(_protect);
        _protect->setChecked(s.isProtected());
    }
    _protect->setEnabled(!s.pinBusy());
    _changePin->setVisible(s.isProtected());
    _changePin->setEnabled(!s.pinBusy());
    _showUpdates->setChecked(f.showUpdates);

    _save->setText(s.saving() ? c("saving") : c("saveEnter"));
    _save->setEnabled(!s.saving());
}
