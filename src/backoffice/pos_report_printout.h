#pragma once

#include "pos_history_document.h"
#include "pos_text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A sales report laid out as plain text lines for the receipt printer, for a line width in characters (48 on
// 80 mm paper, 42 otherwise; the columns are drawn on 42 and scaled). A pure function of what it is given.
//
// Amounts are never cut: a total or quantity wider than its column widens it, and the text column beside it
// gives up the room, so the line keeps its width and the figure stays whole. Text is cut without a mark.
class PosReportPrintout
{
public:
    // What the printout shows.
    struct Sheet
    {
        PosReportDefinition report;
        QList<PosReportRow> rows;
        QString empresa;
        QString descricao;
        QDateTime printedAt; // local time
        // Rows of the report that are not among `rows`: a line under the table says how many.
        qsizetype leftOut = 0;
    };

    // The whole printout: the centred header block between rules, the table (with the line of the rows left out,
    // when some were), a closing rule.
    static QStringList _buildPrintLines(const Sheet &sheet, const PosText &texts, int width);
    // The table: a header line and one line per row; without rows the single line ui "noResults".
    static QStringList _buildTablePrintLines(const QString &id, const QList<PosReportRow> &rows, const PosText &texts,
                                             int width);

    // White space made single and trimmed, then centred by leading spaces; a text of the width or longer is
    // returned whole.
    static QString _centerPrint(const QString &text, int width);
    // White space made single and trimmed, then cut to `width` or padded on the right (`_fitLeft`: on the left).
    static QString _fit(const QString &text, int width);
    static QString _fitLeft(const QString &text, int width);
    // width × base / 42, rounded, held between 3 and width.
    static int _proportionalWidth(int width, int base);
    // What is left of the width after the columns and their gaps, held between 3 and width.
    static int _remainingWidth(int width, const QList<int> &widths, int gaps);

    static constexpr int referenceWidth = 42;
};
