#pragma once

#include "global_data.h"
#include "linha_pos.h"
#include "pos_line_pricing.h"
#include "pos_single_retry.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A confirmed reply of POS.Entry: the operation it confirms and the lines of the temporary entry, in reply order.
class PosTemporaryResult
{
public:
    using Row = QMap<QString, QString>; // element name to trimmed text

    PosTemporaryResult(QString operation, QList<Row> rows) : _operation(std::move(operation)), _rows(std::move(rows)) {}

    const QString &operation() const { return _operation; }
    const QList<Row> &rows() const { return _rows; }
    // One sale line per row; an absent quantity, unit price or line total reads "0", any other absent field "".
    QList<LinhaPos> lines() const;

private:
    QString _operation;
    QList<Row> _rows;
};

// The named values of one POS.Entry request, with their defaults.
struct PosTemporaryRequestOptions
{
    QString command = QStringLiteral("I");
    QString discount = QStringLiteral("0");
    QString price = QStringLiteral("0");
    int quantity = 1;
    QString referencia = {};
};

// The temporary entry of entry-only terminals on the server (POS.Entry): read it, add or remove a line or clear
// it, and commit it. Every reply must confirm exactly the request it answers; a request that got no reply is
// sent once more, unchanged.
class PosTemporaryService
{
public:
    using RequestOptions = PosTemporaryRequestOptions;

    static QCoro::Task<PosTemporaryResult> readTemporary(GlobalData session, QString mesa, QString position);
    // `command` "I" adds the line, "E" removes it, "R" clears the whole entry.
    static QCoro::Task<PosTemporaryResult> insertTemporary(QString command, GlobalData session, QString mesa,
                                                           QString position, int quantity, QString referencia,
                                                           PosLinePricing pricing = {});
    static QCoro::Task<PosTemporaryResult> commitTemporary(GlobalData session, QString mesa, QString position);

    static QCoro::Task<PosTemporaryResult> _request(GlobalData session, QString mesa, QString operation,
                                                    QString position, RequestOptions options);
    static QCoro::Task<PosTemporaryResult> _request(GlobalData session, QString mesa, QString operation,
                                                    QString position);

    // The request text; an ArgumentError for an unknown operation or command or a quantity out of range.
    static QString buildEnvelope(const QString &comId, const QString &command, const GlobalData &session,
                                 const QString &discount, const QString &table, const QString &operation,
                                 const QString &position, const QString &price, int quantity,
                                 const QString &referencia);
    // 1 to 6 digits, written without leading zeros; otherwise a FormatException.
    static QString normalizeTable(const QString &text);
    // One attempt, and exactly one more with the identical request when the first gave no reply.
    static QCoro::Task<std::optional<QString>> postWithSingleRetry(QString request, PosSingleRetry::Sender sender);
    // The confirmed reply of the request with that ComId, normalised table and operation; a FormatException for a
    // reply that breaks any part of the contract, whose failure tells which: no reply, a fault, no confirmation,
    // a confirmation of another request (mismatched), or a reply out of shape.
    static PosTemporaryResult parseResponse(const QString &reply, const QString &comId, const QString &table,
                                            const QString &operation);
};
