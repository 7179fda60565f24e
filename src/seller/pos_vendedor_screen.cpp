/*
 * Builds the seller's screen once and afterwards only refreshes it from a single state object.
 * Input travels from a widget's signal to the state's customer, form, lookup or cart part, or
 * straight into a text member bound to a field; the resulting change comes back through _redraw,
 * which writes the present values into the widgets. The pages are stacked in one scroll area and
 * the state's section decides which one is visible. Lists of tiles are rebuilt when they differ
 * from the copy last shown. The state must exist before _build, and _build must finish before a
 * redraw or the state's start.
 */
#include "pos_vendedor_screen.h"

#include "app_context.h"
#include "detach.h"
#include "entity_records.h"
#include "front_style.h"
#include "input_names.h"
#include "number_pad.h"
#include "placeholder_screen.h"
#include "plain_tooltip.h"
#include "produto_list_tile.h"
#include "presenter.h"
#include "seller_notice_box.h"
#include "session_company_footer.h"
#include "session_start_screen.h"
#include "touch_input.h"
#include "vendor_lookup_field.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The enum value is used directly as a position in _sections, so the order of that list in _build
// has to follow the numeric order of _VendorSection. A value added in the middle of the enum
// shifts the pages after it.
constexpr int sectionIndex(_VendorSection section)
{
    return int(section);
}

// The icon is taken from the application's style at the moment of the call. Where callers turn it
// into a pixmap, a later change of style no longer reaches it.
QIcon standardIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

// Makes the bar for work of unknown length: a range of 0 to 0 puts a QProgressBar in its busy
// mode, so no value is ever set. It starts hidden, and the redraw methods show it while the
// matching loading flag is true. It has no parent until a layout takes it.
QProgressBar *thinProgress(const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setVisible(false);
    return bar;
}

QPushButton *outlinedButton(const QString &name, const QString &text, const QIcon &icon = {})
{
    auto *button = new QPushButton(icon, text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("outlined"));
    return button;
}

QPushButton *filledButton(const QString &name, const QString &text, const QIcon &icon = {})
{
    auto *button = new QPushButton(icon, text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("filled"));
    return button;
}

// A tappable panel of the menu: icon, bold title and a smaller subtitle of up to two lines.
QPushButton *menuEntry(const QString &name, const QIcon &icon, const QString &title, const QString &subtitle)
{
    auto *entry = new QPushButton;
    entry->setObjectName(name);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setMinimumHeight(64);
    entry->setProperty("role", QStringLiteral("menu-entry"));
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(12, 8, 12, 8);
    auto *glyph = new QLabel;
    glyph->setPixmap(icon.pixmap(28, 28));
    // The icon and both texts let the mouse through, so a tap on them lands on the button
    // underneath and still counts as a click of the entry.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setProperty("role", QStringLiteral("menu-entry-title"));
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *sub = new QLabel(subtitle);
    sub->setTextFormat(Qt::PlainText);
    sub->setWordWrap(true);
    // The height limit is what holds the wrapped subtitle to two lines: with a line spacing of 15
    // pixels it is 15 * 2 + 2 = 32, and a third line is cut off rather than making the entry
    // taller.
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 2);
    sub->setProperty("role", QStringLiteral("menu-entry-subtitle"));
    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(heading);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    return entry;
}

// A redraw follows each keystroke in a bound field, and QLineEdit::setText moves the cursor to the
// end and drops the selection. Skipping equal text lets the seller type in the middle of a word.
// When the text does differ, setText does not emit textEdited, so the write is not taken for an
// edit by the seller.
void setTextIfChanged(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// takeAt hands over the layout item but leaves its widget alive under the parent, so both are
// deleted here. The loop ends when takeAt(0) returns null, which is at once for an empty layout.
// An item without a widget gives a null pointer, which delete accepts; widgets inside a nested
// layout would not be reached.
void clearLayout(QVBoxLayout *layout)
{
    while (auto *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Measures with the label's own font, so the result fits that label and no other. Text that
// already fits within the width comes back unchanged; longer text loses its end to an ellipsis.
QString elided(const QLabel *label, const QString &text, int width)
{
    return label->fontMetrics().elidedText(text, Qt::ElideRight, width);
}
} // namespace

// Uses the default tax id register; the other constructor takes the address from its caller and
// does the actual work.
PosVendedorScreen::PosVendedorScreen(GlobalData session, QWidget *parent)
    : PosVendedorScreen(std::move(session), EntityTaxIdService::defaultEndpoint(), parent)
{
}

// The order of the steps matters. _build asks the state whether the seller is allowed in, so the
// state comes first. The signals are connected before start(), so what it announces is not missed,
// and the widgets are built before start() because _redraw writes to them. The last _redraw shows
// the first values even if start() announced no change.
PosVendedorScreen::PosVendedorScreen(GlobalData session, QUrl taxIdRegister, QWidget *parent)
    : QWidget(parent), _text(PosText::of(parent))
{
    setObjectName(QStringLiteral("front-vendedor"));
    FrontStyle::of(QStringLiteral("seller")).applyTo(this);
    _state = new _PosVendedorScreenState(std::move(session), _text, std::move(taxIdRegister), this);
    connect(_state, &_PosVendedorScreenState::changed, this, &PosVendedorScreen::_redraw);
    // A message that arrives while the application has no presenter is dropped.
    connect(_state, &_PosVendedorScreenState::snack, this, [](const QString &message) {
        if (auto *presenter = AppContext::instance().presenter)
            presenter->snack(message);
    });
    connect(_state, &_PosVendedorScreenState::exitRequested, this, [] { showLoginAlone(); });
    _build();
    _state->start();
    _redraw();
}

PosVendedorScreen::~PosVendedorScreen()
{
    // Fields go before the state, which their notices would otherwise still reach.
    for (const auto &[field, member] : _bound)
        field->disconnect(this);
    // The blocked view makes no tax id field, so the pointer is tested before the filter is taken
    // off. With the filter gone, the field losing focus while it is being destroyed no longer
    // leads to a check through the state.
    if (_vatField)
        _vatField->removeEventFilter(this);
}

// Registers a factory rather than a screen, so a new screen with its own state is made on each
// call. The screen is made without a parent, so whoever receives the pointer has to place it in a
// parent or delete it.
void PosVendedorScreen::installAsSessionFront()
{
    SessionStartScreen::registerFront(PosTerminal::vendedor, [](const GlobalData &data, PosTerminal) -> QWidget * {
        return new PosVendedorScreen(data);
    });
}

// ---- Building blocks

QFrame *PosVendedorScreen::_card(const QList<QWidget *> &children, const QString &title, const QIcon &icon,
                                 const QString &identity, QLabel **titleLabel)
{
    auto *card = new QFrame;
    // The name given here is also the stem of the title label's name: "seller-menu" gives
    // "seller-menu-title". Cards without an identity share "seller-card" and so could not be told
    // apart by name.
    card->setObjectName(identity.isEmpty() ? QStringLiteral("seller-card") : identity);
    card->setProperty("role", QStringLiteral("card"));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(FrontStyle::of(QStringLiteral("seller")).colour(QStringLiteral("shadow")));
    card->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    // A null icon adds no label at all, so the title starts at the left edge instead of after an
    // empty gap.
    if (!icon.isNull()) {
        auto *glyph = new QLabel;
        glyph->setPixmap(icon.pixmap(22, 22));
        titleRow->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(card->objectName() + QStringLiteral("-title"));
    heading->setWordWrap(true);
    // The title may wrap to two lines; the 8 extra pixels are room around them. With a line
    // spacing of 20 the limit is 48 pixels. _redrawMenu turns the wrapping off again for its own
    // title.
    heading->setMaximumHeight(heading->fontMetrics().lineSpacing() * 2 + 8);
    heading->setProperty("role", QStringLiteral("card-title"));
    titleRow->addWidget(heading, 1);
    column->addLayout(titleRow);
    for (auto *child : children)
        column->addWidget(child);
    // The label is handed out for cards whose title changes later, so the redraw methods can write
    // to it. Callers with a fixed title pass nothing, and the card keeps the label through its
    // layout.
    if (titleLabel)
        *titleLabel = heading;
    return card;
}

// Heads the four pages other than the menu, each with its own back button. These buttons share the
// name "seller-back" and the titles share "seller-header-title", so a lookup by name has to start
// from one page, such as currentSection(), or it may find the one on a hidden page.
QWidget *PosVendedorScreen::_screenHeader(const QString &title, const QIcon &icon, QLabel **titleLabel)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 4);
    auto *back = outlinedButton(QStringLiteral("seller-back"), _text.ui(QStringLiteral("back")),
                                standardIcon(QStyle::SP_ArrowBack));
    connect(back, &QPushButton::clicked, _state, &_PosVendedorScreenState::_goBack);
    row->addWidget(back);
    auto *glyph = new QLabel;
    glyph->setPixmap(icon.pixmap(26, 26));
    row->addWidget(glyph);
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("seller-header-title"));
    row->addWidget(heading, 1);
    if (titleLabel)
        *titleLabel = heading;
    return header;
}

// Returns the line edit, but the widget to put in a layout is the wrapper given through box, which
// holds the caption and the field. The wrapper has no parent yet, so a caller that does not ask
// for it leaves both without an owner.
QLineEdit *PosVendedorScreen::_smallField(const QString &name, const QString &label, QWidget **box)
{
    auto *wrapper = new QWidget;
    auto *column = new QVBoxLayout(wrapper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // A blank label leaves out the caption and also leaves the accessible name empty. A caller
    // that does this has to name the field itself, as the product search does with its hint text.
    if (!label.trimmed().isEmpty()) {
        auto *caption = new QLabel(label);
        caption->setTextFormat(Qt::PlainText);
        caption->setProperty("role", QStringLiteral("caption"));
        column->addWidget(caption);
    }
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setAccessibleName(label.trimmed());
    field->setProperty("role", QStringLiteral("field"));
    column->addWidget(field);
    if (box)
        *box = wrapper;
    return field;
}

// Ties a field to a text member of the state in both directions: an edit is written through the
// pointer, and _redrawForm later copies the member back into each field in _bound. The pointer is
// kept for the life of the screen, so the member must not move or go away before the destructor
// has cut the connection.
void PosVendedorScreen::_bind(QLineEdit *field, QString *member)
{
    _bound.append({field, member});
    connect(field, &QLineEdit::textEdited, this, [this, member](const QString &text) {
        *member = text;
        // Writing through the pointer makes the state announce nothing, so the redraw is called
        // here. Without it, whatever depends on the text would lag behind the typing, such as the
        // order card's title, which shows the name field.
        _redraw();
    });
}

// ---- The view

void PosVendedorScreen::_build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleBar = new QLabel(_text.ui(QStringLiteral("seller")));
    titleBar->setTextFormat(Qt::PlainText);
    titleBar->setObjectName(QStringLiteral("seller-title"));
    column->addWidget(titleBar);

    // Access is tested once, when the screen is built. If it is refused, _sections stays empty and
    // the page widgets are never made; _redraw and currentSection recognise the blocked view by
    // that empty list and must not touch those widgets.
    if (!_state->allowed()) {
        column->addWidget(_blockedView(), 1);
        return;
    }

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("seller-workspace"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *workspace = new QWidget;
    workspace->setObjectName(QStringLiteral("seller-workspace-body"));
    auto *inner = new QVBoxLayout(workspace);
    inner->setContentsMargins(18, 16, 18, 16);
    inner->setSpacing(12);
    // The order here is the order sectionIndex relies on: menu, create, search, order, history.
    // Each call also fills the member pointers that the redraw methods use, so they are all set
    // once this line is done.
    _sections = {_verticalMenu(), _createEntityScreen(), _searchEntityScreen(), _requestScreen(), _historyScreen()};
    for (auto *page : _sections)
        inner->addWidget(page);
    // One notice box serves all the pages. It lies below them in the same column, so it stays
    // visible when the section changes for as long as the state has a status.
    _statusBox = new SellerNoticeBox;
    _statusBox->setObjectName(QStringLiteral("seller-status"));
    inner->addWidget(_statusBox);
    inner->addStretch(1);
    // The body gets its layout before it goes into the scroll area: Qt needs this order for the
    // widget to take its proper size and be visible.
    scroll->setWidget(workspace);
    column->addWidget(scroll, 1);

    auto *footerBar = new QFrame;
    footerBar->setObjectName(QStringLiteral("seller-footer"));
    auto *footerRow = new QHBoxLayout(footerBar);
    footerRow->setContentsMargins(12, 6, 12, 6);
    // The footer is added to the outer column and not to the scrolled body, so it stays in place
    // while a long form scrolls above it.
    footerRow->addWidget(new SessionCompanyFooter(_state->session()));
    column->addWidget(footerBar);
}

// Takes the place of the scrolling pages and of the footer. It shows fixed texts, so nothing in it
// has to be refreshed when the state changes.
QWidget *PosVendedorScreen::_blockedView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("seller-blocked"));
    auto *column = new QVBoxLayout(view);
    column->addStretch(1);
    auto *lock = new QLabel;
    lock->setPixmap(standardIcon(QStyle::SP_MessageBoxCritical).pixmap(56, 56));
    lock->setAlignment(Qt::AlignCenter);
    column->addWidget(lock);
    auto *title = new QLabel(_text.ui(QStringLiteral("noSellerAccess")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("seller-blocked-title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *rules = new QLabel(_text.ui(QStringLiteral("sellerAccessRules")));
    rules->setTextFormat(Qt::PlainText);
    rules->setObjectName(QStringLiteral("seller-blocked-rules"));
    rules->setAlignment(Qt::AlignCenter);
    rules->setWordWrap(true);
    column->addWidget(rules);
    column->addStretch(1);
    return view;
}

// Create goes to the form, which is asked for a new customer, while search and history ask the
// state for a section directly. The handlers use _state as their context object, so Qt drops them
// when the state is destroyed. The title label is kept because _redrawMenu adds the customer's
// name to it.
QWidget *PosVendedorScreen::_verticalMenu()
{
    auto *create = menuEntry(QStringLiteral("seller-menu-create"), standardIcon(QStyle::SP_FileDialogNewFolder),
                             _text.ui(QStringLiteral("createEntity")), _text.ui(QStringLiteral("createEntitySubtitle")));
    connect(create, &QPushButton::clicked, _state, [this]() { _state->form()._newClient(); });
    auto *search = menuEntry(QStringLiteral("seller-menu-search"), standardIcon(QStyle::SP_FileDialogContentsView),
                             _text.ui(QStringLiteral("searchEntity")), _text.ui(QStringLiteral("searchEntitySubtitle")));
    connect(search, &QPushButton::clicked, _state, [this] { _state->showSection(_VendorSection::pesquisarEntidade); });
    auto *history = menuEntry(QStringLiteral("seller-menu-history"), standardIcon(QStyle::SP_FileDialogDetailedView),
                              _text.ui(QStringLiteral("history")), _text.ui(QStringLiteral("sellerHistorySubtitle")));
    connect(history, &QPushButton::clicked, _state, [this] { _state->showSection(_VendorSection::historico); });
    auto *exit = outlinedButton(QStringLiteral("seller-exit"), _text.ui(QStringLiteral("exit")),
                                standardIcon(QStyle::SP_DialogCloseButton));
    connect(exit, &QPushButton::clicked, _state, &_PosVendedorScreenState::_sair);
    return _card({create, search, history, exit}, _text.ui(QStringLiteral("menu")), {}, QStringLiteral("seller-menu"),
                 &_menuTitle);
}

QWidget *PosVendedorScreen::_searchEntityScreen()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_screenHeader(_text.ui(QStringLiteral("searchEntity")), standardIcon(QStyle::SP_FileDialogContentsView)));

    QWidget *fieldBox = nullptr;
    _clientSearchField = _smallField(QStringLiteral("seller-client-search"), _text.ui(QStringLiteral("searchEntity")), &fieldBox);
    _clientSearchField->setPlaceholderText(_text.ui(QStringLiteral("searchEntityHint")));
    // Each keystroke passes its text to the state, while Enter submits the text as it stands.
    // Since textEdited comes from the seller's edits and not from setText, the write in
    // _redrawSearch does not set off another search.
    connect(_clientSearchField, &QLineEdit::textEdited, _state, [this](const QString &text) { _state->customers().setClientSearchText(text); });
    connect(_clientSearchField, &QLineEdit::returnPressed, this,
            [this] { _state->customers()._submitClientSearch(_clientSearchField->text()); });
    _clientsProgress = thinProgress(QStringLiteral("seller-clients-progress"));
    auto *tiles = new QWidget;
    // The layout is kept, not the widget around it: _redrawSearch empties and refills it, and the
    // tiles stay between the progress bar and the create button.
    _clientTiles = new QVBoxLayout(tiles);
    _clientTiles->setContentsMargins(0, 0, 0, 0);
    _clientTiles->setSpacing(6);
    _searchCreateButton = filledButton(QStringLiteral("seller-search-create"), _text.ui(QStringLiteral("createEntity")),
                                       standardIcon(QStyle::SP_FileDialogNewFolder));
    connect(_searchCreateButton, &QPushButton::clicked, _state, [this]() { _state->form()._newClient(); });
    column->addWidget(_card({fieldBox, _clientsProgress, tiles, _searchCreateButton}, _text.ui(QStringLiteral("search")),
                            {}, QStringLiteral("seller-search-card")));
    return page;
}

// The same page serves a new customer and the editing of a chosen one. What differs, such as the
// titles, the text of the save button and the order controls, is switched in _redrawForm, so the
// widgets are built just once.
QWidget *PosVendedorScreen::_createEntityScreen()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_screenHeader(_text.ui(QStringLiteral("createEntity")), standardIcon(QStyle::SP_FileDialogNewFolder),
                                    &_formHeaderTitle));

    // The card stacks these from top to bottom, so the order of the append calls is the order on
    // the screen.
    QList<QWidget *> children;
    _lookupsProgress = thinProgress(QStringLiteral("seller-lookups-progress"));
    children.append(_lookupsProgress);

    _countryField = new VendorLookupField(QStringLiteral("seller-country"), QStringLiteral("⚑"));

    nameInputs(_countryField, _text.ui(QStringLiteral("country")));
    connect(_countryField, &VendorLookupField::chosen, _state, [this](const QString &code) { _state->lookups().chooseCountry(code); });
    // A refresh is a coroutine and a click handler cannot await it. The task goes to detach with a
    // name, and the handler returns at once; the loading flag and the redraw tell the seller how
    // it is going. The other reads, the save and the close are started in the same way.
    connect(_countryField, &VendorLookupField::refreshRequested, _state, [this] { detach(_state->lookups()._refreshCountries(), "refreshCountries"); });
    children.append(_countryField);

    // The tax id: its field, then the note and error lines under it.
    auto *vatBox = new QWidget;
    auto *vatColumn = new QVBoxLayout(vatBox);
    vatColumn->setContentsMargins(0, 0, 0, 0);
    vatColumn->setSpacing(2);
    auto *vatRow = new QHBoxLayout;
    QWidget *vatFieldBox = nullptr;
    _vatField = _smallField(QStringLiteral("seller-vat"), _text.ui(QStringLiteral("taxId")), &vatFieldBox);
    _vatField->setInputMethodHints(Qt::ImhUppercaseOnly);
    // The tax id is to be checked when the seller leaves the field, and the event filter is how
    // this screen learns of the lost focus.
    _vatField->installEventFilter(this);
    // This field is not bound with _bind, because its edits have to pass through the form's
    // setVatText instead of being written straight into a member. For the same reason _redrawForm
    // refreshes it separately from the bound fields.
    connect(_vatField, &QLineEdit::textEdited, _state, [this](const QString &text) { _state->form().setVatText(text); });
    vatRow->addWidget(vatFieldBox, 1);
    _vatRetry = new QToolButton;
    _vatRetry->setObjectName(QStringLiteral("seller-vat-retry"));
    _vatRetry->setText(QStringLiteral("⟳"));
    _vatRetry->setToolTip(_text.ui(QStringLiteral("retry")));
    // The button asks for a forced check, and _redrawForm shows it when the register could not be
    // reached.
    connect(_vatRetry, &QToolButton::clicked, _state, [this] { _state->form()._validateVat(/*force*/ true); });
    vatRow->addWidget(_vatRetry, 0, Qt::AlignBottom);
    vatColumn->addLayout(vatRow);
    // The note and the error are two labels because both can be shown at once, as for a tax id
    // that is not registered.
    _vatNote = new QLabel;
    _vatNote->setTextFormat(Qt::PlainText);
    _vatNote->setObjectName(QStringLiteral("seller-vat-note"));
    _vatNote->setWordWrap(true);
    vatColumn->addWidget(_vatNote);
    _vatError = new QLabel;
    _vatError->setTextFormat(Qt::PlainText);
    _vatError->setObjectName(QStringLiteral("seller-vat-error"));
    vatColumn->addWidget(_vatError);
    children.append(vatBox);

    // Makes a captioned field, ties it to a member of the form and returns the wrapper, which is
    // the part that goes into the layout. The line edit itself is reached afterwards through
    // _bound.
    const auto field = [&](const QString &name, const QString &key, QString *member) {
        QWidget *box = nullptr;
        auto *edit = _smallField(name, _text.ui(key), &box);
        _bind(edit, member);
        return box;
    };
    children.append(field(QStringLiteral("seller-name"), QStringLiteral("name"), &_state->form()._nameController));

    _activityField = new VendorLookupField(QStringLiteral("seller-activity"), QStringLiteral("◆"));

    nameInputs(_activityField, _text.ui(QStringLiteral("activity")));
    connect(_activityField, &VendorLookupField::chosen, _state, [this](const QString &code) { _state->lookups().chooseActivity(code); });
    // Countries and activities are read together, so this refresh reads both lists, whereas the
    // one at the country field reads the countries. The two fields share one loading flag and are
    // therefore busy at the same time.
    connect(_activityField, &VendorLookupField::refreshRequested, _state, [this] { detach(_state->lookups()._loadLookups(), "loadLookups"); });
    children.append(_activityField);

    auto *colorBox = new QWidget;
    auto *colorColumn = new QVBoxLayout(colorBox);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(2);
    auto *colorCaption = new QLabel(_text.ui(QStringLiteral("color")));
    colorCaption->setTextFormat(Qt::PlainText);
    colorCaption->setProperty("role", QStringLiteral("caption"));
    colorColumn->addWidget(colorCaption);
    _colorField = new QComboBox;
    _colorField->setObjectName(QStringLiteral("seller-color"));
    _colorField->setAccessibleName(_text.ui(QStringLiteral("color")));
    // The item shows the label and carries the colour's value as its data. Choosing and redrawing
    // both go by that data, so the labels can change with the language without affecting what is
    // stored.
    for (const auto color : entityColors())
        _colorField->addItem(_text.literal(entityColorLabel(color)), entityColorValue(color));
    // activated reports a choice made by the seller and not a change of index from code, so
    // setCurrentIndex in _redrawForm is not sent back to the form as a new choice. The address
    // list relies on the same signal.
    connect(_colorField, &QComboBox::activated, _state,
            [this](int index) { _state->form().chooseColor(_colorField->itemData(index).toString()); });
    colorColumn->addWidget(_colorField);
    children.append(colorBox);

    children.append(field(QStringLiteral("seller-alias"), QStringLiteral("alias"), &_state->form()._aliasController));
    auto *addressRow = new QWidget;
    auto *addressLayout = new QHBoxLayout(addressRow);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(field(QStringLiteral("seller-address-line"), QStringLiteral("address"),
                                   &_state->form()._addressController), 1);
    auto *numberBox = field(QStringLiteral("seller-number"), QStringLiteral("numberShort"),
                            &_state->form()._numberController);
    // The door number keeps a fixed 110 pixels; the address line beside it has the stretch and
    // takes the rest of the width.
    numberBox->setFixedWidth(110);
    addressLayout->addWidget(numberBox);
    children.append(addressRow);
    children.append(field(QStringLiteral("seller-locality"), QStringLiteral("locality"),
                          &_state->form()._localityController));

    // The state list depends on the country and the municipality list on the state. Both fields
    // always exist, and _redrawForm decides when a list can be asked for.
    _stateField = new VendorLookupField(QStringLiteral("seller-state"), QStringLiteral("▦"));

    nameInputs(_stateField, _text.ui(QStringLiteral("state")));
    connect(_stateField, &VendorLookupField::chosen, _state, [this](const QString &code) { _state->lookups().chooseState(code); });
    connect(_stateField, &VendorLookupField::refreshRequested, _state, [this] { detach(_state->lookups()._loadStates(), "loadStates"); });
    children.append(_stateField);
    _cityField = new VendorLookupField(QStringLiteral("seller-city"), QStringLiteral("▤"));
    nameInputs(_cityField, _text.ui(QStringLiteral("municipalityCity")));
    connect(_cityField, &VendorLookupField::chosen, _state, [this](const QString &code) { _state->lookups().chooseCity(code); });
    connect(_cityField, &VendorLookupField::refreshRequested, _state, [this] { detach(_state->lookups()._loadCities(), "loadCities"); });
    children.append(_cityField);

    // The two registration fields sit in one widget so that they can be shown and hidden together
    // by country. They stay bound while hidden, so their members keep the text, and it is there
    // again when the country is changed back.
    _brazilFields = new QWidget;
    _brazilFields->setObjectName(QStringLiteral("seller-brazil-fields"));
    auto *brazil = new QVBoxLayout(_brazilFields);
    brazil->setContentsMargins(0, 0, 0, 0);
    brazil->addWidget(field(QStringLiteral("seller-state-registration"), QStringLiteral("stateRegistration"),
                            &_state->form()._stateRegistrationController));
    brazil->addWidget(field(QStringLiteral("seller-municipal-registration"), QStringLiteral("municipalRegistration"),
                            &_state->form()._municipalRegistrationController));
    children.append(_brazilFields);

    children.append(field(QStringLiteral("seller-postal-code"), QStringLiteral("postalCode"),
                          &_state->form()._zipCodeController));
    children.append(field(QStringLiteral("seller-postal-description"), QStringLiteral("postalDescription"),
                          &_state->form()._zipDescriptionController));
    children.append(field(QStringLiteral("seller-contact"), QStringLiteral("contact"),
                          &_state->form()._contactController));
    auto *phoneRow = new QWidget;
    auto *phoneLayout = new QHBoxLayout(phoneRow);
    phoneLayout->setContentsMargins(0, 0, 0, 0);
    phoneLayout->addWidget(field(QStringLiteral("seller-phone"), QStringLiteral("phone"),
                                 &_state->form()._phoneController));
    phoneLayout->addWidget(field(QStringLiteral("seller-mobile"), QStringLiteral("mobile"),
                                 &_state->form()._mobileController));
    children.append(phoneRow);
    children.append(field(QStringLiteral("seller-email"), QStringLiteral("email"),
                          &_state->form()._emailController));
    children.append(field(QStringLiteral("seller-notes"), QStringLiteral("notes"),
                          &_state->form()._notesController));

    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 6, 0, 0);
    _cancelButton = outlinedButton(QStringLiteral("seller-cancel"), _text.ui(QStringLiteral("cancel")));
    // Cancel asks for the menu section and does not itself ask the form to empty its fields.
    connect(_cancelButton, &QPushButton::clicked, _state, [this] { _state->showSection(_VendorSection::menu); });
    _saveButton = filledButton(QStringLiteral("seller-save"), _text.ui(QStringLiteral("createCustomer")),
                               standardIcon(QStyle::SP_DialogSaveButton));
    connect(_saveButton, &QPushButton::clicked, _state, [this] { detach(_state->form()._saveClient(), "saveClient"); });
    buttonRow->addWidget(_cancelButton);
    buttonRow->addWidget(_saveButton, 1);
    children.append(buttons);

    _addressBox = new QWidget;
    auto *addressColumn = new QVBoxLayout(_addressBox);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(2);
    auto *addressCaption = new QLabel(_text.ui(QStringLiteral("orderAddress")));
    addressCaption->setTextFormat(Qt::PlainText);
    addressCaption->setProperty("role", QStringLiteral("caption"));
    addressColumn->addWidget(addressCaption);
    _addressField = new QComboBox;
    _addressField->setObjectName(QStringLiteral("seller-address"));
    _addressField->setAccessibleName(_text.ui(QStringLiteral("orderAddress")));
    // This text appears while the current index is -1, which is what _redrawForm sets when no
    // address has been chosen.
    _addressField->setPlaceholderText(_text.ui(QStringLiteral("selectAddress")));
    connect(_addressField, &QComboBox::activated, _state,
            [this](int index) { _state->customers().chooseAddress(_addressField->itemData(index).toString()); });
    addressColumn->addWidget(_addressField);
    children.append(_addressBox);

    _createOrderButton = filledButton(QStringLiteral("seller-create-order"), _text.ui(QStringLiteral("createOrder")),
                                      standardIcon(QStyle::SP_ArrowForward));
    connect(_createOrderButton, &QPushButton::clicked, _state, [this] { _state->cart()._startRequest(); });
    children.append(_createOrderButton);

    column->addWidget(_card(children, _text.ui(QStringLiteral("entity")), {}, QStringLiteral("seller-client-card"),
                            &_formCardTitle));
    return page;
}

QWidget *PosVendedorScreen::_historyScreen()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_screenHeader(_text.ui(QStringLiteral("history")), standardIcon(QStyle::SP_FileDialogDetailedView)));
    auto *notice = new SellerNoticeBox(_text.ui(QStringLiteral("sellerHistoryPending")));
    notice->setObjectName(QStringLiteral("seller-history-notice"));
    column->addWidget(_card({notice}, _text.ui(QStringLiteral("history")), {}, QStringLiteral("seller-history-card")));
    return page;
}

// Gives the page on show, or null in the blocked view, where there are no pages to index. Callers
// have to be ready for the null.
QWidget *PosVendedorScreen::currentSection() const
{
    return _sections.isEmpty() ? nullptr : _sections.at(sectionIndex(_state->_section));
}

// Qt records the new focus widget before it sends FocusOut to the old one, so focusWidget()
// already names the widget that gains the focus. When the focus goes nowhere it is null, which
// differs from the save button, and the check starts. The event is passed on in both cases, so the
// field still handles its own loss of focus.
bool PosVendedorScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The focus going to the save key is the press of a save, which checks the tax id itself: a check started here
    // would hold the key before the press reached it, and the tap would be lost.
    if (watched == _vatField && event->type() == QEvent::FocusOut && QApplication::focusWidget() != _saveButton)
        _state->form().vatFocusLost();
    return QWidget::eventFilter(watched, event);
}

void PosVendedorScreen::_redraw()
{
    if (_sections.isEmpty())
        return; // the blocked view shows nothing of the state
    // The hidden pages are brought up to date as well, so a change of section needs nothing beyond
    // this switch of visibility. As this runs on each change and each keystroke, costly rebuilding
    // is kept behind comparisons in the methods called below.
    for (qsizetype i = 0; i < _sections.size(); ++i)
        _sections.at(i)->setVisible(i == sectionIndex(_state->_section));
    _statusBox->setVisible(_state->_status.has_value());
    _statusBox->setText(_state->_status.value_or(QString()));
    _redrawMenu();
    _redrawSearch();
    _redrawForm();
    _redrawOrder();
}

// The title is the menu text alone, or "Menu - Maria" once a customer with a name is chosen. It is
// kept to one line and cut to the label's width, and the tooltip carries the whole name. A name
// made of spaces counts as none and also clears the tooltip.
void PosVendedorScreen::_redrawMenu()
{
    const QString name = _state->_clientName.trimmed();
    QString title = _text.ui(QStringLiteral("menu"));
    if (_state->hasClient() && !name.isEmpty())
        title += QStringLiteral(" - ") + name;
    _menuTitle->setWordWrap(false);
    // Before the layout has run, the label's width says little about the room there will be, so at
    // least 200 pixels are assumed: a width of 100 is measured as 200, a width of 480 as 480.
    _menuTitle->setText(elided(_menuTitle, title, qMax(200, _menuTitle->width())));
    _menuTitle->setToolTip(_state->hasClient() && !name.isEmpty() ? plainToolTip(name) : QString());
}

void PosVendedorScreen::_redrawSearch()
{
    setTextIfChanged(_clientSearchField, _state->customers()._clientSearchController);
    _clientsProgress->setVisible(_state->customers()._loadingClients);
    _searchCreateButton->setEnabled(!_state->_busy);
    // Equal lists keep their tiles, so typing does not rebuild them and a search with the same
    // result leaves them in place. Whatever has to follow the state on each redraw belongs above
    // this return.
    if (_shownClients == _state->customers()._clients)
        return;
    // The copy is taken before the tiles are built, because they are made from it and the next
    // redraw compares against it.
    _shownClients = _state->customers()._clients;
    clearLayout(_clientTiles);
    for (int i = 0; i < _shownClients.size(); ++i) {
        const _VendorEntity &client = _shownClients.at(i);
        auto *tile = new QPushButton;
        tile->setObjectName(QStringLiteral("seller-client-%1").arg(i));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(52);
        tile->setProperty("role", QStringLiteral("client-tile"));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(10, 6, 10, 6);
        auto *person = new QLabel;
        person->setPixmap(standardIcon(QStyle::SP_DirHomeIcon).pixmap(22, 22));
        row->addWidget(person);
        auto *texts = new QVBoxLayout;
        auto *nameLabel = new QLabel(client.name);
        // Names come from customer data, so the label is set to plain text and a name with
        // characters such as < or & is shown as written instead of being read as markup.
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setProperty("role", QStringLiteral("client-name"));
        auto *codeLabel = new QLabel(client.code + QStringLiteral(" · ") + client.vatNumber);
        codeLabel->setTextFormat(Qt::PlainText);
        codeLabel->setProperty("role", QStringLiteral("client-code"));
        texts->addWidget(nameLabel);
        texts->addWidget(codeLabel);
        row->addLayout(texts, 1);
        auto *chevron = new QLabel(QStringLiteral("›"));
        chevron->setTextFormat(Qt::PlainText);
        chevron->setProperty("role", QStringLiteral("chevron"));
        row->addWidget(chevron);
        // Done once after all the labels are in the tile, so that none of them keeps a tap from
        // the button.
        for (auto *label : tile->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The handler holds its own copy of the customer. The reference into _shownClients would
        // no longer be valid once a later search replaced that list.
        connect(tile, &QPushButton::clicked, _state, [this, client] { detach(_state->customers()._selectClient(client), "selectClient"); });
        _clientTiles->addWidget(tile);
        tile->show(); // at once, not when the layout gets round to it
    }
}

void PosVendedorScreen::_redrawForm()
{
    auto &s = *_state;
    const bool chosen = s.hasClient();
    _formHeaderTitle->setText(_text.ui(chosen ? QStringLiteral("editEntity") : QStringLiteral("createEntity")));
    // With a chosen customer the code follows the word after a space, so the seller can see which
    // record is being edited.
    _formCardTitle->setText(_text.ui(QStringLiteral("entity")) + (chosen ? u' ' + s._clientCode : QString()));
    _lookupsProgress->setVisible(s.lookups()._loadingLookups);
    // _bound also holds the order page's quantity, price, discount and unit, as they went through
    // _bind too. They are refreshed here and not in _redrawOrder.
    for (const auto &[field, member] : _bound)
        setTextIfChanged(field, *member);
    setTextIfChanged(_vatField, s.form()._vatController);

    const QString refresh = _text.ui(QStringLiteral("refresh"));
    const QString loading = _text.ui(QStringLiteral("loading"));
    const QString retry = _text.ui(QStringLiteral("retry"));
    // A country made of spaces counts as not chosen.
    const bool hasCountry = !s._country.trimmed().isEmpty();
    _countryField->show({_text.ui(QStringLiteral("country")), s._country, s.lookups()._countries, s.lookups()._loadingLookups,
                         !s.lookups()._loadingLookups, refresh, loading, retry});
    _activityField->show({_text.ui(QStringLiteral("activity")), s.lookups()._activity, s.lookups()._activities, s.lookups()._loadingLookups,
                          !s.lookups()._loadingLookups, refresh, loading, retry});
    // States can be asked for when none are being read and a country is set; the municipalities
    // below also need a state value. With a country but no state, the condition is true for the
    // state field and false for the municipality field. Countries and activities depend on nothing
    // but their own loading.
    _stateField->show({_text.ui(QStringLiteral("state")), s.lookups()._stateCode, s.lookups()._states, s.lookups()._loadingStates,
                       !s.lookups()._loadingStates && hasCountry, refresh, loading, retry});
    _cityField->show({_text.ui(QStringLiteral("municipalityCity")), s.lookups()._cityCode, s.lookups()._cities, s.lookups()._loadingCities,
                      !s.lookups()._loadingCities && hasCountry && !s.lookups().stateValue().trimmed().isEmpty(), refresh, loading, retry});

    // The tax id's note and error lines, first match first.
    const auto status = s.form().vatStatus();
    // Work in progress hides any earlier result, and a customer already found under the tax id
    // goes before the register's answer, because the seller needs to see that name first. If
    // nothing matches, the note stays empty and its line is hidden.
    QString note;
    if (s.form()._checkingVat || s.customers()._lookingUpVat)
        note = _text.ui(QStringLiteral("validatingTaxId"));
    else if (s.customers()._vatMatchName && !s.customers()._vatMatchName->trimmed().isEmpty())
        note = _text.ui(QStringLiteral("customer")) + QStringLiteral(": ") + *s.customers()._vatMatchName;
    else if (status == EntityTaxIdStatus::checked)
        note = _text.ui(QStringLiteral("taxIdValidated"));
    else if (status == EntityTaxIdStatus::notRegistered)
        note = QStringLiteral("VIES: ") + _text.ui(QStringLiteral("noResults"));
    else if (status == EntityTaxIdStatus::unavailable)
        note = QStringLiteral("VIES: ") + _text.connectionError();
    _vatNote->setText(note);
    _vatNote->setVisible(!note.isEmpty());
    // The error depends on the status alone, apart from the note. An invalid tax id gives an error
    // and no register note, one that is not registered can give both, and an unreachable register
    // gives no error, just the note and the retry button.
    QString error;
    if (status == EntityTaxIdStatus::invalid)
        error = _text.ui(QStringLiteral("taxIdInvalid"));
    else if (status == EntityTaxIdStatus::notRegistered)
        error = _text.ui(QStringLiteral("taxIdNotValidated"));
    _vatError->setText(error);
    _vatError->setVisible(!error.isEmpty());
    _vatRetry->setVisible(status == EntityTaxIdStatus::unavailable);
    _vatRetry->setEnabled(!s.form()._checkingVat);

    // The colour list starts again from the present value whenever the customer or the colour changes.
    const QString colorKey = s._clientCode + u'|' + s.form()._color;
    // The key joins the customer code and the colour, so customer 15 with colour X gives "15|X".
    // While it stays the same the box is left alone, and a redraw caused by something else does
    // not move the selection while the seller has the list open.
    if (colorKey != _shownColorKey) {
        _shownColorKey = colorKey;
        // findData returns -1 for a value that is not in the list, and the box then shows no
        // colour instead of a wrong one.
        _colorField->setCurrentIndex(_colorField->findData(s.form()._color));
    }

    _brazilFields->setVisible(PosVendedorCustomerFormState::_isBrazilCountry(s._country));
    _cancelButton->setEnabled(!s._busy);
    _saveButton->setText(_text.ui(chosen ? QStringLiteral("editCustomer") : QStringLiteral("createCustomer")));
    _saveButton->setEnabled(s.form().canSave());

    _addressBox->setVisible(!s.customers()._addresses.isEmpty());
    // The items are rebuilt when the addresses differ from those last shown. Each item carries the
    // address code as its data, which is what a choice sends to the state.
    if (_shownAddresses != s.customers()._addresses) {
        _shownAddresses = s.customers()._addresses;
        _addressField->clear();
        for (const auto &address : _shownAddresses)
            _addressField->addItem(address.text, address.code);
    }
    // This comes after the refill because clear() loses the selection, and outside the comparison
    // because the chosen address can change while the list stays the same. No chosen code, or a
    // code missing from the list, gives -1 and so the placeholder text.
    _addressField->setCurrentIndex(s.customers()._addressCode ? _addressField->findData(*s.customers()._addressCode) : -1);
    _createOrderButton->setVisible(chosen);
    _createOrderButton->setEnabled(!s._busy);
}

// ---- Order

QWidget *PosVendedorScreen::_requestScreen()
{
    _orderPage = new QWidget;
    auto *column = new QVBoxLayout(_orderPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_screenHeader(_text.ui(QStringLiteral("createOrder")), standardIcon(QStyle::SP_FileIcon)));

    // This notice and _orderContent are two faces of the same card: _redrawOrder shows the notice
    // without a chosen customer and the content with one. The order fields therefore cannot be
    // reached until there is a customer.
    _orderNoClient = new SellerNoticeBox(_text.literal(QStringLiteral("Escolha ou crie o cliente antes de lançar a encomenda.")));
    _orderNoClient->setObjectName(QStringLiteral("seller-order-no-customer"));

    _orderContent = new QWidget;
    auto *content = new QVBoxLayout(_orderContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    QWidget *searchBox = nullptr;
    _productSearchField = _smallField(QStringLiteral("seller-product-search"), {}, &searchBox);
    _productSearchField->setPlaceholderText(_text.ui(QStringLiteral("productSearchOrderHint")));
    _productSearchField->setAccessibleName(_text.ui(QStringLiteral("productSearchOrderHint")));
    connect(_productSearchField, &QLineEdit::textEdited, _state, [this](const QString &text) { _state->cart().setProductSearchText(text); });
    connect(_productSearchField, &QLineEdit::returnPressed, this,
            [this] { _state->cart().submitProductSearch(_productSearchField->text()); });
    content->addWidget(searchBox);
    _productsProgress = thinProgress(QStringLiteral("seller-products-progress"));
    content->addWidget(_productsProgress);
    auto *tiles = new QWidget;
    _productTiles = new QVBoxLayout(tiles);
    _productTiles->setContentsMargins(0, 0, 0, 0);
    _productTiles->setSpacing(6);
    content->addWidget(tiles);

    // Quantity, price and discount take decimal numbers only: digits and one separator.
    auto *numbers = new QWidget;
    auto *numberRow = new QHBoxLayout(numbers);
    numberRow->setContentsMargins(0, 0, 0, 0);
    // Accepts "12", "12,5", "12." and ",5", and refuses "1.2,3" and "-1". Empty text and a lone
    // separator also match, so code that reads these members cannot count on finding a digit in
    // them.
    const QRegularExpression decimal(QStringLiteral("^[0-9]*([.,][0-9]*)?$"));
    const auto numberField = [&](const QString &name, const QString &key, QString *member) {
        QWidget *box = nullptr;
        auto *edit = _smallField(name, _text.ui(key), &box);
        // The validator holds back what is typed, but QLineEdit does not apply it to setText, so a
        // value the cart puts into its member is shown even if it does not match. Each field owns
        // its validator.
        edit->setValidator(new QRegularExpressionValidator(decimal, edit));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        TouchInput::selectAllOnFocus(edit);
        NumberPad::attach(edit, NumberPadState::Kind::decimal, _text.numberPad());
        _bind(edit, member);
        numberRow->addWidget(box);
    };
    numberField(QStringLiteral("seller-quantity"), QStringLiteral("quantityShort"), &_state->cart()._quantityController);
    numberField(QStringLiteral("seller-price"), QStringLiteral("price"), &_state->cart()._priceController);
    numberField(QStringLiteral("seller-discount"), QStringLiteral("discountShort"), &_state->cart()._discountController);
    content->addWidget(numbers);

    auto *closeRow = new QWidget;
    auto *closeLayout = new QHBoxLayout(closeRow);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    QWidget *unitBox = nullptr;
    auto *unit = _smallField(QStringLiteral("seller-unit"), QStringLiteral("Un."), &unitBox);
    unitBox->setFixedWidth(110);
    _bind(unit, &_state->cart()._unit);
    // The unit field has a caption above it and the button has none; aligning both to the bottom
    // puts the button level with the field.
    closeLayout->addWidget(unitBox, 0, Qt::AlignBottom);
    _closeOrderButton = filledButton(QStringLiteral("seller-close-order"), _text.ui(QStringLiteral("closeOrder")),
                                     standardIcon(QStyle::SP_DialogApplyButton));
    connect(_closeOrderButton, &QPushButton::clicked, _state, [this] { detach(_state->cart()._closeRequest(), "closeRequest"); });
    closeLayout->addWidget(_closeOrderButton, 1, Qt::AlignBottom);
    content->addWidget(closeRow);

    _linesHeading = new QLabel(_text.ui(QStringLiteral("enteredLines")));
    _linesHeading->setTextFormat(Qt::PlainText);
    _linesHeading->setObjectName(QStringLiteral("seller-lines-heading"));
    content->addWidget(_linesHeading);
    auto *lines = new QWidget;
    // Kept so that _redrawOrder can clear and refill the lines without touching the heading above
    // or the summary below.
    _lineTiles = new QVBoxLayout(lines);
    _lineTiles->setContentsMargins(0, 0, 0, 0);
    _lineTiles->setSpacing(4);
    content->addWidget(lines);
    _closeSummary = new SellerNoticeBox;
    _closeSummary->setObjectName(QStringLiteral("seller-close-summary"));
    content->addWidget(_closeSummary);

    column->addWidget(_card({_orderNoClient, _orderContent}, _text.ui(QStringLiteral("customer")), {},
                            QStringLiteral("seller-order-card"), &_orderCardTitle));
    return _orderPage;
}

namespace {
// One line sent: description in bold over the reference, and "quantity unit · price" at the right; a line whose
// send the server never answered says it is unconfirmed (`unconfirmedMark`) under the reference.
QWidget *lineTile(const _VendorLine &line, int index, const QString &unconfirmedMark)
{
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("seller-line-%1").arg(index));
    tile->setProperty("role", QStringLiteral("line-tile"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 6, 10, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *description = new QLabel(line.description);
    description->setTextFormat(Qt::PlainText);
    description->setProperty("role", QStringLiteral("line-description"));
    auto *reference = new QLabel(line.product);
    reference->setTextFormat(Qt::PlainText);
    reference->setProperty("role", QStringLiteral("line-reference"));
    texts->addWidget(description);
    texts->addWidget(reference);
    if (line.unconfirmed) {
        auto *mark = new QLabel(unconfirmedMark);
        mark->setTextFormat(Qt::PlainText);
        mark->setObjectName(QStringLiteral("seller-line-unconfirmed"));
        mark->setProperty("role", QStringLiteral("line-unconfirmed"));
        texts->addWidget(mark);
    }
    row->addLayout(texts, 1);
    // The values are joined as the line holds them, without rounding or formatting: quantity 2,
    // unit kg and price 3,50 read "2 kg · 3,50". A blank unit is left out together with its space,
    // giving "2 · 3,50".
    QString amount = line.quantity;
    if (!line.unit.trimmed().isEmpty())
        amount += u' ' + line.unit;
    auto *trailing = new QLabel(amount + QStringLiteral(" · ") + line.price);
    trailing->setTextFormat(Qt::PlainText);
    trailing->setObjectName(QStringLiteral("seller-line-amount"));
    row->addWidget(trailing);
    return tile;
}
} // namespace

void PosVendedorScreen::_redrawOrder()
{
    auto &s = *_state;
    const bool chosen = s.hasClient();
    // The title uses the text of the form's name field, not the stored customer name that the menu
    // shows, so an edit in the form appears here at once. An empty name falls back to the word for
    // customer.
    const QString name = s.form()._nameController.trimmed();
    _orderCardTitle->setText(chosen && !name.isEmpty() ? name : _text.ui(QStringLiteral("customer")));
    _orderNoClient->setVisible(!chosen);
    _orderContent->setVisible(chosen);
    setTextIfChanged(_productSearchField, s.cart()._productSearchController);
    _productsProgress->setVisible(s.cart()._loadingProducts);
    _closeOrderButton->setEnabled(s.cart().canClose());
    _linesHeading->setVisible(!s.cart()._lines.isEmpty());
    // What counts is whether a summary exists, not whether it has text; without one the box is
    // hidden and its text emptied, so an old summary does not linger.
    _closeSummary->setVisible(s.cart()._closeSummary.has_value());
    _closeSummary->setText(s.cart()._closeSummary.value_or(QString()));

    // Products and lines are compared separately, without an early return, so a new line leaves
    // the product tiles in place and a new search leaves the lines in place.
    if (_shownProducts != s.cart()._products) {
        _shownProducts = s.cart()._products;
        clearLayout(_productTiles);
        for (int i = 0; i < _shownProducts.size(); ++i) {
            // The tile's action takes a copy of the product, as this reference ends with the next
            // change of _shownProducts.
            const ProdutoPos &product = _shownProducts.at(i);
            // The add does nothing while a line or the close is being sent.
            auto *tile = new ProdutoListTile(product, [this, product] { detach(_state->cart()._prepareAndSendProduct(product), "prepareAndSendProduct"); }, _text);
            tile->setObjectName(QStringLiteral("seller-product-%1").arg(i));
            _productTiles->addWidget(tile);
            tile->show();
        }
    }
    // The comparison covers the contents of the lines and not just their number. The tiles are
    // rebuilt as a whole, so each index in a tile's name matches the line's present position,
    // starting at 0.
    if (_shownLines != s.cart()._lines) {
        _shownLines = s.cart()._lines;
        clearLayout(_lineTiles);
        for (int i = 0; i < _shownLines.size(); ++i) {
            auto *tile = lineTile(_shownLines.at(i), i, _text.ui(QStringLiteral("lineUnconfirmed")));
            _lineTiles->addWidget(tile);
            tile->show();
        }
    }
}
