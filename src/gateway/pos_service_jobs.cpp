/*
 * Sends the jobs for customers, suppliers, orders, stock, reports and document e-mails. Each
 * method trims or completes its input, builds the elements and returns the server's reply unread,
 * so judging success is left to the caller. They share the local send(), except readVendorLookup,
 * which may have to leave the version out. Query is written into the envelope as given, so each
 * method escapes it first unless it is a constant or a normalised number.
 */
#include "pos_service.h"

#include "pos_error.h"
#include "pos_number_rules.h"
#include "pos_service_job.h"

using namespace PosServiceJob;

namespace {
// A blank unit becomes "Un"; " Kg " becomes "Kg".
QString unitOrDefault(const QString &unit)
{
    return unit.trimmed().isEmpty() ? QStringLiteral("Un") : unit.trimmed();
}

// `query` and `action` must arrive ready for XML, as nothing is escaped here. The version is a
// plain QString, so its element is always present in these jobs.
QCoro::Task<std::optional<QString>> send(GlobalData session, QString action, QString version, QString query,
                                         QString elements)
{
    co_return co_await PosService::_send(session, full(session, action, version, query, elements));
}
} // namespace

// Customers and suppliers differ only in the action; version, trimming and escaping are kept the
// same for both here.
QCoro::Task<std::optional<QString>> PosService::_searchParties(QString action, GlobalData session, QString query)
{
    co_return co_await send(session, action, QStringLiteral("2.0"), _xml(query.trimmed()), {});
}

QCoro::Task<std::optional<QString>> PosService::searchEntities(GlobalData session, QString query)
{
    // The session and the query are not used again here, so they are moved into the next coroutine
    // instead of being copied.
    co_return co_await _searchParties(QStringLiteral("ReadEntity"), std::move(session), std::move(query));
}

QCoro::Task<std::optional<QString>> PosService::searchSuppliers(GlobalData session, QString query)
{
    co_return co_await _searchParties(QStringLiteral("ReadSupplier"), std::move(session), std::move(query));
}

QCoro::Task<std::optional<QString>> PosService::readEntityDetail(GlobalData session, QString entity)
{
    // The same action as searchEntities, told apart by the version: "1.0" with an entity's code
    // here, "2.0" with a search text there.
    co_return co_await send(session, QStringLiteral("ReadEntity"), QStringLiteral("1.0"), _xml(entity.trimmed()), {});
}

QCoro::Task<std::optional<QString>> PosService::readEntityAddresses(GlobalData session, QString entity)
{
    // The entity goes in an element of its own and Query stays empty, unlike readEntityDetail,
    // which puts the code in Query.
    co_return co_await send(session, QStringLiteral("ReadAddress"), QStringLiteral("2.0"), QString(),
                            escaped(QStringLiteral("Entity"), entity.trimmed()));
}

QCoro::Task<std::optional<QString>> PosService::saveEntity(GlobalData session, _VendorEntity c)
{
    // Trimmed once because it is used twice, in the Entity element and in Query; the two must name
    // the same entity.
    const QString code = c.code.trimmed();
    const auto field = [](const QString &name, const QString &value) { return escaped(name, value.trimmed()); };
    // The two registrations and the colour are each sent under two element names, filled from the
    // same field so that the pair cannot disagree; a change to one must be made to the other. Type
    // is fixed to "C", and Address_ and Date are sent empty.
    const QString elements =
        field(QStringLiteral("Entity"), code) + field(QStringLiteral("Country"), c.country)
        + field(QStringLiteral("Name"), c.name) + field(QStringLiteral("Alias"), c.alias)
        + element(QStringLiteral("Type"), QStringLiteral("C")) + field(QStringLiteral("Activity"), c.activity)
        + field(QStringLiteral("VatNumber"), c.vatNumber) + field(QStringLiteral("Address"), c.address)
        + field(QStringLiteral("Number"), c.number) + element(QStringLiteral("Address_"), QString())
        + field(QStringLiteral("District"), c.district) + field(QStringLiteral("State"), c.state)
        + field(QStringLiteral("City"), c.city) + field(QStringLiteral("ZipCode"), c.zipCode)
        + field(QStringLiteral("Zip"), c.zip) + field(QStringLiteral("Contact"), c.contact)
        + field(QStringLiteral("Phone"), c.phone) + field(QStringLiteral("Mobile"), c.mobile)
        + field(QStringLiteral("Email"), c.email) + field(QStringLiteral("Note"), c.note)
        + element(QStringLiteral("Date"), QString())
        + field(QStringLiteral("StateRegistration"), c.stateRegistration)
        + field(QStringLiteral("MunicipalRegistration"), c.municipalRegistration)
        + field(QStringLiteral("Inscricao_Estadual"), c.stateRegistration)
        + field(QStringLiteral("Inscricao_Municipal"), c.municipalRegistration)
        + field(QStringLiteral("Color"), c.color) + field(QStringLiteral("Cor"), c.color);
    // A blank code gives a Query of "0" while the Entity element stays empty; " 12 " gives "12" in
    // both.
    const QString query = code.isEmpty() ? QStringLiteral("0") : _xml(code);
    co_return co_await send(session, QStringLiteral("SaveEntity"), QStringLiteral("2.0"), query, elements);
}

QCoro::Task<std::optional<QString>> PosService::saveRequest(GlobalData session, PosOrderLine line)
{
    // Quantity, price and discount may be typed with a decimal comma: "2,5" is sent as "2.5". A
    // blank one stays empty, whereas a blank unit is replaced by the default.
    const QString elements = escaped(QStringLiteral("Entity"), line.entity.trimmed())
                             + escaped(QStringLiteral("Address"), line.address.trimmed())
                             + escaped(QStringLiteral("Product"), line.product.trimmed())
                             + escaped(QStringLiteral("Qty"), decimal(line.quantity))
                             + escaped(QStringLiteral("Price"), decimal(line.price))
                             + escaped(QStringLiteral("Type"), unitOrDefault(line.unit))
                             + escaped(QStringLiteral("Discount"), decimal(line.discount));
    // Query is a fixed word here, so it needs no escaping. closeRequest sends the same word.
    co_return co_await send(session, QStringLiteral("SaveRequest"), QStringLiteral("2.0"), QStringLiteral("Encomenda"),
                            elements);
}

QCoro::Task<std::optional<QString>> PosService::closeRequest(GlobalData session, QString entity, QString address)
{
    // No order number is sent: the entity and the address are all that names the request to close,
    // so they have to match those given to saveRequest.
    const QString elements = escaped(QStringLiteral("Entity"), entity.trimmed())
                             + escaped(QStringLiteral("Address"), address.trimmed());
    co_return co_await send(session, QStringLiteral("CloseRequest"), QStringLiteral("2.0"), QStringLiteral("Encomenda"),
                            elements);
}

QCoro::Task<std::optional<QString>> PosService::saveStock(GlobalData session, PosStockLine line)
{
    // A blank supplier is sent as "0", so the Entity element is not empty.
    const QString supplier = line.supplier.trimmed().isEmpty() ? QStringLiteral("0") : line.supplier.trimmed();
    const QString elements = escaped(QStringLiteral("Entity"), supplier)
                             + escaped(QStringLiteral("Product"), line.product.trimmed())
                             + escaped(QStringLiteral("Qty"), decimal(line.quantity))
                             + escaped(QStringLiteral("GrossQty"), decimal(line.grossQuantity))
                             + escaped(QStringLiteral("Type"), unitOrDefault(line.unit));
    // The caller's mode travels as Query, so it is escaped, unlike the fixed word of saveRequest.
    co_return co_await send(session, QStringLiteral("SaveStock"), QStringLiteral("2.0"), _xml(line.mode.trimmed()),
                            elements);
}

QCoro::Task<std::optional<QString>> PosService::readVendorLookup(QString action, GlobalData session, QString query,
                                                                 bool includeVersion, std::optional<QString> state)
{
    // None and blank differ: without a state the element is left out, while a blank state sends an
    // empty State element.
    const QString elements = state ? escaped(QStringLiteral("State"), state->trimmed()) : QString();
    // None leaves the Version element out of the envelope, which an empty string would not do.
    const std::optional<QString> version = includeVersion ? std::optional<QString>(QStringLiteral("1.0")) : std::nullopt;
    // The action comes from the caller here, so it is escaped as well; the other methods pass
    // constants. The call goes straight to PosService::_send because the local send() cannot
    // express a missing version.
    co_return co_await PosService::_send(session, full(session, _xml(action.trimmed()), version, _xml(query.trimmed()), elements));
}

QCoro::Task<std::optional<QString>> PosService::getPosReport(GlobalData session, QString report)
{
    // The report is escaped but not trimmed, so spaces at its ends reach the server.
    co_return co_await send(session, QStringLiteral("Pos.Report"), QStringLiteral("1.0"), _xml(report), {});
}

QCoro::Task<std::optional<QString>> PosService::getDocumentEmailPayload(GlobalData session, QString documentId,
                                                                        QString language)
{
    // The check comes before any sending, and the normalised id, not the caller's text, is what
    // goes out, both in Query and in Document. That is why it can be written there without
    // escaping.
    const auto id = PosNumberRules::normalizeInternalId(documentId);
    if (!id)
        throw ArgumentError(QStringLiteral("O envio por email exige o ID interno numérico do talão."));
    // A blank language falls back to the language code of the session.
    const QString lingua = language.trimmed().isEmpty() ? session.codigoLingua() : language.trimmed();
    const QString elements = element(QStringLiteral("Document"), *id) + escaped(QStringLiteral("Codigo_Lingua"), lingua);
    co_return co_await send(session, QStringLiteral("ReadDocumentEmailPayload"), QStringLiteral("1.0"), *id, elements);
}

QCoro::Task<std::optional<QString>> PosService::searchDocumentEmailsByVat(GlobalData session, QString vatNumber)
{
    // Query and the VatNumber element carry the same trimmed number, each escaped once for its own
    // place.
    const QString vat = vatNumber.trimmed();
    co_return co_await send(session, QStringLiteral("POS.Email.Candidates"), QStringLiteral("1.0"), _xml(vat),
                            escaped(QStringLiteral("VatNumber"), vat));
}
