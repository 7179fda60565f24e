/*
 * Builds the login form in code and keeps it in step with a LoginState that it owns as a child.
 * Typed text goes to the state; the state answers with `changed`, which refreshes visibility,
 * enabling and the endpoint list, and with `fieldsReplaced`, which copies its texts into the
 * fields. Translated texts are applied separately, again after a change of locale, language or
 * layout direction and whenever the screen is shown. The constructor connects and applies
 * everything before it starts the state, whose loading later reveals the form.
 */
#include "login_screen.h"

#include "app_context.h"
#include "asset_source.h"
#include "build_constants.h"
#include "clock.h"
#include "data_privacy_footer.h"
#include "detach.h"
#include "front_style.h"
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
const FrontStyle &look()
{
    return FrontStyle::of(QStringLiteral("session"));
}

QString versionText(const PosText &text)
{
    // The version goes in as a parameter, so the literal to look up stays the same from one
    // version to the next.
    return text.literal(QStringLiteral("Versão {p0}"), {{QStringLiteral("p0"), QString::fromUtf8(BuildConstants::appVersion)}});
}

QLabel *pill(const QString &objectName)
{
    auto *label = new QLabel;
    // Without this a QLabel guesses the format and would render text that looks like HTML as
    // markup. The other labels made here set it for the same reason.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("role", QStringLiteral("pill"));
    return label;
}

QWidget *glassCard(const QString &objectName)
{
    auto *card = new QWidget;
    card->setObjectName(objectName);
    // Tells Qt to paint a style sheet's background for this container, which has no painting of
    // its own.
    card->setAttribute(Qt::WA_StyledBackground);
    return card;
}

QLabel *fieldLabel()
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("field-label"));
    return label;
}

// The field's leading icon, inside its left edge and centred in its height.
void addLeadingIcon(QLineEdit *field, LoginIcon::Kind kind, const QString &objectName)
{
    // The layout sits on the field itself, so the icon becomes the field's child and moves with
    // it. The icon covers x 14 to 34 (margin 14, side 20). The layout does not shift the typed
    // text, so the room for the icon has to come from the field's own padding.
    auto *layout = new QHBoxLayout(field);
    layout->setContentsMargins(14, 0, 0, 0);
    auto *icon = new LoginIcon(kind, look().colour(QStringLiteral("text")), 20);
    icon->setObjectName(objectName);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

// The parameter hides the function look() inside this body, so a colour cannot be fetched here by
// that plain name.
QLabel *makeLabel(const QString &look, bool wrap = false)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", look);
    label->setWordWrap(wrap);
    // These labels lie on top of buttons; without this a click on the words could end at the label
    // instead of pressing the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

// The state is created in the initialiser list because the connections below use it as receiver.
// Widgets made without a parent are adopted once a layout or the scroll area takes them, so
// nothing here needs deleting by hand.
LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), _state(new LoginState(this))
{
    setObjectName(QStringLiteral("login-screen"));
    look().applyTo(this);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("login-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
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
    // On a wide canvas the column stops at maxColumnWidth and the two equal stretches share the
    // rest: 1020 pixels leave about 250 on each side. On a narrow one the weights 1, 100 and 1
    // give the column nearly the whole width, about 98 percent.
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
    _versionInHeader = pill(QStringLiteral("login-header-version"));
    auto *logoCard = new QLabel;
    logoCard->setObjectName(QStringLiteral("login-logo"));
    logoCard->setAlignment(Qt::AlignCenter);
    // Read past the pixmap cache, which would keep the full-size picture for as long as the program runs; only the
    // picture as shown stays.
    const QPixmap logo = QPixmap::fromImage(ResourceAssetSource::readPng(QStringLiteral("assets/logo.png")));
    // A logo that could not be read gives a null pixmap; the card then stays empty and nothing is
    // scaled.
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
    auto *manualLayout = new QHBoxLayout(_manual);
    manualLayout->setContentsMargins(14, 8, 14, 8);
    auto *book = new LoginIcon(LoginIcon::Kind::book, look().colour(QStringLiteral("accent")), 26);
    auto *manualTexts = new QVBoxLayout;
    manualTexts->setSpacing(2);
    _manualTitle = makeLabel(QStringLiteral("manual-title"));
    _manualIntro = makeLabel(QStringLiteral("manual-intro"), true);
    // Two lines and a little slack: a line spacing of 18 gives 40 pixels. A long translation
    // therefore cannot push the button ever taller.
    _manualIntro->setMaximumHeight(QFontMetrics(_manualIntro->font()).lineSpacing() * 2 + 4);
    manualTexts->addWidget(_manualTitle);
    manualTexts->addWidget(_manualIntro);
    auto *chevron = makeLabel(QStringLiteral("chevron"));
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
    _apiIcon = new LoginIcon(LoginIcon::Kind::settings, look().colour(QStringLiteral("accent")), 20);
    _apiIcon->setAttribute(Qt::WA_TransparentForMouseEvents, false); // it has a tooltip
    apiRowLayout->addWidget(_apiIcon);
    _apiButtons = new QHBoxLayout;
    _apiButtons->setSpacing(6);
    apiRowLayout->addLayout(_apiButtons, 1);
    // Stays hidden until _rebuildApiList() finds at least two endpoints, since one leaves nothing
    // to choose.
    _apiRow->hide();
    cardLayout->addWidget(_apiRow);

    // Shares the card with the form: _applyState() shows this image until the state has loaded and
    // the form from then on, so the two are not visible together.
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
    // Reachable with Tab, but a click on the card does not take the focus out of the field being
    // edited.
    _demo->setFocusPolicy(Qt::TabFocus);
    _demo->setMinimumHeight(56);
    auto *demoLayout = new QHBoxLayout(_demo);
    demoLayout->setContentsMargins(12, 6, 12, 6);
    auto *touch = new LoginIcon(LoginIcon::Kind::touch, look().colour(QStringLiteral("ink")), 24);
    auto *demoTexts = new QVBoxLayout;
    demoTexts->setSpacing(1);
    _demoTitle = makeLabel(QStringLiteral("demo-title"));
    _demoHint = makeLabel(QStringLiteral("demo-hint"), true);
    demoTexts->addWidget(_demoTitle);
    demoTexts->addWidget(_demoHint);
    demoLayout->addWidget(touch);
    demoLayout->addLayout(demoTexts, 1);
    // Only fills the two fields through the state; the login itself waits for the sign-in button
    // or Enter.
    connect(_demo, &QPushButton::clicked, _state, &LoginState::fillDemoAccess);
    form->addWidget(_demo);
    form->addSpacing(6);

    _userLabel = fieldLabel();
    _user = new QLineEdit;
    _user->setObjectName(QStringLiteral("login-user"));
    addLeadingIcon(_user, LoginIcon::Kind::person, QStringLiteral("login-user-icon"));
    _user->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _userLabel->setBuddy(_user);
    form->addWidget(_userLabel);
    form->addWidget(_user);

    _passwordLabel = fieldLabel();
    _password = new QLineEdit;
    _password->setObjectName(QStringLiteral("login-password"));
    addLeadingIcon(_password, LoginIcon::Kind::lock, QStringLiteral("login-password-icon"));
    // These are requests to an input method not to store, predict or capitalise what is typed.
    // Hiding the characters is a separate matter, settled by the echo mode in _applyState().
    _password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _passwordLabel->setBuddy(_password);
    _eye = new QPushButton;
    _eye->setObjectName(QStringLiteral("login-toggle-password"));
    // The cursor stays in the password field while the text is shown or hidden, so typing can go
    // on at once.
    _eye->setFocusPolicy(Qt::NoFocus);
    _eye->setCursor(Qt::PointingHandCursor);
    _eye->setFixedSize(40, 40);
    auto *eyeLayout = new QHBoxLayout(_eye);
    eyeLayout->setContentsMargins(0, 0, 0, 0);
    _eyeIcon = new LoginIcon(LoginIcon::Kind::crossedEye, look().colour(QStringLiteral("text")), 22);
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
    auto *signInLayout = new QHBoxLayout(_signIn);
    signInLayout->setContentsMargins(0, 0, 0, 0);
    _signInFace = new QStackedWidget;
    // The stack covers the button's whole face, so mouse events have to pass through it for the
    // button to be clicked.
    _signInFace->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *signInIdle = new QWidget;
    auto *signInIdleLayout = new QHBoxLayout(signInIdle);
    signInIdleLayout->setContentsMargins(0, 0, 0, 0);
    signInIdleLayout->setSpacing(8);
    _signInText = makeLabel(QStringLiteral("sign-in-text"));
    signInIdleLayout->addStretch();
    signInIdleLayout->addWidget(new LoginIcon(LoginIcon::Kind::signIn, look().colour(QStringLiteral("on-accent")), 20));
    signInIdleLayout->addWidget(_signInText);
    signInIdleLayout->addStretch();
    auto *busy = new PosLoadingGif(28, 1.0);
    busy->setObjectName(QStringLiteral("login-sign-in-busy"));
    // The order of the pages matters: _applyState() picks them by number, 0 for the idle face and
    // 1 for the busy one.
    _signInFace->addWidget(signInIdle);
    _signInFace->addWidget(busy);
    signInLayout->addWidget(_signInFace);
    // A click handler cannot wait for a coroutine, so the task is handed to detach() with a name.
    // The state is the context object, so the connection ends with it.
    connect(_signIn, &QPushButton::clicked, _state, [this] { detach(_state->logar(), "logar"); });
    form->addWidget(_signIn);

    _biometric = new QPushButton;
    _biometric->setObjectName(QStringLiteral("login-biometric"));
    _biometric->setFixedHeight(48);
    // Shown by _applyState() once the state reports that a biometric login is available, which
    // needs a stored user and password.
    _biometric->hide();
    connect(_biometric, &QPushButton::clicked, _state, [this] { detach(_state->loginWithFinger(), "loginWithFinger"); });
    form->addWidget(_biometric);

    _settings = new QPushButton;
    _settings->setObjectName(QStringLiteral("login-settings"));
    _settings->setFlat(true);
    _settings->setCursor(Qt::PointingHandCursor);
    connect(_settings, &QPushButton::clicked, this,
            [] { AppContext::instance().navigator->pushNamed(QStringLiteral("/config")); });
    form->addWidget(_settings, 0, Qt::AlignHCenter);
    // Hidden until the stored login has been read, or has failed to be read; the state counts as
    // loaded in both cases.
    _form->hide();
    cardLayout->addWidget(_form);
    layout->addWidget(card);

    layout->addWidget(new DataPrivacyFooter);
    _closing = new QLabel;
    _closing->setTextFormat(Qt::PlainText);
    _closing->setObjectName(QStringLiteral("login-closing"));
    _closing->setAlignment(Qt::AlignCenter);
    _closing->setWordWrap(true);
    layout->addWidget(_closing);
    layout->addStretch();

    // Keyboard: user name, then password; Enter signs in.
    setTabOrder(_user, _password);
    // The eye button takes no focus, so Tab leads from the password straight to signing in.
    setTabOrder(_password, _signIn);
    // textEdited is sent for the user's own edits and not for setText(). The texts written by
    // _applyFields() therefore do not come back to the state as if they had been typed.
    connect(_user, &QLineEdit::textEdited, _state, &LoginState::setUserText);
    connect(_password, &QLineEdit::textEdited, _state, &LoginState::setPasswordText);
    // With a user name and no password, Enter moves on to the password field; with a password
    // present it signs in.
    connect(_user, &QLineEdit::returnPressed, this, [this] {
        if (_password->text().isEmpty())
            _password->setFocus();
        else if (!_state->loading())
            detach(_state->logar(), "logar");
    });
    // The sign-in button is disabled during a login but the fields are not, so Enter has to test
    // loading() itself or it would start a second login beside the first.
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        if (!_state->loading())
            detach(_state->logar(), "logar");
    });

    // The state resolves the language of its messages from this widget when no language code is
    // configured.
    _state->setView(this);
    connect(_state, &LoginState::changed, this, &LoginScreen::_applyState);
    connect(_state, &LoginState::fieldsReplaced, this, &LoginScreen::_applyFields);
    connect(&PosLocaleController::configuredCode(), &ValueNotifier::changed, this, &LoginScreen::_applyTexts);
    _applyTexts();
    _applyState();
    // Comes last: a QCoro task runs at once up to its first real wait, so a signal sent during
    // this call would be lost if the connections were not yet made.
    _state->start();
}

// A configured language code wins, and a blank one counts as none. Otherwise the language is the
// one resolved for this widget, which can change once the screen joins a window.
PosText LoginScreen::_text() const
{
    const auto &code = PosLocaleController::configuredCode().value();
    if (code && !code->trimmed().isEmpty())
        return PosText::fromCode(*code);
    return PosText::of(this);
}

// May run any number of times: it replaces labels, hints and placeholders and leaves the contents
// of the fields alone. The endpoint buttons are not touched here, since their labels come from the
// configuration.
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
    // Read anew on each call, so a screen that is shown again after New Year carries the new year.
    const int year = AppContext::instance().clock->localNow().date().year();
    _closing->setText(text.literal(QString::fromUtf8(closingNotice),
                                   {{QStringLiteral("p0"), year},
                                    {QStringLiteral("p1"), QString::fromUtf8(BuildConstants::appVersion)}}));
}

// Copies the state's texts into the fields after loading, an endpoint change, the demo card or a
// finger login. Equal texts are skipped because setText() moves the cursor to the end and drops
// the selection and undo history.
void LoginScreen::_applyFields()
{
    if (_user->text() != _state->userText())
        _user->setText(_state->userText());
    if (_password->text() != _state->passwordText())
        _password->setText(_state->passwordText());
}

// Redraws everything that depends on the state and can be repeated at will, because `changed` does
// not say what has changed.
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
    // The effect is made on the first call and reused afterwards. The button owns it, and setting
    // another one would delete the former.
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
    // Runs once, after the form has been made visible above. Later changes, such as a click on the
    // eye, must not pull the cursor from the password back to the user name.
    if (_state->loaded() && !_formFocused) {
        _formFocused = true;
        _focusForm();
    }
}

// Asks for the focus now and again from the event loop. The timer has the field as its context, so
// it does not fire once the field is destroyed. This focus reason does not select the text as Tab
// would.
void LoginScreen::_focusForm()
{
    _user->setFocus(Qt::OtherFocusReason);
    // The window may not be active yet when the form first appears.
    QTimer::singleShot(0, _user, [user = _user] { user->setFocus(Qt::OtherFocusReason); });
}

// Compares a signature of the list with the one last drawn and replaces the buttons only when they
// differ. This runs on every `changed`, so without the comparison a mere loading change would
// recreate all the buttons.
void LoginScreen::_rebuildApiList()
{
    const auto &apis = _state->apis();
    _apiRow->setVisible(apis.size() >= 2);
    // With "b" chosen among a (Shop) and b (Bar) the signature is "b|a=Shop|b=Bar". A new choice,
    // label, order or endpoint therefore gives a different string.
    QString signature = _state->selectedApiId().value_or(QString());
    for (const auto &api : apis)
        signature += u'|' + api.id + u'=' + api.label();
    if (signature != _apiListFor) {
        _apiListFor = signature;
        // The buttons go later: one of them may be the sender of the signal that got us here.
        while (auto *item = _apiButtons->takeAt(0)) {
            if (auto *old = item->widget()) {
                old->hide();
                // The old button lives on until the event loop deletes it. Without its name, a
                // search by object name finds only its replacement.
                old->setObjectName(QString());
                old->deleteLater();
            }
            // takeAt() hands the layout item to the caller, and the item does not own its widget,
            // so the two are freed separately.
            delete item;
        }
        if (apis.size() >= 2) {
            for (const auto &api : apis) {
                auto *button = new QPushButton;
                button->setObjectName(QStringLiteral("login-api-") + api.id);
                button->setCheckable(true);
                // An empty selection equals no id, so then no button is checked.
                button->setChecked(_state->selectedApiId() == api.id);
                button->setToolTip(plainToolTip(api.label()));
                button->setMinimumWidth(60);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                // A label wider than 140 pixels ends in an ellipsis; the tooltip keeps it whole.
                button->setText(button->fontMetrics().elidedText(api.label(), Qt::ElideRight, 140));
                button->setProperty("role", QStringLiteral("api"));
                // Copied because `api` refers into the state's list, which may have been replaced
                // by the time of the click.
                const QString id = api.id;
                connect(button, &QPushButton::clicked, _state, [this, id] {
                    // The list shows the state's choice, not the button's own toggle.
                    _apiListFor.clear();
                    // A click on the endpoint already chosen would uncheck its button. The cleared
                    // signature forces new buttons at once, so the choice is shown checked again
                    // without waiting for the state.
                    if (id == _state->selectedApiId())
                        _rebuildApiList();
                    detach(_state->selectApi(id), "selectApi");
                });
                _apiButtons->addWidget(button);
            }
        }
    }
    // Stands outside the signature test because loading can start or end while the list stays the
    // same.
    for (int i = 0; i < _apiButtons->count(); ++i)
        if (auto *w = _apiButtons->itemAt(i)->widget())
            w->setEnabled(!_state->loading());
}

void LoginScreen::changeEvent(QEvent *event)
{
    // A configured language code still wins in _text(), so these events switch the language only
    // while none is configured.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        _applyTexts();
    QWidget::changeEvent(event);
}

void LoginScreen::showEvent(QShowEvent *event)
{
    // The screen is built before it joins the window, whose view carries the language resolved from the device's
    // locale: its texts are taken again once it is shown there.
    _applyTexts();
    QWidget::showEvent(event);
}

// Paints the background from back to front: the diagonal wash over the whole widget, then three
// glows on it. Child widgets are drawn afterwards and lie above both.
void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(rect().topLeft(), rect().bottomRight());
    const FrontStyle &colours = look();
    wash.setColorAt(0, colours.colour(QStringLiteral("wash-start")));
    wash.setColorAt(1, colours.colour(QStringLiteral("wash-end")));
    painter.fillRect(rect(), wash);
    // The colour is taken by value because the same copy serves twice: as it is for the centre,
    // then with alpha 0 for the rim. The disc thus fades out without a visible edge.
    const auto glow = [&](QPointF centre, double radius, QColor colour) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, colour);
        colour.setAlpha(0);
        g.setColorAt(1, colour);
        painter.setPen(Qt::NoPen);
        painter.setBrush(g);
        painter.drawEllipse(centre, radius, radius);
    };
    // Positions and radii follow the widget's size. At 1000 by 800 the glows are centred at (120,
    // 120), (900, 240) and (500, 800) with radii 280, 240 and 350, so the last one shows only its
    // upper half.
    glow(QPointF(width() * 0.12, height() * 0.15), width() * 0.28, colours.colour(QStringLiteral("glow-left")));
    glow(QPointF(width() * 0.9, height() * 0.3), width() * 0.24, colours.colour(QStringLiteral("glow-right")));
    glow(QPointF(width() * 0.5, height() * 1.0), width() * 0.35, colours.colour(QStringLiteral("glow-bottom")));
}
