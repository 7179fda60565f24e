#include "login_screen.h"

#include "app_context.h"
#include "asset_source.h"
#include "build_constants.h"
#include "clock.h"
#include "data_privacy_footer.h"
#include "login_icons.h"
#include "login_state.h"
#include "navigator.h"
#include "plain_tooltip.h"
#include "pos_loading_gif.h"
#include "pos_locale_controller.h"
#include "pos_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString accent = QStringLiteral("#1f6f8b");

QString versionText(const PosText &text)
{
    return text.literal(QStringLiteral("Versão {p0}"), {{QStringLiteral("p0"), QString::fromUtf8(BuildConstants::appVersion)}});
}

QLabel *pill(const QString &objectName)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(31,111,139,0.12); color: #123d56; border-radius: 11px;"
                                        " padding: 3px 12px; font-weight: bold; font-size: 12px; }"));
    return label;
}

QWidget *glassCard(const QString &objectName)
{
    auto *card = new QWidget;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: rgba(255,255,255,0.78); border: 1px solid rgba(255,255,255,0.9);"
                                       " border-radius: 18px; }")
                            .arg(objectName));
    return card;
}

QLabel *fieldLabel()
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px; color: #30424f;"));
    return label;
}

QString fieldStyle()
{
    return QStringLiteral("QLineEdit { background: white; border: 1px solid #c5d3dc; border-radius: 12px; padding: 10px 12px;"
                          " font-size: 15px; } QLineEdit:focus { border: 2px solid #1f6f8b; }");
}

// Room at the field's left edge for its leading icon; the text starts past it.
QString leadingIconRoom()
{
    return QStringLiteral(" QLineEdit { padding-left: 42px; }");
}

// The field's leading icon, inside its left edge and centred in its height.
void addLeadingIcon(QLineEdit *field, LoginIcon::Kind kind, const QString &objectName)
{
    auto *layout = new QHBoxLayout(field);
    layout->setContentsMargins(14, 0, 0, 0);
    auto *icon = new LoginIcon(kind, QColor(0x4a, 0x5a, 0x68), 20);
    icon->setObjectName(objectName);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

QLabel *makeLabel(const QString &style, bool wrap = false)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), _state(new LoginState(this))
{
    setObjectName(QStringLiteral("login-screen"));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("login-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #login-canvas { background: transparent; }"));
    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("login-canvas"));
    scroll->setWidget(canvas);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *centre = new QHBoxLayout(canvas);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("login-column"));
    column->setMaximumWidth(maxColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 28, 16, 20);
    layout->setSpacing(12);

    // Header: title, version pill, logo on a white card.
    _title = new QLabel(QStringLiteral("Veltaro"));
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("login-title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("font-size: 34px; font-weight: 800; color: #123d56;"));
    _versionInHeader = pill(QStringLiteral("login-header-version"));
    auto *logoCard = new QLabel;
    logoCard->setObjectName(QStringLiteral("login-logo"));
    logoCard->setAlignment(Qt::AlignCenter);
    logoCard->setStyleSheet(QStringLiteral("background: white; border-radius: 16px; padding: 10px 18px;"));
    // Read past the pixmap cache, which would keep the full-size picture for as long as the program runs; only the
    // picture as shown stays.
    const QPixmap logo = QPixmap::fromImage(ResourceAssetSource::readPng(QStringLiteral("assets/logo.png")));
    if (!logo.isNull())
        logoCard->setPixmap(logo.scaledToHeight(62 * devicePixelRatioF(), Qt::SmoothTransformation));
    layout->addWidget(_title);
    layout->addWidget(_versionInHeader, 0, Qt::AlignHCenter);
    layout->addWidget(logoCard, 0, Qt::AlignHCenter);
    _version = pill(QStringLiteral("login-version"));
    layout->addWidget(_version, 0, Qt::AlignHCenter);

    // Manual entry.
    _manual = new QPushButton;
    _manual->setObjectName(QStringLiteral("login-manual"));
    _manual->setCursor(Qt::PointingHandCursor);
    _manual->setMinimumHeight(64);
    _manual->setStyleSheet(QStringLiteral("QPushButton#login-manual { background: rgba(255,255,255,0.78); border: 1px solid white;"
                                          " border-radius: 18px; text-align: left; } QPushButton#login-manual:focus"
                                          " { border: 2px solid #1f6f8b; }"));
    auto *manualLayout = new QHBoxLayout(_manual);
    manualLayout->setContentsMargins(14, 8, 14, 8);
    auto *book = new LoginIcon(LoginIcon::Kind::book, QColor(0x1f, 0x6f, 0x8b), 26);
    auto *manualTexts = new QVBoxLayout;
    manualTexts->setSpacing(2);
    _manualTitle = makeLabel(QStringLiteral("font-weight: bold; font-size: 14px; color: #123d56;"));
    _manualIntro = makeLabel(QStringLiteral("font-size: 12px; color: #4a5a68;"), true);
    _manualIntro->setMaximumHeight(QFontMetrics(_manualIntro->font()).lineSpacing() * 2 + 4);
    manualTexts->addWidget(_manualTitle);
    manualTexts->addWidget(_manualIntro);
    auto *chevron = makeLabel(QStringLiteral("font-size: 22px; color: #8aa1b1;"));
    chevron->setText(QStringLiteral("›"));
    manualLayout->addWidget(book);
    manualLayout->addLayout(manualTexts, 1);
    manualLayout->addWidget(chevron);
    connect(_manual, &QPushButton::clicked, this, [] { AppContext::instance().navigator->pushNamed(QStringLiteral("/manual")); });
    layout->addWidget(_manual);

    // The form card.
    auto *card = glassCard(QStringLiteral("login-card"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 18, 20, 18);
    cardLayout->setSpacing(8);

    _apiRow = new QWidget;
    _apiRow->setObjectName(QStringLiteral("login-api-list"));
    auto *apiRowLayout = new QHBoxLayout(_apiRow);
    apiRowLayout->setContentsMargins(0, 0, 0, 6);
    _apiIcon = new LoginIcon(LoginIcon::Kind::settings, QColor(0x1f, 0x6f, 0x8b), 20);
    _apiIcon->setAttribute(Qt::WA_TransparentForMouseEvents, false); // it has a tooltip
    apiRowLayout->addWidget(_apiIcon);
    _apiButtons = new QHBoxLayout;
    _apiButtons->setSpacing(6);
    apiRowLayout->addLayout(_apiButtons, 1);
    _apiRow->hide();
    cardLayout->addWidget(_apiRow);

    _loadingImage = new PosLoadingGif(82, 1.0);
    _loadingImage->setObjectName(QStringLiteral("login-loading"));
    _loadingImage->setFixedSize(82, 82);
    cardLayout->addWidget(_loadingImage, 0, Qt::AlignHCenter);

    _form = new QWidget;
    _form->setObjectName(QStringLiteral("login-form"));
    auto *form = new QVBoxLayout(_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);

    _demo = new QPushButton;
    _demo->setObjectName(QStringLiteral("login-demo"));
    _demo->setCursor(Qt::PointingHandCursor);
    _demo->setFocusPolicy(Qt::TabFocus);
    _demo->setMinimumHeight(56);
    _demo->setStyleSheet(QStringLiteral("QPushButton#login-demo { background: rgba(31,111,139,0.08); border: 1px dashed #5fb3c7;"
                                        " border-radius: 14px; text-align: left; }"));
    auto *demoLayout = new QHBoxLayout(_demo);
    demoLayout->setContentsMargins(12, 6, 12, 6);
    auto *touch = new LoginIcon(LoginIcon::Kind::touch, QColor(0x12, 0x3d, 0x56), 24);
    auto *demoTexts = new QVBoxLayout;
    demoTexts->setSpacing(1);
    _demoTitle = makeLabel(QStringLiteral("font-weight: bold; font-size: 13px; color: #123d56;"));
    _demoHint = makeLabel(QStringLiteral("font-size: 11px; color: #4a5a68;"), true);
    demoTexts->addWidget(_demoTitle);
    demoTexts->addWidget(_demoHint);
    demoLayout->addWidget(touch);
    demoLayout->addLayout(demoTexts, 1);
    connect(_demo, &QPushButton::clicked, _state, &LoginState::fillDemoAccess);
    form->addWidget(_demo);
    form->addSpacing(6);

    _userLabel = fieldLabel();
    _user = new QLineEdit;
    _user->setObjectName(QStringLiteral("login-user"));
    _user->setStyleSheet(fieldStyle() + leadingIconRoom());
    addLeadingIcon(_user, LoginIcon::Kind::person, QStringLiteral("login-user-icon"));
    _user->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _userLabel->setBuddy(_user);
    form->addWidget(_userLabel);
    form->addWidget(_user);

    _passwordLabel = fieldLabel();
    _password = new QLineEdit;
    _password->setObjectName(QStringLiteral("login-password"));
    _password->setStyleSheet(fieldStyle() + leadingIconRoom()
                             + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
    addLeadingIcon(_password, LoginIcon::Kind::lock, QStringLiteral("login-password-icon"));
    _password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _passwordLabel->setBuddy(_password);
    _eye = new QPushButton;
    _eye->setObjectName(QStringLiteral("login-toggle-password"));
    _eye->setFocusPolicy(Qt::NoFocus);
    _eye->setCursor(Qt::PointingHandCursor);
    _eye->setFixedSize(40, 40);
    _eye->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *eyeLayout = new QHBoxLayout(_eye);
    eyeLayout->setContentsMargins(0, 0, 0, 0);
    _eyeIcon = new LoginIcon(LoginIcon::Kind::crossedEye, QColor(0x4a, 0x5a, 0x68), 22);
    _eyeIcon->setObjectName(QStringLiteral("login-toggle-password-icon"));
    eyeLayout->addWidget(_eyeIcon, 0, Qt::AlignCenter);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(4);
    passwordRow->addWidget(_password, 1);
    passwordRow->addWidget(_eye);
    connect(_eye, &QPushButton::clicked, _state, &LoginState::toggleObscurePassword);
    form->addWidget(_passwordLabel);
    form->addLayout(passwordRow);
    form->addSpacing(8);

    _signIn = new QPushButton;
    _signIn->setObjectName(QStringLiteral("login-sign-in"));
    _signIn->setFixedHeight(52);
    _signIn->setCursor(Qt::PointingHandCursor);
    _signIn->setStyleSheet(QStringLiteral("QPushButton#login-sign-in { border: none; border-radius: 14px; color: white;"
                                          " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2a86a6, stop:1 #123d56); }"
                                          " QPushButton#login-sign-in:focus { border: 2px solid #5fb3c7; }"));
    auto *signInLayout = new QHBoxLayout(_signIn);
    signInLayout->setContentsMargins(0, 0, 0, 0);
    _signInFace = new QStackedWidget;
    _signInFace->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *signInIdle = new QWidget;
    auto *signInIdleLayout = new QHBoxLayout(signInIdle);
    signInIdleLayout->setContentsMargins(0, 0, 0, 0);
    signInIdleLayout->setSpacing(8);
    _signInText = makeLabel(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    signInIdleLayout->addStretch();
    signInIdleLayout->addWidget(new LoginIcon(LoginIcon::Kind::signIn, Qt::white, 20));
    signInIdleLayout->addWidget(_signInText);
    signInIdleLayout->addStretch();
    auto *busy = new PosLoadingGif(28, 1.0);
    busy->setObjectName(QStringLiteral("login-sign-in-busy"));
    _signInFace->addWidget(signInIdle);
    _signInFace->addWidget(busy);
    signInLayout->addWidget(_signInFace);
    connect(_signIn, &QPushButton::clicked, _state, [this] { _state->logar(); });
    form->addWidget(_signIn);

    _biometric = new QPushButton;
    _biometric->setObjectName(QStringLiteral("login-biometric"));
    _biometric->setFixedHeight(48);
    _biometric->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #1f6f8b; border-radius: 14px; color: #1f6f8b;"
                                             " background: transparent; font-weight: bold; }"));
    _biometric->hide();
    connect(_biometric, &QPushButton::clicked, _state, [this] { _state->loginWithFinger(); });
    form->addWidget(_biometric);

    _settings = new QPushButton;
    _settings->setObjectName(QStringLiteral("login-settings"));
    _settings->setFlat(true);
    _settings->setCursor(Qt::PointingHandCursor);
    _settings->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; color: #1f6f8b; border: none; padding: 6px; }"
                                            " QPushButton:disabled { color: #9fb3bf; }"));
    connect(_settings, &QPushButton::clicked, this,
            [] { AppContext::instance().navigator->pushNamed(QStringLiteral("/config")); });
    form->addWidget(_settings, 0, Qt::AlignHCenter);
    _form->hide();
    cardLayout->addWidget(_form);
    layout->addWidget(card);

    layout->addWidget(new DataPrivacyFooter);
    _closing = new QLabel;
    _closing->setTextFormat(Qt::PlainText);
    _closing->setObjectName(QStringLiteral("login-closing"));
    _closing->setAlignment(Qt::AlignCenter);
    _closing->setWordWrap(true);
    _closing->setStyleSheet(QStringLiteral("font-size: 11px; color: #7b8a95;"));
    layout->addWidget(_closing);
    layout->addStretch();

    // Keyboard: user name, then password; Enter signs in.
    setTabOrder(_user, _password);
    setTabOrder(_password, _signIn);
    connect(_user, &QLineEdit::textEdited, _state, &LoginState::setUserText);
    connect(_password, &QLineEdit::textEdited, _state, &LoginState::setPasswordText);
    connect(_user, &QLineEdit::returnPressed, this, [this] {
        if (_password->text().isEmpty())
            _password->setFocus();
        else if (!_state->loading())
            _state->logar();
    });
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        if (!_state->loading())
            _state->logar();
    });

    connect(_state, &LoginState::changed, this, &LoginScreen::_applyState);
    connect(_state, &LoginState::fieldsReplaced, this, &LoginScreen::_applyFields);
    connect(&PosLocaleController::configuredCode(), &ValueNotifier::changed, this, &LoginScreen::_applyTexts);
    _applyTexts();
    _applyState();
    _state->start();
}

PosText LoginScreen::_text() const
{
    const auto &code = PosLocaleController::configuredCode().value();
    if (code && !code->trimmed().isEmpty())
        return PosText::fromCode(*code);
    return PosText::of(this);
}

void LoginScreen::_applyTexts()
{
    const PosText text = _text();
    _versionInHeader->setText(versionText(text));
    _version->setText(versionText(text));
    _manualTitle->setText(text.manualOpen());
    _manualIntro->setText(text.manualIntro());
    _apiIcon->setToolTip(text.settings());
    _demoTitle->setText(text.demoAccess());
    _demoHint->setText(text.demoAccessHint());
    _userLabel->setText(text.username());
    _user->setPlaceholderText(text.emailHint());
    _passwordLabel->setText(text.password());
    _password->setPlaceholderText(text.passwordHint());
    _signInText->setText(text.signIn());
    _signIn->setAccessibleName(text.signIn());
    _biometric->setText(text.signInWithFinger());
    _settings->setText(text.settings());
    const int year = AppContext::instance().clock->localNow().date().year();
    _closing->setText(text.literal(QString::fromUtf8(closingNotice),
                                   {{QStringLiteral("p0"), year},
                                    {QStringLiteral("p1"), QString::fromUtf8(BuildConstants::appVersion)}}));
}

void LoginScreen::_applyFields()
{
    if (_user->text() != _state->userText())
        _user->setText(_state->userText());
    if (_password->text() != _state->passwordText())
        _password->setText(_state->passwordText());
}

void LoginScreen::_applyState()
{
    const bool loading = _state->loading();
    _loadingImage->setVisible(!_state->loaded());
    _form->setVisible(_state->loaded());
    _password->setEchoMode(_state->obscurePassword() ? QLineEdit::Password : QLineEdit::Normal);
    // A crossed eye while hidden, an open eye while shown.
    _eyeIcon->setKind(_state->obscurePassword() ? LoginIcon::Kind::crossedEye : LoginIcon::Kind::eye);
    _signIn->setEnabled(!loading);
    _signInFace->setCurrentIndex(loading ? 1 : 0);
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(_signIn->graphicsEffect());
    if (!dim) {
        dim = new QGraphicsOpacityEffect(_signIn);
        _signIn->setGraphicsEffect(dim);
    }
    dim->setOpacity(loading ? 0.65 : 1.0);
    _biometric->setVisible(_state->biometricAvailable());
    _biometric->setEnabled(!loading);
    _settings->setEnabled(!loading);
    _rebuildApiList();
    if (_state->loaded() && !_formFocused) {
        _formFocused = true;
        _focusForm();
    }
}

void LoginScreen::_focusForm()
{
    _user->setFocus(Qt::OtherFocusReason);
    // The window may not be active yet when the form first appears.
    QTimer::singleShot(0, _user, [user = _user] { user->setFocus(Qt::OtherFocusReason); });
}

void LoginScreen::_rebuildApiList()
{
    const auto &apis = _state->apis();
    _apiRow->setVisible(apis.size() >= 2);
    QString signature = _state->selectedApiId().value_or(QString());
    for (const auto &api : apis)
        signature += u'|' + api.id + u'=' + api.label();
    if (signature != _apiListFor) {
        _apiListFor = signature;
        // The buttons go later: one of them may be the sender of the signal that got us here.
        while (auto *item = _apiButtons->takeAt(0)) {
            if (auto *old = item->widget()) {
                old->hide();
                old->setObjectName(QString());
                old->deleteLater();
            }
            delete item;
        }
        if (apis.size() >= 2) {
            for (const auto &api : apis) {
                auto *button = new QPushButton;
                button->setObjectName(QStringLiteral("login-api-") + api.id);
                button->setCheckable(true);
                button->setChecked(_state->selectedApiId() == api.id);
                button->setToolTip(plainToolTip(api.label()));
                button->setMinimumWidth(60);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                button->setText(button->fontMetrics().elidedText(api.label(), Qt::ElideRight, 140));
                button->setStyleSheet(QStringLiteral(
                    "QPushButton { border: 1px solid #c5d3dc; border-radius: 10px; padding: 6px 8px; background: white; }"
                    " QPushButton:checked { background: #1f6f8b; color: white; border-color: #1f6f8b; }"
                    " QPushButton:disabled { color: #9fb3bf; }"));
                const QString id = api.id;
                connect(button, &QPushButton::clicked, _state, [this, id] {
                    // The list shows the state's choice, not the button's own toggle.
                    _apiListFor.clear();
                    if (id == _state->selectedApiId())
                        _rebuildApiList();
                    _state->selectApi(id);
                });
                _apiButtons->addWidget(button);
            }
        }
    }
    for (int i = 0; i < _apiButtons->count(); ++i)
        if (auto *w = _apiButtons->itemAt(i)->widget())
            w->setEnabled(!_state->loading());
}

void LoginScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        _applyTexts();
    QWidget::changeEvent(event);
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(rect().topLeft(), rect().bottomRight());
    wash.setColorAt(0, QColor(0xf5, 0xfa, 0xfc));
    wash.setColorAt(1, QColor(0xdc, 0xea, 0xf1));
    painter.fillRect(rect(), wash);
    const auto glow = [&](QPointF centre, double radius, QColor colour) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, colour);
        colour.setAlpha(0);
        g.setColorAt(1, colour);
        painter.setPen(Qt::NoPen);
        painter.setBrush(g);
        painter.drawEllipse(centre, radius, radius);
    };
    glow(QPointF(width() * 0.12, height() * 0.15), width() * 0.28, QColor(95, 179, 199, 70));
    glow(QPointF(width() * 0.9, height() * 0.3), width() * 0.24, QColor(31, 111, 139, 40));
    glow(QPointF(width() * 0.5, height() * 1.0), width() * 0.35, QColor(255, 255, 255, 150));
}
