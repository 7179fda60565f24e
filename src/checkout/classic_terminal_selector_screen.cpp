/*
 * Builds the page on which the operator picks a table by typing its number or tapping its button,
 * and hands the choice back to whoever awaits open(). The widgets hold no data of their own: taps
 * go to the state object, its changed signal leads to _redraw, and _redraw copies the state into
 * the widgets and ends in _redrawTables for the grid. A choice comes back through onSelected into
 * pop, which the back button and Escape also use, without a table. The state is told to stop both
 * in pop and in the destructor.
 */
#include "classic_terminal_selector_screen.h"

#include "app_context.h"
#include "detach.h"
#include "front_style.h"
#include "page_answer.h"
#include "navigator.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>

// The widgets must exist before the first _redraw, which writes to them without checks. The signal
// and onSelected are hooked up before start(), so that whatever it reports at once reaches the
// page; the closing _redraw draws the state even if start() reported nothing.
ClassicTerminalSelectorScreen::ClassicTerminalSelectorScreen(GlobalData data, PosTerminal terminal,
                                                             QString initialNumber, QString documentType,
                                                             int tableCount, Navigator *navigator, QWidget *parent)
    : QWidget(parent),
      _state(std::make_unique<ClassicTerminalSelectorState>(std::move(data), terminal, std::move(initialNumber),
                                                            std::move(documentType), tableCount, PosText::current())),
      _navigator(navigator)
{
    setObjectName(QStringLiteral("classic-terminal-selector"));
    // A plain QWidget subclass paints a style sheet's background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("checkout")).applyTo(this);
    setFocusPolicy(Qt::StrongFocus);
    _build();
    connect(_state.get(), &ClassicTerminalSelectorState::changed, this, &ClassicTerminalSelectorScreen::_redraw);
    _state->onSelected = [this](const QString &table) { pop(table); };
    _state->start();
    _redraw();
}

// Also covers a page destroyed without pop; after a pop, dispose() simply runs a second time. The
// disconnect keeps a change reported during teardown from calling _redraw on a half-destroyed
// page.
ClassicTerminalSelectorScreen::~ClassicTerminalSelectorScreen()
{
    _state->dispose();
    _state->disconnect(this);
}

// Without a navigator it returns none before a screen is built. Otherwise the coroutine waits on
// the answer object that pop fills, and returns what that wait yields.
QCoro::Task<std::optional<QString>> ClassicTerminalSelectorScreen::open(Navigator *navigator, GlobalData data,
                                                                        PosTerminal terminal, QString initialNumber,
                                                                        QString documentType, int tableCount)
{
    if (!navigator)
        co_return std::nullopt;
    auto *screen = new ClassicTerminalSelectorScreen(std::move(data), terminal, std::move(initialNumber),
                                                     std::move(documentType), tableCount, navigator);
    auto shown = pushForAnswer(navigator, screen, QStringLiteral("tables"), screen->_answer);
    co_return co_await shown;
}

// Every way out of the page ends here, and only the first call counts: a double tap on a table or
// on the back button can neither answer twice nor pop a second page. Without a table, no answer is
// given.
void ClassicTerminalSelectorScreen::pop(std::optional<QString> table)
{
    if (_popped)
        return;
    _popped = true;
    if (table)
        _answer->give(std::move(*table));
    // The order matters: the answer is given and the state stopped before the navigator takes the
    // page away.
    _state->dispose();
    Navigator *navigator = _navigator ? _navigator : AppContext::instance().navigator;
    // pop() is not told which page to remove, so it is called only while this page is on top; a
    // page lying above it is left alone.
    if (navigator && navigator->top() == this)
        navigator->pop();
}

// Creates the widgets once and leaves the translated texts empty, since _redraw fills them in the
// current language. It runs a single time, from the constructor; later changes of size only turn
// _columns or lay out the table buttons again.
void ClassicTerminalSelectorScreen::_build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);

    auto *bar = new QHBoxLayout;
    _back = new QPushButton(QStringLiteral("←"));
    _back->setObjectName(QStringLiteral("table-selector-back"));
    connect(_back, &QPushButton::clicked, this, [this] { pop(std::nullopt); });
    _title = new QLabel;
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("table-selector-title"));
    _refresh = new QPushButton(QStringLiteral("⟳"));
    _refresh->setObjectName(QStringLiteral("table-selector-refresh"));
    connect(_refresh, &QPushButton::clicked, this, [this] { detach(_state->load(), "load"); });
    bar->addWidget(_back);
    bar->addWidget(_title, 1);
    bar->addWidget(_refresh);
    page->addLayout(bar);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("table-selector-content"));
    _content->setMaximumWidth(maxContentWidth);
    _content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The content takes the width up to its maximum; beyond that, the stretches on both sides keep
    // it in the middle.
    auto *centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(_content, 1);
    centred->addStretch(0);
    page->addLayout(centred, 1);
    // The direction is only a starting value: _arrange turns this same layout, so the keypad and
    // the table area are added once and never moved between layouts.
    _columns = new QBoxLayout(QBoxLayout::LeftToRight, _content);
    _columns->setContentsMargins(0, 8, 0, 0);
    _columns->setSpacing(16);

    auto *keypadColumn = new QWidget;
    keypadColumn->setObjectName(QStringLiteral("table-selector-keypad"));
    keypadColumn->setFixedWidth(keypadWidth);
    auto *keypad = new QVBoxLayout(keypadColumn);
    keypad->setContentsMargins(0, 0, 0, 0);
    _numberLabel = new QLabel;
    // Plain text shows characters such as < as they are; Qt would otherwise guess whether a
    // label's text is rich text. The other labels do the same.
    _numberLabel->setTextFormat(Qt::PlainText);
    _numberLabel->setObjectName(QStringLiteral("table-selector-number-label"));
    _number = new QLineEdit;
    _number->setObjectName(QStringLiteral("table-selector-number"));
    _number->setAlignment(Qt::AlignCenter);
    _number->setReadOnly(true); // digits come from the keypad only
    _number->setFocusPolicy(Qt::NoFocus);
    _number->setMinimumHeight(56);
    keypad->addWidget(_numberLabel);
    keypad->addWidget(_number);
    auto *keys = new QGridLayout;
    keys->setSpacing(gridSpacing);
    for (int i = 0; i < ClassicTerminalSelectorState::keys.size(); ++i) {
        const QString key = ClassicTerminalSelectorState::keys.at(i);
        auto *button = new QPushButton(key);
        button->setObjectName(QStringLiteral("table-selector-key-%1").arg(i));
        button->setProperty("key", true);
        // A tap leaves the keyboard focus where it was, and Space or Enter cannot press a key that
        // was tapped before.
        button->setFocusPolicy(Qt::NoFocus);
        // The key is captured by value because the loop's variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, key] { _state->press(key); });
        // Three keys to a row: the key at index 4 goes to row 1, column 1, so the order of the
        // state's keys decides the layout.
        keys->addWidget(button, i / 3, i % 3);
        _keys << button;
    }
    keypad->addLayout(keys);
    _open = new QPushButton;
    _open->setObjectName(QStringLiteral("table-selector-open"));
    _open->setFocusPolicy(Qt::NoFocus);
    connect(_open, &QPushButton::clicked, this, [this] { _state->selectTyped(); });
    keypad->addWidget(_open);
    _message = new QLabel;
    _message->setTextFormat(Qt::PlainText);
    _message->setObjectName(QStringLiteral("table-selector-message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    keypad->addWidget(_message);
    keypad->addStretch(1);
    _columns->addWidget(keypadColumn, 0, Qt::AlignTop | Qt::AlignHCenter);

    _tableArea = new QStackedWidget;
    _tableArea->setObjectName(QStringLiteral("table-selector-tables"));
    _spinner = new QProgressBar;
    _spinner->setObjectName(QStringLiteral("table-selector-loading"));
    // An empty range makes the bar show activity without a percentage, as the load reports no
    // progress.
    _spinner->setRange(0, 0);
    _spinner->setTextVisible(false);
    _spinner->setMaximumSize(160, 8);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _noTables = new QLabel;
    _noTables->setTextFormat(Qt::PlainText);
    _noTables->setObjectName(QStringLiteral("table-selector-none"));
    _noTables->setAlignment(Qt::AlignCenter);
    // The tables could not be read: the page says so and offers to read them again.
    _readFailed = new QWidget;
    _readFailed->setObjectName(QStringLiteral("table-selector-read-failed"));
    auto *failedLayout = new QVBoxLayout(_readFailed);
    failedLayout->addStretch(1);
    _readFailedText = new QLabel;
    _readFailedText->setTextFormat(Qt::PlainText);
    _readFailedText->setObjectName(QStringLiteral("table-selector-read-failed-text"));
    _readFailedText->setAlignment(Qt::AlignCenter);
    _readFailedText->setWordWrap(true);
    failedLayout->addWidget(_readFailedText);
    _retry = new QPushButton;
    _retry->setObjectName(QStringLiteral("table-selector-retry"));
    connect(_retry, &QPushButton::clicked, this, [this] { detach(_state->load(), "load"); });
    failedLayout->addWidget(_retry, 0, Qt::AlignHCenter);
    failedLayout->addStretch(1);
    _tableScroll = new QScrollArea;
    _tableScroll->setObjectName(QStringLiteral("table-selector-grid-scroll"));
    _tableScroll->setWidgetResizable(true);
    _tableScroll->setFrameShape(QFrame::NoFrame);
    _tableScroll->setProperty("role", QStringLiteral("list"));
    _tableGrid = new QWidget;
    _tableGrid->setObjectName(QStringLiteral("table-selector-grid"));
    _tableLayout = new QGridLayout(_tableGrid);
    _tableLayout->setSpacing(gridSpacing);
    _tableLayout->setContentsMargins(0, 0, 0, 0);
    _tableLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _tableScroll->setWidget(_tableGrid);
    // The viewport can change width without the page being resized, for instance when a scroll bar
    // appears, and resizeEvent would miss that.
    _tableScroll->viewport()->installEventFilter(this); // the grid's columns follow its width
    // Four pages share this area, and _redraw picks the one to show by widget, so their order here
    // does not matter.
    _tableArea->addWidget(spinnerPage);
    _tableArea->addWidget(_noTables);
    _tableArea->addWidget(_readFailed);
    _tableArea->addWidget(_tableScroll);
    _columns->addWidget(_tableArea, 1);
    _arrange();
}

// A row of n buttons has only n - 1 gaps, so one gap is added to the width before dividing. With
// buttons 100 wide and gaps of 10, a width of 430 gives 440 / 110 = 4 columns and 429 gives 3. The
// minimum of 1 serves a viewport narrower than a button and keeps the caller's division by columns
// valid.
int ClassicTerminalSelectorScreen::_gridColumns() const
{
    const int available = _tableScroll->viewport()->width();
    return std::max(1, (available + gridSpacing) / (tableButtonWidth + gridSpacing));
}

// A page exactly sideBySideWidth wide still stacks the keypad above the tables; one pixel more
// puts them side by side.
void ClassicTerminalSelectorScreen::_arrange()
{
    const bool sideBySide = width() > sideBySideWidth;
    _columns->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ClassicTerminalSelectorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange();
    // The viewport may get its new width only when the layout runs later; the event filter then
    // repeats this with the final width.
    _redrawTables();
}

bool ClassicTerminalSelectorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _tableScroll->viewport() && event->type() == QEvent::Resize)
        _redrawTables();
    // The resize is only observed: it is passed on, so the scroll area still handles it.
    return QWidget::eventFilter(watched, event);
}

// The constructor took the current texts before the page had its place on screen. Each showing
// takes them again for this widget and redraws, so a language changed while the page was hidden
// appears.
void ClassicTerminalSelectorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _state->setText(PosText::of(this));
    _redraw();
}

void ClassicTerminalSelectorScreen::keyPressEvent(QKeyEvent *event)
{
    // The number field takes its digits from the keypad only; the keyboard's Escape is the back key.
    if (event->key() == Qt::Key_Escape) {
        pop(std::nullopt);
        return;
    }
    // Other keys go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

// Copies the whole state into the widgets and can be called at any time after _build. While a load
// runs, the keypad, the open key and the refresh key are disabled, but the back button stays
// usable, so the operator can leave without waiting.
void ClassicTerminalSelectorScreen::_redraw()
{
    const ClassicTerminalSelectorState &state = *_state;
    const PosText &text = state.text();
    const bool idle = !state.loading;
    _title->setText(state.title());
    _refresh->setToolTip(text.ui(QStringLiteral("refreshTables")));
    _refresh->setEnabled(idle);
    _numberLabel->setText(text.ui(QStringLiteral("table")));
    _number->setAccessibleName(_numberLabel->text());
    if (_number->text() != state.number)
        _number->setText(state.number);
    _number->setCursorPosition(int(state.number.size()));
    _number->setEnabled(idle);
    for (auto *key : _keys)
        key->setEnabled(idle);
    _open->setText(text.ui(QStringLiteral("open")));
    _open->setEnabled(idle);
    _message->setText(state.message.value_or(QString()));
    _message->setVisible(state.message.has_value());
    _noTables->setText(text.ui(QStringLiteral("noTablesAvailable")));
    _readFailedText->setText(text.ui(QStringLiteral("loadTablesRetry")));
    _retry->setText(text.ui(QStringLiteral("refreshTables")));
    // The order of these tests matters: a running load hides an earlier failure, and a failed read
    // is not shown as a company without tables. The spinner sits inside a page of its own, and the
    // stack accepts only that page, hence parentWidget().
    if (state.loading)
        _tableArea->setCurrentWidget(_spinner->parentWidget());
    else if (state.readFailed)
        _tableArea->setCurrentWidget(_readFailed);
    else if (state.tables.isEmpty())
        _tableArea->setCurrentWidget(_noTables);
    else
        _tableArea->setCurrentWidget(_tableScroll);
    _redrawTables(); // the same buttons, with the totals as they are now
}

// Works in two steps: the buttons are made again only when the list of tables or the number of
// columns differs from what is shown, and their texts and marks are written only after that or
// when something they show has changed. The _shown fields remember what was last drawn, so each
// must be updated along with the buttons.
void ClassicTerminalSelectorScreen::_redrawTables()
{
    const ClassicTerminalSelectorState &state = *_state;
    const int columns = _gridColumns();
    const bool rebuilt = _shownTables != state.tables || _shownColumns != columns;
    if (rebuilt) {
        // Deleting a button also takes it out of the grid layout, so the new ones start from an
        // empty grid. The list is cleared at once because its pointers are no longer valid.
        qDeleteAll(_tableButtons);
        _tableButtons.clear();
        for (int i = 0; i < state.tables.size(); ++i) {
            const QString table = state.tables.at(i);
            auto *button = new QPushButton;
            button->setObjectName(QStringLiteral("table-selector-table-%1").arg(table));
            button->setProperty("table", true);
            button->setFixedSize(tableButtonWidth, tableButtonHeight);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QPushButton::clicked, this, [this, table] { _state->select(table); });
            // Fills row by row: with 3 columns, the table at index 4 goes to row 1, column 1.
            _tableLayout->addWidget(button, i / columns, i % columns);
            _tableButtons << button;
        }
        _shownTables = state.tables;
        _shownColumns = columns;
    }
    // The buttons' texts and marks follow the open tickets, the load and the language; a key of the keypad
    // changes none of them and leaves the buttons alone.
    const QString words = state.text().ui(QStringLiteral("table")) + u'\n' + state.text().ui(QStringLiteral("free"));
    if (!rebuilt && _shownOpen == state.openTables && _shownLoading == state.loading && _shownWords == words)
        return;
    // A rebuild gets past the check above even if nothing else changed, because the new buttons
    // have no text yet.
    _shownOpen = state.openTables;
    _shownLoading = state.loading;
    _shownWords = words;
    for (int i = 0; i < _tableButtons.size(); ++i) {
        QPushButton *button = _tableButtons.at(i);
        const QString table = state.tables.at(i);
        button->setText(ClassicTerminalSelectorState::padded(table) + u'\n' + state.tableCaption(table));
        button->setAccessibleName(state.tableAccessibleLabel(table));
        const bool open = state.isOpen(table);
        // A style sheet does not follow a changed property by itself, so the button is polished
        // again, and only when its mark really changes. A new button has no such property, which
        // reads as false, so a free table needs no extra polish.
        if (button->property("open").toBool() != open) {
            button->setProperty("open", open);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
        button->setEnabled(!state.loading);
    }
}
