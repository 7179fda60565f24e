/*
 * Runs the two asynchronous jobs of the reports screen, loading a report's rows and printing the
 * loaded ones, and emits changed() at each step so that the view reads the new values. Each job is
 * a coroutine that can outlive the object, so after a wait it touches members only once
 * stillShown() has agreed. A load also carries a generation number, which lets the latest request
 * win. Printing depends on a finished load without error and works on a copy of its result.
 */
#include "pos_report_screen_state.h"

#include "backoffice_logging.h"
#include "backoffice_page_parts.h"
#include "pos_error.h"
#include "pos_report_content.h"
#include "pos_report_printout.h"
#include "pos_service.h"
#include "thermal_printer_service.h"

// No load starts here. _loading begins as true, so canPrint() stays false until a first
// _loadReport() has succeeded.
_PosReportScreenState::_PosReportScreenState(GlobalData data, PosText texts, QObject *parent)
    : QObject(parent), _data(std::move(data)), _texts(std::move(texts))
{
}

_PosReportScreenState::~_PosReportScreenState()
{
    _shown = false;
}

PosReportDefinition _PosReportScreenState::selectedReport() const
{
    return _reportDefinition(_selectedId, _texts);
}

QCoro::Task<void> _PosReportScreenState::_loadReport(QString id)
{
    QPointer<_PosReportScreenState> alive(this);
    // With two quick choices the first load holds stamp 1 and the second raises the generation to
    // 2. Whatever the first brings back later, rows or failure, finds 2 instead of 1 and is
    // dropped.
    const int stamp = ++_loadGeneration;
    const auto current = [&alive, stamp] { return stillShown(alive) && alive->_loadGeneration == stamp; };
    const PosText texts = _texts;
    _selectedId = id;
    _loading = true;
    _error.reset();
    emit changed();

    std::optional<QString> failure;
    QList<PosReportRow> rows;
    qsizetype leftOut = 0;
    try {
        auto request = PosService::getPosReport(_data, id);
        const std::optional<QString> reply = co_await request;
        if (!current())
            co_return;
        // No reply is told in the interface's own words; any other failure through the operator's message.
        if (!reply || reply->trimmed().isEmpty()) {
            failure = texts.ui(QStringLiteral("posReportNoResponse"), {{QStringLiteral("id"), id}});
        } else {
            // Of a report of more rows than the sheet shows, the first ones are kept and the rest counted.
            _ReportRows found = _parseRows(*reply, maxShownReportRows);
            // The count is read while the parsed result is still whole, before its rows are moved
            // away.
            leftOut = found.leftOut();
            rows = std::move(found.rows);
        }
    } catch (const std::exception &error) {
        if (!current())
            co_return;
        qCDebug(lcBackoffice) << "report" << id << "failed:" << error.what();
        failure = texts.message(error);
    }
    // Error, rows, count and loading flag change together before the one signal, so a listener
    // never sees a new error beside the rows of the previous report.
    _error = failure;
    _rows = failure ? QList<PosReportRow>() : std::move(rows);
    _leftOutRows = failure ? 0 : leftOut;
    _loading = false;
    emit changed();
}

QCoro::Task<void> _PosReportScreenState::_printCurrentReport()
{
    // After a failed load the rows are empty: printing them would put "no results" on paper as the report.
    if (!canPrint())
        co_return;
    QPointer<_PosReportScreenState> alive(this);
    const PosText texts = _texts;
    // The sheet is a copy, so another report loaded during the printout cannot change what reaches
    // the paper.
    PosReportPrintout::Sheet sheet{.report = selectedReport(),
                                   .rows = _rows,
                                   .empresa = _data.empresa(),
                                   .descricao = _data.descricao(),
                                   .printedAt = {},
                                   .leftOut = _leftOutRows};
    // Set before the first wait, so a second call meets canPrint() as false and ends at once.
    _printing = true;
    emit changed();

    ThermalPrinterService printer;
    try {
        auto widthRead = printer.configuredTextLineWidth();
        const int width = co_await widthRead;
        sheet.printedAt = _reportNow();
        auto printed = printer.printTextLines(PosReportPrintout::_buildPrintLines(sheet, texts, width));
        co_await printed;
        if (stillShown(alive))
            backofficeSnack(texts.ui(QStringLiteral("reportPrintSuccess")));
    } catch (const std::exception &failure) {
        if (stillShown(alive))
            backofficeSnack(texts.message(failure));
    }
    // Closing the screen does not stop a printout under way; only its message and this state
    // change are dropped.
    if (!stillShown(alive))
        co_return;
    _printing = false;
    emit changed();
}
