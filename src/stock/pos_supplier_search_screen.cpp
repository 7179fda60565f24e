/*
 * Shows a page where a supplier is searched and tapped, and hands that supplier to the coroutine
 * that opened it. choose pushes the page and waits on an answer object shared with it. The search
 * itself runs in the state object; its changed signal leads to _redraw, which rebuilds the rows
 * and sets what is visible from the flags. A tap and the back button both end in _close, which
 * acts once.
 */
#include "pos_supplier_search_screen.h"

#include "app_context.h"
#include "detach.h"
#include "front_style.h"
#include "navigator.h"
#include "page_back_key.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// The state is a child of the page, so Qt deletes it along with the page.
PosSupplierSearchScreen::PosSupplierSearchScreen(GlobalData data, Navigator *navigator, QWidget *parent)
    : QWidget(parent), _text(PosText::of(this)),
      _navigator(navigator ? navigator : AppContext::instance().navigator),
      _state(new PosSupplierSearchState(std::move(data), this))
{
    setObjectName(QStringLiteral("supplier-search"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("stock")).applyTo(this);

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("supplier-title-bar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(56);
    auto *backButton = pageBackKey(titleBar, QStringLiteral("supplier-back"), _text.ui(QStringLiteral("back")));
    auto *title = new QLabel(_text.ui(QStringLiteral("supplier")));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("supplier-title"));
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(0, 0, 16, 0);
    bar->addWidget(backButton);
    bar->addWidget(title, 1);

    auto *label = new QLabel(_text.ui(QStringLiteral("search")));
    label->setTextFormat(Qt::PlainText);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("supplier-field"));
    _field->setPlaceholderText(_text.ui(QStringLiteral("searchEntityHint")));
    label->setBuddy(_field);
    _searchButton = new QToolButton;
    _searchButton->setObjectName(QStringLiteral("supplier-search-button"));
    _searchButton->setText(_text.ui(QStringLiteral("search")));
    _searchButton->setToolTip(_text.ui(QStringLiteral("search")));
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(_field, 1);
    fieldRow->addWidget(_searchButton);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("supplier-progress"));
    // An empty range makes the bar a busy indicator, as the search reports no progress.
    _progress->setRange(0, 0);
    _progress->setMaximumHeight(4);
    _progress->setTextVisible(false);
    _failed = new QLabel(_text.ui(QStringLiteral("entitySearchFailed")));
    _failed->setTextFormat(Qt::PlainText);
    _failed->setObjectName(QStringLiteral("supplier-failed"));
    _noResults = new QLabel(_text.ui(QStringLiteral("noResults")));
    _noResults->setTextFormat(Qt::PlainText);
    _noResults->setObjectName(QStringLiteral("supplier-no-results"));

    auto *list = new QWidget;
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    // The stretch keeps the rows at the top. It has to stay the last item, since _redraw counts on
    // it.
    _rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addWidget(label);
    body->addLayout(fieldRow);
    body->addWidget(_progress);
    body->addWidget(_failed);
    body->addWidget(_noResults);
    body->addWidget(scroll, 1);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(titleBar);
    page->addLayout(body, 1);

    connect(backButton, &QToolButton::clicked, this, &PosSupplierSearchScreen::back);
    // textEdited reports the user's typing but not text set by code.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) { _state->query = text; });
    // Return and the button start the same search; a second start while one runs is ignored by the
    // state.
    connect(_field, &QLineEdit::returnPressed, _state, [this] { detach(_state->search(), "search"); });
    connect(_searchButton, &QToolButton::clicked, _state, [this] { detach(_state->search(), "search"); });
    // The state emits this before changed, so the field gives up the focus before _redraw disables
    // it.
    connect(_state, &PosSupplierSearchState::searchStarted, this, [this] { _field->clearFocus(); });
    connect(_state, &PosSupplierSearchState::changed, this, &PosSupplierSearchScreen::_redraw);
    // Draws once by hand, because no signal has come yet and the busy bar and both messages must
    // start hidden.
    _redraw();
}

PosSupplierSearchScreen::~PosSupplierSearchScreen()
{
    // The page can be destroyed without going through _close. The state still exists here, as
    // children are deleted after this body, and a search under way then changes nothing.
    _state->close();
}

QCoro::Task<std::optional<PosEntitySearchResult>> PosSupplierSearchScreen::choose(GlobalData data, Navigator *navigator)
{
    if (!navigator)
        navigator = AppContext::instance().navigator;
    // With nowhere to push the page the answer is the same as for the back button: none.
    if (!navigator)
        co_return std::nullopt;
    auto *screen = new PosSupplierSearchScreen(std::move(data), navigator);
    auto shown = pushForAnswer(navigator, screen, QStringLiteral("stock-supplier"), screen->_answer);
    co_return co_await shown;
}

void PosSupplierSearchScreen::showEvent(QShowEvent *event)
{
    // Runs on each show, so the field also regains the focus when the page is shown again.
    QWidget::showEvent(event);
    _field->setFocus(Qt::OtherFocusReason);
}

void PosSupplierSearchScreen::back()
{
    _close(std::nullopt);
}

void PosSupplierSearchScreen::_close(std::optional<PosEntitySearchResult> supplier)
{
    // Without this guard a second tap, or back after a tap, could answer twice.
    if (_popped)
        return;
    _popped = true;
    _state->close();
    // The back button gives no answer here; just a tapped supplier does.
    if (supplier)
        _answer->give(std::move(*supplier));
    // Pops just when this page is on top, as otherwise another page would be removed in its place.
    if (_navigator && _navigator->top() == this)
        _navigator->pop();
}

void PosSupplierSearchScreen::_redraw()
{
    const auto &s = *_state;
    _field->setEnabled(!s.searching);
    _searchButton->setEnabled(!s.searching);
    _progress->setVisible(s.searching);
    _failed->setVisible(s.failed && !s.searching);
    // Needs a finished search, so a page just opened does not claim that nothing was found.
    _noResults->setVisible(s.searched && !s.searching && !s.failed && s.results.isEmpty());

    // Stops at one item, the stretch. takeAt hands over the layout item but does not delete its
    // widget, so both are deleted.
    while (_rows->count() > 1) {
        auto *item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < s.results.size(); ++i) {
        // The click handler captures this copy, so it does not depend on the result list, which
        // the next search clears.
        const PosEntitySearchResult supplier = s.results.at(i);
        auto *row = new QPushButton(supplier.name() + QStringLiteral("\n") + supplier.code() + QStringLiteral("   ›"));
        row->setObjectName(QStringLiteral("supplier-row-%1").arg(i));
        row->setProperty("supplierRow", true);
        connect(row, &QPushButton::clicked, this, [this, supplier] { _close(supplier); });
        // Inserting at the row's index keeps the order and the stretch last: three results take
        // places 0 to 2 and the stretch moves to 3.
        _rows->insertWidget(int(i), row);
    }
}
