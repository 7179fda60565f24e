#pragma once

#include "global_data.h"
#include "pos_history_document.h"
#include "pos_report_content.h"

#include <QFrame>
#include <QScrollArea>
#include <QWidget>

class _PosReportScreenState;
class Navigator;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The chips of the four reports, scrolling sideways. `onSelect` runs for any chip, the selected one included.
class _ReportSelector final : public QScrollArea
{
    Q_OBJECT
public:
    _ReportSelector(const QList<PosReportDefinition> &definitions, QWidget *parent = nullptr);
    void setSelection(const QString &selectedId, bool enabled);

signals:
    void selected(const QString &id);

private:
    QList<QPushButton *> _chips;
    QStringList _ids;
};

// The top of the sheet: title, company, the dashed line, tax number, "POS" and the time of drawing.
class _ReportHeader final : public QWidget
{
    Q_OBJECT
public:
    _ReportHeader(const QString &title, const QString &companyName, const QString &taxNumber, const QString &dateTime,
                  const QString &taxNumberLabel, QWidget *parent = nullptr);
};

// One line of the on-screen table: the header labels, or the cells of a row.
class _ReportTableRow final : public QWidget
{
    Q_OBJECT
public:
    _ReportTableRow(const QList<_ReportColumn> &columns, const PosText &texts, const std::optional<PosReportRow> &row,
                    bool header, const QString &namePrefix, QWidget *parent = nullptr);

    // The text a cell shows: the column's value, named for its kind.
    static QString cellText(const _ReportColumn &column, const PosReportRow &row, const PosText &texts);
    // A column's share of the row: its flex in tenths.
    static int share(const _ReportColumn &column);
};

// The table of a report: the header line, a small gap and one line per row.
class _ReportTable final : public QWidget
{
    Q_OBJECT
public:
    _ReportTable(const QString &reportId, const QList<PosReportRow> &rows, const PosText &texts,
                 QWidget *parent = nullptr);
};

// The report as a small printed sheet: 560 wide for the report by product, 360 for the others.
class _ReportSheet final : public QFrame
{
    Q_OBJECT
public:
    static constexpr int wideSheet = 560;
    static constexpr int narrowSheet = 360;

    // `leftOut`: rows of the report not among `rows`; a line under the table says how many.
    _ReportSheet(const PosReportDefinition &definition, const QList<PosReportRow> &rows, qsizetype leftOut,
                 const QString &empresa, const QString &descricao, const PosText &texts, const QDateTime &drawnAt,
                 QWidget *parent = nullptr);
    static int widthFor(const QString &reportId) { return reportId == u"4" ? wideSheet : narrowSheet; }
};

// The server's four sales reports of the session's company, one at a time on a printed-looking sheet, with the
// report shown printed on the receipt printer. Opened from the workspace's menu; gives nothing back.
class PosReportScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PosReportScreen(GlobalData data, Navigator *navigator = nullptr, QWidget *parent = nullptr);
    ~PosReportScreen() override;

    _PosReportScreenState &state() const { return *_state; }
    static constexpr char routeName[] = "reports";

private:
    void _refresh();
    void _buildBody();
    void _leave();

    _PosReportScreenState *_state;
    Navigator *_navigator;
    bool _sheetStale = true;

    QToolButton *_print = nullptr;
    QToolButton *_refreshButton = nullptr;
    _ReportSelector *_selector = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_errorPage = nullptr;
    QLabel *_error = nullptr;
    QScrollArea *_sheetPage = nullptr;
};
