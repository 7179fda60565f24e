#pragma once

// The customer search against the scripted back office: a session pointed at it, the code lists of the record
// form answered from small tables, and readers of what the SX jobs carried.

#include "back_office.h"
#include "entity_form_dialog_state.h"
#include "global_data.h"
#include "pos_entity_search_screen_state.h"
#include "pos_error.h"
#include "pos_text.h"
#include "test_context.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <functional>
#include <pugixml.hpp>

namespace EntityFixture {

using Pairs = QList<QPair<QString, QString>>;

inline GlobalData sessionAt(const BackOffice &office, const QString &pais = QStringLiteral("PT"))
{
    GlobalData::Fields fields;
    fields.empresa = QStringLiteral("1");
    fields.sessao = QStringLiteral("Ent-session-abcdefghijkl");
    fields.codigoLingua = QStringLiteral("pt");
    fields.pais = pais;
    fields.apiOverride = office.url(QStringLiteral("/pos/")).toString();
    return GlobalData(fields);
}

// An SX reply whose result carries the rows as escaped text, as the server writes them.
inline BackOfficeReply sxRows(const QList<Pairs> &rows)
{
    return BackOfficeReply::soapResult(QStringLiteral("SX"), BackOffice::rowsXml(rows));
}

inline BackOfficeReply mobRows(const QList<Pairs> &rows)
{
    return BackOfficeReply::mobResult(BackOffice::rowsXml(rows));
}

// The answers of the record's code lists: every country, activity, type, price type, payment term and VAT code
// the forms of these tests pick from; the states of Portugal and Spain and the municipalities of Lisbon.
inline void answerLookups(BackOffice &office)
{
    office.answer(QStringLiteral("Lookup.Country"),
                  sxRows({{{"Pais", "PT"}, {"Descricao", "Portugal"}}, {{"Pais", "ES"}, {"Descricao", "Espanha"}},
                          {{"Pais", "GR"}, {"Descricao", "Grécia"}}, {{"Pais", "BR"}, {"Descricao", "Brasil"}},
                          {{"Pais", "CH"}, {"Descricao", "Suíça"}}}));
    office.answer(QStringLiteral("Lookup.Activity"), sxRows({{{"Actividade", "00"}, {"Descricao", "Geral"}}}));
    office.answer(QStringLiteral("Lookup.EntityType"),
                  sxRows({{{"Tipo_Entidade", "C"}, {"Descricao", "Cliente"}},
                          {{"Tipo_Entidade", "F"}, {"Descricao", "Fornecedor"}}}));
    office.answer(QStringLiteral("Lookup.PriceType"), sxRows({{{"Tipo_Preco", "-"}, {"Descricao", "Normal"}}}));
    office.answer(QStringLiteral("Lookup.PaymentTerm"), sxRows({{{"Prazo_Pagamento", "30"}, {"Descricao", "30 dias"}}}));
    office.answer(QStringLiteral("Lookup.Vat"), sxRows({{{"Codigo_Iva_Empresa", "23"}, {"Descricao", "Normal"}}}));
    office.answerWith(QStringLiteral("Lookup.State"), [](const BackOfficeRequest &request) {
        const QString country = request.query.value_or(QString());
        if (country == u"PT")
            return sxRows({{{"Estado", "11"}, {"Descricao", "Lisboa"}}, {{"Estado", "13"}, {"Descricao", "Porto"}}});
        if (country == u"ES")
            return sxRows({{{"Estado", "M"}, {"Descricao", "Madrid"}}});
        return sxRows({});
    });
    office.answer(QStringLiteral("Lookup.City"), sxRows({{{"Municipio", "1106"}, {"Descricao", "Lisboa"}}}));
}

// The children of the job's EntidadeFicha element, name and text, in order.
inline QList<std::pair<QString, QString>> fichaOf(const BackOfficeRequest &request)
{
    pugi::xml_document doc;
    QList<std::pair<QString, QString>> out;
    if (!doc.load_string(request.body.toUtf8().constData()))
        return out;
    const auto ficha = doc.select_node("//EntidadeFicha").node();
    for (auto child = ficha.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            out.append({QString::fromUtf8(child.name()), QString::fromUtf8(child.child_value())});
    return out;
}

inline std::optional<QString> fichaValue(const BackOfficeRequest &request, const QString &name)
{
    for (const auto &[key, value] : fichaOf(request))
        if (key == name)
            return value;
    return std::nullopt;
}

inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return QTest::qWaitFor(done, int(limit.count()));
}

inline QStringList actions(const BackOffice &office)
{
    QStringList out;
    for (const auto &request : office.requests())
        out << (request.action.isEmpty() ? request.operation : request.action);
    return out;
}

// The page and its form have read everything they started to read.
inline bool settled(const _PosEntitySearchScreenState &page)
{
    const auto *form = page.form();
    return !page.loading() && (!form || (!form->lookups().lookupsLoading() && !form->checkingTaxId() && !form->saving()));
}

} // namespace EntityFixture
