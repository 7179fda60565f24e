/*
 * Shows one sales report at a time and lets the user reload or print it. The chips and the
 * refresh, retry and print buttons only start calls on the state object; what changes there comes
 * back through its changed signal, and _refresh then sets the buttons, the chips and one of three
 * pages: loading, error or sheet. The sheet is a tree of widgets built from the state's rows, and
 * _sheetStale decides when it is rebuilt. The state is a child of the screen and is closed before
 * the screen goes.
 */
#include "pos_report_screen.h"

#include "app_context.h"
#include "backoffice_page_parts.h"
#include "detach.h"
#include "front_style.h"
#include "navigator.h"
#include "pos_report_screen_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {
const FrontStyle &look()
{
    return FrontStyle::of(QStringLiteral("backoffice"));
}


// The number of dashes in the sheet's heading. The two gaps below are in pixels.
constexpr int dashedRule = 27;
constexpr int rowGap = 4;
// Kept free at the right of each cell, and also used as the space under the header line.
constexpr int cellGap = 6;

// A 24-dot icon drawn in white on the app bar.
QIcon barIcon(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // This pen is only the starting one; a drawing may set its own, as the ring does.
    painter.setPen(QPen(look().colour(QStringLiteral("on-bar")), 1.8));
    draw(painter);
    return QIcon(pixmap);
}

// The print button's printer: the paper going in, the body, the sheet coming out.
QIcon printerIcon()
{
    return barIcon([](QPainter &painter) {
        painter.drawRect(QRectF(7, 3, 10, 5));
        painter.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        // Filling with the bar's colour hides the body's lower edge where the outgoing sheet
        // overlaps it, between y = 13 and y = 17.
        painter.setBrush(look().colour(QStringLiteral("bar")));
        painter.drawRect(QRectF(7, 13, 10, 8));
    });
}

// A small progress ring for the print button while a printout runs.
QIcon ringIcon()
{
    return barIcon([](QPainter &painter) {
        painter.setPen(QPen(look().colour(QStringLiteral("on-bar")), 2.5));
        // Angles are in sixteenths of a degree and negative ones run clockwise. The arc starts at
        // twelve o'clock and covers 270 degrees, so the quarter from nine to twelve stays open.
        // The picture is still, not animated.
        painter.drawArc(QRectF(4, 4, 16, 16), 90 * 16, -270 * 16);
    });
}

QLabel *centred(const QString &text, const QString &name, QWidget *parent, int pointDelta = 0, bool bold = false)
{
    QLabel *label = backofficeCentredLabel(text, name, parent);
    // The size is relative to the font the label already has. Without a change the font is not set
    // at all, so the label goes on following its parent's font.
    if (pointDelta || bold) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() + pointDelta);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

// The page behind the sheet, which paints the sheet's soft shadow (below it, a little lower) in the part of it being
// drawn. A graphics effect would draw the whole sheet into an image of its full height on every paint, and a
// long report's sheet is many screens tall.
class SheetCanvas final : public QWidget
{
public:
    using QWidget::QWidget;
    // Set after construction. It becomes null by itself when the sheet is destroyed, and painting
    // then draws nothing.
    QPointer<QWidget> sheet;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!sheet)
            return;
        static constexpr int blur = 7;
        static constexpr int drop = 3;
        QPainter painter(this);
        // Restricts the work to the exposed part, so scrolling a tall sheet does not paint the
        // whole shadow again.
        painter.setClipRegion(event->region());
        painter.setPen(Qt::NoPen);
        // A parent paints before its children, so the sheet covers the middle of these rectangles
        // and only their rims show. The shadow reaches 7 pixels to the sides and 7 + 3 = 10 below
        // the sheet.
        const QRect below = sheet->geometry().translated(0, drop);
        // Rings from the widest and faintest inwards; each adds its alpha over the ones outside it.
        for (int ring = blur; ring >= 1; --ring) {
            painter.setBrush(look().colour(QStringLiteral("sheet-shadow")));
            painter.drawRoundedRect(below.adjusted(-ring, -ring, ring, ring), ring, ring);
        }
    }
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("role", "divider");
    line->setFixedHeight(2);
    return line;
}

} // namespace

// ---- Views without state.

_ReportSelector::_ReportSelector(const QList<PosReportDefinition> &definitions, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("report-selector"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    for (const PosReportDefinition &definition : definitions) {
        auto *chip = new QPushButton(definition.id + QStringLiteral(". ") + definition.title, strip);
        chip->setObjectName(QStringLiteral("report-chip-") + definition.id);
        chip->setProperty("role", "chip");
        // A click toggles the chip at once, so clicking the selected chip unchecks it. The next
        // setSelection puts the right check mark back.
        chip->setCheckable(true);
        // The lambda outlives the loop, so it needs its own copy of the id.
        const QString id = definition.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { emit selected(id); });
        layout->addWidget(chip);
        // Both lists are filled together and must keep the same order, since setSelection pairs
        // them by index.
        _chips << chip;
        _ids << id;
    }
    layout->addStretch();
    setWidget(strip);
    setFixedHeight(strip->sizeHint().height() + 4);
}

void _ReportSelector::setSelection(const QString &selectedId, bool enabled)
{
    for (qsizetype i = 0; i < _chips.size(); ++i) {
        // setChecked does not emit clicked, so setting the selection from the state cannot start
        // another load. An id that belongs to no chip leaves all of them unchecked.
        _chips[i]->setChecked(_ids.at(i) == selectedId);
        _chips[i]->setEnabled(enabled);
    }
}

_ReportHeader::_ReportHeader(const QString &title, const QString &companyName, const QString &taxNumber,
                             const QString &dateTime, const QString &taxNumberLabel, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(centred(title, QStringLiteral("report-sheet-title"), this, 0, true));
    layout->addWidget(centred(companyName, QStringLiteral("report-sheet-company"), this, 6, true));
    layout->addWidget(centred(QString(dashedRule, u'-'), QStringLiteral("report-sheet-dashes"), this));
    layout->addWidget(centred(taxNumberLabel + QStringLiteral(" : ") + taxNumber, QStringLiteral("report-sheet-tax"), this));
    layout->addWidget(centred(QStringLiteral("POS"), QStringLiteral("report-sheet-pos"), this));
    layout->addWidget(centred(dateTime, QStringLiteral("report-sheet-time"), this));
}

QString _ReportTableRow::cellText(const _ReportColumn &column, const PosReportRow &row, const PosText &texts)
{
    // The lookup comes first, and the kind then decides whether the value is translated. A code
    // without a known name is shown as it came.
    const QString value = _reportValue(row, column.tags);
    switch (column.kind) {
    case _ReportValueKind::paymentType:
        return _localizedPaymentText(value, texts);
    case _ReportValueKind::documentType:
        return _localizedDocumentText(value, texts);
    case _ReportValueKind::normal:
        break;
    }
    return value;
}

int _ReportTableRow::share(const _ReportColumn &column)
{
    // Layout stretch factors are whole numbers, so tenths keep one decimal of the flex: columns of
    // 1 and 1.5 become 10 and 15 and share the row 40 to 60.
    return int(std::lround(column.flex * 10));
}

_ReportTableRow::_ReportTableRow(const QList<_ReportColumn> &columns, const PosText &texts,
                                 const std::optional<PosReportRow> &row, bool header, const QString &namePrefix,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, header ? 0 : rowGap);
    layout->setSpacing(0);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const _ReportColumn &column = columns.at(c);
        // Without a row the cell falls back to the column's label, even when the header flag is
        // off; the flag alone decides the bold font and the bottom gap.
        auto *cell = new QLabel(header || !row ? column.label : cellText(column, *row, texts), this);
        // Values come from the server's reply. Plain text keeps a value with angle brackets from
        // being read as markup.
        cell->setTextFormat(Qt::PlainText);
        cell->setObjectName(namePrefix + QString::number(c));
        cell->setWordWrap(true);
        cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        cell->setContentsMargins(0, 0, cellGap, 0);
        // Each line of the table is a widget with its own layout, so nothing shared aligns the
        // columns. Ignoring the width of the text leaves the stretch factors alone to decide,
        // which gives every line the same columns. Long text wraps and makes the line taller.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (header) {
            QFont font = cell->font();
            font.setPointSizeF(font.pointSizeF() + 0.5);
            font.setBold(true);
            cell->setFont(font);
        }
        layout->addWidget(cell, share(column));
    }
}

_ReportTable::_ReportTable(const QString &reportId, const QList<PosReportRow> &rows, const PosText &texts,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("report-table"));
    const QList<_ReportColumn> columns = _reportColumns(reportId, texts);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new _ReportTableRow(columns, texts, std::nullopt, true, QStringLiteral("report-header-"), this));
    layout->addSpacing(cellGap);
    // Row and column are both counted from 0 in the object names: the second cell of the fourth
    // row is "report-cell-3-1".
    for (qsizetype r = 0; r < rows.size(); ++r)
        layout->addWidget(new _ReportTableRow(columns, texts, rows.at(r), false,
                                              QStringLiteral("report-cell-%1-").arg(r), this));
}

_ReportSheet::_ReportSheet(const PosReportDefinition &definition, const QList<PosReportRow> &rows, qsizetype leftOut,
                           const QString &empresa, const QString &descricao, const PosText &texts,
                           const QDateTime &drawnAt, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("report-sheet"));
    // The width depends on the report alone, so long values make the sheet taller and never wider.
    setFixedWidth(widthFor(definition.id));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(new _ReportHeader(definition.title, _reportCompanyName(empresa, descricao), _nifEmpresa(empresa),
                                        _reportTimestamp(drawnAt), texts.ui(QStringLiteral("taxId")), this));
    layout->addWidget(divider(this));
    // An empty report keeps its heading and both dividers but gets no column headers.
    if (rows.isEmpty())
        layout->addWidget(centred(texts.ui(QStringLiteral("noResults")), QStringLiteral("report-no-results"), this));
    else
        layout->addWidget(new _ReportTable(definition.id, rows, texts, this));
    if (leftOut > 0)
        layout->addWidget(centred(_reportLeftOutLine(leftOut, texts), QStringLiteral("report-left-out"), this));
    layout->addWidget(divider(this));
}

// ---- The screen.

PosReportScreen::PosReportScreen(GlobalData data, Navigator *navigator, QWidget *parent)
    : QWidget(parent), _state(new _PosReportScreenState(std::move(data), PosText::current(), this)),
      _navigator(navigator ? navigator : AppContext::instance().navigator)
{
    setObjectName(QStringLiteral("report-screen"));
    setAttribute(Qt::WA_StyledBackground);
    FrontStyle::of(QStringLiteral("backoffice")).applyTo(this);
    const PosText &texts = _state->texts();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QString prefix = QStringLiteral("report");
    BackofficeAppBar appBar = backofficeAppBar(this, prefix, texts.ui(QStringLiteral("reports")), texts);
    _print = appBar.addAction(QStringLiteral("report-print"), texts.ui(QStringLiteral("print")));
    _refreshButton = appBar.addRefresh(prefix, texts);
    layout->addWidget(appBar.bar);

    _selector = new _ReportSelector(_localizedReports(texts), this);
    layout->addWidget(_selector);

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("report-body"));
    _loadingPage = backofficeLoadingPage(_body, prefix);
    const BackofficeErrorPage errorPage = backofficeErrorPage(_body, prefix, texts);
    _errorPage = errorPage.page;
    _error = errorPage.message;
    QPushButton *retry = errorPage.retry;

    _sheetPage = new QScrollArea(_body);
    _sheetPage->setObjectName(QStringLiteral("report-scroll"));
    _sheetPage->setFrameShape(QFrame::NoFrame);
    // Lets the canvas fill the viewport, which the stretches on both sides of the sheet need in
    // order to centre it.
    _sheetPage->setWidgetResizable(true);
    _body->addWidget(_loadingPage);
    _body->addWidget(_errorPage);
    _body->addWidget(_sheetPage);
    layout->addWidget(_body, 1);

    connect(appBar.back, &QToolButton::clicked, this, &PosReportScreen::_leave);
    // The state is the context object of these connections, so they end with it and no lambda
    // calls a deleted state. Refresh and retry do the same thing: both reload the report selected
    // at the time of the click. A chip passes its own id.
    connect(_print, &QToolButton::clicked, _state, [this] { detach(_state->_printCurrentReport(), "printCurrentReport"); });
    connect(_refreshButton, &QToolButton::clicked, _state, [this] { detach(_state->_loadReport(_state->selectedId()), "loadReport"); });
    connect(retry, &QPushButton::clicked, _state, [this] { detach(_state->_loadReport(_state->selectedId()), "loadReport"); });
    connect(_selector, &_ReportSelector::selected, _state, [this](const QString &id) { detach(_state->_loadReport(id), "loadReport"); });
    connect(_state, &_PosReportScreenState::changed, this, &PosReportScreen::_refresh);

    // The changed signal is already connected, so what the first load reports reaches the widgets.
    // This direct call sets the buttons, chips and page before any signal arrives.
    _refresh();
    detach(_state->_loadReport(QStringLiteral("1")), "loadReport");
}

PosReportScreen::~PosReportScreen()
{
    // Runs before the base class deletes the children, while the state still exists.
    _state->close();
}

void PosReportScreen::_leave()
{
    // After leaving, the destructor calls close() again, so close() has to bear a second call.
    _state->close();
    // Pops only while this screen is on top; otherwise another page would be removed in its place.
    // The pop comes last, and no member is used after it.
    if (_navigator && _navigator->top() == this && _navigator->canPop())
        _navigator->pop();
}

// Runs for every change of the state, so it derives everything from the current values and can be
// repeated at will. While a report loads, refresh and chips are disabled, which keeps the user
// from starting a second load.
void PosReportScreen::_refresh()
{
    const _PosReportScreenState &s = *_state;
    _print->setEnabled(s.canPrint());
    _print->setIcon(s.printing() ? ringIcon() : printerIcon());
    _refreshButton->setEnabled(!s.loading());
    _selector->setSelection(s.selectedId(), !s.loading());
    _buildBody();
}

void PosReportScreen::_buildBody()
{
    const _PosReportScreenState &s = *_state;
    if (s.loading()) {
        // Loading and errors both mark the sheet as outdated. New rows are shown only if a refresh
        // has seen one of these two states since the last drawing, so a load that never reported
        // itself as loading would leave the old sheet in place.
        _sheetStale = true;
        _body->setCurrentWidget(_loadingPage);
        return;
    }
    if (s.error()) {
        _sheetStale = true;
        _error->setText(*s.error());
        _body->setCurrentWidget(_errorPage);
        return;
    }
    // A refresh for another reason, such as the start or end of a printout, finds the flag
    // cleared. The row widgets, the scroll position and the time on the sheet then stay as they
    // are.
    if (_sheetStale) {
        // The sheet is drawn once per load, with the time of its drawing.
        _sheetStale = false;
        // Created without a parent because setWidget below takes ownership. The sheet is a child
        // of the canvas and goes with it.
        auto *canvas = new SheetCanvas;
        auto *centre = new QHBoxLayout(canvas);
        // The margins leave room for the shadow: 7 of the 12 pixels at the sides, 10 of the 16 at
        // the bottom.
        centre->setContentsMargins(12, 16, 12, 16);
        centre->addStretch();
        canvas->sheet = new _ReportSheet(s.selectedReport(), s.rows(), s.leftOutRows(), s.data().empresa(),
                                         s.data().descricao(), s.texts(), _reportNow(), canvas);
        // Top alignment keeps a short sheet at its natural height instead of stretching it to the
        // viewport.
        centre->addWidget(canvas->sheet, 0, Qt::AlignTop);
        centre->addStretch();
        _sheetPage->setWidget(canvas); // the previous sheet is deleted
    }
    _body->setCurrentWidget(_sheetPage);
}
