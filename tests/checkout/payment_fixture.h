/*
 * Gives tests a ready-made payment screen setup in which the only thing that varies is the
 * scripted office and a few values. ticket builds on sessionAt and line; answerLookups builds on
 * seriesReply and lookupReply, so a change to one reply's shape reaches each look-up. A test
 * starts the office first, because the session takes the office's address at the moment it is
 * made, then scripts the answers and uses waitUntil to let the event loop deliver them.
 */
#pragma once

// The payment screen against the scripted back office: a session pointed at it, the screen's inputs for a ticket,
// ticket lines, and the look-up replies of the SX operation.

#include "back_office.h"
#include "classic_payment_inputs.h"
#include "global_data.h"
#include "linha_pos.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTest>

#include <chrono>
#include <functional>

namespace PaymentFixture {

using Pairs = QList<QPair<QString, QString>>;

// The session keeps the office's address as text and not the office itself, so it can still be
// used after the office has gone.
inline GlobalData sessionAt(const BackOffice &office)
{
    // Counts over the whole process, so two calls differ in `sessao` ("Pay-1-…", then "Pay-2-…")
    // even for the same office.
    static int count = 0;
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.sessao = QStringLiteral("Pay-%1-abcdefghijklmnop").arg(++count);
    fields.codigoLingua = QStringLiteral("pt");
    fields.utilizador = QStringLiteral("Ana Lopes");
    fields.vendedor = QStringLiteral("ana@loja");
    fields.stock = QStringLiteral("01");
    fields.pais = QStringLiteral("PT");
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    return GlobalData(fields);
}

inline LinhaPos line(const QString &numero, const QString &descricao, const QString &quantidade, const QString &valor,
                     const QString &total)
{
    // The document line number and the reference derive from `numero`: "1" gives "D1" and "R1", so
    // lines with different numbers differ in all three.
    return LinhaPos({.numeroLinha = numero, .numeroLinhaDocumento = QStringLiteral("D") + numero,
                     .referencia = QStringLiteral("R") + numero, .descricao = descricao, .quantidade = quantidade,
                     .valor = valor, .valorLinhaTotal = total});
}

// A table ticket of `total` with no customer, on a company whose document type is "FS".
inline ClassicPaymentInputs ticket(const BackOffice &office, double total)
{
    ClassicPaymentInputs in;
    in.onDiscount = [](double, double) -> QCoro::Task<ClassicPaymentTicket> { co_return ClassicPaymentTicket{}; };
    in.onFindEntityByVat = [](QString) -> QCoro::Task<std::optional<PosEntitySearchResult>> { co_return std::nullopt; };
    in.talao = QStringLiteral("T17");
    in.data = sessionAt(office);
    in.total = Money::fromDouble(total);
    // Only the line's total follows `total`: for 12.5 the line is still 1 at 10, with "12.5" as
    // its total.
    in.lines = {line(QStringLiteral("1"), QStringLiteral("Bitoque"), QStringLiteral("1"), QStringLiteral("10"),
                     QString::number(total))};
    in.position = QStringLiteral("12");
    in.caption = QStringLiteral("Posição");
    // The seller here and the document type below are padded, and the type is lower case, so
    // neither equals "ana@loja" or "FS" as it stands.
    in.defaultSeller = QStringLiteral(" ana@loja ");
    in.defaultWarehouse = QStringLiteral("01");
    in.defaultDocumentType = QStringLiteral(" fs ");
    in.user = QStringLiteral("Ana Lopes");
    in.country = QStringLiteral("PT");
    return in;
}

// An SX reply whose result holds these rows.
inline BackOfficeReply lookupReply(const QList<Pairs> &rows)
{
    return BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml(rows));
}

inline BackOfficeReply seriesReply(const QStringList &series)
{
    // Rows carry a Serie and no description; an empty list gives a reply without rows.
    QList<Pairs> rows;
    for (const QString &s : series)
        rows << Pairs{{QStringLiteral("Serie"), s}};
    return lookupReply(rows);
}

// Every look-up answered, the series with "A" and "B".
inline void answerLookups(BackOffice &office)
{
    office.answer(QStringLiteral("Lookup.DocumentSeries"), seriesReply({QStringLiteral("A"), QStringLiteral("B")}));
    office.answer(QStringLiteral("Lookup.Warehouse"),
                  lookupReply({{{"Codigo", "01"}, {"Descricao", "Loja"}}, {{"Codigo", "02"}, {"Descricao", "Armazém"}}}));
    // The ticket's default seller, "ana@loja", is the second row, so picking the first row and
    // picking the default give different sellers.
    office.answer(QStringLiteral("Lookup.Seller"), lookupReply({{{"Valor", "rui@loja"}}, {{"Valor", "ana@loja"}}}));
}

// Runs the event loop while it waits, so replies and timers are handled; returns false if `done`
// is still false at the limit.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return QTest::qWaitFor(done, int(limit.count()));
}

} // namespace PaymentFixture
