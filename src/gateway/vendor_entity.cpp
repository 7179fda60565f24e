/*
 * Builds a customer record from a reply row and combines two such records. fromRow asks firstField
 * for the members by lists of candidate names, Portuguese and English, and mergedWith walks the
 * `fields` table of member pointers. Neither changes its input; both return a new record.
 */
#include "vendor_entity.h"

namespace {
// Every field of the record, for the merge.
constexpr QString _VendorEntity::*fields[] = {
    &_VendorEntity::code,     &_VendorEntity::name,      &_VendorEntity::alias,     &_VendorEntity::vatNumber,
    &_VendorEntity::country,  &_VendorEntity::activity,  &_VendorEntity::color,     &_VendorEntity::address,
    &_VendorEntity::number,   &_VendorEntity::district,  &_VendorEntity::state,     &_VendorEntity::city,
    &_VendorEntity::zipCode,  &_VendorEntity::zip,       &_VendorEntity::contact,   &_VendorEntity::phone,
    &_VendorEntity::mobile,   &_VendorEntity::email,     &_VendorEntity::note,      &_VendorEntity::stateRegistration,
    &_VendorEntity::municipalRegistration};
} // namespace

_VendorEntity _VendorEntity::fromRow(const QList<std::pair<QString, QString>> &row)
{
    // The order inside a list gives no priority, because vendorFieldPick goes by the row's order:
    // with Name ahead of Nome in the row, Name fills `name`, even when it is blank.
    const auto first = [&row](const QStringList &names) { return firstField(row, names, vendorFieldPick); };
    _VendorEntity e;
    e.code = first({"Entidade", "Entity"});
    e.name = first({"Nome", "Name"});
    e.alias = first({"Alias"});
    e.vatNumber = first({"Contribuinte", "VatNumber", "NIF"});
    e.country = first({"Pais", "PAIS", "Country"});
    e.activity = first({"Actividade", "Atividade", "Activity"});
    e.color = first({"Cor", "Color"});
    e.address = first({"Morada1", "Morada", "Address"});
    e.number = first({"Numero", "Number"});
    e.district = first({"Localidade", "District"});
    e.state = first({"Estado_Descricao", "StateDescription", "Estado", "State"});
    e.city = first({"Municipio_Descricao", "Cidade_Descricao", "CityDescription", "Municipio", "Cidade", "City"});
    e.zipCode = first({"Codigo_Postal", "ZipCode", "CP"});
    e.zip = first({"Descricao_Postal", "Zip"});
    e.contact = first({"Nome_Contacto", "Contact"});
    e.phone = first({"Telefone", "Phone"});
    e.mobile = first({"Telemovel", "Mobile"});
    e.email = first({"E_Mail", "Email"});
    e.note = first({"Observacoes", "Note"});
    return e;
}

_VendorEntity _VendorEntity::mergedWith(const _VendorEntity &other) const
{
    _VendorEntity merged = *this;
    // Only the test trims; the value is copied with its spaces. A blank in `other` cannot clear a
    // field. A member added to the struct must be added to `fields` too, or the merge silently
    // keeps the old value.
    for (const auto field : fields)
        if (!(other.*field).trimmed().isEmpty())
            merged.*field = other.*field;
    return merged;
}
