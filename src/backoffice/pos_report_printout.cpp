/*
 * Turns a report into text lines for a given width in characters. The header block is centred line
 * by line. For the table, the report id picks the columns and their first widths, every cell is
 * read and cleaned once, the amount columns are widened to those values, and only then are the
 * header and the rows formatted. Column widths therefore have to be final before the first table
 * line is made. Nothing is kept between calls.
 */
#include "pos_report_printout.h"

#include "pos_invoice_portugal_text_formatter.h"
#include "pos_report_content.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The lower bound of both width calculations. The widening for amounts does not observe it and can
// shrink a text column to 0.
constexpr int minimumColumn = 3;

// One column of the printed table.
struct PrintColumn
{
    QString header;
    int width = 0;
    bool amount = false;     // never cut
    bool rightAligned = false;
    std::function<QString(const PosReportRow &)> value;
    QList<int> givers = {};  // for an amount: the text columns that give up room for it, nearest first
};

QString documentOf(const PosReportRow &row, const PosText &texts)
{
    return _localizedDocumentText(_reportValue(row, ReportTags::printDocument), texts);
}

QString descriptionOf(const PosReportRow &row)
{
    const QString description = _reportValue(row, ReportTags::description);
    const QString reference = _reportValue(row, ReportTags::reference);
    // With a reference but no description the result starts with a space, which the cleaning of
    // the cells removes again.
    return reference.isEmpty() ? description : description + u' ' + reference;
}

// The bases are widths on a 42-character line, with one space between columns. Report 2 at 42 gets
// 18 and 13, which leaves 42 - 2 - 18 - 13 = 9 for the total; at 48 the three are 21, 15 and 10.
// An id other than 2, 3 or 4 falls through to the two columns at the end.
QList<PrintColumn> columnsFor(const QString &id, const PosText &texts, int width)
{
    const auto total = [](const PosReportRow &row) { return _reportValue(row, ReportTags::total); };
    const auto document = [texts](const PosReportRow &row) { return documentOf(row, texts); };
    const QString totalLabel = texts.ui(QStringLiteral("total"));
    const auto proportional = [width](int base) { return PosReportPrintout::_proportionalWidth(width, base); };
    // The count of the other columns is also the count of gaps, since n + 1 columns have n spaces
    // between them.
    const auto rest = [width](const QList<int> &widths) {
        return PosReportPrintout::_remainingWidth(width, widths, int(widths.size()));
    };

    if (id == u"2") {
        const int doc = proportional(18);
        const int pay = proportional(13);
        return {
            {texts.ui(QStringLiteral("documentType")), doc, false, false, document},
            {texts.ui(QStringLiteral("payment")), pay, false, false,
             [texts](const PosReportRow &row) {
                 return _localizedPaymentText(_reportValue(row, ReportTags::printPayment), texts);
             }},
            {totalLabel, rest({doc, pay}), true, true, total, {1, 0}},
        };
    }
    if (id == u"3") {
        const int doc = proportional(14);
        const int category = proportional(16);
        return {
            {texts.ui(QStringLiteral("document")), doc, false, false, document},
            {texts.ui(QStringLiteral("category")), category, false, false,
             [](const PosReportRow &row) { return _reportValue(row, ReportTags::category); }},
            {totalLabel, rest({doc, category}), true, true, total, {1, 0}},
        };
    }
    if (id == u"4") {
        // At 42 the description gets 42 - 2 - 4 - 10 = 26. Quantity and total both take room from
        // it, the quantity first because columns are widened from left to right.
        const int quantity = proportional(4);
        const int totalWidth = proportional(10);
        return {
            {texts.ui(QStringLiteral("quantityShort")), quantity, true, false,
             [](const PosReportRow &row) { return _reportValue(row, ReportTags::quantity); }, {1}},
            {texts.ui(QStringLiteral("description")) + u'/' + texts.ui(QStringLiteral("reference")),
             rest({quantity, totalWidth}), false, false, descriptionOf},
            {totalLabel, totalWidth, true, true, total, {1}},
        };
    }
    const int totalWidth = proportional(10);
    // The rest takes one gap: the document column and the total.
    return {
        {texts.ui(QStringLiteral("documentType")), PosReportPrintout::_remainingWidth(width, {totalWidth}, 1), false,
         false, document},
        {totalLabel, totalWidth, true, true, total, {0}},
    };
}

// Widens every amount column to its widest value, taking the room from its text columns in order.
void widenAmounts(QList<PrintColumn> &columns, const QList<QStringList> &values)
{
    // In report 2 on 42 characters the total column is 9 wide. A total of 12 characters misses 3,
    // so payment goes from 13 to 10. One of 25 misses 16: payment gives all its 13 and the
    // document column 3, and the line is still 15 + 0 + 25 + 2 = 42.
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (!columns[c].amount)
            continue;
        // Starting from the present width means a column is never narrowed. Headers are not
        // measured, so a label longer than its column is cut like other text.
        int widest = columns[c].width;
        for (const QStringList &line : values)
            widest = std::max(widest, int(line.at(c).size()));
        int missing = widest - columns[c].width;
        columns[c].width = widest;
        for (const int giver : columns[c].givers) {
            const int given = std::min(missing, columns[giver].width);
            columns[giver].width -= given;
            missing -= given;
        }
        // What still misses: an amount longer than the whole line prints whole past the width.
    }
}

QString lineOf(const QList<PrintColumn> &columns, const QStringList &cells)
{
    // A column shrunk to 0 still leaves its separating space, which the width calculation has
    // counted.
    QStringList parts;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const PrintColumn &column = columns.at(c);
        parts << (column.rightAligned ? PosReportPrintout::_fitLeft(cells.at(c), column.width)
                                      : PosReportPrintout::_fit(cells.at(c), column.width));
    }
    return parts.join(u' ');
}

} // namespace

QStringList PosReportPrintout::_buildPrintLines(const Sheet &sheet, const PosText &texts, int width)
{
    const QString rule(width, u'-');
    QStringList lines;
    lines << _centerPrint(sheet.report.title, width) << QString()
          << _centerPrint(_reportCompanyName(sheet.empresa, sheet.descricao), width) << rule
          << _centerPrint(texts.ui(QStringLiteral("taxId")) + QStringLiteral(" : ") + _nifEmpresa(sheet.empresa), width)
          << _centerPrint(QStringLiteral("POS"), width) << _centerPrint(_reportTimestamp(sheet.printedAt), width)
          << rule;
    lines << _buildTablePrintLines(sheet.report.id, sheet.rows, texts, width);
    // The notice may be longer than a line, and centring would return it whole, so it is wrapped
    // instead.
    if (sheet.leftOut > 0)
        lines << QString() << PosInvoicePortugalTextFormatter::_wrap(_reportLeftOutLine(sheet.leftOut, texts), width);
    lines << rule;
    return lines;
}

QStringList PosReportPrintout::_buildTablePrintLines(const QString &id, const QList<PosReportRow> &rows,
                                                     const PosText &texts, int width)
{
    if (rows.isEmpty())
        return {texts.ui(QStringLiteral("noResults"))};

    QList<PrintColumn> columns = columnsFor(id, texts, width);
    // The cells are kept for a second pass: the widths depend on all rows, so no line can be
    // formatted while they are still being read.
    QList<QStringList> values;
    for (const PosReportRow &row : rows) {
        QStringList cells;
        for (const PrintColumn &column : columns)
            cells << _clean(column.value(row));
        values << cells;
    }
    widenAmounts(columns, values);

    QStringList headers;
    for (const PrintColumn &column : columns)
        headers << column.header;
    QStringList lines{lineOf(columns, headers)};
    for (const QStringList &cells : values)
        lines << lineOf(columns, cells);
    return lines;
}

QString PosReportPrintout::_centerPrint(const QString &text, int width)
{
    const QString cleaned = _clean(text);
    if (cleaned.size() >= width)
        return cleaned;
    // Integer division leaves an odd space on the right: 5 characters on 42 get 18 leading spaces.
    // No trailing spaces are added.
    return QString((width - int(cleaned.size())) / 2, u' ') + cleaned;
}

QString PosReportPrintout::_fit(const QString &text, int width)
{
    const QString cleaned = _clean(text);
    return cleaned.size() > width ? cleaned.left(width) : cleaned.leftJustified(width);
}

QString PosReportPrintout::_fitLeft(const QString &text, int width)
{
    const QString cleaned = _clean(text);
    // A text that is too long keeps its beginning here too, which would drop the last digits of a
    // figure. The table prevents that by widening its amount columns first.
    return cleaned.size() > width ? cleaned.left(width) : cleaned.rightJustified(width);
}

int PosReportPrintout::_proportionalWidth(int width, int base)
{
    // 48 × 18 / 42 is 20.57 and gives 21; integer division would give 20.
    const int scaled = int(std::lround(double(width) * base / referenceWidth));
    // For a line narrower than 3 the upper bound is raised to 3, because std::clamp requires a low
    // bound that is not above the high one.
    return std::clamp(scaled, minimumColumn, std::max(minimumColumn, width));
}

int PosReportPrintout::_remainingWidth(int width, const QList<int> &widths, int gaps)
{
    int left = width - gaps;
    for (const int used : widths)
        left -= used;
    // When the other columns use up the line the result is still 3 and the row exceeds the width.
    // Report 2 at width 10 has columns of 4 and 3, which leaves 1; with 3 instead, the row is 12
    // long.
    return std::clamp(left, minimumColumn, std::max(minimumColumn, width));
}
