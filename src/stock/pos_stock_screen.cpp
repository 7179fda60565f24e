/*
 * Draws the front of a stock terminal over a PosStockScreenState, which holds the values and
 * carries out the actions. Widget signals call the state; its signals changed, fieldsChanged and
 * sessionChanged come back to _redraw, _syncFields and _rebuildFooter, which copy it into the
 * widgets. Product tiles and voice rows are deleted and built anew on each redraw, so their
 * buttons reach the state through queued connections. When the state refuses access, the
 * constructor stops at a locked page and the widgets of the open page stay null.
 */
#include "pos_stock_screen.h"

#include "detach.h"
#include "front_style.h"
#include "number_pad.h"
#include "placeholder_screen.h"
#include "seller_notice_box.h"
#include "session_company_footer.h"
#include "session_start_screen.h"
#include "stock_replies.h"
#include "stock_widgets.h"
#include "touch_input.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {
// The voice text: Enter adds its lines, Shift+Enter starts a new line.
class StockVoiceField final : public QPlainTextEdit
{
public:
    // May be empty; a plain Enter then does nothing.
    std::function<void()> onSubmit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Qt reports the main key as Return and the keypad key as Enter, so both are tested. Only
        // Shift is looked at, so Ctrl+Enter submits as well. Returning without the base call keeps
        // the line break out of the text.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit)
                onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

QLabel *fieldLabel(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("stock-field-label"));
    label->setBuddy(buddy);
    // An accessible name that is already set wins. The voice field, for instance, is named before
    // it gets its label and keeps that name.
    if (buddy && buddy->accessibleName().isEmpty())
        buddy->setAccessibleName(text);
    return label;
}

// Puts a caption above a field in one widget that becomes the parent of both, so hiding the box
// hides the pair, as is done with _companyRow.
QWidget *labelled(const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(fieldLabel(label, field));
    layout->addWidget(field);
    return box;
}

// Removes items from the front until `keep` are left, so the last ones survive: with 5 items and
// keep 2, the first three go. takeAt hands over the item but deleting an item does not delete its
// widget, hence the two deletes. The widgets die at once, not through deleteLater, so this must
// not run inside a signal or event handler of one of them.
void clearLayout(QVBoxLayout *layout, int keep = 0)
{
    while (layout->count() > keep) {
        auto *item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
}
} // namespace

// Whether the tile can send is fixed here for its whole life. A change in the state shows up as a
// new tile from _rebuildProducts, not as an update of this one.
StockProductTile::StockProductTile(const QString &title, const QString &subtitle, bool stockControlled, bool sending,
                                   const QString &sendLabel, QWidget *parent)
    : QFrame(parent), _send(new QToolButton), _enabled(stockControlled && !sending)
{
    setProperty("stockControlled", stockControlled);
    setAttribute(Qt::WA_StyledBackground);
    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("stock-tile-title"));
    titleLabel->setWordWrap(true);
    auto *subtitleLabel = new QLabel(subtitle);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setObjectName(QStringLiteral("stock-tile-subtitle"));
    _send->setObjectName(QStringLiteral("stock-tile-send"));
    _send->setText((sending ? QStringLiteral("⌛ ") : QStringLiteral("☁⇡ ")) + sendLabel);
    _send->setProperty("stockControlled", stockControlled);
    _send->setProperty("stockSend", true);
    _send->setEnabled(_enabled);
    auto *texts = new QVBoxLayout;
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->addLayout(texts, 1);
    layout->addWidget(_send);
    connect(_send, &QToolButton::clicked, this, &StockProductTile::sendRequested);
}

// The release goes to the widget that took the press even if the pointer has left it, so the
// rectangle is checked: sliding off the tile before letting go sends nothing. The send button
// handles its own clicks, so a tap on it is reported once, through clicked.
void StockProductTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit sendRequested();
}

// Builds the locked page or the open one, decided once by allowed(). _allowed reads _state in the
// initialiser list and therefore has to stay declared after it.
PosStockScreen::PosStockScreen(GlobalData data, PosStockScreenPorts ports, QWidget *parent)
    : QWidget(parent), _text(PosText::of(this)),
      _state(new PosStockScreenState(std::move(data), PosText::of(this), std::move(ports), this)),
      _allowed(_state->allowed())
{
    setObjectName(QStringLiteral("stock-screen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("stock")).applyTo(this);

    // The title bar comes before the access check, so the exit works on the locked page as well.
    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("stock-title-bar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(56);
    auto *exitButton = new QPushButton(QStringLiteral("← ") + _text.ui(QStringLiteral("exit")));
    exitButton->setObjectName(QStringLiteral("stock-exit"));
    auto *title = new QLabel(_text.ui(QStringLiteral("stock")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("stock-title"));
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(4, 0, 16, 0);
    bar->addWidget(exitButton);
    bar->addWidget(title, 1);
    connect(exitButton, &QPushButton::clicked, this, &PosStockScreen::_exit);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(titleBar);

    // Returning from this branch skips the state's connections and start(). _redraw and
    // _syncFields use their widgets unchecked and must not be called on the locked page.
    if (!_allowed) {
        auto *locked = new QWidget;
        locked->setObjectName(QStringLiteral("stock-locked"));
        auto *lockIcon = new QLabel;
        lockIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
        lockIcon->setObjectName(QStringLiteral("stock-locked-icon"));
        auto *lockTitle = new QLabel(_text.ui(QStringLiteral("noStockAccess")));
        lockTitle->setTextFormat(Qt::PlainText);
        lockTitle->setObjectName(QStringLiteral("stock-locked-title"));
        auto *rules = new QLabel(_text.ui(QStringLiteral("stockAccessRules")));
        rules->setTextFormat(Qt::PlainText);
        rules->setObjectName(QStringLiteral("stock-locked-rules"));
        rules->setWordWrap(true);
        rules->setAlignment(Qt::AlignCenter);
        auto *column = new QVBoxLayout(locked);
        column->addStretch(1);
        column->addWidget(lockIcon, 0, Qt::AlignHCenter);
        column->addWidget(lockTitle, 0, Qt::AlignHCenter);
        column->addWidget(rules); // full width, so that the wrapped lines get their height
        column->addStretch(1);
        page->addWidget(locked, 1);
        return;
    }

    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    _buildOpen(body);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("stock-scroll"));
    // Lets the content follow the width of the viewport, so that wrapped labels reflow, instead of
    // keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    auto *footerBar = new QWidget;
    footerBar->setObjectName(QStringLiteral("stock-footer-bar"));
    footerBar->setAttribute(Qt::WA_StyledBackground);
    _footerSlot = new QVBoxLayout(footerBar);
    _footerSlot->setContentsMargins(12, 6, 12, 6);
    page->addWidget(footerBar);
    _rebuildFooter();

    // Connected only now because the slots need the finished widgets. The two direct calls bring
    // in the initial values, and start() comes last so that any signal it sends finds its
    // receiver.
    connect(_state, &PosStockScreenState::changed, this, &PosStockScreen::_redraw);
    connect(_state, &PosStockScreenState::fieldsChanged, this, &PosStockScreen::_syncFields);
    connect(_state, &PosStockScreenState::sessionChanged, this, &PosStockScreen::_rebuildFooter);
    _syncFields();
    _redraw();
    _state->start();
}

// Runs while _state is still alive, since child objects are deleted only after this body. When the
// operator has left through _exit, this is the second call of close().
PosStockScreen::~PosStockScreen()
{
    _state->close();
}

// Has to be called before a session start finishes reading its configuration; otherwise that start
// shows the fallback page. It replaces any earlier registration for the stock kind.
void PosStockScreen::installAsSessionFront()
{
    SessionStartScreen::registerFront(PosTerminal::stock, [](const GlobalData &data, PosTerminal) -> QWidget * {
        return new PosStockScreen(data);
    });
}

// Creates the inputs from top to bottom and leaves their values to _syncFields and _redraw. The
// line edits, combo boxes and mode buttons are connected through textEdited, activated and
// idClicked, which setText, setCurrentIndex and setChecked do not send, so a redraw does not feed
// its own values back into the state.
void PosStockScreen::_buildOpen(QVBoxLayout *body)
{
    auto *inventory = new QPushButton(_text.ui(QStringLiteral("inventory")));
    inventory->setObjectName(QStringLiteral("stock-mode-inventory"));
    auto *entrance = new QPushButton(_text.ui(QStringLiteral("entrance")));
    entrance->setObjectName(QStringLiteral("stock-mode-entrance"));
    _modes = new QButtonGroup(this);
    _modes->setExclusive(true);
    for (auto *button : {inventory, entrance}) {
        button->setCheckable(true);
        _modes->addButton(button);
    }
    // The ids are the enum values, inventory 0 and entrance 1. The click handler casts the id back
    // to a mode, and _redraw finds the button by the same number.
    _modes->setId(inventory, int(PosStockMode::inventory));
    _modes->setId(entrance, int(PosStockMode::entrance));
    auto *modeRow = new QHBoxLayout;
    // Apart, so that a finger aiming at one mode does not press the other.
    modeRow->setSpacing(8);
    modeRow->addWidget(inventory);
    modeRow->addWidget(entrance);
    modeRow->addStretch(1);
    body->addLayout(modeRow);
    connect(_modes, &QButtonGroup::idClicked, this, [this](int id) { _state->setMode(PosStockMode(id)); });

    _inventoryNotice = new SellerNoticeBox(_text.inventoryWebCloseNotice());
    _inventoryNotice->setObjectName(QStringLiteral("stock-inventory-notice"));
    body->addWidget(_inventoryNotice);

    _company = new QComboBox;
    _company->setObjectName(QStringLiteral("stock-company"));
    _company->setPlaceholderText(_text.ui(QStringLiteral("selectCompany")));
    // The label is for display only; the selection handler and _redraw work with the item data.
    // The list is filled once, so later changes to companies() do not reach the box.
    for (const auto &company : _state->session.companies())
        _company->addItem(PosStockScreenState::companyLabel(company), company.empresa());
    _companyRow = labelled(_text.config(QStringLiteral("company")), _company);
    // With a single company there is nothing to choose, so the row is left out of sight.
    _companyRow->setVisible(_state->session.companies().size() > 1);
    body->addWidget(_companyRow);
    connect(_company, &QComboBox::activated, this,
            [this](int index) { detach(_state->chooseCompany(_company->itemData(index).toString()), "chooseCompany"); });

    _supplier = new QLineEdit;
    _supplier->setObjectName(QStringLiteral("stock-supplier"));
    _supplier->setPlaceholderText(_text.ui(QStringLiteral("supplierNumber")));
    _supplier->setValidator(digitsValidator(_supplier));
    // The hint only suggests a layout to an on-screen keyboard and rejects nothing; that is left
    // to the validator.
    _supplier->setInputMethodHints(Qt::ImhDigitsOnly);
    NumberPad::attach(_supplier, NumberPadState::Kind::whole, _text.numberPad());
    _supplierSearch = new QToolButton;
    _supplierSearch->setObjectName(QStringLiteral("stock-supplier-search"));
    _supplierSearch->setText(_text.ui(QStringLiteral("search")));
    _supplierSearch->setToolTip(_text.ui(QStringLiteral("search")));
    _supplierName = new QLabel;
    _supplierName->setTextFormat(Qt::PlainText);
    _supplierName->setObjectName(QStringLiteral("stock-supplier-name"));
    _supplierName->setWordWrap(true);
    // One widget holds the caption, the field, the search key and the name, so _redraw can hide
    // them together outside a goods entrance.
    _supplierRow = new QWidget;
    auto *supplierLayout = new QVBoxLayout(_supplierRow);
    supplierLayout->setContentsMargins(0, 0, 0, 0);
    auto *supplierFieldRow = new QHBoxLayout;
    supplierFieldRow->addWidget(_supplier, 1);
    supplierFieldRow->addWidget(_supplierSearch);
    supplierLayout->addWidget(fieldLabel(_text.ui(QStringLiteral("supplier")), _supplier));
    supplierLayout->addLayout(supplierFieldRow);
    supplierLayout->addWidget(_supplierName);
    body->addWidget(_supplierRow);
    connect(_supplier, &QLineEdit::textEdited, _state, &PosStockScreenState::editSupplier);
    connect(_supplierSearch, &QToolButton::clicked, _state, [this] { detach(_state->pickSupplier(), "pickSupplier"); });

    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("stock-search"));
    _search->setPlaceholderText(_text.ui(QStringLiteral("productSearchHint")));
    auto *scan = new QToolButton;
    scan->setObjectName(QStringLiteral("stock-scan"));
    scan->setText(QStringLiteral("▥"));
    scan->setToolTip(_text.ui(QStringLiteral("scanProduct")));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(_search, 1);
    searchRow->addWidget(scan);
    auto *searchBox = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(2);
    searchLayout->addWidget(fieldLabel(_text.ui(QStringLiteral("product")), _search));
    searchLayout->addLayout(searchRow);
    body->addWidget(searchBox);
    connect(_search, &QLineEdit::textEdited, _state, &PosStockScreenState::editSearch);
    // Enter searches for the text as it stands in the field. There is no validator here, so
    // returnPressed is also sent for an empty field.
    connect(_search, &QLineEdit::returnPressed, _state, [this] { _state->searchProducts(_search->text()); });
    connect(scan, &QToolButton::clicked, _state, [this] { detach(_state->openScanner(), "openScanner"); });

    _quantity = new QLineEdit;
    _quantity->setObjectName(QStringLiteral("stock-quantity"));
    _quantity->setPlaceholderText(_text.ui(QStringLiteral("quantity")));
    _quantity->setValidator(decimalValidator(_quantity));
    _quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    TouchInput::selectAllOnFocus(_quantity);
    NumberPad::attach(_quantity, NumberPadState::Kind::decimal, _text.numberPad());
    _gross = new QLineEdit;
    _gross->setObjectName(QStringLiteral("stock-gross"));
    _gross->setPlaceholderText(QStringLiteral("0"));
    _gross->setValidator(decimalValidator(_gross));
    _gross->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    TouchInput::selectAllOnFocus(_gross);
    NumberPad::attach(_gross, NumberPadState::Kind::decimal, _text.numberPad());
    _unit = new QComboBox;
    _unit->setObjectName(QStringLiteral("stock-unit"));
    // The item data keeps the untranslated unit, so the state receives \"Un\" or \"Br\" in any
    // display language.
    for (const QString &unit : {QStringLiteral("Un"), QStringLiteral("Br")})
        _unit->addItem(_text.literal(unit), unit);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(labelled(_text.ui(QStringLiteral("quantityShort")), _quantity), 1);
    amountRow->addWidget(labelled(_text.ui(QStringLiteral("grossQuantity")), _gross), 1);
    amountRow->addWidget(labelled(_text.ui(QStringLiteral("type")), _unit));
    body->addLayout(amountRow);
    connect(_quantity, &QLineEdit::textEdited, _state, &PosStockScreenState::setQuantity);
    connect(_gross, &QLineEdit::textEdited, _state, &PosStockScreenState::setGrossQuantity);
    connect(_unit, &QComboBox::activated, this,
            [this](int index) { _state->setUnitType(_unit->itemData(index).toString()); });

    body->addWidget(_buildVoiceBox());

    _notice = new SellerNoticeBox;
    _notice->setObjectName(QStringLiteral("stock-notice"));
    body->addWidget(_notice);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("stock-progress"));
    // An equal minimum and maximum turn the bar into a busy indicator without a percentage.
    _progress->setRange(0, 0);
    _progress->setMaximumHeight(4);
    _progress->setTextVisible(false);
    body->addWidget(_progress);
    _productRows = new QVBoxLayout;
    _productRows->setSpacing(8);
    body->addLayout(_productRows);
    // The stretch sits in the body and not in _productRows, because _rebuildProducts empties that
    // layout completely. It keeps the rows at the top when the page is taller than they are.
    body->addStretch(1);
}

// Returns a box of two frames: the input, which stays in view, and below it the list of read
// items, which _rebuildVoiceItems can hide separately. The caller has to place the box in a layout
// to give it a parent.
QWidget *PosStockScreen::_buildVoiceBox()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *voice = new QFrame;
    voice->setObjectName(QStringLiteral("stock-voice-box"));
    auto *layout = new QVBoxLayout(voice);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(_text.ui(QStringLiteral("quickVoiceText")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("stock-voice-title"));
    _voiceToggle = new QToolButton;
    _voiceToggle->setObjectName(QStringLiteral("stock-voice-toggle"));
    header->addWidget(title, 1);
    header->addWidget(_voiceToggle);
    layout->addLayout(header);

    // Kept under its own type too, because onSubmit cannot be reached through _voiceText, a
    // QPlainTextEdit pointer.
    auto *field = new StockVoiceField;
    _voiceText = field;
    _voiceText->setObjectName(QStringLiteral("stock-voice-text"));
    _voiceText->setAccessibleName(_text.ui(QStringLiteral("quickVoiceText")));
    _voiceText->setPlaceholderText(_text.ui(QStringLiteral("stockVoiceExample"),
                                            {{QStringLiteral("quantity1"), 45},
                                             {QStringLiteral("reference1"), QStringLiteral("L50")},
                                             {QStringLiteral("quantity2"), 1200},
                                             {QStringLiteral("reference2"), QStringLiteral("por1234")},
                                             {QStringLiteral("colour"), 0}}));
    // Three lines of text plus 24 pixels: a line spacing of 18 gives 3 * 18 + 24 = 78. The font is
    // measured once, so a later font change does not alter the height.
    const int line = _voiceText->fontMetrics().lineSpacing();
    _voiceText->setFixedHeight(3 * line + 24);
    layout->addWidget(fieldLabel(_text.ui(QStringLiteral("speakOrType")), _voiceText));
    layout->addWidget(_voiceText);
    _voiceAdd = new QPushButton(_text.ui(QStringLiteral("add")));
    _voiceAdd->setObjectName(QStringLiteral("stock-voice-add"));
    _voiceClear = new QPushButton(_text.ui(QStringLiteral("clear")));
    _voiceClear->setObjectName(QStringLiteral("stock-voice-clear"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(_voiceAdd);
    buttons->addWidget(_voiceClear);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    column->addWidget(voice);

    _voiceList = new QFrame;
    _voiceList->setObjectName(QStringLiteral("stock-voice-list"));
    _voiceRows = new QVBoxLayout(_voiceList);
    column->addWidget(_voiceList);

    field->onSubmit = [this] { _state->addVoiceLines(); };
    // QPlainTextEdit has no textEdited, and textChanged also fires when _syncFields sets the text.
    // In that case the field already equals the state, so the comparison ends the round trip; only
    // a real difference is passed on.
    connect(_voiceText, &QPlainTextEdit::textChanged, this, [this] {
        if (_voiceText->toPlainText() != _state->voiceText)
            _state->editVoice(_voiceText->toPlainText());
    });
    connect(_voiceToggle, &QToolButton::clicked, _state, [this] { detach(_state->toggleListening(), "toggleListening"); });
    connect(_voiceAdd, &QPushButton::clicked, _state, &PosStockScreenState::addVoiceLines);
    connect(_voiceClear, &QPushButton::clicked, _state, &PosStockScreenState::clearVoiceItems);
    return box;
}

// Writes only the fields that differ, because setText moves the cursor to the end. When the
// operator inserts a 2 into 15 and the state then holds 125 as well, the field is left alone and
// the cursor stays behind the 2.
void PosStockScreen::_syncFields()
{
    const auto &s = *_state;
    const auto set = [](QLineEdit *field, const QString &text) {
        if (field->text() != text)
            field->setText(text);
    };
    set(_search, s.searchText);
    set(_quantity, s.quantity);
    set(_gross, s.grossQuantity);
    set(_supplier, s.supplier);
    if (_voiceText->toPlainText() != s.voiceText)
        _voiceText->setPlainText(s.voiceText);
}

// Brings everything except the editable texts in line with the state. Tiles and voice rows are
// destroyed on the way, so pointers to them do not survive a redraw.
void PosStockScreen::_redraw()
{
    const auto &s = *_state;
    const bool entrance = s.mode == PosStockMode::entrance;
    // A click has already checked its own button; this makes the state's mode win again. The group
    // is exclusive, so checking one button releases the other.
    _modes->button(int(s.mode))->setChecked(true);
    _inventoryNotice->setVisible(!entrance);
    // findData returns -1 for a company that is not in the list, and index -1 makes the box show
    // its placeholder.
    const int companyIndex = _company->findData(s.session.empresa());
    if (_company->currentIndex() != companyIndex)
        _company->setCurrentIndex(companyIndex);
    // While a send is running, company and supplier are locked; mode, search and quantities stay
    // usable.
    _company->setEnabled(!s.sending);
    _supplierRow->setVisible(entrance);
    _supplier->setEnabled(!s.sending);
    _supplierSearch->setEnabled(!s.sending);
    _supplierName->setVisible(s.supplierName.has_value());
    _supplierName->setText(s.supplierName.value_or(QString()));
    // A unit that is not in the list gives -1, which qMax raises to 0, the first entry. Only the
    // display changes, not the state.
    _unit->setCurrentIndex(qMax(0, _unit->findData(s.unitType)));

    const bool listening = s.isListening();
    _voiceToggle->setText(listening ? QStringLiteral("■ ") + _text.ui(QStringLiteral("stop"))
                                     : QStringLiteral("● ") + _text.ui(QStringLiteral("speak")));
    _voiceToggle->setToolTip(_text.ui(listening ? QStringLiteral("stop") : QStringLiteral("speak")));
    // Text made up only of spaces and line breaks trims to nothing and leaves the button off.
    _voiceAdd->setEnabled(!s.voiceText.trimmed().isEmpty());
    _voiceClear->setEnabled(!s.voiceItems.isEmpty());
    _rebuildVoiceItems();

    _notice->setVisible(s.notice.has_value());
    _notice->setText(s.notice.value_or(QString()));
    _progress->setVisible(s.searching);
    _rebuildProducts();
}

// Clears the rows first, so an emptied list leaves no old ones behind, and hides the frame before
// returning early.
void PosStockScreen::_rebuildVoiceItems()
{
    clearLayout(_voiceRows);
    const auto &items = _state->voiceItems;
    _voiceList->setVisible(!items.isEmpty());
    if (items.isEmpty())
        return;
    auto *title = new QLabel(_text.ui(QStringLiteral("readByVoice")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("stock-voice-title"));
    _voiceRows->addWidget(title);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const _StockVoiceItem item = items.at(i);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("stock-voice-item-%1").arg(i));
        auto *quantity = new QLabel(item.quantity);
        quantity->setTextFormat(Qt::PlainText);
        quantity->setObjectName(QStringLiteral("stock-voice-quantity"));
        auto *label = new QLabel(item.label());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Allows two wrapped lines plus 4 pixels, 40 at a line spacing of 18; a longer label is
        // cut off there.
        label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 4);
        auto *use = new QToolButton;
        use->setObjectName(QStringLiteral("stock-voice-use-%1").arg(i));
        use->setText(_text.ui(QStringLiteral("use")));
        use->setToolTip(_text.ui(QStringLiteral("use")));
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("stock-voice-remove-%1").arg(i));
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(_text.ui(QStringLiteral("remove")));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(quantity);
        layout->addWidget(label, 1);
        layout->addWidget(use);
        layout->addWidget(remove);
        _voiceRows->addWidget(row);
        // Queued: the row goes with the redraw that the change causes.
        connect(use, &QToolButton::clicked, _state, [this, id = item.id] { detach(_state->useVoiceItem(id), "useVoiceItem"); }, Qt::QueuedConnection);
        // Both buttons capture the item's id and not its row number. The call is delivered later,
        // and removing row 0 in the meantime would turn row 2 into row 1.
        connect(remove, &QToolButton::clicked, _state, [this, id = item.id] { _state->removeVoiceItem(id); },
                Qt::QueuedConnection);
    }
}

void PosStockScreen::_rebuildProducts()
{
    clearLayout(_productRows);
    const auto &s = *_state;
    // During a search the old tiles are already gone and none are added; the busy bar stands in
    // for them.
    if (s.searching)
        return;
    for (qsizetype i = 0; i < s.products.size(); ++i) {
        const ProdutoPos &product = s.products.at(i);
        const bool stock = product.hasStockEnabled();
        // A stock-controlled product with reference L50 reads \"L50 · \" followed by the word for
        // stock; any other gets the sentence that names its reference as having none.
        const QString subtitle = stock ? product.referencia() + QStringLiteral(" · ") + _text.ui(QStringLiteral("stock"))
                                       : _text.ui(QStringLiteral("productNoStock"),
                                                  {{QStringLiteral("product"), product.referencia()}});
        // `sending` is one flag for the whole list, so while one product is being sent every tile
        // is disabled and carries the sending label.
        auto *tile = new StockProductTile(stockDisplayName(product), subtitle, stock, s.sending,
                                          _text.ui(s.sending ? QStringLiteral("sending") : QStringLiteral("send")));
        tile->setObjectName(QStringLiteral("stock-product-%1").arg(i));
        tile->sendButton()->setObjectName(QStringLiteral("stock-send-%1").arg(i));
        // Queued because a redraw deletes the tile immediately, and that must not happen while its
        // own mouse handler is still on the stack. `i` is the position in products that sendTile
        // expects.
        connect(tile, &StockProductTile::sendRequested, _state, [this, i] { detach(_state->sendTile(i), "sendTile"); }, Qt::QueuedConnection);
        _productRows->addWidget(tile);
    }
}

// The footer is replaced as a whole when the session changes. Deleting the old widget also takes
// it out of the layout, and on the first call _footer is null, which delete accepts.
void PosStockScreen::_rebuildFooter()
{
    if (!_footerSlot)
        return;
    delete _footer;
    _footer = new SessionCompanyFooter(_state->session);
    _footer->setObjectName(QStringLiteral("stock-footer"));
    _footerSlot->addWidget(_footer);
}

// The state is closed before the login appears, and no member is used after showLoginAlone. On the
// locked page this closes a state that was never started.
void PosStockScreen::_exit()
{
    _state->close();
    showLoginAlone();
}
