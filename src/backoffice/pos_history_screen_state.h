#pragma once

#include "global_data.h"
#include "linha_pos.h"
#include "pos_fiscal_data.h"
#include "pos_history_document.h"
#include "pos_invoice.h"
#include "pos_iva_summary.h"
#include "pos_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

// The document history: the last documents the server reports for the session, the search over them, and the
// reopening of one into its print-ready form. Drawn by PosHistoryScreen; tests drive it alone.
class _PosHistoryScreenState : public QObject
{
    Q_OBJECT
public:
    _PosHistoryScreenState(GlobalData data, PosText texts, QObject *parent = nullptr);
    ~_PosHistoryScreenState() override;

    bool loading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<PosHistoryDocument> &documents() const { return _documents; }
    const QString &search() const { return _search; }
    // A document is being reopened: the loading dialog is up.
    bool opening() const { return _opening; }
    const GlobalData &data() const { return _data; }
    const PosText &texts() const { return _texts; }

    // Each change of the search field.
    void setSearch(const QString &text);
    // The documents the search lets through, in the server's order.
    QList<PosHistoryDocument> _filteredDocuments() const;
    // Lower case, "/" and "-" as blanks, "," as ".", white space made single, trimmed.
    static QString _normalizeSearch(const QString &text);

    // The trimmed value of the first name the row has with a value; else of the first element whose name matches
    // one of them by its letters and digits alone, in any case; else "".
    static QString _first(const PosSoapRow &row, const QStringList &names);
    // The entries of the list reply, in the server's order: rows without ticket, number, type and total are
    // dropped, and a row with the ticket, type, series, number and date of an earlier one is left out.
    static QList<PosHistoryDocument> _parseHistory(const QString &reply);
    // The lines of a ticket reply; rows without reference, description and quantity are left out.
    static QList<LinhaPos> _parseLines(const QString &reply);
    // What a reopening reads of the ticket reply: its lines (as _parseLines) and its fiscal fields (as
    // PosFiscalParser::parse), from one reading of the reply.
    struct _TicketReading
    {
        QList<LinhaPos> lines;
        PosFiscalData fiscal;
    };
    static _TicketReading _readTicket(const QString &reply);
    // The tax summary of a reopened document: the Pos.IVA reply's rows, or the ticket reply's when that reply is
    // missing, blank, unreadable or holds no tax row (a fault, say).
    static QList<PosIvaSummary> _taxSummary(const QString &ticketReply, const std::optional<QString> &ivaReply);
    // The print-ready document of a history entry from what its ticket read gave.
    static PosInvoice _buildInvoice(const PosHistoryDocument &document, const GlobalData &data,
                                    const PosFiscalData &fiscal, const QList<PosIvaSummary> &taxes,
                                    const QList<LinhaPos> &lines);

    // The print-ready document of an entry, from the whole read of its ticket and its tax summary. Fails when the
    // ticket read gives nothing.
    static QCoro::Task<PosInvoice> _reopenDocument(GlobalData data, PosHistoryDocument document);

    // Loads the list: at creation, by refresh and by retry.
    QCoro::Task<void> _loadHistory();
    // Reads the whole ticket of an entry and builds its document (documentReady), or shows why not.
    QCoro::Task<void> _openDocument(PosHistoryDocument document);

    // The screen is gone: late answers change nothing.
    void close() { _shown = false; }
    static bool stillShown(const QPointer<_PosHistoryScreenState> &alive) { return alive && alive->_shown; }

signals:
    void changed();
    // A new list came: the search is empty again, and the field must follow.
    void searchCleared();
    // A reopened document is ready for the preview.
    void documentReady(const PosInvoice &invoice);

private:
    GlobalData _data;
    PosText _texts;
    bool _loading = true;
    std::optional<QString> _error;
    QList<PosHistoryDocument> _documents;
    QString _search;
    bool _opening = false;
    bool _shown = true;
};
