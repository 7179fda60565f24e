/*
 * Lets the operator settle a partial close whose outcome was not seen. The history is first
 * narrowed to candidate documents by table and time; the dialog's state then holds the attempt,
 * those candidates and the selected index, and its `changed` signal makes the dialog refresh its
 * rows and keys. A key writes its action into a shared choice and accepts the dialog. The
 * coroutine that showed the dialog reads that choice afterwards, and treats every other way of
 * closing as no choice.
 */
#include "classic_pending_close_dialog.h"

#include "app_context.h"
#include "presenter.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int listHeight = 220;
const QString dateTimeShown = QStringLiteral("dd-MM-yyyy HH:mm:ss");

} // namespace

// Counts from the right, so the length of the token does not matter: in a ComId of 30 characters
// the time is read from index 7 to 20 and the last nine characters are skipped. An id that is too
// short, or whose 14 characters form no real date and time, gives none.
std::optional<QDateTime> classicComIdTime(const QString &comId)
{
    // token, yyyyMMddHHmmss, six digits of the second, a counter of three
    if (comId.size() < 23)
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(comId.right(23).left(14), QStringLiteral("yyyyMMddHHmmss"));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Patterns with a time are tried before those with a day alone, because a day pattern would also
// match the first ten characters of a full timestamp and lose its time. `withTime` is cleared
// first, so it stays false both for a day alone and for text that matches nothing.
std::optional<QDateTime> classicHistoryDocumentTime(const QString &text, bool *withTime)
{
    const QString value = text.trimmed();
    if (withTime)
        *withTime = false;
    // Patterns with seconds stand before those without: a pattern that ends at the minutes would
    // accept the first 16 characters of a longer value and drop its seconds.
    for (const char *format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "dd-MM-yyyy HH:mm:ss",
                               "dd/MM/yyyy HH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm", "dd-MM-yyyy HH:mm",
                               "dd/MM/yyyy HH:mm"}) {
        // A pattern is exactly as long as the text it matches, so its size tells where to cut: a
        // value of 23 characters with milliseconds is cut to 19 for a pattern with seconds.
        const QString pattern = QString::fromLatin1(format);
        // The server may add fractions of a second or a zone: the date and time before them decide.
        const QDateTime time = QDateTime::fromString(value.left(pattern.size()), pattern);
        if (time.isValid()) {
            if (withTime)
                *withTime = true;
            return time;
        }
    }
    for (const char *format : {"yyyy-MM-dd", "dd-MM-yyyy", "dd/MM/yyyy"}) {
        const QString pattern = QString::fromLatin1(format);
        const QDate day = QDate::fromString(value.left(pattern.size()), pattern);
        // The midnight given here is only a filler; `withTime` is still false, which tells the
        // caller to compare by day.
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    return std::nullopt;
}

// Drops the rows that cannot belong to the close and keeps the rest in the history's order, which
// is also the order of the dialog's rows and of the selected index.
QList<PosHistoryDocument> classicPendingCloseCandidates(const QList<PosHistoryDocument> &history,
                                                        const ClassicPendingClose &pending)
{
    QList<PosHistoryDocument> candidates;
    const QString table = pending.table.trimmed();
    for (const PosHistoryDocument &document : history) {
        const QString rowTable = document.mesa().trimmed();
        // The table rules a row out only when both sides name one; a blank on either side keeps
        // the row.
        if (!rowTable.isEmpty() && !table.isEmpty() && rowTable != table)
            continue;
        if (pending.sentAt && !pending.unreadable) {
            bool withTime = false;
            const std::optional<QDateTime> issued = classicHistoryDocumentTime(document.data(), &withTime);
            if (issued) {
                const QDateTime sent = *pending.sentAt;
                // The sent time is cut to whole seconds before comparing. A close sent at
                // 10:00:05.700 may have a document stamped 10:00:05, which would otherwise count
                // as earlier and be lost. A row with a day alone is dropped only when its day is
                // before the day of sending.
                const bool before = withTime ? *issued < QDateTime(sent.date(), QTime(sent.time().hour(),
                                                                                      sent.time().minute(),
                                                                                      sent.time().second()))
                                             : issued->date() < sent.date();
                if (before)
                    continue;
            }
        }
        candidates << document;
    }
    return candidates;
}

// ---- The state.

ClassicPendingCloseState::ClassicPendingCloseState(ClassicPendingClose pending, QList<PosHistoryDocument> candidates,
                                                   std::optional<QString> historyFailure, int selected,
                                                   QObject *parent)
    : QObject(parent), _pending(std::move(pending)), _candidates(std::move(candidates)),
      _historyFailure(std::move(historyFailure))
{
    // An index outside the candidates is ignored, so `_selected` is either -1 or valid for
    // `_candidates`; canOpen() and canMark() rely on this when they test only for 0 or more.
    if (selected >= 0 && selected < _candidates.size())
        _selected = selected;
}

void ClassicPendingCloseState::select(int index)
{
    if (index < 0 || index >= _candidates.size() || index == _selected)
        return;
    _selected = index;
    emit changed();
}

// ---- The dialog.

QString ClassicPendingCloseDialog::attemptText(const ClassicPendingClose &pending, const PosText &text)
{
    QStringList lines;
    lines << text.ui(QStringLiteral("ticket")) + QStringLiteral(": ") + pending.ticket;
    if (!pending.table.isEmpty())
        lines << text.ui(QStringLiteral("table")) + QStringLiteral(": ") + pending.table;
    // An unreadable record has no known amount or time, so just the ticket and the table, if any,
    // are listed. In a readable record a missing time shows as "-".
    if (!pending.unreadable) {
        lines << text.ui(QStringLiteral("pendingCloseAmount")) + QStringLiteral(": ") + pending.amount;
        lines << text.ui(QStringLiteral("pendingCloseSentAt")) + QStringLiteral(": ")
                     + (pending.sentAt ? pending.sentAt->toString(dateTimeShown) : QStringLiteral("-"));
    }
    return lines.join(u'\n');
}

QString ClassicPendingCloseDialog::candidateText(const PosHistoryDocument &document, const PosText &text)
{
    // Blank table, total and date are left out, so no two separators meet; the number and the
    // customer are added without a check.
    QStringList parts{document.displayNumber()};
    if (!document.mesa().isEmpty())
        parts << text.ui(QStringLiteral("table")) + u' ' + document.mesa();
    if (!document.valorTotal().isEmpty())
        parts << document.valorTotal();
    if (!document.data().isEmpty())
        parts << document.data();
    parts << document.displayCustomer();
    return parts.join(QStringLiteral("  ·  "));
}

ClassicPendingCloseDialog::ClassicPendingCloseDialog(ClassicPendingClose pending, QList<PosHistoryDocument> candidates,
                                                     std::optional<QString> historyFailure, int selected,
                                                     QWidget *parent)
    : ClassicDialogFrame(PosText::of(parent).ui(QStringLiteral("pendingCloseTitle")), parent)
{
    setObjectName(QStringLiteral("pending-close-dialog"));
    setFixedWidth(dialogWidth);
    const PosText text = PosText::of(parent);
    _state = new ClassicPendingCloseState(std::move(pending), std::move(candidates), std::move(historyFailure),
                                          selected, this);
    // Read from the state because `pending` has been moved from by now; the reference holds as
    // long as the state, which is a child of the dialog.
    const ClassicPendingClose &attempt = _state->pending();

    auto *layout = body();
    auto *lines = new QLabel(attemptText(attempt, text));
    lines->setObjectName(QStringLiteral("pending-close-attempt"));
    lines->setProperty("role", QStringLiteral("message"));
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lines);
    if (attempt.unreadable) {
        auto *unreadable = errorLine(QStringLiteral("pending-close-unreadable"));
        showError(unreadable, *attempt.unreadable);
        layout->addWidget(unreadable);
    }

    layout->addSpacing(10);
    layout->addWidget(caption(QStringLiteral("pending-close-candidates-label"),
                              text.ui(QStringLiteral("pendingCloseCandidates"))));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    const QList<PosHistoryDocument> &shown = _state->candidates();
    for (int i = 0; i < shown.size(); ++i) {
        auto *row = new QToolButton;
        row->setObjectName(QStringLiteral("pending-close-candidate-%1").arg(i));
        row->setText(candidateText(shown.at(i), text));
        row->setAccessibleName(row->text());
        row->setCheckable(true);
        row->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setMinimumHeight(40);
        row->setProperty("role", QStringLiteral("candidate"));
        // Captures the index by value. Row i stands for candidate i for the whole life of the
        // dialog, since the state offers no way to change its candidates.
        connect(row, &QToolButton::clicked, this, [this, i] { _state->select(i); });
        rows->addWidget(row);
        // Kept in the order of the candidates, so that _redraw can compare a row's place with the
        // selected index.
        _rows << row;
    }
    if (shown.isEmpty()) {
        auto *none = new QLabel(text.ui(QStringLiteral("pendingCloseNoCandidates")));
        none->setObjectName(QStringLiteral("pending-close-no-candidates"));
        none->setProperty("role", QStringLiteral("message"));
        rows->addWidget(none);
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pending-close-candidates"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(listHeight);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setWidget(list);
    layout->addWidget(scroll);
    // Shown in addition to the list, whose "no candidates" text alone would suggest that the
    // history had been read.
    if (_state->historyFailure()) {
        auto *failed = errorLine(QStringLiteral("pending-close-history-failed"));
        showError(failed, text.ui(QStringLiteral("pendingCloseHistoryFailed")) + u' ' + *_state->historyFailure());
        layout->addWidget(failed);
    }

    const QString plain = QString::fromLatin1(plainSprite);
    const QString main = QString::fromLatin1(mainSprite);
    auto *cancel = addButton(QStringLiteral("pending-close-cancel"), text.ui(QStringLiteral("close")), plain);
    // Rejecting leaves the shared choice untouched, so the caller gets `leave`.
    setButtonTap(cancel, [this] { reject(); }, plain);
    auto *discard = addButton(QStringLiteral("pending-close-discard"), text.ui(QStringLiteral("pendingCloseDiscard")),
                              plain);
    setButtonTap(discard, [this] { _finish(ClassicPendingCloseChoice::Action::discard); }, plain);
    // This key and the next two are kept as members because _redraw gives and takes their taps as
    // the selection changes. Cancel and discard depend on nothing in the state, so their taps are
    // set once here.
    _repeat = addButton(QStringLiteral("pending-close-repeat"), text.ui(QStringLiteral("pendingCloseRepeat")), main);
    _open = addButton(QStringLiteral("pending-close-open"), text.ui(QStringLiteral("open")), main);
    _mark = addButton(QStringLiteral("pending-close-mark"), text.ui(QStringLiteral("pendingCloseMark")), main);

    connect(_state, &ClassicPendingCloseState::changed, this, &ClassicPendingCloseDialog::_redraw);
    // The state was built before the connection and has signalled nothing to the dialog, so a
    // preselected row and the first taps of the three keys come from this call.
    _redraw();
}

void ClassicPendingCloseDialog::_redraw()
{
    for (int i = 0; i < _rows.size(); ++i)
        _rows.at(i)->setChecked(i == _state->selected());
    const QString main = QString::fromLatin1(mainSprite);
    using Action = ClassicPendingCloseChoice::Action;
    // A key whose condition fails gets an empty tap, which replaces the one of an earlier redraw.
    // With no row selected, open and mark have none, while repeat depends on the record alone.
    setButtonTap(_open, _state->canOpen() ? ClassicButton::Tap([this] { _finish(Action::open); }) : ClassicButton::Tap(),
                 main);
    setButtonTap(_mark, _state->canMark() ? ClassicButton::Tap([this] { _finish(Action::mark); }) : ClassicButton::Tap(),
                 main);
    setButtonTap(_repeat,
                 _state->canRepeat() ? ClassicButton::Tap([this] { _finish(Action::repeat); }) : ClassicButton::Tap(),
                 main);
}

void ClassicPendingCloseDialog::_finish(ClassicPendingCloseChoice::Action action)
{
    // The choice is filled before accept(), because accepting ends the dialog and lets the waiting
    // coroutine read it. The selected index is stored for every action, so for repeat and discard
    // it may be -1 or a row that plays no part.
    _choice->action = action;
    _choice->candidate = _state->selected();
    accept();
}

QCoro::Task<ClassicPendingCloseChoice> showClassicPendingCloseDialog(QWidget *context, ClassicPendingClose pending,
                                                                     QList<PosHistoryDocument> candidates,
                                                                     std::optional<QString> historyFailure,
                                                                     int selected)
{
    Presenter *presenter = AppContext::instance().presenter;
    if (!presenter)
        co_return ClassicPendingCloseChoice{};
    auto *dialog = new ClassicPendingCloseDialog(std::move(pending), std::move(candidates), std::move(historyFailure),
                                                 selected, context);
    // The shared choice is taken before the dialog is shown, since after the wait the dialog
    // itself may be gone; nothing below touches `dialog` again.
    const auto choice = dialog->choice();
    auto shown = presenter->showDialog(dialog);
    const int code = co_await std::move(shown);
    // Any other result gives a fresh default choice, so a row that was selected before closing is
    // not reported.
    if (code != QDialog::Accepted)
        co_return ClassicPendingCloseChoice{};
    co_return *choice;
}
