/*
 * Keeps the closes under way as one JSON record in the secure store, keyed by endpoint and
 * company. begin and end read that record, change the list in memory and write it back whole
 * through _write, while closes only reads. toJson and decode are the two halves of the format, so
 * a field added to Close must go into both or it is lost at the next rewrite. No list is cached in
 * the object.
 */
#include "pos_close_in_flight_store.h"

#include "app_context.h"
#include "json_fields.h"
#include "pos_close_attempt_store.h"
#include "pos_error.h"
#include "secure_store.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

using JsonFields::textOf;
using JsonFields::utf8;

json toJson(const PosCloseInFlightStore::Close &close)
{
    json parts = json::array();
    for (const PosInvoicePaymentPart &part : close.paymentParts)
        parts.push_back({{"methodCode", utf8(part.methodCode)},
                         {"methodLabel", utf8(part.methodLabel)},
                         {"amount", utf8(part.amount.serverText())}});
    return json{{"ticket", utf8(close.ticket)},
                {"table", utf8(close.table)},
                {"sentAt", utf8(close.sentAt)},
                {"documentType", utf8(close.documentType)},
                {"taxId", utf8(close.taxId)},
                {"amount", utf8(close.amount)},
                {"paymentCode", utf8(close.paymentCode)},
                {"subtotal", utf8(close.subtotal)},
                {"tax", utf8(close.tax)},
                {"total", utf8(close.total)},
                {"tablePreview", close.tablePreview},
                {"paymentParts", parts},
                {"shown", close.shown}};
}

QList<PosCloseInFlightStore::Close> decode(const QString &text)
{
    // With exceptions off, bad syntax gives a discarded value instead of a parser exception, so
    // bad syntax and a wrong outer shape both end in the FormatException that begin and end catch.
    const json value = json::parse(utf8(text), nullptr, /*allow_exceptions*/ false);
    if (value.is_discarded() || !value.is_object())
        throw FormatException(QStringLiteral("Registo de fecho em curso ilegível."));
    QList<PosCloseInFlightStore::Close> closes;
    const auto list = value.find("closes");
    if (list == value.end() || !list->is_array())
        throw FormatException(QStringLiteral("Registo de fecho em curso ilegível."));
    for (const json &item : *list) {
        if (!item.is_object())
            continue;
        PosCloseInFlightStore::Close close;
        close.ticket = textOf(item, "ticket");
        close.table = textOf(item, "table");
        close.sentAt = textOf(item, "sentAt");
        close.documentType = textOf(item, "documentType");
        close.taxId = textOf(item, "taxId");
        close.amount = textOf(item, "amount");
        close.paymentCode = textOf(item, "paymentCode");
        close.subtotal = textOf(item, "subtotal");
        close.tax = textOf(item, "tax");
        close.total = textOf(item, "total");
        const auto preview = item.find("tablePreview");
        // The type is tested before get, which throws a JSON type error on a non-boolean; a
        // missing or odd value reads as false.
        close.tablePreview = preview != item.end() && preview->is_boolean() && preview->get<bool>();
        const auto shown = item.find("shown");
        close.shown = shown != item.end() && shown->is_boolean() && shown->get<bool>();
        if (const auto parts = item.find("paymentParts"); parts != item.end() && parts->is_array())
            for (const json &part : *parts)
                if (part.is_object())
                    close.paymentParts << PosInvoicePaymentPart{textOf(part, "methodCode"),
                                                                textOf(part, "methodLabel"),
                                                                Money::parse(textOf(part, "amount"))};
        // begin and end match on the ticket, so an entry without one is dropped here and leaves
        // the record at the next rewrite.
        if (!close.ticket.isEmpty())
            closes << close;
    }
    return closes;
}

} // namespace

// Dereferences the context's secure store at once, so that pointer must be set before an object is
// built this way.
PosCloseInFlightStore::PosCloseInFlightStore() : _store(*AppContext::instance().secureStore) {}

PosCloseInFlightStore::PosCloseInFlightStore(SecureStore &store) : _store(store) {}

QCoro::Task<QString> PosCloseInFlightStore::_key(GlobalData session)
{
    const QString endpoint = co_await PosCloseAttemptStore::_endpoint(session);
    // The separator keeps apart pairs that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc". The digest gives 64 hexadecimal characters, so with the 19 of
    // the prefix the key has 83, whatever the input lengths.
    const QByteArray digest =
        QCryptographicHash::hash((endpoint + u'|' + session.empresa()).toUtf8(), QCryptographicHash::Sha256);
    co_return QString::fromLatin1(keyPrefix) + QString::fromLatin1(digest.toHex());
}

QCoro::Task<QList<PosCloseInFlightStore::Close>> PosCloseInFlightStore::closes(GlobalData session)
{
    const QString key = co_await _key(session);
    const std::optional<QString> stored = co_await _store.read(key);
    if (!stored)
        co_return QList<Close>{};
    co_return decode(*stored);
}

QCoro::Task<void> PosCloseInFlightStore::begin(GlobalData session, Close close)
{
    const QString key = co_await _key(session);
    QList<Close> closes;
    // Only the decoding is guarded: a failed read leaves begin before the write, so closes already
    // recorded are not replaced by a list holding just the new one.
    if (const std::optional<QString> stored = co_await _store.read(key)) {
        try {
            closes = decode(*stored);
        } catch (const FormatException &) {
            // An unreadable record names no close that could be settled; the new one takes its place.
        }
    }
    // Removing first and then appending keeps one entry per ticket and puts a repeated one last:
    // with A, B stored, begin for A gives B, A.
    closes.removeIf([&close](const Close &kept) { return kept.ticket == close.ticket; });
    closes << close;
    co_await _write(key, closes);
}

QCoro::Task<void> PosCloseInFlightStore::end(GlobalData session, QString ticket)
{
    const QString key = co_await _key(session);
    const std::optional<QString> stored = co_await _store.read(key);
    if (!stored)
        co_return;
    QList<Close> closes;
    // When the record is unreadable the list stays empty, so _write removes the whole record.
    try {
        closes = decode(*stored);
    } catch (const FormatException &) {
    }
    closes.removeIf([&ticket](const Close &kept) { return kept.ticket == ticket; });
    co_await _write(key, closes);
}

QCoro::Task<void> PosCloseInFlightStore::clear(GlobalData session)
{
    const QString key = co_await _key(session);
    co_await _store.remove(key);
}

namespace {
QString recordText(const QList<PosCloseInFlightStore::Close> &closes)
{
    json list = json::array();
    for (const PosCloseInFlightStore::Close &close : closes)
        list.push_back(toJson(close));
    json record = json::object();
    record["closes"] = list;
    return QString::fromStdString(record.dump(-1, ' ', /*ensure_ascii*/ false));
}
} // namespace

QCoro::Task<void> PosCloseInFlightStore::_write(QString key, QList<Close> closes)
{
    // An empty list is stored as no record at all, which closes reads back as an empty list.
    if (closes.isEmpty()) {
        co_await _store.remove(key);
        co_return;
    }
    const QString text = recordText(closes);
    co_await _store.write(key, text);
}
