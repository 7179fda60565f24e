#pragma once

#include "global_data.h"
#include "pos_history_document.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

// The reports screen: which report is selected, its load and its rows, and the printout of the report shown.
// Drawn by PosReportScreen; tests drive it alone.
class _PosReportScreenState : public QObject
{
    Q_OBJECT
public:
    _PosReportScreenState(GlobalData data, PosText texts, QObject *parent = nullptr);
    ~_PosReportScreenState() override;

    const QString &selectedId() const { return _selectedId; }
    bool loading() const { return _loading; }
    bool printing() const { return _printing; }
    const std::optional<QString> &error() const { return _error; }
    const QList<PosReportRow> &rows() const { return _rows; }
    // How many rows of the report shown are not among `rows` (past the most a report shows).
    qsizetype leftOutRows() const { return _leftOutRows; }
    const GlobalData &data() const { return _data; }
    const PosText &texts() const { return _texts; }
    PosReportDefinition selectedReport() const;
    // A report is on the sheet: loaded, without failure (it may have no rows).
    bool reportShown() const { return !_loading && !_error; }
    // The print button may start a printout.
    bool canPrint() const { return reportShown() && !_printing; }

    // Loads a report (a chip, refresh, retry); the rows shown stay until the new ones arrive.
    QCoro::Task<void> _loadReport(QString id);
    // Prints the report shown on the receipt printer; nothing while none is shown.
    QCoro::Task<void> _printCurrentReport();

    // The screen is gone: late answers change nothing.
    void close() { _shown = false; }
    static bool stillShown(const QPointer<_PosReportScreenState> &alive) { return alive && alive->_shown; }

signals:
    void changed();

private:
    GlobalData _data;
    PosText _texts;
    QString _selectedId = QStringLiteral("1");
    bool _loading = true;
    bool _printing = false;
    std::optional<QString> _error;
    QList<PosReportRow> _rows;
    qsizetype _leftOutRows = 0;
    int _loadGeneration = 0;
    bool _shown = true;
};
