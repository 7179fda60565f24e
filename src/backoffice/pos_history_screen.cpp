/*
 * Shows the document history as a searchable list of cards and opens a tapped document in a
 * preview. The screen holds only widgets: loading, filtering and opening are done by its state
 * object, which reports back through signals. Each change signal leads to _refresh, which picks
 * one of four pages and rebuilds the cards only when the documents or the search differ from what
 * is listed. A tap asks the state for the document, a modal dialog covers the wait, and
 * documentReady brings the invoice to _openPreview. The state is closed when the user leaves or
 * the screen is destroyed.
 */
#include "pos_history_screen.h"

#include "app_context.h"
#include "backoffice_page_parts.h"
#include "detach.h"
#include "front_style.h"
#include "navigator.h"
#include "pos_history_screen_state.h"
#include "pos_invoice_preview_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// Used between the cards, between the rows of the list page and below the last card, so these
// distances stay equal.
constexpr int cardGap = 10;

} // namespace

// ---- The card.

QString _HistoryCard::titleOf(const PosHistoryDocument &document)
{
    const QString date = document.data().trimmed();
    return date.isEmpty() ? document.displayNumber() : document.displayNumber() + u' ' + date;
}

// A blank total is shown as a dash, which keeps the right column of the card from looking empty.
QString _HistoryCard::totalOf(const PosHistoryDocument &document)
{
    return document.valorTotal().trimmed().isEmpty() ? QStringLiteral("-") : document.valorTotal();
}

_HistoryCard::_HistoryCard(const PosHistoryDocument &document, QWidget *parent)
    : QFrame(parent), _title(titleOf(document))
{
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(28, 28));
    layout->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _titleLabel = new QLabel(_title, this);
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setObjectName(QStringLiteral("history-card-title"));
    // With the Ignored policy a long title does not widen the card. The layout gives the label
    // what is left beside the total, and resizeEvent cuts the text to that width.
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *customer = new QLabel(document.displayCustomer(), this);
    customer->setTextFormat(Qt::PlainText);
    customer->setObjectName(QStringLiteral("history-card-customer"));
    customer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_titleLabel);
    texts->addWidget(customer);
    layout->addLayout(texts, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(2);
    auto *total = new QLabel(totalOf(document), this);
    total->setTextFormat(Qt::PlainText);
    total->setObjectName(QStringLiteral("history-card-total"));
    total->setAlignment(Qt::AlignRight);
    auto *arrow = new QLabel(this);
    arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowForward).pixmap(16, 16));
    arrow->setAlignment(Qt::AlignRight);
    end->addWidget(total);
    end->addWidget(arrow);
    layout->addLayout(end);
}

// Counts as a tap only when the left button is released inside the card, so dragging off it before
// letting go cancels. The signal comes last, and nothing of the card is used after it.
void _HistoryCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

// Cuts from the full title in _title, not from the label's current text, so a card that grows
// wider shows the hidden part again.
void _HistoryCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // One line, cut with an ellipsis.
    _titleLabel->setText(_titleLabel->fontMetrics().elidedText(_title, Qt::ElideRight, _titleLabel->width()));
}

_HistoryLoadingDialog::_HistoryLoadingDialog(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("history-loading"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator, as no progress figure is available.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(140);
    layout->addWidget(progress);
}

// ---- The screen.

PosHistoryScreen::PosHistoryScreen(GlobalData data, Navigator *navigator, QWidget *parent)
    : QWidget(parent), _state(new _PosHistoryScreenState(std::move(data), PosText::current(), this)),
      _navigator(navigator ? navigator : AppContext::instance().navigator)
{
    // The state was created in the initializer list with this screen as its parent, so its texts
    // can be used for building the page. A navigator passed in takes precedence over the
    // application's own.
    setObjectName(QStringLiteral("history-screen"));
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("backoffice")).applyTo(this);
    const PosText &texts = _state->texts();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Passed to the shared page builders for the app bar, the loading page and the error page.
    const QString prefix = QStringLiteral("history");
    BackofficeAppBar appBar = backofficeAppBar(this, prefix, texts.ui(QStringLiteral("history")), texts);
    _refreshButton = appBar.addRefresh(prefix, texts);
    layout->addWidget(appBar.bar);

    _body = new QStackedWidget(this);
    _loadingPage = backofficeLoadingPage(_body, prefix);
    const BackofficeErrorPage errorPage = backofficeErrorPage(_body, prefix, texts);
    _errorPage = errorPage.page;
    _error = errorPage.message;
    QPushButton *retry = errorPage.retry;

    _emptyPage = new QWidget(_body);
    auto *emptyLayout = new QVBoxLayout(_emptyPage);
    auto *empty = backofficeCentredLabel(texts.ui(QStringLiteral("noDocuments")), QStringLiteral("history-empty"), _emptyPage);
    emptyLayout->addWidget(empty);

    _listPage = new QWidget(_body);
    auto *listLayout = new QVBoxLayout(_listPage);
    listLayout->setContentsMargins(16, 12, 16, 0);
    listLayout->setSpacing(cardGap);
    // The search row sits above both the list and the no-match label, so it stays reachable when a
    // search finds nothing.
    auto *searchRow = new QHBoxLayout;
    _searchField = new QLineEdit(_listPage);
    _searchField->setObjectName(QStringLiteral("history-search"));
    _searchField->setPlaceholderText(texts.ui(QStringLiteral("searchHistory")));
    _searchField->setAccessibleName(texts.ui(QStringLiteral("searchHistory")));
    _clear = new QToolButton(_listPage);
    _clear->setObjectName(QStringLiteral("history-search-clear"));
    _clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    _clear->setToolTip(texts.ui(QStringLiteral("clear")));
    searchRow->addWidget(_searchField, 1);
    searchRow->addWidget(_clear);
    listLayout->addLayout(searchRow);
    _noMatch = backofficeCentredLabel(texts.ui(QStringLiteral("noDocumentsFound")), QStringLiteral("history-no-match"),
                                      _listPage);
    // Hidden until _rebuildList decides between this label and the list.
    _noMatch->hide();
    listLayout->addWidget(_noMatch);
    _listScroll = new QScrollArea(_listPage);
    _listScroll->setObjectName(QStringLiteral("history-list"));
    _listScroll->setFrameShape(QFrame::NoFrame);
    _listScroll->setWidgetResizable(true);
    _listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport leaves its background unfilled, so that of the page behind it shows through.
    _listScroll->viewport()->setAutoFillBackground(false);
    listLayout->addWidget(_listScroll, 1);

    _body->addWidget(_loadingPage);
    _body->addWidget(_errorPage);
    _body->addWidget(_emptyPage);
    _body->addWidget(_listPage);
    layout->addWidget(_body, 1);

    connect(appBar.back, &QToolButton::clicked, this, &PosHistoryScreen::_leave);
    // The load is a task that the click does not wait for; its progress comes back through the
    // changed signal connected below. Retry and the first load work the same way.
    connect(_refreshButton, &QToolButton::clicked, _state, [this] { detach(_state->_loadHistory(), "loadHistory"); });
    connect(retry, &QPushButton::clicked, _state, [this] { detach(_state->_loadHistory(), "loadHistory"); });
    connect(_searchField, &QLineEdit::textChanged, _state, &_PosHistoryScreenState::setSearch);
    // Clearing the field this way emits textChanged, which is how the state learns that the search
    // is empty.
    connect(_clear, &QToolButton::clicked, this, [this] { _searchField->clear(); });
    // Here the state itself has dropped the search, so the field is emptied with its signals
    // blocked. Otherwise textChanged would send the same change back to setSearch.
    connect(_state, &_PosHistoryScreenState::searchCleared, this, [this] {
        const QSignalBlocker quiet(_searchField);
        _searchField->clear();
    });
    connect(_state, &_PosHistoryScreenState::changed, this, &PosHistoryScreen::_refresh);
    connect(_state, &_PosHistoryScreenState::documentReady, this, &PosHistoryScreen::_openPreview);

    // Puts the page in line with the state before the first load begins. Both calls come after the
    // connections, so that no signal of that load is missed.
    _refresh();
    detach(_state->_loadHistory(), "loadHistory");
}

// As a child, the state is deleted only after this body has run, so it can still be closed here.
PosHistoryScreen::~PosHistoryScreen()
{
    _state->close();
}

// Closes the state and takes the dialog down before leaving. The page is popped only while it is
// on top; with another page above it, pop would remove that one instead.
void PosHistoryScreen::_leave()
{
    _state->close();
    _showLoadingDialog(false);
    if (_navigator && _navigator->top() == this && _navigator->canPop())
        _navigator->pop();
}

// The cases are tested in order: loading, error, no documents, list. The refresh button and the
// dialog are updated before any early return, so they follow the state on every path.
void PosHistoryScreen::_refresh()
{
    const _PosHistoryScreenState &s = *_state;
    _refreshButton->setEnabled(!s.loading());
    _showLoadingDialog(s.opening());
    if (s.loading()) {
        // Marks the cards as outdated, so that the list is rebuilt after a reload even if the
        // search text is unchanged.
        _listStale = true;
        _body->setCurrentWidget(_loadingPage);
        return;
    }
    if (s.error()) {
        _error->setText(*s.error());
        _body->setCurrentWidget(_errorPage);
        return;
    }
    if (s.documents().isEmpty()) {
        _body->setCurrentWidget(_emptyPage);
        return;
    }
    // A search of spaces only counts as empty and shows no clear button.
    _clear->setVisible(!s.search().trimmed().isEmpty());
    _body->setCurrentWidget(_listPage); // first, so that the list is laid out in the page's own size
    // Other changes, such as the opening flag going up and down around a tap, keep the existing
    // cards and with them the scroll position.
    if (_listStale || _listedSearch != s.search())
        _rebuildList();
}

// Creates a fresh column of cards for the filtered documents. It first records which search the
// list stands for, as _refresh compares against that to avoid needless rebuilds.
void PosHistoryScreen::_rebuildList()
{
    _listStale = false;
    _listedSearch = _state->search();
    const QList<PosHistoryDocument> shown = _state->_filteredDocuments();
    // Exactly one of the label and the list is visible. This label means that the search matched
    // nothing; a history without documents has its own page.
    _noMatch->setVisible(shown.isEmpty());
    _listScroll->setVisible(!shown.isEmpty());

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("history-cards"));
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 4, cardGap);
    cards->setSpacing(cardGap);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        auto *card = new _HistoryCard(shown.at(i), column);
        card->setObjectName(QStringLiteral("history-card-%1").arg(i));
        // The handler keeps its own copy of the document, because the filtered list is local and
        // gone when the card is tapped.
        const PosHistoryDocument document = shown.at(i);
        connect(card, &_HistoryCard::tapped, _state, [this, document] { detach(_state->_openDocument(document), "openDocument"); });
        cards->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading over the
    // page.
    cards->addStretch();
    _listScroll->setWidget(column); // the previous cards are deleted
}

// Called on every refresh, so it acts only on a real change: the pointer tells whether a dialog is
// up. open() returns at once, unlike exec(), and the refresh can carry on.
void PosHistoryScreen::_showLoadingDialog(bool shown)
{
    if (shown && !_loadingDialog) {
        _loadingDialog = new _HistoryLoadingDialog(this);
        _loadingDialog->open();
    } else if (!shown && _loadingDialog) {
        _loadingDialog->finish();
        // Deletion waits for the event loop, while the pointer is cleared at once so that the next
        // opening creates a new dialog.
        _loadingDialog->deleteLater();
        _loadingDialog = nullptr;
    }
}

// Runs when the state has the invoice ready. Without a navigator there is nowhere to show it, and
// the call does nothing.
void PosHistoryScreen::_openPreview(const PosInvoice &invoice)
{
    // The preview goes on top; the history stays as it is underneath, and shows again when the preview closes.
    // Its result (printed or not) is not awaited: the task ends by itself when the preview is gone.
    if (_navigator)
        PosInvoicePreviewScreen::open(_navigator, invoice, _state->data());
}
