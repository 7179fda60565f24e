#pragma once

#include "pos_history_document.h"
#include "pos_text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the sales reports of the back office hold and how their values read: the four reports, the rows of a
// reply whatever its element names, the columns of the on-screen table, and the names shown for document and
// payment codes. Shared by the reports screen and its printout.

// How a cell's value is shown: as it stands, or mapped from a document-type or payment code to its name.
enum class _ReportValueKind { normal, documentType, paymentType };

// One column of the on-screen table: its label, its share of the width and the element names it reads, in
// order of preference.
struct _ReportColumn
{
    QString label;
    double flex = 1;
    QStringList tags;
    _ReportValueKind kind = _ReportValueKind::normal;
};

// The four reports, in menu order: by document type, payment type, category and product.
QList<PosReportDefinition> _localizedReports(const PosText &texts);
// The report of that id from the four; the first one for any other id.
PosReportDefinition _reportDefinition(const QString &id, const PosText &texts);

// The rows of a report reply. The first of these that gives any row wins: every "Empresa" element, every
// "Table" element, every child of every "Message" element, and every element whose two or more children are
// all leaves and one of which is named with "total" or "documento". A row holds the element's children, name
// to text. Raises FormatException when the reply is not XML, and for a SOAP fault: a fault is a failed report,
// never an empty one.
QList<PosReportRow> _parseRows(const QString &reply);

// The most rows a report shows and prints: what the sheet draws in a moment (each row is a line of widgets). Of a
// reply with more rows the first ones are shown, and a line says how many were left out.
inline constexpr qsizetype maxShownReportRows = 2000;

// The first `limit` rows of a report reply as _parseRows finds them; `count` is how many there are in all.
struct _ReportRows
{
    QList<PosReportRow> rows;
    qsizetype count = 0;
    qsizetype leftOut() const { return count - rows.size(); }
};
_ReportRows _parseRows(const QString &reply, qsizetype limit);

// The line under a report cut to its first rows: how many rows were left out, and how many are shown.
QString _reportLeftOutLine(qsizetype leftOut, const PosText &texts);

// Every run of white space made one space, then trimmed.
QString _clean(const QString &text);
// The value of the first tag that gives one: under exactly that name, else under a name that is the same in
// lower case; cleaned. No tag gives "".
QString _reportValue(const PosReportRow &row, const QStringList &tags);

// A code or name reduced to its letters and digits in upper case, accented vowels and "Ç" made plain.
QString _normalizeReportToken(const QString &text);
// The interface name of a document type or payment method; a value no rule names stays as it is, cleaned.
QString _localizedDocumentText(const QString &value, const PosText &texts);
QString _localizedPaymentText(const QString &value, const PosText &texts);

// The element names that the printout reads and the columns of the on-screen table.
namespace ReportTags {
extern const QStringList document;      // the on-screen document column
extern const QStringList printDocument; // the printout's longer list
extern const QStringList payment;
extern const QStringList printPayment;
extern const QStringList category;
extern const QStringList quantity;
extern const QStringList description;
extern const QStringList reference;
extern const QStringList total;
} // namespace ReportTags

// The columns of the on-screen table of a report ("1" for any unknown id).
QList<_ReportColumn> _reportColumns(const QString &id, const PosText &texts);

// The company's name on the sheet: `descricao` trimmed when it is not blank, else `empresa`.
QString _reportCompanyName(const QString &empresa, const QString &descricao);
// The company's tax number: `empresa` without a leading upper-case "PT".
QString _nifEmpresa(const QString &empresa);
// The local time now, from the program's clock.
QDateTime _reportNow();
// The time of the sheet: "yyyy-MM-dd HH:mm:ss".
QString _reportTimestamp(const QDateTime &local);
