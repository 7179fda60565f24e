/*
 * Turns taps and new inputs into screen state and outgoing callbacks, without drawing anything. A
 * tap either changes local state (keypad, pages, highlight, typed position, hint) and emits
 * changed(), or calls a callback held in the inputs with the keypad and position. A callback may
 * call setInputs() while it runs, so each one is copied to a local first and no member is touched
 * after it. Two timers run beside this: a repeating one refreshes the time and emits
 * clockChanged(), and a single-shot one removes the field hint.
 */
#include "classic_pos_screen_state.h"

#include "app_context.h"
#include "classic_command_words.h"
#include "clock.h"

namespace {
namespace Word = ClassicCommandWord;

// Keeps the characters 0 to 9 and stops once `limit` of them are held, so with a limit of 6 "12a3"
// gives "123" and "1234567" gives "123456". Digits of other scripts are dropped, which
// QChar::isDigit() would let through.
QString onlyDigits(const QString &text, int limit)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        if (digits.size() == limit)
            break;
    }
    return digits;
}
} // namespace

// The order is a contract with tapKey(): indexes 0 to 11 are entry keys for the keypad or the
// position, 12 to 14 are commands, and the last one is the quick close. Moving a key changes what
// its tap does.
const QList<ClassicPosScreenState::Key> &ClassicPosScreenState::keys()
{
    static const QList<Key> all{
        {"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""},           {"6", ""},
        {"7", ""}, {"8", ""}, {"9", ""}, {"C", ""}, {"0", ""},           {",", ""},
        {"*", ""}, {Word::close, "close"},  {Word::quick, "quick"},
    };
    return all;
}

const QList<ClassicPosScreenState::Command> &ClassicPosScreenState::commands()
{
    static const QList<Command> all{
        {Word::insert, "insert", false},     {Word::remove, "delete", false},
        {Word::deleteAll, "deleteAllShort", false}, {Word::entities, "entities", true},
        {Word::articles, "products", false}, {Word::keypad, "keypad", false},
        {Word::copy, "copy", true},          {Word::reports, "reports", true},
        {Word::history, "history", true},    {Word::others, "others", false},
    };
    return all;
}

ClassicPosScreenState::ClassicPosScreenState(ClassicPosInputs inputs, QObject *parent)
    : QObject(parent), _inputs(std::move(inputs)), _text(PosText::current()), _now(_localNow())
{
    _position = _inputs.positionText;
    // The keypad's own changes are passed on as changed(), so a listener needs only this object's
    // signal to redraw.
    connect(&_keypad, &ClassicKeypad::changed, this, &ClassicPosScreenState::changed);
    _clockTimer.setInterval(clockMilliseconds);
    connect(&_clockTimer, &QTimer::timeout, this, &ClassicPosScreenState::tick);
    _clockTimer.start();
    _hintTimer.setSingleShot(true);
    _hintTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may end the hint up to 5 % early
    _hintTimer.setInterval(hintMilliseconds);
    connect(&_hintTimer, &QTimer::timeout, this, [this] {
        _fieldHint.reset();
        emit changed();
    });
}

// The application's clock comes first, so that a substituted clock also drives the time shown
// here; the system time serves when none is set.
QDateTime ClassicPosScreenState::_localNow()
{
    if (const Clock *clock = AppContext::instance().clock)
        return clock->localNow();
    return QDateTime::currentDateTime();
}

void ClassicPosScreenState::tick()
{
    _now = _localNow();
    emit clockChanged();
}

void ClassicPosScreenState::setInputs(ClassicPosInputs inputs)
{
    // Compared before the move below, which overwrites the old text. With an equal text, what the
    // operator has typed and the highlighted line survive a refresh.
    const bool newPosition = inputs.positionText != _inputs.positionText;
    _inputs = std::move(inputs);
    if (newPosition) {
        _position = _inputs.positionText;
        _selectedLine.reset();
        QSignalBlocker quiet(&_keypad); // one redraw below
        _keypad.clear();
    }
    emit changed();
}

ClassicPagination ClassicPosScreenState::categoryPaging() const
{
    return {int(_inputs.categories.size()), ClassicPagination::categorySlots, _categoryPage};
}

ClassicPagination ClassicPosScreenState::articlePaging() const
{
    return {int(_inputs.articles.size()), ClassicPagination::articleSlots, _articlePage};
}

bool ClassicPosScreenState::typingCommand() const
{
    // Besides the caption, the active position must be blank: once a position is active, digits
    // belong to the keypad again.
    return _inputs.positionCaption == ClassicPosInputs::commandCaption && _inputs.activePosition.trimmed().isEmpty();
}

bool ClassicPosScreenState::cardPositionField() const
{
    return !_inputs.isMesaZero && !choosesPosition() && _inputs.positionCaption == ClassicPosInputs::commandCaption;
}

// The keypad and "*" commands end here, as they only move the keypad's target field and show its
// name. The other commands go to the owner, and are dropped when it gave no callback.
void ClassicPosScreenState::action(const QString &command)
{
    if (_inputs.busy)
        return;
    if (command == Word::keypad) {
        _showHint(_keypad.selectNextForMesaZero());
    } else if (command == u"*") {
        _showHint(_keypad.multiplyTarget());
    } else if (_inputs.onAction) {
        const auto onAction = _inputs.onAction; // the owner may rebuild the screen from inside
        onAction(command, _keypad, _position);
    }
}

void ClassicPosScreenState::tapKey(int index)
{
    if (_inputs.busy || index < 0 || index >= keyCount)
        return;
    if (index == keyCount - 1 && _inputs.entryOnly)
        return; // no quick close on entry-only terminals
    const QString &command = keys().at(index).command;
    // While a command number is typed, digits are added to the position and "C" empties it; ","
    // has no place in a number and falls through to the keypad. With "123456" already typed, a
    // further "7" changes nothing, because setPositionText() cuts at six digits.
    if (index < 12 && typingCommand()) {
        if (command == u"C") {
            setPositionText({});
            return;
        }
        if (command != u",") {
            setPositionText(_position + command);
            return;
        }
    }
    if (index > 11)
        action(command);
    else
        _keypad.press(command);
}

void ClassicPosScreenState::tapCategoryCell(int cell)
{
    if (_inputs.busy)
        return;
    const ClassicPagination paging = categoryPaging();
    QString code;
    // When the categories need more than one page, cells 0 and 1 are the previous and next
    // controls. Turning the page also selects the first category of the new page: with a capacity
    // of 10, page 2 selects index 20, since pages count from 0.
    if (paging.paged() && (cell == 0 || cell == 1)) {
        const int page = cell == 1 ? paging.next() : paging.previous();
        _categoryPage = page;
        // Another category brings another list of articles, so its grid starts again at the first
        // page.
        _articlePage = 0;
        _selectedCategory = _inputs.categories.at(page * paging.capacity()).code;
        code = _selectedCategory;
    } else {
        const auto item = paging.item(cell);
        if (!item)
            return;
        const ClassicCategory &category = _inputs.categories.at(*item);
        if (!usableName(category.name))
            return;
        _selectedCategory = category.code;
        _articlePage = 0;
        code = category.code;
    }
    emit changed();
    if (_inputs.onCategory) {
        const auto onCategory = _inputs.onCategory;
        onCategory(code);
    }
}

void ClassicPosScreenState::tapArticleCell(int cell)
{
    const ClassicPagination paging = articlePaging();
    if (paging.paged() && (cell == 0 || cell == 1)) {
        if (_inputs.busy)
            return;
        _articlePage = cell == 1 ? paging.next() : paging.previous();
        emit changed();
        return;
    }
    // also while busy: the workspace judges the insert
    const auto item = paging.item(cell);
    if (!item)
        return;
    // A copy, not a reference into the inputs: the callback may replace the list while the article
    // is still in use.
    const ClassicArticle article = _inputs.articles.at(*item);
    if (!usableArticle(article) || !_inputs.onInsert)
        return;
    const auto onInsert = _inputs.onInsert;
    onInsert(article, _keypad, _position);
}

bool ClassicPosScreenState::usableName(const QString &name)
{
    return !(name.isEmpty() || name == u"?" || name == u"N/a");
}

bool ClassicPosScreenState::usableArticle(const ClassicArticle &article)
{
    return article.code != u"0" && usableName(article.name);
}

void ClassicPosScreenState::selectField(ClassicField field)
{
    _keypad.select(field);
    _showHint(field);
}

// The highlight moves even while busy; only the command behind it is then dropped by action().
void ClassicPosScreenState::tapTicketLine(const QString &reference)
{
    _selectedLine = reference;
    emit changed();
    action(Word::selectLinePrefix + reference);
}

void ClassicPosScreenState::tapCustomer()
{
    if (_inputs.onEditVat) {
        const auto onEditVat = _inputs.onEditVat;
        onEditVat();
    }
}

void ClassicPosScreenState::tapPosition()
{
    if (_inputs.busy || !_inputs.onChoosePosition)
        return;
    const auto onChoose = _inputs.onChoosePosition;
    onChoose();
}

// Every text passes through the digit filter, pasted or typed. A result without digits empties the
// position but is never submitted, even with `notify`.
void ClassicPosScreenState::setPositionText(const QString &text, bool notify)
{
    const QString digits = onlyDigits(text, maxPositionDigits);
    _position = digits;
    emit changed();
    if (notify && !digits.isEmpty() && _inputs.onPositionSubmitted) {
        const auto submit = _inputs.onPositionSubmitted;
        submit(digits);
    }
}

QString ClassicPosScreenState::hintText(ClassicField field) const
{
    // Indexed by the numeric value of the field, so the order here must follow the order of
    // ClassicField, and a new field needs its entry.
    static const char *const keysByField[] = {"quantity", "price", "discountPercent", "reference"};
    return _text.ui(QStringLiteral("keypad")) + QStringLiteral(": ")
           + _text.ui(QString::fromLatin1(keysByField[int(field)]));
}

void ClassicPosScreenState::_showHint(ClassicField field)
{
    _fieldHint = hintText(field);
    _hintTimer.start(); // restarts a running one
    emit changed();
}

// Hours appear only from one hour on: 59 gives "00:59" and 3725 gives "01:02:05". A negative span,
// as when the clock runs behind the start time, counts as zero.
QString ClassicPosScreenState::elapsedText(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return two(m) + u':' + two(s);
    return two(h) + u':' + two(m) + u':' + two(s);
}

QString ClassicPosScreenState::waitingText() const
{
    const QString caption = _text.ui(QStringLiteral("waitingTime"));
    if (!_inputs.waitingSince)
        return caption + QStringLiteral(" :");
    // Measured against the stored time, not a fresh one, so the text advances with tick() and
    // agrees with the clock on screen.
    return caption + QStringLiteral(" : ") + elapsedText(_inputs.waitingSince->secsTo(_now));
}

QString ClassicPosScreenState::clockText(const QDateTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString ClassicPosScreenState::accessText(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return QStringLiteral("—");
    // The year is put in as a plain number, and the line break sets the date above the time.
    return QString::number(time->date().year()) + time->toString(QStringLiteral("-MM-dd\nHH:mm:ss"));
}

QString ClassicPosScreenState::money(std::optional<Money> amount)
{
    return amount ? amount->text() : QString();
}
