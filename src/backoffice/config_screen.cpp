/*
 * Builds three stacked pages (loading, locked, form) and redraws them from one state object. The
 * widgets are made once, in the constructor; from then on each change signal of the state runs
 * _apply, which rewrites captions, values, visibility and enabled flags in one pass. Clicks
 * handled here go the other way, into coroutines or to the navigator. A redraw may come while the
 * user is typing, so the helpers at the top leave equal texts and lists alone and keep their own
 * writes from being reported as input. Application and window events reach the state as lifecycle
 * changes.
 */
#include "config_screen.h"

#include "app_context.h"
#include "config_screen_state.h"
#include "detach.h"
#include "front_style.h"
#include "navigator.h"
#include "number_pad.h"
#include "page_back_key.h"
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
#include <QPointer>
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

// A list of (text, value) items; the items are replaced only when they changed, and the current value is
// shown without reporting a choice.
void setItems(QComboBox *box, const QList<std::pair<QString, QVariant>> &items, const QVariant &current)
{
    // The blocker spans the whole function, because clear, addItem and setCurrentIndex can each
    // emit currentIndexChanged, which would look like a choice made by the user.
    QSignalBlocker block(box);
    // The counts are compared first and the loop stops at the first difference, so only rows
    // present on both sides are read. With 3 rows in the box and 2 in items, same is false before
    // the loop and the box is refilled.
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box->itemText(i) == items[i].first && box->itemData(i) == items[i].second;
    if (!same) {
        box->clear();
        for (const auto &[text, value] : items)
            box->addItem(text, value);
    }
    // The entry is found by its value and not by its position, so callers may order the items
    // freely. An invalid current, or a value that no item carries, gives -1 and leaves the box
    // without a selection.
    box->setCurrentIndex(current.isValid() ? box->findData(current) : -1);
}

void setText(QLineEdit *edit, const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and clears the undo history. Writing an equal
    // text during a redraw would therefore disturb someone editing in the middle of the field.
    if (edit->text() != text) {
        QSignalBlocker block(edit);
        edit->setText(text);
    }
}

void setError(QLineEdit *edit, QLabel *label, const std::optional<QString> &error)
{
    edit->setProperty("error", bool(error));
    // A style sheet rule that selects on a dynamic property is not evaluated again when the
    // property changes. Unpolishing and polishing makes the style read the new value.
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    label->setVisible(bool(error));
    label->setText(error.value_or(QString()));
}

// Turns (enum value, label) pairs into rows for setItems. The values are stored as int, so the
// caller has to pass the current value as int too for findData to match it.
template<typename E>
QList<std::pair<QString, QVariant>> enumItems(const QList<std::pair<E, QString>> &labels)
{
    QList<std::pair<QString, QVariant>> out;
    for (const auto &[value, text] : labels)
        out.append({text, int(value)});
    return out;
}
} // namespace

// The state is a child of the screen and exists before any page is built, because _apply reads it.
// _pages likewise comes before the page builders, which use it as the parent of their widgets.
ConfigScreen::ConfigScreen(QWidget *parent) : QWidget(parent), _state(new _ConfigScreenState(this))
{
    setObjectName(QStringLiteral("config-screen"));
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("backoffice")).applyTo(this);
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
    // The order of these three calls fixes the page indexes that _apply uses: 0 loading, 1 locked,
    // 2 form.
    _pages->addWidget(loadingPage);
    _pages->addWidget(_buildLockedPage());
    _pages->addWidget(_buildForm());

    // Connected only after all pages are built, since _apply writes to widgets of the locked page
    // and the form whichever page is showing.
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
    // The first drawing puts texts and the current page in place before start runs. Because the
    // signal is already connected, changes that start reports are drawn as well.
    _apply();
    _state->start();
}

ConfigScreen::~ConfigScreen()
{
    // Stop observing the window before the fields and the state (with its engine) go.
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    // The handler uses _state, a child that is deleted in the QWidget destructor, while QObject
    // drops connections only later. Disconnecting here closes that gap.
    disconnect(qApp, nullptr, this, nullptr);
}

void ConfigScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A screen built without a parent is its own window until it is placed in another widget, so
    // the window to observe is looked up at each show and not in the constructor.
    _watchWindow();
    _applyBackKey(); // now on the navigator, with the page it returns to below it
}

void ConfigScreen::_applyBackKey()
{
    // Only where there is a page to return to (after a login with an incomplete configuration there may be none).
    auto *navigator = AppContext::instance().navigator;
    _formBack->setVisible(navigator && navigator->canPop());
    // Leaving is blocked while a save runs; the next redraw after it enables the key again.
    _formBack->setEnabled(!_state->saving());
}

QCoro::Task<void> ConfigScreen::_leave()
{
    // The question may stay open for a long time and the screen can be deleted meanwhile. The
    // guarded pointer turns null then, and no member may be touched after the co_await before it
    // is checked.
    QPointer<ConfigScreen> alive(this);
    const bool leave = co_await _state->_confirmLeave();
    if (!alive || !leave)
        co_return;
    auto *navigator = AppContext::instance().navigator;
    // The navigation may have changed during the wait. Popping only while this screen is on top
    // keeps the call from removing another page.
    if (navigator && navigator->top() == this && navigator->canPop())
        navigator->pop();
}

// Moves the event filter to the window that now holds the screen. An unchanged window returns
// early; otherwise the filter leaves the old window first, so that one window at a time is
// observed.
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
    // Qt sends WindowStateChange for maximising and restoring too, hence the test for minimised.
    // The return to the foreground is not reported here: it comes through the application state
    // handler in the constructor.
    if (watched == _watchedWindow) {
        // Minimising or hiding the window sends the application to the background; losing focus does not.
        if (event->type() == QEvent::WindowStateChange && _watchedWindow->isMinimized())
            _state->didChangeAppLifecycleState(AppLifecycleState::hidden);
        else if (event->type() == QEvent::Hide)
            _state->didChangeAppLifecycleState(AppLifecycleState::hidden);
    }
    // The base class does not consume the event, so the window still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

QLabel *ConfigScreen::_label(const QString &objectName, QWidget *parent)
{
    // Plain text keeps names, addresses and error texts from being read as rich text when they
    // contain markup characters.
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// Makes an empty card with its heading and returns the heading through title, so that _applyTexts
// can fill it. The card has no parent yet and gets one when _buildForm adds it to the layout. All
// cards share one object name for styling; the sectionName property tells them apart.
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

// Makes a row of equally wide buttons of which one is checked at a time. A button's id is its
// position in names: with three names the ids are 0, 1 and 2. Where a group is looked up by the
// integer of an enum value, names must follow the order of that enum. The group belongs to the row
// and goes with it.
QWidget *ConfigScreen::_segments(const QString &prefix, const QStringList &names, QButtonGroup **group,
                                 std::function<void(int)> chosen)
{
    auto *row = new QWidget;
    row->setObjectName(prefix);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A finger aiming at one segment must not press its neighbour.
    layout->setSpacing(segmentSpacing);
    *group = new QButtonGroup(row);
    (*group)->setExclusive(true);
    for (int i = 0; i < names.size(); ++i) {
        auto *button = new QPushButton(row);
        button->setObjectName(prefix + u'-' + names[i]);
        button->setCheckable(true);
        button->setProperty("segment", true);
        button->setMinimumHeight(segmentHeight);
        layout->addWidget(button, 1);
        (*group)->addButton(button, i);
    }
    // idClicked follows a click only, not setChecked, so _apply can check a button without calling
    // chosen.
    connect(*group, &QButtonGroup::idClicked, row, [chosen](int id) { chosen(id); });
    return row;
}

// Builds the page shown while the settings are locked. The labels and buttons stay blank until
// _applyTexts fills them, which also lets them follow a change of language.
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
    // The inner column takes the width first, up to its maximum of 380; the stretches on both
    // sides share the rest and keep it centred.
    outer->addWidget(inner, 1);
    outer->addStretch();

    connect(_unlock, &QPushButton::clicked, this, [this] { detach(_state->_unlockConfiguration(), "unlockConfiguration"); });
    // Unlike the form's back key, this one pops at once without asking the state, since nothing
    // can be edited on the locked page.
    connect(_lockedBack, &QPushButton::clicked, this, [] {
        auto *navigator = AppContext::instance().navigator;
        if (navigator && navigator->canPop())
            navigator->pop();
    });
    return page;
}

// Builds the scrolling form: title row, sections in their order on screen, then the save button.
// The canvas is made without a parent because the scroll area takes ownership of it in setWidget.
// Its layout is set before that call, as QScrollArea requires for the canvas to become visible and
// be sized properly.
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
    // The content never shrinks below what its layout needs, so a low window makes the form
    // scroll.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    outer->addStretch();
    // The content gets the width up to 840. On a canvas 1000 wide it stops there and the side
    // stretches share what is left; on a narrower one it fills the row.
    outer->addWidget(content, 100);
    outer->addStretch();
    scroll->setWidget(canvas);

    // The title with the way back of every full page before it: Esc presses it too.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // Created without a label, which _applyTexts supplies in the current language.
    _formBack = pageBackKey(content, QStringLiteral("config-back"), QString());
    _title = _label(QStringLiteral("config-title"), content);
    _title->setProperty("role", "title");
    titleRow->addWidget(_formBack, 0, Qt::AlignVCenter);
    titleRow->addWidget(_title, 1);
    _subtitle = _label(QStringLiteral("config-subtitle"), content);
    _subtitle->setProperty("role", "help");
    layout->addLayout(titleRow);
    layout->addWidget(_subtitle);
    connect(_formBack, &QToolButton::clicked, this, [this] { detach(_leave(), "leave"); });

    layout->addWidget(_buildApiSection());
    layout->addWidget(_buildPrinterSection());
    layout->addWidget(_buildScaleSection());
    layout->addWidget(_buildVoiceSection());
    layout->addWidget(_buildTerminalSection());
    layout->addWidget(_buildSecuritySection());
    layout->addWidget(_buildUpdatesSection());

    _save = new QPushButton(content);
    _save->setObjectName(QStringLiteral("save"));
    _save->setMinimumHeight(buttonHeight);
    layout->addWidget(_save);
    layout->addStretch();
    // The save is a coroutine and a click handler cannot await it, so it is handed to detach. The
    // name passed along identifies the task.
    connect(_save, &QPushButton::clicked, this, [this] { detach(_state->_save(), "save"); });
    return scroll;
}

// Sets the texts that depend on the language alone; texts that also depend on values are set in
// _apply. It runs on each redraw, so a new language shows without rebuilding widgets. Accessible
// names are read back from the captions and therefore have to be set after them.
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

    setPageBackKeyLabel(_formBack, text.ui(QStringLiteral("back")));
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
    // The pad is given its texts when it is attached, which is why this call stands among the
    // captions. As it is repeated on each redraw, attach has to accept a field that already has a
    // pad.
    NumberPad::attach(_scaleBaud, NumberPadState::Kind::whole, text.numberPad());
    _scaleParityLabel->setText(c("scaleParity"));
    _scaleProtocolLabel->setText(c("scaleProtocol"));

    _voiceTitle->setText(c("voiceAi"));
    // The numbers are button ids, which _segments assigns by position. A changed order of names in
    // the section must be repeated here, or captions and choices no longer match.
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
    _fullScreen->setText(c("fullScreen"));

    _securityTitle->setText(c("security"));
    _biometric->setText(c("biometricLogin"));
    _biometricHelp->setText(c("biometricLoginHelp"));
    _biometricModeLabel->setText(c("biometricMode"));
    _protect->setText(c("protectSettings"));
    _protectHelp->setText(c("protectSettingsHelp"));
    _changePin->setText(c("changePin"));

    // Each field is named by its caption for a screen reader.
    _apiActive->setAccessibleName(_apiActiveLabel->text());
    _description->setAccessibleName(_descriptionLabel->text());
    _server->setAccessibleName(_serverLabel->text());
    _testCountry->setAccessibleName(_testCountryLabel->text());
    _paired->setAccessibleName(_pairedLabel->text());
    _printerIp->setAccessibleName(_printerIpLabel->text());
    _scalePort->setAccessibleName(_scalePortLabel->text());
    _scaleBaud->setAccessibleName(_scaleBaudLabel->text());
    _scaleParity->setAccessibleName(_scaleParityLabel->text());
    _scaleProtocol->setAccessibleName(_scaleProtocolLabel->text());
    _language->setAccessibleName(_languageLabel->text());
    _voice->setAccessibleName(_voiceLabel->text());
    _terminal->setAccessibleName(_terminalLabel->text());
    _biometricMode->setAccessibleName(_biometricModeLabel->text());

    _updatesTitle->setText(c("updates"));
    _showUpdates->setText(c("showUpdates"));
    _updatesHelp->setText(c("updatesOff"));
}

// Brings all widgets in line with the state, including those on pages that are not showing. It
// only reads the state; anything written to a widget here must not come back as user input, or a
// redraw would change the form it is drawing.
void ConfigScreen::_apply()
{
    const auto &s = *_state;
    const auto &f = s.form();
    const PosText text = s._strings();
    auto c = [&](const char *key, const PosTextParams &params = {}) {
        return text.config(QString::fromLatin1(key), params);
    };

    // Loading wins over locked: while both hold, page 0 is shown, and the form appears only when
    // neither does.
    _pages->setCurrentIndex(s.loading() ? 0 : s.locked() ? 1 : 2);
    _applyTexts();
    _applyBackKey();

    // Endpoints.
    const auto apis = s._updatedApiConfigurations();
    _apiCount->setText(c("savedApis", {{QStringLiteral("count"), int(apis.size())}}));
    // With one endpoint there is nothing to choose, so a note takes the place of the chooser; from
    // two on the chooser and its caption appear.
    _apiSingle->setVisible(apis.size() < 2);
    _apiActiveLabel->setVisible(apis.size() >= 2);
    _apiActive->setVisible(apis.size() >= 2);
    QList<std::pair<QString, QVariant>> apiItems;
    for (const auto &api : apis)
        apiItems.append({api.label() + QStringLiteral(" · ") + api.server, api.id});
    // The endpoint's id is the item's value, so two endpoints with the same label and server
    // remain distinct. Without an active id the box shows no selection.
    setItems(_apiActive, apiItems, f.activeApiId ? QVariant(*f.activeApiId) : QVariant());
    _apiDelete->setEnabled(f.apiConfigurations.size() >= 2);
    setText(_description, f.description);
    setText(_server, f.server);
    // size() counts UTF-16 units, so one emoji outside the basic plane adds 2 to the number shown.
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
    // Checking one button of an exclusive group releases the other. button() returns null for an
    // unknown id, so each value of the enum needs its own button.
    _paperSize->button(int(f.printerPaperSize))->setChecked(true);
    const bool bluetooth = f.printerType == PrinterType::bluetooth;
    // Exactly one of the two boxes is visible, depending on the printer type. The hidden one keeps
    // its values.
    _bluetoothBox->setVisible(bluetooth);
    _ipBox->setVisible(!bluetooth);
    // While the paired printers load, the indicator replaces the caption, the list and the refresh
    // button, so a second refresh cannot be clicked.
    _printersLoading->setVisible(s.printersLoading());
    _pairedLabel->setVisible(!s.printersLoading());
    _paired->setVisible(!s.printersLoading());
    _refreshPrinters->setVisible(!s.printersLoading());
    QList<std::pair<QString, QVariant>> printerItems;
    for (const auto &printer : s.pairedPrinters())
        printerItems.append({printer.name + QStringLiteral(" (") + printer.mac + u')', printer.mac});
    const auto shownMac = s.shownPrinterMac();
    // The MAC address is the item's value. One that is not among the paired printers selects
    // nothing.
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
    // The rows come from the scale service, so a protocol added there appears here without a
    // change to this function.
    QList<std::pair<QString, QVariant>> protocolItems;
    for (const auto &row : PosScaleService::protocols())
        protocolItems.append({s._scaleProtocolLabel(row.protocol), int(row.protocol)});
    setItems(_scaleProtocol, protocolItems, int(f.scaleProtocol));

    // Assistant and voice.
    const bool textOnly = f.responseMode == ResponseMode::textOnly;
    // The effective value is drawn and not a raw form field, so the checked button shows what
    // applies under the present response mode. In text-only mode the buttons are disabled but one
    // stays checked.
    _aiResource->button(int(s._effectiveAiResource()))->setChecked(true);
    for (auto *button : _aiResource->buttons())
        button->setEnabled(!textOnly);
    _inputMode->button(int(s._effectiveInputMode()))->setChecked(true);
    // The input mode depends on two conditions. With voice and text it can be chosen unless the
    // resource is kav; with text only it is locked whatever the resource.
    for (auto *button : _inputMode->buttons())
        button->setEnabled(!textOnly && s._effectiveAiResource() != AiResource::kav);
    _responseMode->button(int(f.responseMode))->setChecked(true);
    QList<std::pair<QString, QVariant>> languages;
    for (const auto &option : PosLocaleCatalog::visibleOptions())
        languages.append({text.localeLabel(option), option.code});
    setItems(_language, languages, f.languageCode);
    // The automatic entry is put first by hand, so the list has a choice even when the device
    // reports no voices.
    QList<std::pair<QString, QVariant>> voiceItems{{c("automaticDevice"), QString()}};
    for (const auto &voice : s.voices())
        voiceItems.append({voice.name + QStringLiteral(" · ") + voice.locale, voice.id()});
    setItems(_voice, voiceItems, s._selectedVoiceId());
    // While voices are loading the list is incomplete, so choosing waits until it is ready.
    _voice->setEnabled(s._voiceReadingEnabled() && !s.voicesLoading());
    _voicesLoading->setVisible(s.voicesLoading());
    _sample->setText(s.voicePlaying() ? c("playing") : c("listenSample"));
    _sample->setIcon(style()->standardIcon(s.voicePlaying() ? QStyle::SP_BrowserReload : QStyle::SP_MediaVolume));
    // The sample button is disabled during playback, so a second click cannot start another sample
    // over the first.
    _sample->setEnabled(s._voiceReadingEnabled() && !s.voicePlaying());
    // _applyTexts captions ids 0, 1 and 2 as fast, medium and slow, so the integer values of the
    // profile must keep that order.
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
    // The mode matters only when biometric login is allowed; its value is kept while the box is
    // hidden.
    _biometricModeBox->setVisible(f.allowBiometricLogin);
    setItems(_biometricMode,
             enumItems<BiometricLoginMode>({{BiometricLoginMode::automatic, c("biometricAutomatic")},
                                            {BiometricLoginMode::button, c("biometricButton")}}),
             int(f.biometricLoginMode));
    {
        // The check mark follows isProtected() and not the last click, so a redraw returns it to
        // the real protection status, for example when a PIN was not created. The blocker keeps
        // that correction from being taken for a new click.
        QSignalBlocker block(_protect);
        _protect->setChecked(s.isProtected());
    }
    _protect->setEnabled(!s.pinBusy());
    _changePin->setVisible(s.isProtected());
    // While a PIN operation runs, both this button and the protection switch are disabled, so two
    // PIN dialogs cannot be requested from here at once.
    _changePin->setEnabled(!s.pinBusy());
    _showUpdates->setChecked(f.showUpdates);
    _fullScreen->setChecked(f.fullScreen);

    _save->setText(s.saving() ? c("saving") : c("saveEnter"));
    // Disabling the button during a save keeps a second click from starting another one; the
    // caption set above shows why it does not react.
    _save->setEnabled(!s.saving());
}
