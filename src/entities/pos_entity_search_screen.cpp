/*
 * Builds the customer search page and keeps its widgets in step with a state object that holds the
 * search text, the rows and the open form. Input goes from the widgets to the state; the state
 * answers with signals, on which the page redraws itself from the state's current values, swaps
 * the record form in or out, or closes with an answer. The state is a child of the page and is
 * closed before the page pops or is destroyed, so that work still running finds it no longer
 * shown.
 */
#include "pos_entity_search_screen.h"

#include "app_context.h"
#include "detach.h"
#include "front_style.h"
#include "entity_form_dialog.h"
#include "navigator.h"
#include "page_back_key.h"
#include "pos_entity_search_screen_state.h"


#include <QFrame>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QProgressBar *progressLine(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // A range of 0 to 0 makes the bar a moving busy sign, as there is no known share of a request
    // to show.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->hide();
    return bar;
}

QLabel *errorLine(const QString &name, bool bold, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The default format guesses, and would render text that looks like HTML as markup; a message
    // is shown letter by letter instead.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setProperty("role", bold ? QStringLiteral("error-bold") : QStringLiteral("error"));
    label->hide();
    return label;
}

// One line of the list: a tap anywhere on it chooses the row.
class EntityRowLine : public QFrame
{
public:
    // May be empty, so it is tested before the call. The labels in the line let their mouse events
    // through to it, while the two buttons keep theirs, so a click on the edit key does not also
    // choose the row.
    std::function<void()> onTap;
    using QFrame::QFrame;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left release inside the line counts: pressing on a row and sliding off it before
        // letting go chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

// The state is made first because the connections need it, and _refresh runs last because it
// writes to widgets made all through this constructor.
PosEntitySearchScreen::PosEntitySearchScreen(GlobalData session, Navigator *navigator, QUrl taxIdRegister,
                                             QWidget *parent)
    : QWidget(parent), _navigator(navigator ? navigator : AppContext::instance().navigator)
{
    setObjectName(QStringLiteral("entity-search-screen"));
    FrontStyle::of(QStringLiteral("entities")).applyTo(this);
    const PosText text = PosText::current();
    _state = new _PosEntitySearchScreenState(std::move(session), text, std::move(taxIdRegister), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(8, 8, 8, 8);
    auto *back = pageBackKey(this, QStringLiteral("entity-back"), text.ui(QStringLiteral("back")));
    auto *title = new QLabel(text.ui(QStringLiteral("entity")), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("entity-title"));
    QFont titleFont = title->font();
    // Relative to the font in force, so a 10 point base gives a 13 point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleBar->addWidget(back);
    titleBar->addWidget(title, 1);
    outer->addLayout(titleBar);

    auto *scroll = new QScrollArea(this);
    // The column follows the width of the view, which makes the wrapped labels take more lines
    // instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the page's width and its texts wrap, so it never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll = scroll;
    auto *column = new QWidget(scroll);
    auto *content = new QVBoxLayout(column);
    _progress = progressLine(QStringLiteral("entity-progress"), column);
    _error = errorLine(QStringLiteral("entity-error"), false, column);
    content->addWidget(_progress);
    content->addWidget(_error);

    // The search panel.
    _listPanel = new QWidget(column);
    _listPanel->setObjectName(QStringLiteral("entity-search-panel"));
    auto *panel = new QVBoxLayout(_listPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QHBoxLayout;
    auto *searchTitle = new QLabel(text.ui(QStringLiteral("search")), _listPanel);
    searchTitle->setTextFormat(Qt::PlainText);
    QFont bold = searchTitle->font();
    bold.setBold(true);
    searchTitle->setFont(bold);
    auto *newButton = new QPushButton(QStringLiteral("+  ") + text.ui(QStringLiteral("new")).toUpper(), _listPanel);
    newButton->setObjectName(QStringLiteral("entity-new"));
    heading->addWidget(searchTitle, 1);
    heading->addWidget(newButton);
    panel->addLayout(heading);

    auto *searchRow = new QHBoxLayout;
    auto *fieldBox = new QVBoxLayout;
    auto *fieldCaption = new QLabel(text.ui(QStringLiteral("searchEntity")), _listPanel);
    fieldCaption->setTextFormat(Qt::PlainText);
    fieldBox->addWidget(fieldCaption);
    _field = new QLineEdit(_listPanel);
    _field->setObjectName(QStringLiteral("entity-search-field"));
    _field->setAccessibleName(text.ui(QStringLiteral("searchEntity")));
    _field->setPlaceholderText(text.ui(QStringLiteral("entitySearchHint")));
    _field->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(_field, 1);
    _clear = new QToolButton(_listPanel);
    _clear->setObjectName(QStringLiteral("entity-search-clear"));
    _clear->setText(QStringLiteral("✕"));
    _clear->setToolTip(text.ui(QStringLiteral("clear")));
    _clear->hide();
    fieldRow->addWidget(_clear);
    fieldBox->addLayout(fieldRow);
    _searchButton = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-find")), text.ui(QStringLiteral("search")), _listPanel);
    _searchButton->setObjectName(QStringLiteral("entity-search-button"));
    searchRow->addLayout(fieldBox, 1);
    searchRow->addWidget(_searchButton, 0, Qt::AlignBottom);
    panel->addLayout(searchRow);

    _listProgress = progressLine(QStringLiteral("entity-list-progress"), _listPanel);
    _listError = errorLine(QStringLiteral("entity-list-error"), true, _listPanel);
    _noResults = new QLabel(text.ui(QStringLiteral("noResults")), _listPanel);
    _noResults->setTextFormat(Qt::PlainText);
    _noResults->setObjectName(QStringLiteral("entity-no-results"));
    _noResults->setFont(bold);
    _noResults->hide();
    panel->addWidget(_listProgress);
    panel->addWidget(_listError);
    panel->addWidget(_noResults);
    // Holds the row lines and nothing else, as _rebuildRows empties it completely.
    _rows = new QVBoxLayout;
    _rows->setSpacing(4);
    panel->addLayout(_rows);
    content->addWidget(_listPanel);

    // The form goes below the panel in the same column; since _refresh hides the panel while a
    // form is open, the form appears in its place.
    _formSlot = new QVBoxLayout;
    content->addLayout(_formSlot);
    // Takes the spare height, so a short list stays at the top.
    content->addStretch(1);
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);

    // The back key ends in _finish by way of the state's finished signal, the same path a chosen
    // row takes.
    connect(back, &QToolButton::clicked, _state, &_PosEntitySearchScreenState::back);
    connect(newButton, &QPushButton::clicked, _state, &_PosEntitySearchScreenState::_new);
    connect(_searchButton, &QPushButton::clicked, _state, &_PosEntitySearchScreenState::_runSearchNow);
    connect(_field, &QLineEdit::returnPressed, _state, &_PosEntitySearchScreenState::_runSearchNow);
    connect(_field, &QLineEdit::textChanged, _state, &_PosEntitySearchScreenState::setSearchText);
    // A cursor or selection change counts as a change of the field.
    connect(_field, &QLineEdit::cursorPositionChanged, _state, [this] { _state->_scheduleSearch(); });
    // No text is passed on: this only drops a search on its way and restarts the wait, so moving
    // about in the field puts the search off.
    connect(_field, &QLineEdit::selectionChanged, _state, [this] { _state->_scheduleSearch(); });
    connect(_clear, &QToolButton::clicked, _state, [this] {
        _state->clearSearch();
        // Keeps the emptying from coming back through textChanged as a newly scheduled search.
        const QSignalBlocker quiet(_field);
        _field->clear();
        _refresh();
    });
    connect(_state, &_PosEntitySearchScreenState::changed, this, &PosEntitySearchScreen::_refresh);
    connect(_state, &_PosEntitySearchScreenState::formChanged, this, &PosEntitySearchScreen::_showForm);
    connect(_state, &_PosEntitySearchScreenState::finished, this, &PosEntitySearchScreen::_finish);
    _refresh();
}

void PosEntitySearchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // As the page first comes up, the area lays out its bars with the ranges of its first, small size, and looks
    // again only once the event loop turns: let it look now, so the page is never drawn with a bar that has
    // nothing to scroll and a column wider than the room left beside it.
    QCoreApplication::sendPostedEvents(_scroll, QEvent::MetaCall);
}

PosEntitySearchScreen::~PosEntitySearchScreen()
{
    // Child objects are deleted only after this body, so the state is closed while it still
    // exists: its timer stops and it no longer counts as shown.
    _state->close();
}

QCoro::Task<std::optional<PosEntitySearchResult>> PosEntitySearchScreen::open(GlobalData session, Navigator *navigator,
                                                                                QUrl taxIdRegister)
{
    if (!navigator)
        navigator = AppContext::instance().navigator;
    // With no navigator given and none in the application there is nothing to push on, so the page
    // is never created.
    if (!navigator)
        co_return std::nullopt;
    auto *screen = new PosEntitySearchScreen(std::move(session), navigator, std::move(taxIdRegister));
    // The answer sits behind a shared pointer, so it need not end with the page that gives it.
    auto shown = pushForAnswer(navigator, screen, QString::fromLatin1(routeName), screen->_answer);
    co_return co_await shown;
}

// Closes the page at most once. The state is closed even when the page was popped before or has no
// navigator, so no search starts after this.
void PosEntitySearchScreen::_finish(std::optional<PosEntitySearchResult> result)
{
    _state->close();
    if (_popped || !_navigator)
        return;
    // Set before the answer and the pop, so a second call made while these run stops at the test
    // above.
    _popped = true;
    // Given before the pop, so the choice is already there when the page closes. Without a result
    // nothing is given.
    if (result)
        _answer->give(std::move(*result));
    // Pops only while this page is the top one; otherwise the pop would take away another page.
    if (_navigator->top() == this && _navigator->canPop())
        _navigator->pop();
}

// Runs on formChanged, both when a form opens and when it closes. The old widget goes first in
// either case, so going straight from one record to another never leaves two forms in the slot.
void PosEntitySearchScreen::_showForm()
{
    if (_form) {
        _form->hide();
        // Deleted later rather than here, because the change can come from the form itself through
        // its onClose callback, whose call is then still running. Hiding it first takes it off the
        // page at once.
        _form->deleteLater();
        _form = nullptr;
    }
    if (_EntityFormDialogState *form = _state->form()) {
        _form = new _EntityFormDialog(form, this);
        _formSlot->addWidget(_form);
    }
    _refresh();
}

// Writes the whole visible state anew each time, so it may be called at any moment and as often as
// wanted. It must not cause input signals, or the state would take its own values for typing.
void PosEntitySearchScreen::_refresh()
{
    const _PosEntitySearchScreenState &s = *_state;
    const bool formMode = s.form() != nullptr;
    _progress->setVisible(s.loading());
    _error->setText(s.error().value_or(QString()));
    _error->setVisible(s.error().has_value());
    _listPanel->setVisible(!formMode);
    // While the operator types the two texts are already equal, and leaving the field alone keeps
    // the cursor where it is. When they differ, the blocked signals stop setText from scheduling
    // another search.
    if (_field->text() != s.searchText()) {
        const QSignalBlocker quiet(_field);
        _field->setText(s.searchText());
    }
    _clear->setVisible(!s.searchText().trimmed().isEmpty());
    _searchButton->setEnabled(!s.loading());
    _listProgress->setVisible(s.loading());
    _listError->setText(s.error().value_or(QString()));
    _listError->setVisible(s.error().has_value());
    // Shown only after a search that ended without an error and found nothing. A text that is too
    // short resets searched(), so it does not bring up this line.
    _noResults->setVisible(!s.loading() && !s.error() && s.searched() && s.rows().isEmpty());
    // Rebuilding only for other rows keeps the lines alive through plain progress changes, such as
    // the one sent while a row's edit key is still handling its click.
    if (_shownRows != s.rows())
        _rebuildRows();
}

// Throws away the old lines and makes one for each row of the state. _shownRows remembers what is
// on screen, which is what _refresh compares with.
void PosEntitySearchScreen::_rebuildRows()
{
    // takeAt hands the layout item over to the caller, so it is deleted here. The item does not
    // own its widget, which needs its own deletion, put off because a click on it may still be
    // running.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _shownRows = _state->rows();
    const PosText &text = _state->text();
    for (int i = 0; i < _shownRows.size(); ++i) {
        // A copy, captured by the three handlers below, so each line acts on the row it shows even
        // after _shownRows has been replaced.
        const EntityRow row = _shownRows.at(i);
        auto *line = new EntityRowLine(_listPanel);
        // Numbered from 0 in list order, so the first row is entity-row-0 and its keys carry the
        // same number.
        line->setObjectName(QStringLiteral("entity-row-%1").arg(i));
        line->setFrameShape(QFrame::StyledPanel);
        line->setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(line);
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(_PosEntitySearchScreenState::titleOf(row), line);
        // Names come from the server and may contain characters that look like markup.
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setWordWrap(true); // a long name takes lines, not the keys' width
        texts->addWidget(name);
        auto *subtitle = new QLabel(_PosEntitySearchScreenState::subtitleOf(row), line);
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        auto *edit = new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")), text.ui(QStringLiteral("edit")), line);
        edit->setObjectName(QStringLiteral("entity-row-edit-%1").arg(i));
        auto *select = new QPushButton(text.ui(QStringLiteral("select")), line);
        select->setObjectName(QStringLiteral("entity-row-select-%1").arg(i));
        select->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(select);
        // onTap is a plain function, not a Qt connection, so nothing disconnects it when the state
        // is destroyed; the guarded pointer is then null and the tap does nothing.
        QPointer<_PosEntitySearchScreenState> state(_state);
        line->onTap = [state, row] {
            if (state)
                state->_use(row);
        };
        // _edit is a coroutine that goes on after the click has returned, so its task is handed to
        // detach instead of being waited for.
        connect(edit, &QPushButton::clicked, _state, [state, row] {
            if (state)
                detach(state->_edit(row), "edit");
        });
        connect(select, &QPushButton::clicked, _state, [state, row] {
            if (state)
                state->_use(row);
        });
        _rows->addWidget(line);
    }
}
