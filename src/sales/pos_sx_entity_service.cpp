/*
 * Turns a job name, a query and a list of fields into one SX request and gives back the reply text
 * as PosService::sx delivers it. The public operations differ only in how they choose the query
 * and the extra XML after it; they meet in _request, where the name becomes a job code. Field
 * names are checked before they are written as elements, and values go through
 * PosService::_element. Nothing is kept between calls except the constant tables.
 */
#include "pos_sx_entity_service.h"

#include "pos_service.h"

#include <QHash>
#include <QRegularExpression>

namespace {
const QString legacyPrefix = QStringLiteral("Soap_Sx.");
const QString entityCard = QStringLiteral("EntidadeFicha");

// Keys are the older names after legacyPrefix has been cut off. Two of them, Ver_Moradas and
// Ver_Maps, lead to the same code, so the table cannot be read backwards.
const QHash<QString, QString> &jobCodes()
{
    static const QHash<QString, QString> codes{
        {u"Ver_Entidades"_qs, u"Entity.Query"_qs},
        {u"Ver_Entidade_Completa_a_0"_qs, u"Entity.Read"_qs},
        {u"Criar_Entidade"_qs, u"Entity.Create"_qs},
        {u"Alterar_Entidade"_qs, u"Entity.Update"_qs},
        {u"Ver_Ivas_Empresa"_qs, u"Lookup.Vat"_qs},
        {u"Ver_Prazos_Pagamento"_qs, u"Lookup.PaymentTerm"_qs},
        {u"Ver_Paises"_qs, u"Lookup.Country"_qs},
        {u"Ver_Actividades"_qs, u"Lookup.Activity"_qs},
        {u"Ver_Estados"_qs, u"Lookup.State"_qs},
        {u"Ver_Municipios"_qs, u"Lookup.City"_qs},
        {u"Ver_Tipos_Contacto"_qs, u"Lookup.ContactType"_qs},
        {u"Ver_Tipos_Entidade"_qs, u"Lookup.EntityType"_qs},
        {u"Ver_Tipos_Preco"_qs, u"Lookup.PriceType"_qs},
        {u"Ver_Marcas"_qs, u"Lookup.Brand"_qs},
        {u"Ver_Modelos"_qs, u"Lookup.Model"_qs},
        {u"Ver_Variaveis_Disponiveis"_qs, u"Lookup.Variable"_qs},
        {u"Ver_Vendedores"_qs, u"Lookup.Seller"_qs},
        {u"Ver_Armazens"_qs, u"Lookup.Warehouse"_qs},
        {u"Ver_Contactos"_qs, u"Entity.Contact.Query"_qs},
        {u"Ver_Moradas"_qs, u"Entity.Address.Query"_qs},
        {u"Ver_Opcoes_Morada"_qs, u"Entity.Address.Options"_qs},
        {u"Criar_Morada"_qs, u"Entity.Address.Create"_qs},
        {u"Alterar_Morada"_qs, u"Entity.Address.Update"_qs},
        {u"Ver_Ficheiros"_qs, u"Entity.File.Query"_qs},
        {u"Ver_Maps"_qs, u"Entity.Address.Query"_qs},
    };
    return codes;
}

// The older Mob names of the code lists.
const QHash<QString, QString> &legacyLookups()
{
    // The values keep the "Soap_Sx." prefix because readLookup passes them on to _sxAction:
    // "ReadCountry" becomes "Soap_Sx.Ver_Paises", then "Lookup.Country".
    static const QHash<QString, QString> names{
        {u"ReadCountry"_qs, u"Soap_Sx.Ver_Paises"_qs},
        {u"ReadActivity"_qs, u"Soap_Sx.Ver_Actividades"_qs},
        {u"ReadState"_qs, u"Soap_Sx.Ver_Estados"_qs},
        {u"ReadCity"_qs, u"Soap_Sx.Ver_Municipios"_qs},
    };
    return names;
}

// Compares job codes, so the name has to go through _sxAction first; an older name would give
// false.
bool sendsLanguage(const QString &jobCode)
{
    return jobCode == u"Lookup.EntityType" || jobCode == u"Lookup.Activity" || jobCode == u"Lookup.Country"
        || jobCode == u"Entity.Address.Options";
}

// A field that is present but empty counts as found and gives "", not none.
std::optional<QString> firstPresent(const EntityFields &fields, const QString &name)
{
    for (const auto &[key, value] : fields)
        if (key == name)
            return value;
    return std::nullopt;
}

// The elements of the fields with a writable name and a non-blank value, trimmed and escaped, in order.
QString filledElements(const EntityFields &fields)
{
    QString out;
    // A blank field is left out altogether: of Nome " Ana " and Fax "", only Nome is written, as
    // "Ana".
    for (const auto &[key, value] : fields)
        if (PosSxEntityService::_isElementName(key) && !value.trimmed().isEmpty())
            out += PosService::_element(key, value.trimmed());
    return out;
}

QString wrapped(const QString &elements)
{
    // Both arguments go into one arg call, which fills the markers in a single pass; with chained
    // calls, a "%1" inside a field's value would be replaced as well.
    return QStringLiteral("<%1>%2</%1>").arg(entityCard, elements);
}
} // namespace

QString PosSxEntityService::sxAction()
{
    return PosService::sxAction();
}

QString PosSxEntityService::_sxAction(const QString &name)
{
    QString code = name.trimmed();
    if (code.startsWith(legacyPrefix))
        code.remove(0, legacyPrefix.size());
    // A name the table does not hold comes back unchanged. A job code therefore passes through as
    // it is, and translating twice gives the same result, which readLookup relies on.
    return jobCodes().value(code, code);
}

bool PosSxEntityService::_isElementName(const QString &name)
{
    // "E-mail" or "1Nome" does not match; the builders then skip that field, since it would break
    // the XML of the whole request.
    static const QRegularExpression elementName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return elementName.match(name).hasMatch();
}

QString PosSxEntityService::_envelope(const GlobalData &session, const QString &comId, const QString &jobCode,
                                      const QString &query, const QString &extra)
{
    return PosService::sxEnvelope(session, comId, jobCode, query, extra);
}

// The parameters are taken by value so that the coroutine owns them while it waits for the reply;
// references could outlive the caller's strings.
QCoro::Task<std::optional<QString>> PosSxEntityService::_request(QString name, GlobalData session, QString query,
                                                                QString extra)
{
    co_return co_await PosService::sx(std::move(session), _sxAction(name), std::move(query), std::move(extra));
}

QCoro::Task<std::optional<QString>> PosSxEntityService::searchEntities(GlobalData session, QString text)
{
    co_return co_await _request(QStringLiteral("Soap_Sx.Ver_Entidades"), std::move(session), std::move(text));
}

QCoro::Task<std::optional<QString>> PosSxEntityService::readEntityDetail(GlobalData session, QString entityCode)
{
    co_return co_await _request(QStringLiteral("Soap_Sx.Ver_Entidade_Completa_a_0"), std::move(session),
                                std::move(entityCode));
}

QCoro::Task<std::optional<QString>> PosSxEntityService::readLookup(QString name, GlobalData session,
                                                                  LookupOptions options)
{
    const QString trimmedName = name.trimmed();
    const QString sxName = legacyLookups().value(trimmedName, trimmedName);
    const QString jobCode = _sxAction(sxName);

    QString query = options.query.trimmed();
    // The state rides in the query behind a bar: query "Lis" and state "11" give "Lis|11", and an
    // empty query gives "|11". For other lists the state is ignored.
    if (jobCode == u"Lookup.City" && options.state && !options.state->trimmed().isEmpty())
        query += u'|' + options.state->trimmed();

    QString extra;
    if (sendsLanguage(jobCode)) {
        // The session's language must be read here, before the session is moved into _request.
        const bool given = options.language && !options.language->trimmed().isEmpty();
        extra = PosService::_element(QStringLiteral("Codigo_Lingua"),
                                     (given ? *options.language : session.codigoLingua()).trimmed());
    }
    co_return co_await _request(sxName, std::move(session), query, extra);
}

QCoro::Task<std::optional<QString>> PosSxEntityService::saveEntityValues(bool isNew, GlobalData session,
                                                                        EntityFields fields)
{
    // Entidade wins over Codigo whenever it is present, even when it is empty.
    const QString code = firstPresent(fields, QStringLiteral("Entidade"))
                             .value_or(firstPresent(fields, QStringLiteral("Codigo")).value_or(QString()))
                             .trimmed();
    const QString name = isNew ? QStringLiteral("Soap_Sx.Criar_Entidade") : QStringLiteral("Soap_Sx.Alterar_Entidade");
    // A new entity is asked for with an empty query; a code among its fields still travels inside
    // the card.
    const QString query = isNew ? QString() : code;
    // The card is sent even when no field is filled, unlike in execute, which then sends no extra
    // at all.
    const QString card = wrapped(filledElements(fields));
    co_return co_await _request(name, std::move(session), query, card);
}

QCoro::Task<std::optional<QString>> PosSxEntityService::execute(QString name, GlobalData session, QString query,
                                                               EntityFields fields)
{
    const QString jobCode = _sxAction(name);
    QString extra;
    // Address fields are written without the card around them, and neither trimmed nor dropped
    // when blank, so an emptied field reaches the server as an empty element.
    if (jobCode == u"Entity.Address.Create" || jobCode == u"Entity.Address.Update") {
        for (const auto &[key, value] : fields)
            if (_isElementName(key))
                extra += PosService::_element(key, value);
    } else if (const QString elements = filledElements(fields); !elements.isEmpty()) {
        extra = wrapped(elements);
    }
    co_return co_await _request(std::move(name), std::move(session), std::move(query), extra);
}
